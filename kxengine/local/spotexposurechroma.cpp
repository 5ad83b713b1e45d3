// The chroma compensation of a spot's exposure.
#include "kxengine/local/spotexposurechroma.h"

#include <algorithm>

#include "kxengine/core/labplanes.h"

namespace kxengine {

float exposureChromaGain(float c)
{
    const float t = 0.02f * c + 1.f;
    return t <= 1.f ? 99.f * t - 99.f : std::min(std::max(70.f * t - 70.f, 0.f), 140.f);
}

float exposureChromaFactor(float g, float before, float after)
{
    // (after - before) / before is after / before - 1, and stays 0 for a
    // black pixel the exposure left black.
    const float change = (after - before) / (before + (before == 0.f ? 0.001f : 0.f));
    return std::max(1.f + g * change, 0.f);
}

void compensateExposureChroma(float c, const LabPlanes& base, LabPlanes& result, int width, int height)
{
    const float g = exposureChromaGain(c);
    width = std::min({width, base.width, result.width});
    height = std::min({height, base.height, result.height});
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const float f = exposureChromaFactor(g, base.L[y][x], result.L[y][x]);
            result.a[y][x] *= f;
            result.b[y][x] *= f;
        }
    }
}

} // namespace kxengine
