// Wavelet shrinkage as the noise reduction calls it (level-set code 0, no
// per-level values): the luminance and chroma shrinks against their formulas
// on every coefficient, the bivariate forms, the level counts of the codes,
// and the cases where nothing may change.
#include "kxengine/denoise/waveletshrinkage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <tuple>
#include <utility>
#include <vector>

#include "kxengine/denoise/noisestatistics.h"
#include "kxengine/filters/boxblur.h"
#include "kxengine/filters/waveletpyramid.h"

using namespace kxengine;

namespace {

// 37 x 21: levels of 19 x 11 (209 coefficients), so four-lane loops leave a
// remainder.
constexpr int kW = 37;
constexpr int kH = 21;
// Half of 37 and of 21, rounded up. The helpers read kN coefficients from whatever level they
// visit, so the tests rely on the deeper levels having this size as well; changing kW or kH means
// changing these too.
constexpr int kLW = 19;
constexpr int kLH = 11;
constexpr std::size_t kN = static_cast<std::size_t>(kLW) * kLH;

// The same seed, amplitude and level count give the same pyramid, which lets a test build two
// equal ones and shrink them in different ways. The noise lies evenly around a constant 8000, so
// the detail planes hold nothing but noise.
std::unique_ptr<WaveletPyramid> noisyPyramid(unsigned seed, float amplitude, int levels)
{
    std::vector<float> plane(static_cast<std::size_t>(kW) * kH);
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> noise(-amplitude, amplitude);
    for (float& v : plane) {
        v = 8000.f + noise(rng);
    }
    return std::make_unique<WaveletPyramid>(plane.data(), kW, kH, levels, 1, 1, 1, 6);
}

using Coefficients = std::vector<std::vector<float>>; // one per level and direction

Coefficients coefficientsOf(const WaveletPyramid& p)
{
    Coefficients out;
    for (int k = 0; k <= p.lastLevel; ++k) {
        for (int d = 1; d <= 3; ++d) {
            // Copies the values, because the shrinks work in place and the tests need the state
            // from before the call. Level k and direction d end up at index 3 * k + d - 1, the
            // same order as the levelNoise arrays.
            out.emplace_back(p.levels[k]->planes[d], p.levels[k]->planes[d] + kN);
        }
    }
    return out;
}

// c (G^2 + Gs^2) / (G + Gs + 0.01), Gs the clipped box mean of G.
std::vector<float> smoothedGain(const std::vector<float>& c, const std::vector<float>& G, int k)
{
    std::vector<float> Gs(kN), out(kN);
    // The third argument grows with the level, from 2 at level 0 to 4 at level 2, so coarser
    // levels are averaged over a larger box.
    boxAveragePlaneStrided(G.data(), Gs.data(), k + 2, kLW, kLH);
    for (std::size_t i = 0; i < kN; ++i) {
        // The 0.01 keeps the division defined when both gains are 0. It also means that full gain
        // does not return c itself: G = Gs = 1 gives c * 2 / 2.01, about half a percent less.
        // Several tests below depend on this.
        out[i] = c[i] * (G[i] * G[i] + Gs[i] * Gs[i]) / (G[i] + Gs[i] + 0.01f);
    }
    return out;
}

float variance(const std::vector<float>& plane)
{
    // Uses the library's own narrow-histogram estimator, so the chroma expectations are no better
    // than that function, which has its own tests against a slow reference.
    const float s = medianAbsDeviationSigma(plane.data(), static_cast<int>(plane.size()));
    return s * s;
}

void expectNear(const Coefficients& actual, const Coefficients& expected)
{
    // A failed ASSERT leaves this helper but not the test that called it. The size check has to
    // come first, as the loops index both arguments by the size of expected.
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t p = 0; p < expected.size(); ++p) {
        for (std::size_t i = 0; i < kN; ++i) {
            // An absolute part for coefficients near 0 plus a relative part for large ones, since
            // the expected gains are computed in double and the shrinks are compared in float.
            ASSERT_NEAR(actual[p][i], expected[p][i], 1e-3f + 2e-4f * std::fabs(expected[p][i]))
                << "plane " << p << " coefficient " << i;
        }
    }
}

