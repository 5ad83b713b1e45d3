/*
 * Picks a lens name for an id that several lenses may share. The candidates' names are themselves
 * the data: parseLensRange reads focal and aperture ranges out of each one. An exact match with
 * the lens's own ranges settles the choice; otherwise candidates are filtered by the picture's
 * focal length and aperture, and those that fit closely are listed together. The nearest one, or a
 * name built from the ranges, serves when none fits closely.
 */
#include "metadata/lensinterpreter.h"

#include <cmath>
#include <vector>

#include "metadata/lensrange.h"
#include "metadata/numbertext.h"

namespace kxexif {

namespace {

// Tolerance in mm for rounded focal lengths: an 18-55mm lens accepts 17.5 to 55.5.
constexpr double kFocalSlack = 0.5;
constexpr double kApertureSlack = 0.15;
constexpr double kNoAperture = 0.1;

struct LensRange {
    double f1, f2, a1, a2;
};

// "Unknown18-55mm f/3.5-5.6": no blank after "Unknown", as the names have always read.
std::string fallbackName(const double* lensInfo)
{
    std::string text = "Unknown";
    if (!lensInfo) {
        return text;
    }
    text += lensInfo[0] == lensInfo[1]
                ? std::to_string(truncateToInt(lensInfo[0])) + "mm"
                : std::to_string(truncateToInt(lensInfo[0])) + "-" + std::to_string(truncateToInt(lensInfo[1])) + "mm";
    text += lensInfo[2] == lensInfo[3] ? " f/" + formatFixed(lensInfo[2], 1)
                                       : " f/" + formatFixed(lensInfo[2], 1) + "-" + formatFixed(lensInfo[3], 1);
    return text;
}

// Estimates the maximum aperture at a focal length by a straight line between the logarithms of
// both ends. For 18-55mm f/3.5-5.6 at 31.5 mm, halfway on that scale, it gives about 4.4.
double expectedAperture(const LensRange& r, double focalLength)
{
    // Also keeps the division below from having a zero divisor when both focal ends are equal.
    if (r.a1 == r.a2 || r.f1 == r.f2) {
        return r.a1;
    }
    return std::exp(std::log(r.a1) + (std::log(focalLength) - std::log(r.f1)) * (std::log(r.a2) - std::log(r.a1)) /
                                         (std::log(r.f2) - std::log(r.f1)));
}

} // namespace

std::string IntLensInterpreter::matchLensName(int lensId, double focalLength, double maxAperture,
                                              const double* lensInfo) const
{
    const auto range = lenses.equal_range(lensId);
    if (range.first == range.second) {
        return std::to_string(lensId);
    }
    if (std::next(range.first) == range.second) {
        return range.first->second;
    }
    if (lensInfo) {
        for (auto it = range.first; it != range.second; ++it) {
            LensRange r{};
            if (parseLensRange(it->second, r.f1, r.f2, r.a1, r.a2) && r.f1 == lensInfo[0] && r.f2 == lensInfo[1] &&
                r.a1 == lensInfo[2] && r.a2 == lensInfo[3]) {
                return it->second;
            }
        }
    }
    std::string best = fallbackName(lensInfo);
    double bestDistance = 1000;
    std::string list;
    const auto add = [&list](const std::string& name) {
        if (!list.empty()) {
            list += "\n or ";
        }
        list += name;
    };
    for (auto it = range.first; it != range.second; ++it) {
        LensRange r{};
        // Names without readable ranges cannot be compared, and a zero would have no finite
        // logarithm in expectedAperture.
        if (!parseLensRange(it->second, r.f1, r.f2, r.a1, r.a2) || r.f1 == 0 || r.a1 == 0) {
            continue;
        }
        // A focal length of 0, meaning not given, drops every lens starting above 0.5 mm, which
        // leads to the fallback name.
        if (focalLength < r.f1 - kFocalSlack || focalLength > r.f2 + kFocalSlack) {
            continue;
        }
        if (maxAperture > kNoAperture) {
            if (maxAperture < r.a1 - kApertureSlack || maxAperture > r.a2 + kApertureSlack) {
                continue;
            }
            const double distance = std::fabs(expectedAperture(r, focalLength) - maxAperture);
            if (distance < bestDistance) {
                best = it->second;
                bestDistance = distance;
            }
            if (distance < kApertureSlack) {
                add(it->second);
            }
        } else {
            // Without an aperture the focal range alone decides, so all names that pass are
            // listed.
            if (bestDistance > 0) {
                best = it->second;
                bestDistance = 0;
            }
            add(it->second);
        }
    }
    return list.empty() ? best : list;
}

} // namespace kxexif
