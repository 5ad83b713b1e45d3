// The standard EXIF texts through the rows of the standard tables: every
// orientation, codes missing from their tables, the photographic values and
// their "undef" bounds, CFA patterns, raw segmentation and user comments.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "metadata/byteorder.h"
#include "metadata/standardtables.h"
#include "metadata/tagdirectory.h"

using namespace kxexif;

namespace {

using Bytes = std::vector<unsigned char>;

// The text of a tag of the named row of table, in a directory of that table.
std::string text(const TagDescriptor* table, const char* name, TagType type, Bytes bytes, int count = 0)
{
    // Intel order has to match shortBytes and rationalBytes, which both put the low byte first.
    TagDirectory dir(nullptr, table, BYTE_ORDER_INTEL);
    const TagDescriptor* row = dir.descriptorByName(name);
    EXPECT_NE(row, nullptr) << name;
    if (count == 0) {
        // Without a given count the bytes decide: 8 bytes of a RATIONAL make 1, 6 bytes of a SHORT
        // make 3. A given count may disagree with the bytes, which is how a count that is too
        // large gets tested.
        count = static_cast<int>(bytes.size()) / elementSize(type);
    }
    // The directory owns the entry and both go when this function returns, so the text is handed
    // back as a string of its own.
    return dir.addEntry(std::make_unique<TagEntry>(nullptr, row->id, type, count, std::move(bytes), row))
        ->valueText();
}

// Low byte first: 0x10 becomes 10 00.
Bytes shortBytes(unsigned v)
{
    return {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8)};
}

// The casts keep the bit pattern, so -1 is stored as FF FF FF FF and one helper serves both signed
// and unsigned rationals.
Bytes rationalBytes(std::int32_t n, std::int32_t d)
{
    Bytes b(8);
    writeU32(static_cast<std::uint32_t>(n), b.data(), BYTE_ORDER_INTEL);
    writeU32(static_cast<std::uint32_t>(d), b.data() + 4, BYTE_ORDER_INTEL);
    return b;
}

} // namespace

// Codes 1 to 8 have texts and 9 has "Unknown" as a text of its own, while 0 and 10 are not in the
// table and show as plain numbers.
TEST(StandardInterpreters, OrientationTexts)
{
    // The index is the orientation code. The blank at the end of "Mirror horizontal " belongs to
    // the expected text.
    const char* const expected[] = {"0",
                                    "Horizontal (normal)",
                                    "Mirror horizontal ",
                                    "Rotate 180",
                                    "Mirror vertical",
                                    "Mirror horizontal and rotate 270 CW",
                                    "Rotate 90 CW",
                                    "Mirror horizontal and rotate 90 CW",
                                    "Rotate 270 CW",
                                    "Unknown",
                                    "10"};
    // The bound must match the eleven texts above, codes 0 to 10.
    for (unsigned code = 0; code <= 10; ++code) {
        EXPECT_EQ(text(ifd0Descriptors, "Orientation", TAG_SHORT, shortBytes(code)), expected[code]) << code;
    }
}

// A code without a text comes out as its decimal number, as Flash 95 and LightSource 16 show, so
// an unknown code stays visible to the user.
TEST(StandardInterpreters, CodeTables)
{
    struct Case {
        // Part of the case because a name can have a row in more than one table, as Compression
        // does.
        const TagDescriptor* table;
        const char* name;
        unsigned code;
        const char* expected;
    };
    const Case cases[] = {
        {exifDescriptors, "ColorSpace", 0xFFFF, "Uncalibrated"},
        {exifDescriptors, "ColorSpace", 2, "Adobe RGB"},
        {exifDescriptors, "Flash", 0x10, "Flash did not fire, compulsory flash mode"},
        {exifDescriptors, "Flash", 93, "Flash fired, auto mode, return light not detected, red-eye reduction mode"},
        {exifDescriptors, "Flash", 95, "95"},
        {exifDescriptors, "ExposureProgram", 3, "Aperture priority"},
        {exifDescriptors, "MeteringMode", 255, "Other"},
        {exifDescriptors, "LightSource", 24, "ISO studio tungsten"},
        {exifDescriptors, "LightSource", 16, "16"},
        {exifDescriptors, "CalibrationIlluminant2", 21, "D65"},
        {exifDescriptors, "WhiteBalance", 1, "Manual white balance"},
        {exifDescriptors, "Contrast", 2, "Hard"},
        {exifDescriptors, "Sharpness", 1, "Soft"},
        {exifDescriptors, "Saturation", 1, "Low saturation"},
        {exifDescriptors, "SceneCaptureType", 3, "Night scene"},
        {exifDescriptors, "GainControl", 4, "High gain down"},
        {exifDescriptors, "ExposureMode", 2, "Auto bracket"},
        {exifDescriptors, "ProfileEmbedPolicy", 3, "No Restrictions"},
        {exifDescriptors, "PreviewColorSpace", 4, "ProPhoto RGB"},
        {exifDescriptors, "ProfileLookTableEncoding", 1, "sRGB"},
        {exifDescriptors, "DefaultBlackRender", 1, "None"},
        {exifDescriptors, "Compression", 6, "JPEG Compression"},
        {ifd0Descriptors, "Compression", 1, "Uncompressed"},
        {ifd0Descriptors, "PhotometricInterpretation", 6, "YCbCr"},
        {ifd0Descriptors, "PlanarConfiguration", 2, "Planar format"},
        {ifd0Descriptors, "ResolutionUnit", 2, "cm"},
    };
    for (const Case& c : cases) {
        // Names the case in a failure message, since all cases share the same check.
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.code));
        EXPECT_EQ(text(c.table, c.name, TAG_SHORT, shortBytes(c.code)), c.expected);
    }
}

