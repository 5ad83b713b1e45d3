/*
 * Checks the power-law compression of plane values and the map of edge strength built from wavelet
 * detail, on small synthetic planes. The exponent tests pin what a base and a strength give, and
 * the plane test then uses that exponent to predict what is written in place. The edge map tests
 * go through runEdgeMap, which supplies output, scratch and the running maximum, and compare the
 * map with bounds or with a smoothing kernel written out here. Random planes come from fixed
 * seeds, so a failure repeats.
 */
#include "kxengine/wavelets/residualcompression.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "kxengine/array2D.h"
#include "kxengine/wavelets/edgestrengthmap.h"
#include "kxengine/wavelets/waveletlevelsettings.h"

using namespace kxengine;

TEST(PowerCompression, ExponentsOfTheStatedStrengths)
{
    struct Case {
        float strength, expected;
    };
    for (const Case c : {Case{0.1f, 0.99427f}, Case{0.5f, 0.96848f}, Case{1.f, 0.93037f}, Case{2.f, 0.44616f}}) {
        EXPECT_NEAR(powerCompressionExponent(std::exp(-c.strength), c.strength), c.expected, 2e-5f) << c.strength;
    }
    // Negative strength expands through the base e^-r.
    EXPECT_NEAR(powerCompressionExponent(std::exp(1.f), 0.f), 1.0859f, 1e-4f);
    EXPECT_FLOAT_EQ(powerCompressionExponent(1.f, 0.f), 1.f);
    // The divisors meet at the band limits.
    EXPECT_NEAR(powerCompressionExponent(1.f, 0.04999f), powerCompressionExponent(1.f, 0.05f), 1e-5f);
    EXPECT_NEAR(powerCompressionExponent(1.f, 0.24999f), powerCompressionExponent(1.f, 0.25f), 1e-5f);
    // No real exponent: the plane is left as it is.
    EXPECT_FLOAT_EQ(powerCompressionExponent(1.f, 2.694f), 1.f);
    EXPECT_FLOAT_EQ(powerCompressionExponent(1.f, 7.f), 1.f);
}

TEST(PowerCompression, PlaneMatchesThePowerLawAndKeepsSigns)
{
    std::vector<float> plane(37);
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> d(-3000.f, 30000.f);
    for (float& v : plane) {
        v = d(rng);
    }
    plane[3] = 0.f;
    const std::vector<float> before = plane;
    // By the first test this is about 0.96848, so 30000 becomes roughly 21700 and -3000 keeps its
    // sign through copysign.
    const float g = powerCompressionExponent(std::exp(-0.5f), 0.5f);
    compressPlaneByPower(plane.data(), 37, 1, std::exp(-0.5f), 0.5f);
    for (std::size_t i = 0; i < plane.size(); ++i) {
        const float v = before[i];
        const float expected = v == 0.f ? 0.f : std::copysign(std::pow(std::fabs(v), g), v);
        EXPECT_NEAR(plane[i], expected, 1e-5f * std::max(1.f, std::fabs(expected))) << i;
    }
}

TEST(PowerCompression, ResidualStrengthZeroAndAZeroNormaliserLeaveThePlane)
{
    WaveletLevelSettings s;
    s.residualGamma = 1.f;
    std::vector<float> plane = {100.f, 2000.f, 30000.f, 5.f};
    const std::vector<float> before = plane;
    s.residualStrength = 0.f;
    compressResidualByPower(plane.data(), s, 4, 1, 256.f * 100.f);
    for (std::size_t i = 0; i < plane.size(); ++i) {
        EXPECT_NEAR(plane[i], before[i], 1e-3f * before[i]);
    }
    // With the strength back at 1, the zero normaliser alone must hold the plane still. The copy
    // is taken again here because the call above may have moved values within its tolerance, while
    // the next check is exact.
    s.residualStrength = 1.f;
    const std::vector<float> kept = plane;
    compressResidualByPower(plane.data(), s, 4, 1, 0.f);
    toneMapResidualEdgePreserving(plane.data(), 0, 1, s, 4, 1, 0.f);
    EXPECT_EQ(plane, kept);
    // The normaliser is 23437.5 here, and the spread between the third and first value, 29900
    // before, has to shrink.
    compressResidualByPower(plane.data(), s, 4, 1, 256.f * 30000.f / 327.68f);
    EXPECT_LT(plane[2] - plane[0], before[2] - before[0]); // compressed
}

