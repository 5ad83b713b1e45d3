// The brand fixes of each root IFD: the Nikon and Panasonic ISO, the Kodak
// Exif directory and text block, Leaf records and XMP, Hasselblad model
// names, the Phase One orientation, and the Exif block of a Panasonic raw
// file's embedded JPEG. Texts and records are read only inside their values.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "metadata/brandfixes.h"
#include "metadata/standardtables.h"
#include "tests/metadata/makernotetestsupport.h"

using namespace kxexif;
using namespace metadatatest;

namespace {

std::string text(const TagDirectory* dir, const char* path)
{
    const TagEntry* tag = dir ? dir->tagByPath(path) : nullptr;
    return tag ? tag->valueText() : "<none>";
}

std::string fraction(const TagDirectory* dir, const char* path)
{
    const TagEntry* tag = dir ? dir->tagByPath(path) : nullptr;
    if (!tag) {
        return "<none>";
    }
    int n = 0;
    int d = 0;
    tag->fractionAt(n, d, 0);
    return std::to_string(n) + "/" + std::to_string(d);
}

TEST(BrandFixes, NikonIsoMovesToTheExifDirectory)
{
    const Parsed p = parseFixture("note_nikon.jpg", Read::Jpeg);
    const TagDirectory* exif = exifDirectoryOf(*p.root(0));
    ASSERT_NE(exif, nullptr);
    // Prepended: the first tag of the Exif directory.
    EXPECT_EQ(exif->entryAt(0)->descriptor()->name, std::string("ISOSpeedRatings"));
    EXPECT_EQ(exif->entryAt(0)->intValue(), 400);
    EXPECT_EQ(exif->entryAt(0)->type(), TAG_SHORT);

    // An ISO already in the Exif directory stays.
    const NoteFile f = noteFile(
        false, "NIKON CORPORATION", "NIKON D1X",
        [](std::uint32_t at) { return ifdAt(false, at, 0, {{0x0002, 3, 2, Bytes{0, 0, 0x90, 1}}}); }, {},
        {TiffBuilder(false).shortTag(34855, 200)});
    const Parsed q = parseBytes(f.bytes, Read::Tiff);
    EXPECT_EQ(text(q.root(0), "Exif/ISOSpeedRatings"), "200");

    // Panasonic (and Leica) raw files keep it as PanaISO in IFD0.
    const NoteFile pana = noteFile(
        false, "Panasonic", "DMC-GH4",
        [](std::uint32_t at) { return concat({textBytes(std::string("Panasonic\0\0\0", 12)), ifdAt(false, at + 12, 0, {})}); },
        {TiffBuilder(false).shortTag(23, 1600)});
    EXPECT_EQ(text(parseBytes(pana.bytes, Read::Tiff).root(0), "Exif/ISOSpeedRatings"), "1600");
}

// A Kodak IFD0 without an Exif directory, holding the Kodak IFD with its text block.
Bytes kodakFile(const std::string& textual, bool exposureIndex = true)
{
    TiffBuilder t(false);
    const std::uint32_t ifd0 = t.size();
    std::vector<TiffBuilder::Entry> entries{t.asciiTag(271, "Kodak"), t.asciiTag(272, "DCS Pro 14N"),
                                            t.longTag(33424, 0)};
    if (exposureIndex) {
        entries.push_back(t.shortTag(37397, 160));
    }
    t.addIfd(entries);
    const std::uint32_t kodak = t.addIfd({{0x03F1, 2, static_cast<std::uint32_t>(textual.size()), textBytes(textual)}});
    t.patch32(ifd0 + 2 + 2 * 12 + 8, kodak);
    return t.bytes();
}

TEST(BrandFixes, KodakTextBlockGivesTheExposure)
{
    const std::string textual = "Lens: 35 mm\nAperture: f5.6\nShutter: 1/250\nISO Speed: 200\n"
                                "Exposure Bias: Off\nFlash Fired: No\nWhite balance: Daylight\nUnknown key: 7\n";
    const Parsed p = parseBytes(kodakFile(textual), Read::Tiff);
    const TagDirectory* root = p.root(0);
    // IFD0 read again as the Exif directory, at the front of IFD0.
    ASSERT_EQ(root->entryAt(0)->descriptor()->name, std::string("Exif"));
    const TagDirectory* exif = exifDirectoryOf(*root);
    ASSERT_NE(exif, nullptr);
    EXPECT_EQ(exif->parent(), root);
    EXPECT_EQ(fraction(exif, "ExposureTime"), "1/250");
    EXPECT_NEAR(exif->tagByName("ShutterSpeedValue")->doubleValue(), 7.965784, 1e-6);
    EXPECT_EQ(fraction(exif, "FNumber"), "56/10");
    EXPECT_EQ(fraction(exif, "FocalLength"), "1120/32");
    EXPECT_EQ(fraction(exif, "ExposureBiasValue"), "0/1000");
    // The text wins over the ExposureIndex copy.
    EXPECT_EQ(text(exif, "ISOSpeedRatings"), "200");
    EXPECT_EQ(exif->tagByName("Flash")->intValue(), 0);
    EXPECT_EQ(exif->tagByName("WhiteBalance")->intValue(), 1);

    const Parsed q = parseBytes(kodakFile("Shutter: 1/60\n"), Read::Tiff);
    EXPECT_EQ(text(q.root(0), "Exif/ISOSpeedRatings"), "160");
}

TEST(BrandFixes, KodakTextStopsAtItsEnd)
{
    struct Case {
        const char* what;
        std::string textual;
        const char* exposureTime;
        const char* fNumber;
    };
    const Case cases[] = {
        {"no line feed after the last value", "Shutter: 1/250\nAperture: f5.6", "1/250", "<none>"},
        {"a line without a colon ends the text", "Shutter: 1/250\nno colon here\nAperture: f4\n", "1/250", "<none>"},
        // The text fills its value to the last byte: no NUL to stop at.
        {"no NUL after the text", std::string("Aperture: f8\nShutter: 1/30"), "<none>", "80/10"},
        {"an empty value", "Aperture:\nShutter: 2\n", "2/1", "<none>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Parsed p = parseBytes(kodakFile(c.textual, false), Read::Tiff);
        const TagDirectory* exif = exifDirectoryOf(*p.root(0));
        EXPECT_EQ(fraction(exif, "ExposureTime"), c.exposureTime);
        EXPECT_EQ(fraction(exif, "FNumber"), c.fNumber);
    }
}

// Leaf records: marker, name at byte 8, size at byte 48, data from byte 52.
Bytes leafRecord(const TiffBuilder& t, const std::string& name, const Bytes& data, const char* marker = "STKP")
{
    Bytes record = textBytes(marker);
    record.resize(8, 0);
    Bytes field = textBytes(name);
    field.resize(40, 0);
    return concat({record, field, t.u32(static_cast<std::uint32_t>(data.size())), data});
}

Parsed leafFile(const Bytes& leafData, const std::string& xmp = "", bool big = false)
{
    TiffBuilder t(big);
    std::vector<TiffBuilder::Entry> entries;
    if (!xmp.empty()) {
        entries.push_back({700, 1, static_cast<std::uint32_t>(xmp.size()), textBytes(xmp)});
    }
    entries.push_back({34310, 7, static_cast<std::uint32_t>(leafData.size()), leafData});
    t.addIfd(entries);
    return parseBytes(t.bytes(), Read::Tiff);
}

TEST(BrandFixes, LeafRecordsGiveIsoAndOrientation)
{
    const TiffBuilder le(false);
    const TiffBuilder be(true);
    struct Case {
        const char* what;
        Bytes data;
        bool big;
        const char* iso;
        const char* orientation;
    };
    const Bytes iso3 = leafRecord(le, "CameraObj_ISO_speed", textBytes("3"));
    const Bytes rotation270 = leafRecord(le, "ImgProf_rotation_angle", textBytes("270"));
    const Case cases[] = {
        {"ISO and rotation", concat({iso3, rotation270}), false, "100", "Rotate 270 CW"},
        {"big-endian markers",
         concat({leafRecord(be, "CameraObj_ISO_speed", textBytes("5"), "PKTS"),
                 leafRecord(be, "ImgProf_rotation_angle", textBytes("90"), "PKTS")}),
         true, "400", "Rotate 90 CW"},
        {"a record holding records is entered",
         concat({leafRecord(le, "CaptProf", concat({iso3, rotation270})), leafRecord(le, "Other", Bytes(4, 0))}), false,
         "100", "Rotate 270 CW"},
        {"other records are skipped whole", concat({leafRecord(le, "Junk", Bytes(30, 'x')), iso3}), false, "100",
         "Horizontal (normal)"},
        {"up to three bytes before a marker", concat({Bytes(3, 0), iso3}), false, "100", "Horizontal (normal)"},
        {"an ISO below 1 counts as 1", leafRecord(le, "CameraObj_ISO_speed", textBytes("0")), false, "25",
         "Horizontal (normal)"},
        // The record's size field lies past the value: no read beyond it.
        {"a record cut before its size", Bytes(iso3.begin(), iso3.begin() + 40), false, "0", "Horizontal (normal)"},
        {"a size reaching past the value", Bytes(iso3.begin(), iso3.end() - 1), false, "0", "Horizontal (normal)"},
        {"no marker", Bytes(80, 'z'), false, "0", "Horizontal (normal)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Parsed p = leafFile(c.data, "", c.big);
        EXPECT_EQ(text(p.root(0), "Exif/ISOSpeedRatings"), c.iso);
        EXPECT_EQ(text(p.root(0), "Orientation"), c.orientation);
    }
}

TEST(BrandFixes, LeafXmpGivesCameraAndExposure)
{
    const std::string xmp =
        "<x:xmpmeta><rdf:RDF><rdf:Description xmlns:tiff=\"http://ns.adobe.com/tiff/1.0/\" "
        "xmlns:exif=\"http://ns.adobe.com/exif/1.0/\">"
        "<tiff:Make>Leaf</tiff:Make><tiff:Model>Leaf Aptus 75 (Mamiya)</tiff:Model>"
        "<tiff:Orientation>3</tiff:Orientation>"
        "<exif:ApertureValue>5/1</exif:ApertureValue><exif:ShutterSpeedValue>8/1</exif:ShutterSpeedValue>"
        "<exif:FocalLength>80/1</exif:FocalLength><exif:ISOSpeedRatings>ISO 400</exif:ISOSpeedRatings>"
        "<exif:DateTimeOriginal>2020-01-02T03:04:05Z</exif:DateTimeOriginal>"
        "<exif:FNumber>bad</exif:FNumber>"
        "</rdf:Description><exif:ExposureBiasValue>1/3</exif:ExposureBiasValue></rdf:RDF></x:xmpmeta>";
    const Parsed p = leafFile(leafRecord(TiffBuilder(false), "CameraObj_ISO_speed", textBytes("3")), xmp);
    const TagDirectory* root = p.root(0);
    EXPECT_EQ(text(root, "Make"), "Leaf");
    // Cut at "(", without "Leaf "; the text shows without its trailing blank.
    EXPECT_EQ(text(root, "Model"), "Aptus 75");
    // Orientation came from the Leaf fix already (1); other names are ignored.
    EXPECT_EQ(text(root, "Orientation"), "Horizontal (normal)");
    const TagDirectory* exif = exifDirectoryOf(*root);
    EXPECT_EQ(fraction(exif, "ApertureValue"), "5/1");
    EXPECT_EQ(fraction(exif, "FNumber"), "56/10");
    EXPECT_EQ(fraction(exif, "ShutterSpeedValue"), "8/1");
    EXPECT_EQ(fraction(exif, "ExposureTime"), "1/250");
    EXPECT_EQ(fraction(exif, "FocalLength"), "80/1");
    // The ISO record came first: the XMP ISO is not taken over it.
    EXPECT_EQ(text(exif, "ISOSpeedRatings"), "100");
    EXPECT_EQ(text(exif, "DateTimeOriginal"), "2020:01:02 03:04:05");
    // Past "</rdf:Description>" nothing is read.
    EXPECT_EQ(exif->tagByName("ExposureBiasValue"), nullptr);

    // Cut texts: an element that never closes, a name without ">", an
    // aperture over 0 (no division).
    for (const std::string& cut :
         {std::string("xmlns:exif <exif:FocalLength>80/1"), std::string("xmlns:tiff <tiff:Make"),
          std::string("xmlns:exif <exif:ApertureValue>5/0</exif:ApertureValue>")}) {
        SCOPED_TRACE(cut);
        const Parsed q = leafFile(Bytes(8, 0), cut);
        EXPECT_EQ(exifDirectoryOf(*q.root(0))->tagByName("FocalLength"), nullptr);
        EXPECT_EQ(exifDirectoryOf(*q.root(0))->tagByName("ApertureValue"), nullptr);
        EXPECT_EQ(q.root(0)->tagByName("Make"), nullptr);
    }
}

TEST(BrandFixes, ShutterSpeedToExposureTime)
{
    struct Case {
        double apex;
        int numerator, denominator;
    };
    const Case cases[] = {
        {8, 1, 250},    // 1/256 snaps to 1/250
        {0, 1, 1},      {-4, 16, 1},   {-2, 40, 10},  {6, 1, 60},
        {0.5, 10, 15},  // 1/1.41 snaps to 1/1.5
        {14, 1, 16384}, // beyond the table: not snapped
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.apex);
        int n = 0;
        int d = 0;
        exposureTimeOfShutterSpeed(c.apex, n, d);
        EXPECT_EQ(n, c.numerator);
        EXPECT_EQ(d, c.denominator);
    }
}

TEST(BrandFixes, HasselbladModelByWidth)
{
    struct Case {
        const char* model;
        const char* unique;     // null: no tag
        const char* localized;  // null: no tag
        std::uint32_t width;
        const char* expected;
    };
    const Case cases[] = {
        {"Hasselblad H4D", nullptr, nullptr, 7410, "H4D-40"},
        {"Hasselblad H3D", nullptr, nullptr, 8282, "H3DII-50"},
        {"H5D", nullptr, nullptr, 8374, "H5D-50c"},
        {"Hasselblad H4D", nullptr, nullptr, 1234, "Hasselblad H4D"},
        {"Other", "Hasselblad CFV", nullptr, 7262, "CFV-39"},
        {"Other", "Hasselblad ixpressCF132", nullptr, 1, "CF-22"},
        {"Other", nullptr, nullptr, 4090, "V96C"},
        {"Other", "Hasselblad H3D", nullptr, 4096, "H3D-22"},
        // A unique model name of no known back: the width of 4090 still decides.
        {"Other", "Hasselblad H3D", nullptr, 4090, "V96C"},
        {"Other", nullptr, "Hasselblad H5D-50c", 1, "H5D-50c"},
        {"Other", nullptr, "Hasselblad96-16", 1, "CFV"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.model) + " " + std::to_string(c.width));
        TiffBuilder t(false);
        std::vector<TiffBuilder::Entry> entries{t.asciiTag(271, "Hasselblad"), t.asciiTag(272, c.model),
                                                t.longTag(330, 0)};
        if (c.unique) {
            entries.push_back(t.asciiTag(50708, c.unique));
        }
        if (c.localized) {
            entries.push_back(t.asciiTag(50709, c.localized));
        }
        const std::uint32_t ifd0 = t.addIfd(entries);
        const std::uint32_t raw = t.addIfd({t.longTag(256, c.width)});
        t.patch32(ifd0 + 2 + 2 * 12 + 8, raw);
        const Parsed p = parseBytes(t.bytes(), Read::Tiff);
        EXPECT_EQ(text(p.root(0), "Model"), c.expected);
    }
}

TEST(BrandFixes, PhaseOneOrientationFromTheWidth)
{
    for (const auto& [width, orientation] : {std::pair{7216u, 0}, {7217u, 6}, {7218u, 5}, {7219u, 3}}) {
        TiffBuilder t(false);
        t.addIfd({t.longTag(256, width), t.asciiTag(271, "Phase One A/S")});
        const Parsed p = parseBytes(t.bytes(), Read::Tiff);
        EXPECT_EQ(p.root(0)->entryAt(0)->descriptor()->name, std::string("Orientation"));
        EXPECT_EQ(p.root(0)->tagByName("Orientation")->intValue(), orientation) << width;
    }
}

// A raw IFD0 whose tag 46 holds a JPEG with the camera's EXIF block.
Bytes rawWithPreview(const std::string& previewMake, bool rawExif)
{
    TiffBuilder jpegTiff(false);
    const std::uint32_t jpegIfd0 = jpegTiff.addIfd({jpegTiff.asciiTag(271, previewMake), jpegTiff.longTag(34665, 0)});
    const std::uint32_t jpegExif = jpegTiff.addIfd({jpegTiff.shortTag(34855, 200), jpegTiff.rationalTag(33434, 1, 60)});
    jpegTiff.patch32(jpegIfd0 + 2 + 12 + 8, jpegExif);
    const Bytes preview = jpegWith({{0xE1, exifPayload(jpegTiff.bytes())}});
    TiffBuilder t(false);
    std::vector<TiffBuilder::Entry> entries{{46, 7, static_cast<std::uint32_t>(preview.size()), preview},
                                            t.asciiTag(271, "Panasonic")};
    if (rawExif) {
        entries.push_back(t.longTag(34665, 8));
    }
    t.addIfd(entries);
    return t.bytes();
}

TEST(BrandFixes, EmbeddedJpegExifMovesIntoTheRawFile)
{
    const Parsed p = parseBytes(rawWithPreview("Panasonic", true), Read::Raw, false,
                                new RawMetadataOffsets{0, -1, -1});
    const TagDirectory* root = p.root(0);
    const TagEntry* exifTag = root->tagByName("Exif");
    ASSERT_NE(exifTag, nullptr);
    const TagDirectory* exif = exifTag->subDirectory(0);
    ASSERT_NE(exif, nullptr);
    // Re-parented into the raw file's tree; the preview's own tree is gone.
    EXPECT_EQ(exif->parent(), root);
    EXPECT_EQ(exif->topDirectory(), root);
    EXPECT_EQ(text(exif, "ISOSpeedRatings"), "200");
    EXPECT_EQ(fraction(exif, "ExposureTime"), "1/60");
    // The Exif directory the raw IFD0 names itself comes later and is dropped.
    EXPECT_EQ(root->collectByName("Exif").size(), 1u);

    // Only a Panasonic preview gives its Exif block; a JPEG file never reads previews.
    EXPECT_EQ(parseBytes(rawWithPreview("Canon", false), Read::Raw, false, new RawMetadataOffsets{0, -1, -1})
                  .root(0)
                  ->tagByName("Exif"),
              nullptr);
}

TEST(BrandFixes, FixesWithoutTheirTagsChangeNothing)
{
    // A file whose fix lacks what it needs keeps exactly the tags it had
    // (and the added Rating); a make that only resembles one gets no fix.
    struct Case {
        const char* make;
        int extraTags;
    };
    const Case cases[] = {{"Hasselblad", 0}, {"Nikon", 0}, {"Phase One", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.make);
        TiffBuilder t(false);
        t.addIfd({t.longTag(256, 8), t.asciiTag(271, c.make)});
        const Parsed p = parseBytes(t.bytes(), Read::Tiff);
        EXPECT_EQ(p.root(0)->entryCount(), 3 + c.extraTags);
    }
}

} // namespace
