// Local contrast: blur a cleaned copy of L, then add the weighted detail.
#include "kxengine/tools/localcontrastkernel.h"

#include <algorithm>
#include <cmath>

#include "kxengine/core/contiguousrows2d.h"
#include "kxengine/filters/dctgaussianblur.h"
#include "kxengine/filters/gaussianblur.h"
#include "kxengine/params/localcontrastsettings.h"

namespace kxengine {

namespace {

constexpr float kLightnessCeiling = 32767.f;
constexpr float kLightnessFloor = 0.0001f;

void copyFinite(const float* const* L, float** out, int width, int height)
{
    for (int y = 0; y < height; ++y) {
        const float* in = L[y];
        float* o = out[y];
        for (int x = 0; x < width; ++x) {
            // One NaN or infinity would spread through the blur to its neighbours, so it is zeroed
            // in this copy only; addDetail still reads the original sample.
            o[x] = std::isfinite(in[x]) ? in[x] : 0.f;
        }
    }
}

void addDetail(const float* const* L, const float* const* blurred, float** destination, int width, int height,
               const LocalContrastSettings& settings)
{
    const float amount = static_cast<float>(settings.Amount);
    const float darkness = static_cast<float>(settings.Darkness);
    const float lightness = static_cast<float>(settings.Lightness);
    const bool weighted = darkness != 1.f || lightness != 1.f;
    for (int y = 0; y < height; ++y) {
        const float* in = L[y];
        const float* blur = blurred[y];
        float* out = destination[y];
        for (int x = 0; x < width; ++x) {
            // Positive where the pixel is brighter than its surroundings. With L 10000, blur 9000,
            // amount 0.5 and lightness 1.2, the detail is 500, weighted to 600, giving 10600.
            float d = (in[x] - blur[x]) * amount;
            if (weighted) {
                d *= d > 0.f ? lightness : darkness;
            }
            // The sum must stay the first argument: std::min then passes a NaN on to the floor
            // test, while the swapped order would return the ceiling.
            const float v = std::min(in[x] + d, kLightnessCeiling);
            // Not above the floor includes NaN.
            out[x] = v > kLightnessFloor ? v : kLightnessFloor;
        }
    }
}

} // namespace

float localContrastDctSigma(float sigma, bool squared)
{
    if (squared) {
        return sigma * sigma;
    }
    if (sigma > 400.f) {
        return sigma;
    }
    // The line meets both neighbouring ranges without a jump: about 10 at sigma 50 and about 1 at
    // 400. Sigma 200 gives roughly 6.14, so the result is near 1229.
    const float ramp = sigma < 50.f ? 10.f : -0.025714286f * sigma + 11.285714f;
    return sigma * ramp;
}

bool localContrastPlane(const float* const* L, float** destination, int width, int height,
                        const LocalContrastSettings& settings, bool useDctBlur, double scale, bool squareDctSigma)
{
    if (width <= 0 || height <= 0) {
        return true;
    }
    const float sigma = static_cast<float>(settings.Radius / scale);
    // The blur needs its own plane because destination may be L's rows; addDetail can then work in
    // place, reading each sample before overwriting it.
    ContiguousRows2D blurred(width, height);
    copyFinite(L, blurred, width, height);
    if (useDctBlur) {
        // This must stay ahead of addDetail, the only step that writes destination, so a failed
        // blur leaves it unchanged.
        if (!dctGaussianBlur(blurred, blurred, width, height, localContrastDctSigma(sigma, squareDctSigma))) {
            return false;
        }
    } else {
        gaussianFilterPlane(blurred, blurred, width, height, sigma);
    }
    addDetail(L, blurred, destination, width, height, settings);
    return true;
}

} // namespace kxengine