// Shutter speed and aperture are stored as logarithms. The time is 2 to the power of minus the
// value, so 8 gives 1/256 and -1 gives 2.0; the f-number is 2 to the power of half the value, so 5
// gives 5.66, shown as "5.7". Values outside a row's bounds show as "undef": an aperture value of
// 30 would be f/32768. Exposure bias carries a sign even at zero.
TEST(StandardInterpreters, PhotographicValues)
{
    struct Case {
        const char* name;
        std::int32_t n, d;
        // Decides how the same eight bytes are read: the focal length of -1 has to be signed,
        // since as an unsigned RATIONAL its numerator would be 4294967295.
        TagType type;
        const char* expected;
    };
    const Case cases[] = {
        {"ExposureTime", 1, 250, TAG_RATIONAL, "1/250"},
        {"ExposureTime", 1, 2, TAG_RATIONAL, "1/2"},
        {"ExposureTime", 6, 10, TAG_RATIONAL, "0.6"},
        {"ExposureTime", 2, 1, TAG_RATIONAL, "2.0"},
        {"ExposureTime", 0, 1, TAG_RATIONAL, "0.0"},
        {"ShutterSpeedValue", 8, 1, TAG_SRATIONAL, "1/256"},
        {"ShutterSpeedValue", 0, 1, TAG_SRATIONAL, "1.0"},
        {"ShutterSpeedValue", -1, 1, TAG_SRATIONAL, "2.0"},
        {"ApertureValue", 5, 1, TAG_RATIONAL, "5.7"},
        {"ApertureValue", 0, 1, TAG_RATIONAL, "1.0"},
        {"ApertureValue", 30, 1, TAG_RATIONAL, "undef"},
        {"MaxApertureValue", 3, 1, TAG_RATIONAL, "2.8"},
        {"FNumber", 28, 10, TAG_RATIONAL, "2.8"},
        {"FNumber", 1001, 1, TAG_RATIONAL, "undef"},
        {"ExposureBiasValue", -1, 3, TAG_SRATIONAL, "-0.33"},
        {"ExposureBiasValue", 0, 1, TAG_SRATIONAL, "+0.00"},
        {"ExposureBiasValue", 2, 3, TAG_SRATIONAL, "+0.67"},
        {"ExposureBiasValue", -1001, 1, TAG_SRATIONAL, "undef"},
        {"FocalLength", 35, 1, TAG_RATIONAL, "35.0"},
        {"FocalLength", -1, 1, TAG_SRATIONAL, "undef"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.n) + "/" + std::to_string(c.d));
        EXPECT_EQ(text(exifDescriptors, c.name, c.type, rationalBytes(c.n, c.d)), c.expected);
    }
}

TEST(StandardInterpreters, PatternsSegmentationAndComments)
{
    // Each byte is a colour code: 0 is R, 1 is G and 2 is B.
    EXPECT_EQ(text(exifDescriptors, "CFAPattern", TAG_BYTE, {0, 1, 1, 2}), "RGGB");
    // Code 3 is none of the three colours and shows as a blank, which keeps the later characters
    // in their places.
    EXPECT_EQ(text(ifd0Descriptors, "CFAPattern", TAG_BYTE, {1, 3, 0, 2}), "G RB");
    // The Exif variant turns its leading dimension bytes into characters too.
    EXPECT_EQ(text(exifDescriptors, "CFAPattern", TAG_UNDEFINED, {0, 2, 0, 2, 1, 2, 0, 1}), "RBRBGBRG");
    // One character per byte that is there, however large the count.
    EXPECT_EQ(text(exifDescriptors, "CFAPattern", TAG_BYTE, {2, 2}, 5000), "BB");
    // A long pattern must come out whole, with one G for each of the 3000 codes.
    const std::string big(3000, '\1');
    EXPECT_EQ(text(exifDescriptors, "CFAPattern", TAG_BYTE, Bytes(big.begin(), big.end())), std::string(3000, 'G'));

    // Six bytes make three little-endian SHORTs, and the count of 3 follows from the byte length.
    EXPECT_EQ(text(ifd0Descriptors, "RawImageSegmentation", TAG_SHORT, {1, 0, 2, 0, 3, 0}), "1 2 3");
    // Read as three SHORTs whatever the type; what is not there reads 0.
    EXPECT_EQ(text(ifd0Descriptors, "RawImageSegmentation", TAG_LONG, {1, 0, 2, 0}), "1 2 0");
    EXPECT_EQ(text(exifDescriptors, "UserComment", TAG_UNDEFINED, {'A', 'S', 'C', 'I', 'I', 0, 0, 0, 'h', 'i'}),
              "");
    // XMP shows as the default shows it: raw text, trimmed.
    EXPECT_EQ(text(ifd0Descriptors, "ApplicationNotes", TAG_UNDEFINED, {' ', '<', 'x', '>', ' '}), "\\<x\\>");
    // As BYTE the same five bytes are listed as numbers, blanks included (32), so the text form
    // depends on the stored type and not on the tag alone.
    EXPECT_EQ(text(ifd0Descriptors, "ApplicationNotes", TAG_BYTE, {' ', '<', 'x', '>', ' '}), "32, 60, 120, 62, 32");
}
