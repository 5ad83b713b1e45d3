// A working-space RGB picture through a gamma/slope transfer curve of the
// colour-management library: the same primaries, only the tone curve of the
// three channels changes. Curve type -5 encodes linear values with the
// curve (a gamma with a linear toe of the given slope), type 5 decodes such
// values back to linear; a pair of calls, the first encoding with the
// standard curve (gamma 2.4, slope 12.9231) and the second decoding with
// another, retones the picture, and changes nothing when both curves agree.
#pragma once

#include <lcms2.h>

#include <string>

namespace kxengine {

class Imagefloat;

// The linear working-space profile a pair of calls shares: made by the first
// call, released by the call that asks for it (or at the end of its scope).
class WorkingTransferCache {
public:
    WorkingTransferCache() = default;
    WorkingTransferCache(const WorkingTransferCache&) = delete;
    WorkingTransferCache& operator=(const WorkingTransferCache&) = delete;
    ~WorkingTransferCache() { release(); }

    // The profile of the named working space (an unknown name gives "sRGB")
    // with linear curves; null when the library cannot make it.
    cmsHPROFILE linearProfile(const std::string& workingProfile);
    void release();

private:
    cmsHPROFILE profile = nullptr;
    std::string name;
};

// Converts image in place through the transfer curve of curveType (5 or -5)
// with gamma and slope. normaliseInput divides the samples by 65535 first,
// normaliseOutput multiplies them by 65535 afterwards (the library works on
// 0 .. 1; values outside follow the curve's pieces); releaseCache ends the
// pair. The curve is left out (false; the scalings still happen, so a pair
// returns the range it was given) for another curve type, a gamma that is
// not a positive finite number, a slope that is not finite, or a profile or
// transform the library cannot make.
bool convertWorkingProfile(Imagefloat& image, int curveType, const std::string& workingProfile, double gamma,
                           double slope, WorkingTransferCache& cache, bool normaliseInput, bool normaliseOutput,
                           bool releaseCache);

} // namespace kxengine
