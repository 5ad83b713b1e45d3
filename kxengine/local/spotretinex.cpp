// The spot's multi-scale retinex: surrounds by the recursive Gaussian, the
// log ratio, the curves and the rescale to the lightness's mean and spread.
#include "kxengine/local/spotretinex.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "kxengine/core/contiguousrows2d.h"
#include "kxengine/core/labplanes.h"
#include "kxengine/curves/lookupcurves.h"
#include "kxengine/filters/gaussianblur.h"

namespace kxengine {

namespace {

// Rewrites a lightness plane in place from the average log ratio between each pixel and its
// blurred surroundings. The ratio plane can be reshaped by a transmission curve, is then mapped
// onto the lightness's own mean and deviation, and is blended back by strength and scope. The same
// statistics helper serves the curve positions, the rescale and the reported figures, so the point
// at which each set is measured matters. A mask can be built from the lightness either before or
// after the rewrite.
struct PlaneStatistics {
    double mean = 0.0;
    double deviation = 0.0;
    float low = 0.f;
    float high = 0.f;
};

// Needs at least one pixel, since the range starts from plane[0][0] and the sums are divided by
// the pixel count.
PlaneStatistics statisticsOf(const float* const* plane, int width, int height)
{
    PlaneStatistics s;
    double sum = 0.0;
    double squares = 0.0;
    s.low = s.high = plane[0][0];
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const double v = plane[y][x];
            sum += v;
            squares += v * v;
            s.low = std::min(s.low, plane[y][x]);
            s.high = std::max(s.high, plane[y][x]);
        }
    }
    const double n = static_cast<double>(width) * height;
    s.mean = sum / n;
    // On a nearly flat plane rounding can push the difference just below 0, and the square root
    // would then give NaN.
    s.deviation = std::sqrt(std::max(squares / n - s.mean * s.mean, 0.0));
    return s;
}

// R normalised to 0 .. 1 over its range, as the curves read it.
float curvePosition(float r, const PlaneStatistics& s)
{
    // A flat plane has no range to divide by, so each pixel reads the middle of the curve.
    return s.high > s.low ? (r - s.low) / (s.high - s.low) : 0.5f;
}

// The builder masks a copy of the rectangle carrying lightness (the caller's
// copy before the retinex, else one of its own) into the mask area, and the
// masked copy into the original mask when one is asked for.
void buildRetinexMask(const SpotRetinexMask& m, const float* const* lightness, int width, int height)
{
    // The size check matters because a copy of base receives width by height lightness values
    // below.
    if (!m.ops || !m.lp || !m.base || !m.maskArea || !m.picture || !m.reserved || m.base->width != width ||
        m.base->height != height) {
        return;
    }
    std::unique_ptr<LabPlanes> ownCopy;
    // After the retinex the caller's original is left alone, so it keeps the lightness from
    // before.
    LabPlanes* source = m.after ? nullptr : m.original;
    if (!source) {
        ownCopy = std::make_unique<LabPlanes>(*m.base);
        source = ownCopy.get();
    }
    for (int y = 0; y < height; ++y) {
        std::copy(lightness[y], lightness[y] + width, source->L[y]);
    }
    std::unique_ptr<LabPlanes> ownApplied;
    LabPlanes* applied = m.after ? nullptr : m.originalMask;
    if (!applied) {
        ownApplied = std::make_unique<LabPlanes>(width, height);
        applied = ownApplied.get();
    }
    buildSpotMask(*m.ops, m.request, *m.lp, *source, *m.maskArea, *applied, *m.picture, *m.reserved);
}

} // namespace

// An empty rectangle returns before anything is written, statistics included.
void MSRLocal(const SpotRetinexSettings& settings, float** lightness, const float* const* scopeMap, int width,
              int height, float* statistics)
{
    if (width < 1 || height < 1) {
        return;
    }
    const SpotRetinexMask* mask = settings.mask;
    if (mask && !mask->after) {
        buildRetinexMask(*mask, lightness, width, height);
    }
    const int n = std::clamp(settings.scaleCount, 1, 10);
    const float radius = std::max(settings.radius, 0.f) / static_cast<float>(std::max(settings.scale, 1));
    ContiguousRows2D logL(width, height);
    ContiguousRows2D surround(width, height);
    ContiguousRows2D R(width, height, true);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            logL.rows[y][x] = std::log1p(std::max(lightness[y][x], 0.f));
        }
    }
    for (int i = 0; i < n; ++i) {
        // Sigmas rise in equal steps up to the radius: radius 60 at scale 2 gives 30, so three
        // passes use 10, 20 and 30.
        const double sigma = radius * (i + 1) / n;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                // Refilled on each pass because the blur works in place; otherwise the blurs would
                // compound.
                surround.rows[y][x] = std::max(lightness[y][x], 0.f);
            }
        }
        gaussianFilterPlane(surround.rows, surround.rows, width, height, sigma);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                R.rows[y][x] += (logL.rows[y][x] - std::log1p(std::max(surround.rows[y][x], 0.f))) / n;
            }
        }
    }
    const LocretitransCurve* transmission = settings.transmission;
    if (transmission && *transmission) {
        // Measured before the loop, so scaling R in place doesn't shift the positions of later
        // pixels. A curve value of 0.5 leaves R unchanged.
        const PlaneStatistics range = statisticsOf(R.rows, width, height);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                R.rows[y][x] *= 2.f * (*transmission)[500.f * curvePosition(R.rows[y][x], range)];
            }
        }
    }
    // Taken again because the transmission curve may have changed R's mean and spread.
    const PlaneStatistics r = statisticsOf(R.rows, width, height);
    const PlaneStatistics l = statisticsOf(lightness, width, height);
    const float s = std::clamp(settings.strength / 100.f, 0.f, 1.f);
    const LocretigainCurve* gain = settings.gain;
    // A flat R would divide by zero, so the lightness stays as it was.
    if (r.deviation > 0.0) {
        const double k = l.deviation / r.deviation;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const float v = R.rows[y][x];
                const float g = gain && *gain ? 2.f * (*gain)[500.f * curvePosition(v, r)] : 1.f;
                // With lightness mean 16000 and deviation 4000, R mean 0.1 and deviation 0.2, k is
                // 20000; v = 0.3 at gain 1 gives 20000. A pixel at 18000 with strength 50 and full
                // scope then becomes 19000.
                const float retinex = static_cast<float>(l.mean + (v - r.mean) * k * g);
                const float w = scopeMap ? scopeMap[y][x] : 1.f;
                const float L = lightness[y][x];
                lightness[y][x] = std::clamp(L + s * w * (retinex - L), 0.f, 32768.f);
            }
        }
    }
    if (mask && mask->after) {
        buildRetinexMask(*mask, lightness, width, height);
    }
    if (statistics) {
        const PlaneStatistics out = statisticsOf(lightness, width, height);
        // The caller's buffer must hold eight floats: R's figures before gain, then those of the
        // final lightness.
        const float values[8] = {static_cast<float>(r.mean), static_cast<float>(r.deviation), r.low, r.high,
                                 static_cast<float>(out.mean), static_cast<float>(out.deviation), out.low, out.high};
        std::copy(values, values + 8, statistics);
    }
}

} // namespace kxengine
