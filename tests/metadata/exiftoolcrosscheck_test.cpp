// The values this reader takes from the fixtures, against the values
// exiftool shows for the same files (skipped where exiftool is missing).
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "tests/metadata/metadatatestsupport.h"

using namespace kxexif;
using namespace metadatatest;

namespace {

// Tells ours() how to convert a value and expectSame() how to compare it: Text and Numbers as
// exact strings, the others as numbers with a tolerance.
enum class Kind { Text, Number, ApexShutter, ApexAperture, Degrees, Numbers };

// The exiftool name serves both in the request and as the key in the result; the path finds the
// same value in this reader's tree.
struct Field {
    const char* exiftoolName;
    const char* path;
    Kind kind;
};

const Field kFields[] = {
    {"Make", "Make", Kind::Text},
    {"Model", "Model", Kind::Text},
    {"Orientation", "Orientation", Kind::Number},
    {"Artist", "Artist", Kind::Text},
    {"Software", "Software", Kind::Text},
    {"ExposureTime", "Exif/ExposureTime", Kind::Number},
    {"FNumber", "Exif/FNumber", Kind::Number},
    {"ISO", "Exif/ISOSpeedRatings", Kind::Number},
    {"ExposureCompensation", "Exif/ExposureBiasValue", Kind::Number},
    {"Flash", "Exif/Flash", Kind::Number},
    {"FocalLength", "Exif/FocalLength", Kind::Number},
    {"DateTimeOriginal", "Exif/DateTimeOriginal", Kind::Text},
    {"ShutterSpeedValue", "Exif/ShutterSpeedValue", Kind::ApexShutter},
    {"ApertureValue", "Exif/ApertureValue", Kind::ApexAperture},
    {"GPSLatitude", "GPSInfo/GPSLatitude", Kind::Degrees},
    {"GPSLongitude", "GPSInfo/GPSLongitude", Kind::Degrees},
    {"GPSAltitude", "GPSInfo/GPSAltitude", Kind::Number},
};

const Field kTiffFields[] = {
    {"ImageWidth", "ImageWidth", Kind::Number},
    {"BitsPerSample", "BitsPerSample", Kind::Numbers},
};

// The value as exiftool -n prints it.
std::string ours(const TagEntry& tag, Kind kind)
{
    switch (kind) {
    case Kind::Text:
        return tag.valueText();
    case Kind::Number:
        // std::to_string gives six decimals, so 1/128 = 0.0078125 may be off by 5e-7, which the
        // tolerance in expectSame() still covers.
        return std::to_string(tag.doubleValue(0));
    case Kind::ApexShutter:
        // The tag stores an APEX value, while exiftool prints seconds: 7 becomes 2^-7 = 0.0078125.
        return std::to_string(std::pow(2.0, -tag.doubleValue(0)));
    case Kind::ApexAperture:
        // APEX again: 5 becomes the f-number 2^(5/2) = 5.657.
        return std::to_string(std::pow(2.0, tag.doubleValue(0) / 2));
    case Kind::Degrees: {
        const std::vector<double> dms = tag.doubleArray(0);
        // Degrees, minutes and seconds become one number: 48, 30, 36 gives 48.51. No sign is added
        // for the hemisphere. With other than three parts the "?" makes std::stod throw, so the
        // field fails.
        return dms.size() == 3 ? std::to_string(dms[0] + dms[1] / 60 + dms[2] / 3600) : "?";
    }
    case Kind::Numbers: {
        std::string text;
        // Joins the values with single spaces, as in "8 8 8", because the result is compared as a
        // string.
        for (const double v : tag.doubleArray(0)) {
            text += (text.empty() ? "" : " ") + std::to_string(static_cast<int>(v));
        }
        return text;
    }
    }
    return std::string();
}

void expectSame(const std::string& theirs, const std::string& mine, Kind kind)
{
    if (kind == Kind::Text || kind == Kind::Numbers) {
        EXPECT_EQ(mine, theirs);
        return;
    }
    // exiftool rounds to about ten significant digits.
    const double a = std::stod(theirs);
    const double b = std::stod(mine);
    // The tolerance is absolute up to 1 and relative above it: 1e-6 for an exposure time of 0.008,
    // but 0.001 for a value of 1000.
    EXPECT_NEAR(b, a, 1e-6 * std::max(1.0, std::fabs(a))) << theirs << " vs " << mine;
}

// Compares one fixture field by field. A failed ASSERT leaves this function but not the calling
// test, so the remaining fixtures are still checked.
void crossCheck(const std::string& name, Read how, bool tiff)
{
    SCOPED_TRACE(name);
    const Parsed p = parseFixture(name, how);
    ASSERT_FALSE(p.roots.empty());
    std::vector<Field> fields(std::begin(kFields), std::end(kFields));
    if (tiff) {
        fields.insert(fields.end(), std::begin(kTiffFields), std::end(kTiffFields));
    }
    std::string names;
    for (const Field& f : fields) {
        // The GPS: group asks for the stored coordinates, since exiftool also has computed ones of
        // the same name that carry a sign. EXIF: likewise pins Flash to one group. The results are
        // looked up without these prefixes.
        names += std::string(" -") + (std::string(f.exiftoolName).rfind("GPS", 0) == 0 ? "GPS:" : "") +
                 (std::string(f.exiftoolName) == "Flash" ? "EXIF:" : "") + f.exiftoolName;
    }
    const auto values = exiftoolValues(fixturePath(name), names);
    int compared = 0;
    for (const Field& f : fields) {
        SCOPED_TRACE(f.exiftoolName);
        const auto it = values.find(f.exiftoolName);
        ASSERT_NE(it, values.end());
        const TagEntry* tag = p.root(0)->tagByPath(f.path);
        // A "-" marks a tag that exiftool does not find; this reader must not have it either.
        if (it->second == "-") {
            EXPECT_EQ(tag, nullptr);
            continue;
        }
        ASSERT_NE(tag, nullptr);
        expectSame(it->second, ours(*tag, f.kind), f.kind);
        ++compared;
    }
    // Guards against a run in which nearly every field is missing on both sides and the test would
    // pass without comparing values.
    EXPECT_GE(compared, 3);
}

} // namespace

