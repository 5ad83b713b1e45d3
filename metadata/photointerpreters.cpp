// The standard interpreters that scale photographic values, and the CFA,
// raw-segmentation, user-comment and XMP texts.
#include <algorithm>
#include <cmath>

#include "metadata/numbertext.h"
#include "metadata/standardinterpreters.h"
#include "metadata/tagentry.h"

namespace kxexif {

namespace {

// Shared by the four range-checked interpreters below; the exposure time and shutter speed texts
// have no such limit.
const char* const kUndefined = "undef";

// Zero and negative values take the decimal branch, which keeps the reciprocal from dividing by
// zero. 0.008 gives "1/125", 0.5 gives "1/2" and 0.6 gives "0.6"; the reciprocal is rounded to a
// whole number, so 0.3 shows as "1/3".
std::string exposureTimeText(double seconds)
{
    if (seconds > 0.0 && seconds <= 0.5) {
        return "1/" + formatFixed(1.0 / seconds, 0);
    }
    return formatFixed(seconds, 1);
}

} // namespace

std::string FNumberInterpreter::formatValue(const TagEntry* tag) const
{
    const double x = tag->doubleValue(0);
    return x < 0 || x > 1000 ? kUndefined : formatFixed(x, 1);
}

std::string ApertureInterpreter::formatValue(const TagEntry* tag) const
{
    // A value of 4 gives 2^2, shown as "4.0", and 5 gives 2^2.5, shown as "5.7". A power of two is
    // never negative, so only the upper limit needs a check.
    const double f = std::pow(2.0, tag->doubleValue(0) / 2.0);
    return f > 1000 ? kUndefined : formatFixed(f, 1);
}

std::string FocalLengthInterpreter::formatValue(const TagEntry* tag) const
{
    const double x = tag->doubleValue(0);
    return x > 1000000 || x < 0 ? kUndefined : formatFixed(x, 1);
}

std::string ExposureBiasInterpreter::formatValue(const TagEntry* tag) const
{
    const double x = tag->doubleValue(0);
    return x < -1000 || x > 1000 ? kUndefined : formatSignedFixed(x, 2);
}

std::string ExposureTimeInterpreter::formatValue(const TagEntry* tag) const
{
    return exposureTimeText(tag->doubleValue(0));
}

std::string ShutterSpeedInterpreter::formatValue(const TagEntry* tag) const
{
    // The minus sign makes larger values shorter times: 7 gives 1/128 s, shown as "1/128", while
    // -1 gives 2 s, shown as "2.0".
    return exposureTimeText(std::pow(2.0, -tag->doubleValue(0)));
}

std::string CFAInterpreter::formatValue(const TagEntry* tag) const
{
    static const char colours[] = {'R', 'G', 'B'};
    // The smaller of the two bounds keeps the reads inside the value even when count claims more
    // elements than there are bytes.
    const int n = std::min(tag->count(), tag->valueSize());
    std::string text;
    text.reserve(static_cast<std::size_t>(std::max(n, 0)));
    for (int i = 0; i < n; ++i) {
        const int c = tag->intValue(i, TAG_BYTE);
        // The range test comes before the index, since the array holds just three letters.
        text += c >= 0 && c <= 2 ? colours[c] : ' ';
    }
    return text;
}

std::string RawImageSegmentationInterpreter::formatValue(const TagEntry* tag) const
{
    return std::to_string(tag->intValue(0, TAG_SHORT)) + " " + std::to_string(tag->intValue(2, TAG_SHORT)) + " " +
           std::to_string(tag->intValue(4, TAG_SHORT));
}

std::string UserCommentInterpreter::formatValue(const TagEntry*) const
{
    return std::string();
}

void UserCommentInterpreter::parseValue(TagEntry* tag, const std::string&) const
{
    // The text is ignored, so an edit can clear the value but not set one.
    tag->releaseValue();
}

// A const object at namespace scope is private to its file by default; these are visible elsewhere
// because the included header declares them extern first.
const FNumberInterpreter fNumberInterpreter;
const ApertureInterpreter apertureInterpreter;
const FocalLengthInterpreter focalLengthInterpreter;
const ExposureBiasInterpreter exposureBiasInterpreter;
const ExposureTimeInterpreter exposureTimeInterpreter;
const ShutterSpeedInterpreter shutterSpeedInterpreter;
const CFAInterpreter cfaInterpreter;
const RawImageSegmentationInterpreter rawImageSegmentationInterpreter;
const UserCommentInterpreter userCommentInterpreter;
const UTF8BinInterpreter utf8BinInterpreter;

} // namespace kxexif