std::vector<float> noiseMap(float base)
{
    std::vector<float> map(kN);
    for (std::size_t i = 0; i < kN; ++i) {
        // One entry in nine is 0, which sends that coefficient through the zero-variance branch of
        // the formulas. The others run from 0.5 to 1.09 times base, so a mixed-up map index
        // changes the result.
        map[i] = i % 9 == 0 ? 0.f : base * (0.5f + 0.01f * static_cast<float>(i % 60));
    }
    return map;
}

} // namespace

TEST(LuminanceShrinkage, MatchesItsFormulaOnEveryCoefficient)
{
    const auto pyramid = noisyPyramid(3, 900.f, 3);
    const Coefficients before = coefficientsOf(*pyramid);
    const std::vector<float> map = noiseMap(1.5f);
    // The values differ between neighbouring levels and directions, so reading the entry of the
    // wrong plane would show.
    const float levelNoise[9] = {9e4f, 4e4f, 2e4f, 3e4f, 1e4f, 5e3f, 1e4f, 2e3f, 1e3f};
    Coefficients expected = before;
    for (int k = 0; k < 3; ++k) {
        for (int d = 1; d <= 3; ++d) {
            const std::vector<float>& c = before[static_cast<std::size_t>(3 * k + d - 1)];
            // The weight 5 / (k + 1) falls from 5 at level 0 to 2.5 and then 1.67. For k = 1, d =
            // 1 the noise of 3e4 becomes 75000.
            const double sigma = levelNoise[3 * k + d - 1] * 5.0 / (k + 1);
            std::vector<float> G(kN);
            for (std::size_t i = 0; i < kN; ++i) {
                const double sv = sigma * map[i];
                const double c2 = static_cast<double>(c[i]) * c[i];
                // A zero map entry stands for no noise: minus infinity makes the exponential 0 and
                // avoids dividing by zero.
                const double x = sv > 0.0 ? -c2 / (9.0 * sv) : -INFINITY;
                // exp(-104) is about 7e-46, which rounds to 0 as a float, so cutting off here does
                // not alter a float result.
                const double e = x <= -104.0 ? 0.0 : std::exp(x);
                // The gain nears 1 for coefficients well above the noise and 0 for small ones. At
                // c2 = 9 * sv the exponential is 0.368, so G is about 9 / 9.368 = 0.96.
                G[i] = static_cast<float>(c2 / (c2 + sv * e + 0.01));
            }
            expected[static_cast<std::size_t>(3 * k + d - 1)] = smoothedGain(c, G, k);
        }
    }
    ASSERT_TRUE(denoiseLuminanceWavelet(*pyramid, map.data(), levelNoise, nullptr, 0));
    expectNear(coefficientsOf(*pyramid), expected);
}

TEST(LuminanceShrinkage, BivariateOrderGivesTheSameResult)
{
    const auto a = noisyPyramid(4, 700.f, 4);
    // Same seed as the first pyramid, so the two start out equal and differ afterwards only
    // through the function applied.
    const auto b = noisyPyramid(4, 700.f, 4);
    const std::vector<float> map = noiseMap(2.f);
    std::vector<float> levelNoise(12, 2e4f);
    ASSERT_TRUE(denoiseLuminanceWavelet(*a, map.data(), levelNoise.data(), nullptr, 0));
    ASSERT_TRUE(denoiseLuminanceWaveletBiShrink(*b, map.data(), levelNoise.data(), nullptr, 0));
    // Compared without a tolerance: for code 0 both functions have to agree in every bit, so
    // rearranging the arithmetic in just one of them can fail here.
    EXPECT_EQ(coefficientsOf(*a), coefficientsOf(*b));
}