TEST(ExiftoolCrossCheck, FixturesReadAsExiftoolReadsThem)
{
    if (!haveExiftool()) {
        GTEST_SKIP() << "exiftool is not installed";
    }
    crossCheck("camera_mm.jpg", Read::Jpeg, false);
    crossCheck("camera_ii.jpg", Read::Jpeg, false);
    crossCheck("xmp_first.jpg", Read::Jpeg, false);
    // The last argument adds kTiffFields, which are compared for the TIFF fixtures but not for the
    // JPEG ones.
    crossCheck("tiff_ii.tif", Read::Tiff, true);
    crossCheck("tiff_mm.tif", Read::Tiff, true);
}

// The maker-note values of each maker's fixture, against exiftool's reading
// of the same note (the numbers as exiftool -n gives them).
TEST(ExiftoolCrossCheck, MakerNotesReadAsExiftoolReadsThem)
{
    if (!haveExiftool()) {
        GTEST_SKIP() << "exiftool is not installed";
    }
    // Unlike in Field, the path starts at the maker note's directory and not at the root.
    struct NoteField {
        const char* file;
        const char* exiftoolName;
        const char* path;
        Kind kind;
    };
    const NoteField fields[] = {
        {"note_canon.jpg", "BaseISO", "CanonShotInfo/BaseISO", Kind::Number},
        {"note_canon.jpg", "LensType", "CanonCameraSettings/LensType", Kind::Number},
        {"note_canon.jpg", "LensModel", "LensID", Kind::Text},
        {"note_nikon.jpg", "LensType", "LensType", Kind::Number},
        {"note_pentax.jpg", "FocalLength", "FocalLength", Kind::Number},
        {"note_pentax.jpg", "Quality", "Quality", Kind::Number},
        {"note_panasonic.jpg", "LensType", "LensType", Kind::Text},
    };
    // The fixture is parsed and exiftool is run anew for each field. The ASSERTs stand in the test
    // body here, so a missing tag ends the whole test.
    for (const NoteField& f : fields) {
        SCOPED_TRACE(std::string(f.file) + " " + f.exiftoolName);
        const Parsed p = parseFixture(f.file, Read::Jpeg);
        const TagEntry* note = p.root(0) ? p.root(0)->tagByPath("Exif/MakerNote") : nullptr;
        ASSERT_NE(note, nullptr);
        const TagEntry* tag = note->subDirectory(0)->tagByPath(f.path);
        ASSERT_NE(tag, nullptr);
        // The group keeps exiftool to the note's own values; FocalLength, for one, also exists as
        // an Exif tag.
        const auto values = exiftoolValues(fixturePath(f.file), std::string("-MakerNotes:") + f.exiftoolName);
        const auto it = values.find(f.exiftoolName);
        ASSERT_NE(it, values.end());
        expectSame(it->second, ours(*tag, f.kind), f.kind);
    }
}
