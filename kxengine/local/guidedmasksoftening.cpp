// Guided softening of a spot mask plane.
#include "kxengine/local/spotrecordconversions.h"
#include "kxengine/local/guidedmasksoftening.h"

#include <algorithm>

#include "kxengine/core/labplanes.h"
#include "kxengine/filters/guidedfilter.h"

namespace kxengine {

// Stretches the mask to 0 .. 1, smooths it in place with the picture's lightness as guide, and
// undoes the stretch with the same m0 and range, so both must stay unchanged in between.
void softenSpotMaskGuided(const LabPlanes& image, array2D<float>& mask, float softness, int height, int width,
                          double epsHigh, double epsLow, float radiusOffset, int scale)
{
    if (width <= 0 || height <= 0) {
        return;
    }
    float m0 = mask[0][0];
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            m0 = std::min(m0, mask[y][x]);
        }
    }
    const float range = 100.f - m0;
    if (!(range > 0.f)) {
        return;
    }
    array2D<float> guide(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            guide[y][x] = image.L[y][x] / 32768.f;
            // With m0 = 20 the range is 80, and a mask value of 60 becomes 0.5. Values above 100
            // clamp to 1 and so come back as 100.
            mask[y][x] = std::clamp((mask[y][x] - m0) / range, 0.f, 1.f);
        }
    }
    const int radius =
        spotconvert::truncatedInt((0.8f * softness + radiusOffset) / static_cast<float>(std::max(scale, 1)));
    // h is the epsilon step per unit of softness; softness 55 gives the midpoint of epsLow and
    // epsHigh.
    const double h = (epsHigh - epsLow) / 90.0;
    const float epsilon = static_cast<float>(epsHigh - 100.0 * h + h * softness);
    guidedFilterPlane(guide, mask, mask, radius, epsilon, 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            mask[y][x] = mask[y][x] * range + m0;
        }
    }
}

} // namespace kxengine
