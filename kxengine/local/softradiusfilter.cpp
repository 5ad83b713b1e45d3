// Guided smoothing of a spot tool's result lightness.
#include "kxengine/local/spotrecordconversions.h"
#include "kxengine/local/softradiusfilter.h"

#include <algorithm>

#include "kxengine/array2D.h"
#include "kxengine/colour/labconversions.h"
#include "kxengine/core/labplanes.h"
#include "kxengine/filters/guidedfilter.h"

namespace kxengine {

// Copies both lightness planes into scaled buffers, as Y or linearly by mode, filters the source
// buffer in place under the guide, and writes it back through the inverse conversion. The mode
// must be the same on the way in and out, and only target's lightness changes.
void softRadiusFilter(const LabPlanes& guideImage, LabPlanes& target, float softRadius, int height, int width,
                      float epsHigh, float epsLow, float radiusOffset, int scale, SoftRadiusMode mode)
{
    if (softRadius == 0.f || width <= 0 || height <= 0) {
        return;
    }
    // Both radius formulas divide by scale.
    scale = std::max(scale, 1);
    const float r = softRadius;
    const bool linear = mode == SoftRadiusMode::Linear;
    array2D<float> guide(width, height);
    array2D<float> source(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const float g = guideImage.L[y][x];
            const float s = target.L[y][x];
            guide[y][x] = (linear ? g : ColorMath::yFromLightness(g)) / 32768.f;
            source[y][x] = (linear ? s : ColorMath::yFromLightness(s)) / 32768.f;
        }
    }
    int radius;
    float epsilon;
    int subsampling;
    if (linear) {
        const float f = r < 0.f ? -1.f / r : r + 1.f;
        // 25 / scale is an integer division: scale 3 gives 8, and r = 1 doubles it to radius 16.
        // Above scale 25 it is 0, and the lower bound keeps the radius at 1.
        radius = std::max(1, spotconvert::truncatedInt(static_cast<float>(25 / scale) * f + 0.5f));
        epsilon = r < 0.f ? 1e-4f : (epsHigh - epsLow) / 1000.f * r + epsLow;
        subsampling = 0;
    } else {
        // For r = 10, radiusOffset 0 and scale 10 the radius is 8.
        radius = spotconvert::truncatedInt((0.8f * r + radiusOffset) * (10.f / static_cast<float>(scale)));
        epsilon = (epsHigh - epsLow) / 100.f * r + epsLow;
        subsampling = 4;
    }
    guidedFilterPlane(guide, source, source, radius, epsilon, subsampling);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const float v = source[y][x] * 32768.f;
            target.L[y][x] = linear ? v : ColorMath::lightnessFromY(v);
        }
    }
}

} // namespace kxengine