TEST(LuminanceShrinkage, ZeroCoefficientsStayZeroAndAZeroMapKeepsLargeOnes)
{
    const auto pyramid = noisyPyramid(5, 900.f, 1);
    float* plane = pyramid->levels[0]->planes[1];
    for (std::size_t i = 0; i < kN; ++i) {
        // The first 104 of the 209 coefficients are 0. The last one lies five rows below the final
        // zero, far enough for its box mean to see large values alone.
        plane[i] = i < kN / 2 ? 0.f : 5000.f;
    }
    const std::vector<float> zeros(kN, 0.f);
    const float levelNoise[3] = {1e4f, 1e4f, 1e4f};
    ASSERT_TRUE(denoiseLuminanceWavelet(*pyramid, zeros.data(), levelNoise, nullptr, 0));
    // G = c^2 / (c^2 + 0.01): 0 for c = 0, within 1e-9 of 1 for c = 5000;
    // deep inside the large half the smoothed gain is 1 too: 2 / 2.01.
    EXPECT_EQ(plane[0], 0.f);
    EXPECT_FLOAT_EQ(plane[kN - 1], 5000.f * 2.f / 2.01f);
}

TEST(LuminanceShrinkage, LevelCountsOfTheCodes)
{
    // Code 4 shrinks min(levels, 5) levels, its bivariate form 4; code 1
    // without per-level values reads the map like code 0.
    for (const auto& [code, biShrink, lastChanged] :
         {std::tuple{4, false, 4}, std::tuple{4, true, 3}, std::tuple{0, false, 4}, std::tuple{1, false, 3}}) {
        const auto pyramid = noisyPyramid(6, 900.f, 6);
        const Coefficients before = coefficientsOf(*pyramid);
        const std::vector<float> map = noiseMap(3.f);
        const std::vector<float> levelNoise(18, 5e4f);
        ASSERT_TRUE(biShrink ? denoiseLuminanceWaveletBiShrink(*pyramid, map.data(), levelNoise.data(), nullptr, code)
                             : denoiseLuminanceWavelet(*pyramid, map.data(), levelNoise.data(), nullptr, code));
        const Coefficients after = coefficientsOf(*pyramid);
        for (int k = 0; k < 6; ++k) {
            // Looks at the first direction of each level. A shrunk plane differs even at full gain
            // because of the factor 2 / 2.01, so equality means the level was skipped.
            const bool changed = after[static_cast<std::size_t>(3 * k)] != before[static_cast<std::size_t>(3 * k)];
            EXPECT_EQ(changed, k <= lastChanged) << "code " << code << " level " << k;
        }
    }
}

TEST(ChromaShrinkage, MatchesItsFormulaOnEveryCoefficient)
{
    for (const bool perLevelFlag : {false, true}) {
        // Built anew for each flag value, since the call overwrites the chroma coefficients.
        const auto luma = noisyPyramid(7, 600.f, 3);
        const auto chroma = noisyPyramid(8, 400.f, 3);
        const Coefficients guide = coefficientsOf(*luma);
        const Coefficients before = coefficientsOf(*chroma);
        const std::vector<float> map = noiseMap(1.f);
        const float levelNoise[9] = {9e4f, 4e4f, 2e4f, 3e4f, 1e4f, 5e3f, 1e4f, 2e3f, 1e3f};
        const float lambda = 2.25f;
        Coefficients expected = before;
        for (int k = 0; k < 3; ++k) {
            for (int d = 1; d <= 3; ++d) {
                const std::size_t p = static_cast<std::size_t>(3 * k + d - 1);
                // The variance comes from the chroma plane before shrinking, and the flag decides
                // whether lambda scales it. Measuring after the call would give a smaller value.
                const double m = perLevelFlag ? variance(before[p]) : variance(before[p]) * lambda;
                const double h = levelNoise[p];
                std::vector<float> G(kN);
                for (std::size_t i = 0; i < kN; ++i) {
                    const double C = before[p][i];
                    const double Y = guide[p][i];
                    const double vm = map[i] * m;
                    // Chroma and lightness evidence add up in the exponent, so strong detail in
                    // either keeps the coefficient. With C * C = vm and Y = 0, B is -1 and the
                    // gain 1 - 0.368 = 0.632. For a zero map entry a nonzero C counts as pure
                    // signal, while C = 0 adds nothing.
                    const double B = (vm > 0.0 ? -C * C / vm : (C == 0.0 ? 0.0 : -INFINITY)) - Y * Y / (9.0 * h);
                    G[i] = B <= -104.0 ? 1.f : static_cast<float>(1.0 - std::exp(B));
                }
                expected[p] = smoothedGain(before[p], G, k);
            }
        }
        ASSERT_TRUE(denoiseChromaWavelet(*luma, *chroma, map.data(), levelNoise, nullptr, 0, lambda, perLevelFlag,
                                         false, false));
        expectNear(coefficientsOf(*chroma), expected);
    }
}

