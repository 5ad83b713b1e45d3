// Luminance denoise by levels: variances, noise profile, shrinkage and the
// statistics-driven blend of the denoised levels with the source levels.
#include "kxengine/wavelets/luminancedenoiselevels.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "kxengine/colour/skintoneprotection.h"
#include "kxengine/core/allocationfailure.h"
#include "kxengine/core/fastmath.h"
#include "kxengine/core/labplanes.h"
#include "kxengine/curves/lookupcurves.h"
#include "kxengine/denoise/waveletshrinkage.h"
#include "kxengine/wavelets/waveletengineoptions.h"
#include "kxengine/wavelets/waveletlevelsettings.h"
#include "kxengine/wavelets/waveletlevelshared.h"
#include "kxengine/wavelets/waveletlevelstatistics.h"
#include "kxengine/filters/waveletpyramid.h"

namespace kxengine {

namespace {

// Indexed by 10 - profile, limited to 0..12, in lumaNoiseProfileFactors.
constexpr float kBrightFactors[13] = {0.1f, 0.15f, 0.2f, 0.25f, 0.3f, 0.35f, 0.4f, 0.45f, 0.7f, 0.8f, 1.f, 1.f, 1.f};

// True whenever denoiseEnabled is set, so every run that gets past the early return of
// denoiseLuminanceLevels has filled source statistics to compare with.
bool needsSourceStatistics(const WaveletLevelSettings& s, int lumaLevels, bool boost)
{
    bool contrast = false;
    for (int k = 0; k < lumaLevels && k < kMaxWaveletLevels; ++k) {
        contrast = contrast || s.levelContrast[k] != 0.f;
    }
    return s.edgeStrength >= 1 || boost || contrast || s.denoiseCurveActive || s.denoiseCurveSecondActive ||
           s.denoiseEnabled || s.denoiseThresholdA > 0.f;
}

// Floors of the variances, weaker on the coarse bands at low strengths.
void floorVariances(const WaveletLevelSettings& s, float V[6])
{
    for (int k = 0; k < 3; ++k) {
        V[k] = std::max(V[k], 1e-6f);
    }
    const float s3 = s.denoiseLevelStrength[3];
    // Scaled before the floor is applied, so the result cannot drop below 1e-6. A strength of 20
    // keeps 0.6 of the variance.
    V[3] *= s3 < 10.f ? 0.3f : s3 < 30.f ? 0.6f : s3 < 70.f ? 0.8f : 1.f;
    V[3] = std::max(V[3], 1e-6f);
    const float s4 = s.denoiseLevelStrength[4];
    // Strength 4 governs bands 4 and 5 together, as lumaBandVariances also gives band 5 the value
    // of band 4.
    const float coarse = s4 < 10.f ? 0.6f : s4 < 30.f ? 0.8f : s4 < 70.f ? 0.9f : 1.f;
    for (int k = 4; k < 6; ++k) {
        V[k] = std::max(V[k] * coarse, 1e-6f);
    }
}

// One value per 2 x 2 block, the last pixel of the block in scan order
// deciding it; the hue curve then scales each entry by its block's pixels.
std::vector<float> noiseProfile(const LabPlanes& tile, const WaveletLevelSettings& s, const SampledCurve& hueCurve)
{
    float d, b;
    lumaNoiseProfileFactors(s.lumaNoiseProfile, d, b);
    // Rounded up so an odd last column gets its own block: width 5 gives 3 columns and x = 4 falls
    // in column 2. Readers of the profile must use this stride, though the vector is allocated at
    // the full tile size.
    const int stride = (tile.width + 1) / 2;
    std::vector<float> profile(static_cast<std::size_t>(tile.width) * static_cast<std::size_t>(tile.height), 0.f);
    for (int y = 0; y < tile.height; ++y) {
        for (int x = 0; x < tile.width; ++x) {
            const float L = tile.L[y][x];
            // The factor is d in the shadows and b in the highlights with a straight ramp between:
            // L = 10500 lies halfway, so d = 1 and b = 0.3 give 0.65.
            const float v = L < 3000.f ? d : L < 18000.f ? d + (b - d) * (L - 3000.f) / 15000.f : b;
            profile[static_cast<std::size_t>(y / 2) * stride + x / 2] = v;
        }
    }
    // Needs its own pass after the first: that one assigns the entries and would wipe factors
    // multiplied in earlier.
    if (hueCurve.present) {
        for (int y = 0; y < tile.height; ++y) {
            for (int x = 0; x < tile.width; ++x) {
                const float u = static_cast<float>(
                    ColorMath::labHueToUnitHue(fastAtan2f(tile.b[y][x], tile.a[y][x])));
                // A curve value of 0.5 is neutral and 0 clears the entry. The factors of a block
                // multiply, so four pixels at 0.75 scale it by 1.5 four times, about 5.06.
                profile[static_cast<std::size_t>(y / 2) * stride + x / 2] *= (hueCurve.at(u) - 0.5f) * 2.f + 1.f;
            }
        }
    }
    return profile;
}

// Takes the factor of the first limit above t, so the limits must ascend; a t equal to a limit
// moves on to the next one, and a NaN ends at otherwise.
float stepFactor(float t, const float* limits, const float* factors, int count, float otherwise)
{
    for (int i = 0; i < count; ++i) {
        if (t < limits[i]) {
            return factors[i];
        }
    }
    return otherwise;
}

// The three response curves of blendGains, drawn once per blend from the thresholds. Larger
// thresholds get smaller step factors; C is the mirror case and works on 1 - denoiseThresholdC, so
// 0.97 is looked up as 0.03 and gets 0.2.
struct BlendCurves {
    SampledCurve A, B, C;
    explicit BlendCurves(const WaveletLevelSettings& s)
        : A(blendCurvePoints(s.denoiseThresholdA, factorA(s.denoiseThresholdA))),
          B(blendCurvePoints(s.denoiseThresholdB, factorB(s.denoiseThresholdB))),
          C(blendCurvePoints(1.0 - s.denoiseThresholdC, factorC(1.f - s.denoiseThresholdC)))
    {
    }
    static float factorA(float t)
    {
        constexpr float limits[7] = {0.01f, 0.02f, 0.04f, 0.06f, 0.08f, 0.1f, 0.2f};
        constexpr float factors[7] = {0.95f, 0.9f, 0.8f, 0.7f, 0.6f, 0.5f, 0.2f};
        return stepFactor(t, limits, factors, 7, 0.f);
    }
    static float factorB(float t)
    {
        constexpr float limits[6] = {0.01f, 0.02f, 0.04f, 0.06f, 0.08f, 0.1f};
        constexpr float factors[6] = {0.95f, 0.9f, 0.8f, 0.7f, 0.6f, 0.5f};
        return stepFactor(t, limits, factors, 6, 0.f);
    }
    static float factorC(float t)
    {
        constexpr float limits[2] = {0.02f, 0.05f};
        constexpr float factors[2] = {0.5f, 0.2f};
        return stepFactor(t, limits, factors, 2, 0.f);
    }
    // A curve that did not draw reads as 1, no change.
    static float at(const SampledCurve& curve, float r) { return curve.present ? curve.at(r) : 1.f; }
};

// g1, g2, g3 of one coefficient at response r on blend level n.
void blendGains(const WaveletLevelSettings& s, const BlendCurves& curves, const WavCurve& denoiseCurve, float r,
                int n, float g[3])
{
    // The weights are kept as deviations from 1, the neutral gain. Mode 0 draws w1 from threshold
    // curve A, other modes read the denoise curve.
    float w1 = s.denoiseCurveMode == 0 ? BlendCurves::at(curves.A, r) - 1.f : denoiseCurve[500.f * r] - 1.f;
    const float b = BlendCurves::at(curves.B, r) - 1.f;
    const float c = BlendCurves::at(curves.C, r) - 1.f;
    // Squaring with a minus sign keeps both at or below 0, so these two gains do not exceed 1: a
    // curve value of 0.5 gives -0.25 and a gain of 0.75.
    float w2 = -(b * b);
    float w3 = -(c * c);
    // Dips of the first curve are squared and so softened while they are smaller than 1; rises
    // stay linear.
    if (w1 < 0.f) {
        w1 = -(w1 * w1);
    }
    const int emphasis = s.denoiseLevelEmphasis;
    // Modes 1 and 2 act on levels 0 and 3, modes 3 and 4 on levels 0 and 1; the odd modes enlarge
    // the deviation and the even ones shrink it.
    if ((emphasis == 1 || emphasis == 2) && (n == 0 || n == 3)) {
        w1 *= emphasis == 1 ? 1.7f : 0.3f;
    } else if ((emphasis == 3 || emphasis == 4) && (n == 0 || n == 1)) {
        w1 *= emphasis == 3 ? 1.7f : 0.3f;
    }
    // A rise of w1 also scales the other two weights, which are not positive, so their gains fall
    // further.
    if (w1 > 0.f) {
        w1 *= 1.2f, w2 *= 1.2f, w3 *= 1.2f;
    }
    const float w[3] = {w1, w2, w3};
    for (int k = 0; k < 3; ++k) {
        const float gain = w[k] + 1.f;
        // A gain of 0.01 pulls the coefficient almost back to the source without letting the blend
        // cross over to its other side.
        g[k] = gain <= 0.f ? 0.01f : gain;
    }
}

// The weights match those blendLevels uses for the coefficients, so a coefficient is placed among
// statistics mixed the same way. With source 2, an original of 100 and a denoised 50 give 65.
float mixStatistic(int source, float original, float denoised)
{
    switch (source) {
    case 0: return original;
    case 1: return 0.5f * (original + denoised);
    case 2: return 0.3f * original + 0.7f * denoised;
    default: return denoised;
    }
}

void printLevelLine(const char* prefix, int n, const WaveletLevelStatistics& a, const WaveletLevelStatistics& b)
{
    std::printf("%slevel=%i mean=%.0f meanden=%.0f sigma=%.0f  sigmaden=%.0f Max=%.0f Maxden=%.0f\n", prefix, n,
                a.mean[n], b.mean[n], a.sigma[n], b.sigma[n], a.maximum[n], b.maximum[n]);
}

void blendLevels(WaveletPyramid& denoised, const WaveletPyramid& source, const WaveletLevelStatistics& before,
                 const WaveletLevelStatistics& after, int lumaLevels, const WaveletLevelSettings& s,
                 const WavCurve& denoiseCurve, bool verbose)
{
    const BlendCurves curves(s);
    const bool expert = s.complexity == 1;
    const int blendCount = expert ? 6 : 4;
    // Counts the levels both pyramids have; blendInto needs this bound as well, since it writes up
    // to level 5 whatever the level n being read.
    const int built = std::min(denoised.lastLevel, source.lastLevel) + 1;
    const int levels = std::min({blendCount, lumaLevels, built});
    // Level 0's size is used for the planes of every level, so this holds only for pyramids whose
    // levels share one size.
    const int size = denoised.levels[0]->levelWidth * denoised.levels[0]->levelHeight;
    // Blending writes the denoised level j from the source one at index i.
    const auto blendInto = [&](int j, int d, int i, float g) {
        if (j < built) {
            float& den = denoised.levels[j]->planes[d][i];
            const float src = source.levels[j]->planes[d][i];
            // A gain of 1 keeps the denoised value, a gain near 0 returns to the source and one
            // above 1 moves past the denoised value. With src = 100, den = 60 and g = 0.5 the
            // result is 80.
            den = src + g * (den - src);
        }
    };
    for (int d = 1; d <= 3; ++d) {
        // Levels are visited in turn, and what one visit writes is the current value of the next,
        // so the gains of successive n multiply on the difference from the source. The order of n
        // matters when denoised coefficients enter c.
        for (int n = 0; n < levels; ++n) {
            const int src = s.denoiseStatsSource;
            const float M = mixStatistic(src, before.maximum[n], after.maximum[n]);
            const float S = mixStatistic(src, before.sigma[n], after.sigma[n]);
            const float m = mixStatistic(src, before.mean[n], after.mean[n]);
            if (verbose) {
                printLevelLine("", n, before, after);
            }
            if (!(before.maximum[n] > 0.f) || before.mean[n] == 0.f || before.sigma[n] == 0.f) {
                continue;
            }
            const float q = n < 4 ? (expert ? s.denoiseBlendFine : s.denoiseBlendNormal) : s.denoiseBlendCoarse;
            // The last argument grows faster than q above 1: q = 1.5 passes 2.25, while q = 0.8
            // passes 0.8 twice.
            const LevelPosition position(m, S, M, q, q > 1.f ? q * q : q);
            const float* original = source.levels[n]->planes[d];
            const float* current = denoised.levels[n]->planes[d];
            for (int i = 0; i < size; ++i) {
                const float c = src == 0   ? original[i]
                                : src == 1 ? 0.5f * current[i] + 0.5f * original[i]
                                : src == 2 ? 0.7f * current[i] + 0.3f * original[i]
                                           : current[i];
                float g[3];
                blendGains(s, curves, denoiseCurve, position.at(std::fabs(c)), n, g);
                // The response of one fine level steers all four fine levels at this position, not
                // just its own.
                if (n < 4) {
                    for (int j = 0; j < 4; ++j) {
                        blendInto(j, d, i, g[0]);
                    }
                }
                // Expert mode adds the third gain on the fine levels, if threshold C is set, and
                // the second gain on levels 4 and 5. These two are written for fine n as well, so
                // the coarse levels follow the responses of the fine ones.
                if (expert) {
                    for (int j = 0; j < 4 && s.denoiseThresholdC > 0.f; ++j) {
                        blendInto(j, d, i, g[2]);
                    }
                    blendInto(4, d, i, g[1]);
                    blendInto(5, d, i, g[1]);
                }
            }
        }
    }
}

} // namespace

void lumaNoiseProfileFactors(float profile, float& dark, float& bright)
{
    const float index = 10.f - profile;
    // A NaN is caught first because converting it to int is undefined; it takes the neutral index
    // 10. Clamping before the cast keeps the index inside the table. A profile of 6 gives index 4
    // and a bright factor of 0.3, while -2 gives index 12 and a dark factor of 0.5.
    const int i = std::isnan(index) ? 10 : static_cast<int>(std::clamp(index, 0.f, 12.f));
    dark = i <= 10 ? 1.f : i == 11 ? 0.7f : 0.5f;
    bright = kBrightFactors[i];
}

void lumaBandVariances(const WaveletLevelSettings& settings, float variances[6])
{
    for (int k = 0; k < 5; ++k) {
        const float s = settings.denoiseLevelStrength[k];
        // The variance grows faster than the square of the strength: 25 gives v = 0.2 * 2 = 0.4
        // and 0.128, while 100 gives v = 0.8 * 5 = 4 and 12.8.
        const float v = (s / 125.f) * (s / 25.f + 1.f);
        variances[k] = v * v * 0.8f;
    }
    variances[5] = variances[4];
}

void denoiseLuminanceLevels(const LabPlanes& tile, WaveletPyramid& pyramid, const float* madL, int lumaLevels,
                            const WaveletLevelSettings& s, const SampledCurve& hueCurve, const WavCurve& denoiseCurve,
                            bool boost, int skip, WaveletLevelStatistics& sourceStatistics)
{
    const bool verbose = multiScaleEngineOptions().verbose;
    // Has to come before the shrinkage, which changes the pyramid in place, and before the early
    // return, so the caller gets the statistics even when nothing is denoised.
    if (needsSourceStatistics(s, lumaLevels, boost)) {
        computeAllLevelStatistics(pyramid, sourceStatistics);
    }
    float V[6];
    lumaBandVariances(s, V);
    const bool strong = std::any_of(s.denoiseLevelStrength, s.denoiseLevelStrength + 5, [](float v) { return v > 0.1f; });
    if (!strong || !s.denoiseEnabled) {
        return;
    }
    floorVariances(s, V);
    // A second pyramid of the same tile keeps the coefficients as they were before the shrinkage;
    // blendLevels pairs the two index by index.
    const std::unique_ptr<WaveletPyramid> source =
        decomposePlane(tile.L[0], tile.width, tile.height, lumaLevels, skip, s.filterLength);
    if (verbose) {
        std::printf("LUM var0=%f var1=%f var2=%f var3=%f var4=%f\n", V[0], V[1], V[2], V[3], V[4]);
    }
    std::vector<float> profile = noiseProfile(tile, s, hueCurve);
    if (verbose) {
        std::printf(s.denoiseAggressive == 0 ? "denoise standard\n" : "denoise bishrink\n");
    }
    // The aggressive mode runs the bivariate shrinkage first and then the plain one on its result;
    // the standard mode runs just the plain one. If the first fails, the second is not started.
    const bool shrunk = (s.denoiseAggressive == 0 ||
                         denoiseLuminanceWaveletBiShrink(pyramid, profile.data(), madL, V, 6)) &&
                        denoiseLuminanceWavelet(pyramid, profile.data(), madL, V, 6);
    if (!shrunk) {
        failAllocation("luminance denoise planes", tile.width, tile.height);
    }
    // Swapping with an empty vector gives the memory back before the statistics and the blend;
    // clear() would keep the capacity.
    std::vector<float>().swap(profile);

    WaveletLevelStatistics after;
    computeAllLevelStatistics(pyramid, after);
    bool blend = true;
    for (int k = 0; k < lumaLevels && k <= pyramid.lastLevel && k < kMaxWaveletLevels; ++k) {
        // One nearly empty level calls off the blend for the whole pyramid, not just for itself;
        // the shrunk levels then stand as they are.
        if (sourceStatistics.mean[k] < 0.1f || after.mean[k] < 0.1f || sourceStatistics.sigma[k] < 0.1f ||
            after.sigma[k] < 0.1f) {
            std::printf("near zero - exit\n");
            blend = false;
            break;
        }
    }
    // Mode 1 needs an active denoise curve, other modes a threshold A above 0; without either the
    // shrinkage result is final.
    const bool gate = s.denoiseCurveMode == 1 ? s.denoiseCurveActive : s.denoiseThresholdA > 0.f;
    if (!gate || !blend) {
        return;
    }
    blendLevels(pyramid, *source, sourceStatistics, after, lumaLevels, s, denoiseCurve, verbose);
    if (verbose) {
        // Computed for the printed lines alone; sourceStatistics keeps describing the pyramid
        // before the denoise.
        WaveletLevelStatistics blended;
        computeAllLevelStatistics(pyramid, blended);
        const int levels = std::min({s.complexity == 1 ? 6 : 4, lumaLevels, pyramid.lastLevel + 1});
        for (int n = 0; n < levels; ++n) {
            printLevelLine("AFTER LC ", n, sourceStatistics, blended);
        }
    }
}

} // namespace kxengine
