// Finishing filter: guided filter in a log encoding, hue weighting, level
// blend of the filtered and the unfiltered lightness, final mix.
#include "kxengine/wavelets/waveletfinishingfilter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "kxengine/array2D.h"
#include "kxengine/colour/skintoneprotection.h"
#include "kxengine/core/fastmath.h"
#include "kxengine/core/labplanes.h"
#include "kxengine/filters/guidedfilter.h"
#include "kxengine/wavelets/waveletengineoptions.h"
#include "kxengine/wavelets/waveletlevelsettings.h"
#include "kxengine/wavelets/waveletlevelshared.h"
#include "kxengine/wavelets/waveletlevelstatistics.h"
#include "kxengine/filters/waveletpyramid.h"

namespace kxengine {

namespace {

// Moves the filtered levels back toward the unfiltered ones where a detail
// stands out of its level; the coarsest level is not blended.
void blendByLevel(array2D<float>& filtered, const LabPlanes& picture, const WaveletLevelSettings& s, float t,
                  int lumaLevels, int skip)
{
    const int w = picture.width;
    const int h = picture.height;
    // Both planes are split with the same levels, skip and filter length, so level n and direction
    // d of P1 and P2 describe the same detail and can be mixed sample by sample.
    const auto P1 = decomposePlane(filtered.rows[0], w, h, lumaLevels, skip, s.filterLength);
    const auto P2 = decomposePlane(picture.L[0], w, h, lumaLevels, skip, s.filterLength);
    WaveletLevelStatistics st1, st2;
    computeAllLevelStatistics(*P1, st1);
    computeAllLevelStatistics(*P2, st2);
    const float f = t < 0.02f ? 0.5f : t < 0.1f ? 0.2f : 0.f;
    const SampledCurve curve(blendCurvePoints(t, f));
    const bool verbose = multiScaleEngineOptions().verbose;
    // A decomposition may hold fewer levels than asked, so the smallest of the three counts keeps
    // every index below valid in both pyramids.
    const int levels = std::min({lumaLevels, P1->lastLevel + 1, P2->lastLevel + 1});
    const int size = P1->levels[0]->levelWidth * P1->levels[0]->levelHeight;
    for (int d = 1; d <= 3; ++d) {
        for (int n = 0; n < levels - 1; ++n) {
            if (verbose) {
                std::printf("level=%i mean=%.0f meanden=%.0f sigma=%.0f  sigmaden=%.0f Max=%.0f Maxden=%.0f\n", n,
                            st2.mean[n], st1.mean[n], st2.sigma[n], st1.sigma[n], st2.maximum[n], st1.maximum[n]);
            }
            // A level with no spread or no positive maximum gives no scale to place a coefficient
            // on; it keeps its filtered values. The negated test also skips a NaN maximum.
            if (!(st2.maximum[n] > 0.f) || st2.mean[n] == 0.f || st2.sigma[n] == 0.f) {
                continue;
            }
            // The statistics use the same 0.7 filtered to 0.3 unfiltered mix as the coefficient
            // passed to position.at below, so both are on one scale; change the weights together.
            const float S = 0.7f * st1.sigma[n] + 0.3f * st2.sigma[n];
            const float mu = 0.3f * st2.mean[n] + 0.7f * st1.mean[n];
            const float M = 0.3f * st2.maximum[n] + 0.7f * st1.maximum[n];
            const LevelPosition position(mu, S, M, 2.f, 4.f);
            float* p1 = P1->levels[n]->planes[d];
            const float* p2 = P2->levels[n]->planes[d];
            for (int i = 0; i < size; ++i) {
                const float r = position.at(std::fabs(0.7f * p1[i] + 0.3f * p2[i]));
                // Without a curve wgt is 0 and g becomes 1, which leaves the filtered coefficient
                // as it is.
                float wgt = (curve.present ? curve.at(r) : 1.f) - 1.f;
                wgt = wgt < 0.f ? -(wgt * wgt) : wgt;
                // Curve value 1.5 gives wgt 0.5 and g 1.6, past the filtered value; 0.5 gives
                // -0.25 after squaring and g 0.75, a quarter of the way back to the unfiltered
                // one.
                float g = wgt > 0.f ? 1.2f * wgt + 1.f : wgt + 1.f;
                g = g <= 0.f ? 0.01f : g;
                p1[i] = p2[i] + g * (p1[i] - p2[i]);
            }
        }
    }
    rebuildPlane(*P1, filtered.rows[0], s.lastLevelBlend);
}

} // namespace

void applyWaveletFinishingFilter(LabPlanes& picture, const FinishingFilterSettings& filter,
                                 const WaveletLevelSettings& settings, const SampledCurve& hueCurve, int lumaLevels,
                                 int skip)
{
    const int w = picture.width;
    const int h = picture.height;
    if (w < 1 || h < 1) {
        return;
    }
    // The filtered plane and the guide; the picture keeps the unfiltered L.
    array2D<float> filtered(w, h);
    array2D<float> guide(w, h);
    const float toLog10 = 1.f / std::log(10.f);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const float L = picture.L[y][x];
            filtered[y][x] = L;
            // Maps L 0..32768 to 0..1: 0 gives log10(1) = 0, 16384 gives log10(5.5) = 0.74 and
            // 32768 gives log10(10) = 1. Negative L counts as 0, which keeps the logarithm
            // defined.
            guide[y][x] = fastLogf(9.f * std::max(0.f, L / 32768.f) + 1.f) * toLog10;
        }
    }
    // The radius is given at full size, so a preview divides it: 7 at skip 2 becomes 3, and 1 at
    // skip 4 is raised from 0 to 1.
    const int radius = std::max(1, static_cast<int>(std::floor(filter.radius / static_cast<float>(std::max(skip, 1)))));
    // Exponent 0 gives 0.001, 2 gives 0.00025 and -1 gives 0.002.
    const float epsilon = static_cast<float>(0.001 * std::pow(2.0, -filter.epsilonExponent));
    guidedFilterPlaneLog(guide, 10.f, filtered, radius, epsilon, 0);
    if (hueCurve.present) {
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const float u = static_cast<float>(
                    ColorMath::labHueToUnitHue(fastAtan2f(picture.b[y][x], picture.a[y][x])));
                const float B = picture.L[y][x];
                // A curve value of 0.5 is neutral (factor 1); 0 halves the filter's change at that
                // hue and 1 makes it 1.5 times as large.
                filtered[y][x] = B + (hueCurve.at(u) + 0.5f) * (filtered[y][x] - B);
            }
        }
    }
    // Has to run before the final mix, because it decomposes picture.L as the unfiltered
    // reference.
    if (filter.levelBlend > 0.f) {
        blendByLevel(filtered, picture, settings, filter.levelBlend, lumaLevels, skip);
    }
    const float m = std::clamp(filter.strength, 0.f, 1.f);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const float F = picture.L[y][x];
            picture.L[y][x] = F + (filtered[y][x] - F) * m;
        }
    }
}

} // namespace kxengine