TEST(ChromaShrinkage, BivariateFinerLevelsTakeTheSharpGain)
{
    const auto luma = noisyPyramid(9, 600.f, 3);
    const auto chroma = noisyPyramid(10, 400.f, 3);
    const Coefficients guide = coefficientsOf(*luma);
    const Coefficients before = coefficientsOf(*chroma);
    const std::vector<float> map = noiseMap(1.f);
    const std::vector<float> levelNoise(9, 3e4f);
    const float lambda = 1.5f;
    // P set: the coarsest level's smoothed shrink takes m, the finer ones
    // m lambda; no smoothing below the coarsest level.
    ASSERT_TRUE(denoiseChromaWaveletBiShrink(*luma, *chroma, map.data(), levelNoise.data(), nullptr, 0, lambda, true,
                                             false, false));
    const Coefficients after = coefficientsOf(*chroma);
    // Stops before level 2, the coarsest, whose smoothed gain follows another formula and is
    // merely checked for change at the end.
    for (int k = 0; k < 2; ++k) {
        for (int d = 1; d <= 3; ++d) {
            const std::size_t p = static_cast<std::size_t>(3 * k + d - 1);
            // Lambda applies here although the flag is true, unlike in the smoothed form, where
            // the flag leaves it out.
            const double g = variance(before[p]) * lambda;
            for (std::size_t i = 0; i < kN; ++i) {
                const double C = before[p][i];
                const double Y = guide[p][i];
                const double vg = map[i] * g;
                const double B = (vg > 0.0 ? -C * C / vg : (C == 0.0 ? 0.0 : -INFINITY)) - Y * Y / (9.0 * 3e4);
                const double keep = 1.0 - std::exp(B);
                // The gain is squared and takes nothing from neighbouring coefficients: B = -1
                // keeps 0.632 * 0.632 = 0.4 of C. From -104 down the coefficient passes through
                // unchanged, without the 2 / 2.01 factor of the smoothed form.
                const double e = B > -104.0 ? C * keep * keep : C;
                ASSERT_NEAR(after[p][i], e, 1e-3 + 2e-4 * std::fabs(e)) << p << " " << i;
            }
        }
    }
    EXPECT_NE(after[6], before[6]) << "the coarsest level is shrunk too";
}

TEST(ChromaShrinkage, NegligibleLambdaChangesNothingUnlessFloored)
{
    const auto luma = noisyPyramid(11, 600.f, 2);
    const std::vector<float> map = noiseMap(1.f);
    const std::vector<float> levelNoise(6, 3e4f);
    for (const bool floorFlag : {false, true}) {
        const auto chroma = noisyPyramid(12, 400.f, 2);
        const Coefficients before = coefficientsOf(*chroma);
        ASSERT_TRUE(denoiseChromaWavelet(*luma, *chroma, map.data(), levelNoise.data(), nullptr, 0, 0.0005f, false,
                                         floorFlag, false));
        // Without the floor the planes must be bit for bit the same. Running the shrink with a
        // gain of 1 would not do, as it would still scale them by 2 / 2.01; the work has to be
        // skipped.
        EXPECT_EQ(coefficientsOf(*chroma) != before, floorFlag);
    }
}

