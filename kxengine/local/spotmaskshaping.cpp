// Wavelet levels and hue rotation of a spot mask.
#include "kxengine/local/spotmaskshaping.h"

#include <algorithm>
#include <cmath>

#include "kxengine/colour/skintoneprotection.h"
#include "kxengine/core/fastmath.h"
#include "kxengine/core/labplanes.h"
#include "kxengine/filters/waveletpyramid.h"
#include "kxengine/wavelets/waveletlevelstatistics.h"

namespace kxengine {

namespace {

// Reshapes the planes of a finished spot mask in place, with 0.5 as the curve value that changes
// nothing. For lightness, applyMaskWaveletLevels splits the plane into wavelet levels, uses each
// level's statistics to place coefficients on the curve, multiplies them by the resulting gain and
// rebuilds the plane. For colour, rotateMaskHue works pixel by pixel on a and b and leaves L
// alone. Both read the curve's table without testing it, so it must exist; spotCurveLeavesNeutral
// does test, and also tells whether the curve would have an effect.
constexpr float kPi = 3.14159265f;

// Position on the curve axis of a Lab hue: a sixth along, wrapped.
float hueCurvePosition(float hue)
{
    // A unit hue of 0.9 becomes 1.067, wraps to 0.067 and lands at about 33 on the 0 .. 500 axis.
    double h = ColorMath::labHueToUnitHue(hue) + 1.0 / 6.0;
    if (h > 1.0) {
        h -= 1.0;
    }
    return static_cast<float>(h * 500.0);
}

// Level weight of level j: 1, or its place on the fade-in or fade-out ramp.
float levelWeight(int j, const SpotMaskRequest& r)
{
    float t = 1.f;
    // The inequality keeps the division away from zero. Fading in from 1 to 4, level 2 weighs 2/3
    // - 1/3 = 1/3.
    if (r.levelFadeInTo != r.levelFadeInFrom && j < r.levelFadeInTo) {
        const float up = 1.f / static_cast<float>(r.levelFadeInTo - r.levelFadeInFrom);
        t = static_cast<float>(j) * up - up * static_cast<float>(r.levelFadeInFrom);
    }
    // Here the slope is negative: fading out from 5 to 8, level 6 weighs 2/3 and level 8 weighs 0.
    // If both ramps cover a level, this one wins.
    if (r.levelFadeOutFrom != r.levelFadeOutTo && r.levelFadeOutFrom < j && j <= r.levelFadeOutTo) {
        const float down = 1.f / static_cast<float>(r.levelFadeOutFrom - r.levelFadeOutTo);
        t = static_cast<float>(j) * down - down * static_cast<float>(r.levelFadeOutTo);
    }
    return t;
}

// The curve's position 0 .. 500 of a coefficient magnitude: 0 .. 250 below
// the level's mean, 250 .. 333 up to mean + deviation, 333 .. 500 above.
struct LevelResponse {
    float mean;
    float spread; // mean + deviation
    float logMax;
    float k;
    float a;
    float b;

    float position(float m) const
    {
        // The pieces are tested from the top down and meet at their borders: the level's maximum
        // gives e = 0 and so 500, while spread gives 333 through k.
        if (m >= spread) {
            const float e = (std::log(m) - logMax) * k;
            return e <= -104.f ? 0.f : 500.f * fastExpf(e);
        }
        if (m >= mean) {
            return (m * a + b) * 500.f;
        }
        return 0.5f / mean * m * 500.f;
    }
};

} // namespace

bool spotCurveLeavesNeutral(const SpotMaskCurve& curve)
{
    // Must come first, since the loop dereferences the table.
    if (!curve.active()) {
        return false;
    }
    for (int x = 0; x < 500; ++x) {
        if ((*curve.table)[static_cast<float>(x)] != 0.5f) {
            return true;
        }
    }
    return false;
}

bool applyMaskWaveletLevels(float* lightness, int width, int height, int scale, int filterLength,
                            const SpotMaskRequest& request)
{
    int maxLevels = 9;
    const long long smaller = static_cast<long long>(std::min(width, height)) * std::max(scale, 1);
    // Lowers the count until 2^maxLevels is below the scaled smaller side: for 300 x 200 at scale
    // 1, 512 and 256 are too large and 128 fits, so 7 levels remain.
    while ((1LL << maxLevels) >= smaller && maxLevels > 1) {
        --maxLevels;
    }
    const int levelCount = std::min(request.levelFadeOutTo, maxLevels);
    WaveletPyramid pyramid(lightness, width, height, levelCount, 1, scale, 1, filterLength);
    if (pyramid.allocationFailed) {
        return false;
    }
    WaveletLevelStatistics statistics;
    computeAllLevelStatistics(pyramid, statistics);
    const LUTf& curve = *request.waveletCurve.table;
    const int levels = pyramid.lastLevel + 1;
    for (int j = std::max(request.levelFadeInFrom, 0); j < levels; ++j) {
        const float mean = statistics.mean[j];
        const float deviation = statistics.sigma[j];
        const float largest = statistics.maximum[j];
        // Mean and deviation become divisors below. The negated comparison also catches a NaN
        // maximum; a skipped level keeps its coefficients.
        if (!(largest > 0.f) || mean == 0.f || deviation == 0.f) {
            continue;
        }
        LevelResponse response;
        response.mean = mean;
        response.spread = mean + deviation;
        response.logMax = std::log(largest);
        // Chosen so that a magnitude of mean + deviation gives exp(-0.4064656) = 0.666, where the
        // straight piece ends.
        response.k = -0.4064656f / std::log((mean + deviation) / largest);
        response.a = 0.166f / deviation;
        response.b = 0.5f - mean * response.a;
        const float t = levelWeight(j, request);
        WaveletPyramidLevel& level = *pyramid.levels[j];
        const std::size_t count = static_cast<std::size_t>(level.levelWidth) * level.levelHeight;
        for (int direction = 1; direction <= 3; ++direction) {
            float* plane = level.planes[direction];
            for (std::size_t i = 0; i < count; ++i) {
                float g = (curve[response.position(std::fabs(plane[i]))] - 0.5f) * t;
                // Boosts count four times as much as cuts: at t = 1 a curve value of 0.75 gives a
                // gain of 2, while 0.25 gives 0.75.
                g = g > 0.f ? 4.f * g : g;
                g += 1.f;
                plane[i] *= g > 0.f ? g : 0.01f;
            }
        }
    }
    pyramid.rebuildPlane(lightness, 1.f);
    return !pyramid.allocationFailed;
}

void rotateMaskHue(LabPlanes& mask, const SpotMaskCurve& hueRotationCurve)
{
    const LUTf& curve = *hueRotationCurve.table;
    for (int y = 0; y < mask.height; ++y) {
        for (int x = 0; x < mask.width; ++x) {
            const float a = mask.a[y][x];
            const float b = mask.b[y][x];
            const float H = fastAtan2f(b, a);
            const float C = std::sqrt(a * a + b * b);
            const float d = (0.5f - curve[hueCurvePosition(H)]) * 1.5f;
            if (d == 0.f) {
                continue;
            }
            float turned = H + d;
            // The arctangent lies within one half turn and a curve in 0 .. 1 adds at most 0.75, so
            // one correction is enough: 3.0 + 0.5 becomes about -2.78.
            turned = turned > kPi ? turned - 2.f * kPi : (turned < -kPi ? turned + 2.f * kPi : turned);
            mask.a[y][x] = std::clamp(C * std::cos(turned), -42000.f, 42000.f);
            mask.b[y][x] = std::clamp(C * std::sin(turned), -42000.f, 42000.f);
        }
    }
}

} // namespace kxengine
