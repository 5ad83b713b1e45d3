// The Kodak textual info: "key: value" lines, each ended by a line feed,
// whose exposure values become tags of the Exif directory. Reading stops at
// the first line without a colon or without a line feed, and at the end of
// the text.
#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>

#include "metadata/brandfixes.h"
#include "metadata/numbertext.h"

namespace kxexif {

namespace {

// Leading blanks skipped, trailing ones removed; at least one character stays.
std::string_view trimmed(std::string_view text)
{
    // A text of blanks only becomes empty here, so callers must be ready for an empty value.
    while (!text.empty() && text.front() == ' ') {
        text.remove_prefix(1);
    }
    while (text.size() > 1 && text.back() == ' ') {
        text.remove_suffix(1);
    }
    return text;
}

double number(std::string_view text)
{
    double value = 0.0;
    // Text that does not start with a readable number counts as 0, which readLine takes as "no
    // value" for focal length and aperture.
    return scanDouble(text.data(), static_cast<int>(text.size()), value) > 0 ? value : 0.0;
}

int integer(std::string_view text)
{
    return leadingInt(text.data(), static_cast<int>(text.size()));
}

void substituteRational(TagDirectory& exif, const char* name, double value, int denominator, int type)
{
    // The scaled value is truncated, not rounded: 2.75 over 10 is stored as 27/10, and a focal
    // length of 50 over 32 as 1600/32.
    placeRational(exif, name, truncateToInt(value * denominator), denominator, type, Placement::Substitute);
}

void readShutter(TagDirectory& exif, std::string_view value)
{
    // "1/60" gives the exposure time 1/60 and the apex value log2(60), about 5.90689, stored as
    // 5906890/1000000. A value without a slash is whole seconds: "2" gives 2/1 and an apex value
    // of −1.
    const int numerator = integer(value);
    const std::size_t slash = value.find('/');
    const int denominator = slash == std::string_view::npos ? 1 : integer(value.substr(slash + 1));
    placeRational(exif, "ExposureTime", numerator, denominator, TAG_RATIONAL, Placement::Substitute);
    // The lower bound keeps a zero denominator out of the division.
    const double apex = -std::log2(numerator / std::max(static_cast<double>(denominator), 0.0001));
    substituteRational(exif, "ShutterSpeedValue", apex, 1000000, TAG_SRATIONAL);
}

void readLine(TagDirectory& exif, std::string_view key, std::string_view value)
{
    if (key == "Lens" || key == "Focal Length") {
        const double f = number(value);
        // With a zero or unreadable number, any FocalLength already in the directory stays as it
        // was.
        if (f != 0.0) {
            substituteRational(exif, "FocalLength", f, 32, TAG_RATIONAL);
        }
    } else if (key == "Aperture") {
        // The first character is skipped, so "f4" is read as 4 and stored as 40/10. The test for
        // empty is needed because substr(1) throws on an empty view.
        const double f = value.empty() ? 0.0 : number(value.substr(1));
        if (f != 0.0) {
            substituteRational(exif, "FNumber", f, 10, TAG_RATIONAL);
        }
    } else if (key == "Exposure Bias" || key == "Compensation") {
        // Zero is a real setting here, so unlike the focal length it is written, and an unreadable
        // number is written as 0 too.
        substituteRational(exif, "ExposureBiasValue", value == "Off" ? 0.0 : number(value), 1000, TAG_SRATIONAL);
    } else if (key == "ISO Speed") {
        placeInt(exif, "ISOSpeedRatings", integer(value), TAG_SHORT, Placement::Substitute);
    } else if (key == "Shutter") {
        readShutter(exif, value);
    } else if (key == "Flash Fired") {
        // Anything but an exact "No" counts as fired, even an empty value.
        placeInt(exif, "Flash", value == "No" ? 0 : 1, TAG_SHORT, Placement::Substitute);
    } else if (key == "White balance") {
        placeInt(exif, "WhiteBalance", value == "Auto" ? 0 : 1, TAG_SHORT, Placement::Substitute);
    }
}

} // namespace

void parseKodakTextualInfo(const TagEntry* textualInfo, TagEntry* exifTag)
{
    // The values go into an existing Exif subdirectory; without one nothing is read, and none is
    // created.
    TagDirectory* exif = exifTag ? exifTag->subDirectory(0) : nullptr;
    if (!textualInfo || !exif || textualInfo->effectiveType() != TAG_ASCII) {
        return;
    }
    const std::string_view text = valueTextView(*textualInfo);
    std::size_t line = 0;
    for (;;) {
        const std::size_t colon = text.find(':', line);
        const std::size_t lineEnd = text.find('\n', line);
        // A missing line feed is npos, the largest value, so it passes this test and is caught by
        // the search below.
        if (colon == std::string_view::npos || lineEnd < colon) {
            return;
        }
        const std::size_t end = text.find('\n', colon);
        if (end == std::string_view::npos) {
            return;
        }
        // The key ends at the first colon of the line, so a value may contain more of them: "Time:
        // 12:30" gives "Time" and "12:30". Keys unknown to readLine are passed over and reading
        // goes on.
        readLine(*exif, trimmed(text.substr(line, colon - line)), trimmed(text.substr(colon + 1, end - colon - 1)));
        line = end + 1;
    }
}

} // namespace kxexif