TEST(ChromaShrinkage, StrongLightnessDetailKeepsTheChroma)
{
    const auto luma = noisyPyramid(13, 600.f, 2);
    const auto chroma = noisyPyramid(14, 400.f, 2);
    for (int k = 0; k < 2; ++k) {
        for (int d = 1; d <= 3; ++d) {
            for (std::size_t i = 0; i < kN; ++i) {
                // Together with the level noise of 100 this gives Y * Y / (9 * h) = 1e12 / 900,
                // about 1.1e9, far past the cutoff of 104, so the chroma's own size no longer
                // matters.
                luma->levels[k]->planes[d][i] = 1e6f;
            }
        }
    }
    const Coefficients before = coefficientsOf(*chroma);
    const std::vector<float> map = noiseMap(1.f);
    const std::vector<float> levelNoise(6, 100.f);
    ASSERT_TRUE(
        denoiseChromaWavelet(*luma, *chroma, map.data(), levelNoise.data(), nullptr, 0, 4.f, false, false, false));
    // G = 1 everywhere: c (1 + 1) / (2.01).
    const Coefficients after = coefficientsOf(*chroma);
    for (std::size_t p = 0; p < after.size(); ++p) {
        for (std::size_t i = 0; i < kN; ++i) {
            ASSERT_FLOAT_EQ(after[p][i], before[p][i] * 2.f / 2.01f);
        }
    }
}

TEST(ChromaShrinkage, ANoiselessLightnessLevelGivesFiniteGains)
{
    // h = 0 (the lightness level measured no noise) and v = 0: the terms 0/0
    // count as 0, never as NaN.
    const auto luma = noisyPyramid(15, 600.f, 2);
    const auto chroma = noisyPyramid(16, 400.f, 2);
    // Zeroing every second coefficient in both pyramids gives 0/0 in both terms, while the values
    // in between give a nonzero number over 0. One plane thus covers both kinds of division.
    for (std::size_t i = 0; i < kN; i += 2) {
        luma->levels[0]->planes[1][i] = 0.f;
        chroma->levels[0]->planes[1][i] = 0.f;
    }
    const std::vector<float> zeros(kN, 0.f);
    const std::vector<float> levelNoise(6, 0.f);
    ASSERT_TRUE(denoiseChromaWaveletBiShrink(*luma, *chroma, zeros.data(), levelNoise.data(), nullptr, 0, 2.f, false,
                                             false, false));
    // Runs on the chroma the bivariate call has already shrunk, so a NaN produced by either call
    // would reach the check below.
    ASSERT_TRUE(
        denoiseChromaWavelet(*luma, *chroma, zeros.data(), levelNoise.data(), nullptr, 0, 2.f, false, false, false));
    for (const std::vector<float>& plane : coefficientsOf(*chroma)) {
        for (const float c : plane) {
            ASSERT_TRUE(std::isfinite(c));
        }
    }
    // Index 0 was set to 0 above and has to come through both shrinks as exactly 0.
    EXPECT_EQ(chroma->levels[0]->planes[1][0], 0.f);
}

TEST(ChromaShrinkage, LevelCountsOfTheCodes)
{
    // Code 3: 4 levels; any other code but 2: every level of the guide.
    for (const auto& [code, lastChanged] : {std::pair{3, 3}, std::pair{0, 5}}) {
        const auto luma = noisyPyramid(17, 600.f, 6);
        const auto chroma = noisyPyramid(18, 400.f, 6);
        const Coefficients before = coefficientsOf(*chroma);
        const std::vector<float> map = noiseMap(1.f);
        const std::vector<float> levelNoise(18, 3e4f);
        ASSERT_TRUE(denoiseChromaWavelet(*luma, *chroma, map.data(), levelNoise.data(), nullptr, code, 4.f, false,
                                         false, false));
        const Coefficients after = coefficientsOf(*chroma);
        for (int k = 0; k < 6; ++k) {
            const std::size_t p = static_cast<std::size_t>(3 * k);
            EXPECT_EQ(after[p] != before[p], k <= lastChanged) << "code " << code << " level " << k;
        }
    }
}