namespace {

struct EdgeMapRun {
    std::vector<float> out;
    float maximum = 0.f;
};

EdgeMapRun runEdgeMap(const std::vector<float>& detail, int w, int h, float a, float radius, int level)
{
    EdgeMapRun run;
    // The checks below expect values of 0 or more, so a pixel the map never writes shows up as -1.
    run.out.assign(detail.size(), -1.f);
    array2D<float> scratch(w, h);
    buildEdgeStrengthMap(detail.data(), a, radius, run.out.data(), level, w, h, 3.f, run.maximum,
                         scratch.rows.data());
    return run;
}

std::vector<float> randomDetail(int w, int h)
{
    std::vector<float> v(static_cast<std::size_t>(w) * h);
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> d(-500.f, 500.f);
    for (float& x : v) {
        x = d(rng);
    }
    return v;
}

} // namespace

TEST(EdgeStrengthMap, LargeRadiusOnFineLevelsIsZero)
{
    const int w = 12, h = 9;
    const EdgeMapRun run = runEdgeMap(randomDetail(w, h), w, h, 50.f, 80.f, 1);
    for (float v : run.out) {
        EXPECT_EQ(v, 0.f);
    }
    // Level 2: the 5 x 5 kernel with a border band of 2.
    const EdgeMapRun wide = runEdgeMap(randomDetail(w, h), w, h, 50.f, 80.f, 2);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // In the 12 x 9 plane this leaves 8 x 5 inner pixels, and the other 68 must be exactly
            // 1.
            const bool band = x < 2 || y < 2 || x >= w - 2 || y >= h - 2;
            const float v = wide.out[static_cast<std::size_t>(y) * w + x];
            if (band) {
                EXPECT_EQ(v, 1.f);
            } else {
                EXPECT_GE(v, 0.f);
            }
        }
    }
}

TEST(EdgeStrengthMap, PlainRatioAtFullSensitivityAndRunningMaximumAtZero)
{
    const int w = 10, h = 8;
    const std::vector<float> detail = randomDetail(w, h);
    const EdgeMapRun plain = runEdgeMap(detail, w, h, 100.f, 10.f, 0);
    const float k[3] = {0.5228067f, 0.09999995f, 0.019298235f};
    for (int y = 1; y < h - 1; ++y) {
        for (int x = 1; x < w - 1; ++x) {
            const auto at = [&](int dx, int dy) { return detail[static_cast<std::size_t>(y + dy) * w + x + dx]; };
            const float smooth = k[0] * at(0, 0) + k[1] * (at(0, -1) + at(0, 1) + at(-1, 0) + at(1, 0)) +
                                 k[2] * (at(-1, -1) + at(1, -1) + at(-1, 1) + at(1, 1));
            // A smoothed value of 120 gives 120 / 40 = 3 over a centre of 10, where the floor of
            // 40 applies, and 120 / 300 = 0.4 over a centre of 300. The cap is about 7.83.
            const float ratio = std::min(std::fabs(smooth) / std::max(40.f, std::fabs(at(0, 0))), 4.5f + 100.f / 30.f);
            EXPECT_NEAR(plain.out[static_cast<std::size_t>(y) * w + x], ratio, 1e-5f);
        }
    }
    const EdgeMapRun held = runEdgeMap(detail, w, h, 0.f, 10.f, 0);
    // Carried across rows on purpose: at sensitivity 0 the maximum runs through the whole inner
    // area in scan order and is not reset at a new row.
    float last = 0.f;
    for (int y = 1; y < h - 1; ++y) {
        for (int x = 1; x < w - 1; ++x) {
            const float v = held.out[static_cast<std::size_t>(y) * w + x];
            EXPECT_GE(v, last);
            last = v;
        }
    }
    EXPECT_FLOAT_EQ(held.maximum, last);
}
