// The spot wavelet tool's pieces: the level operations against plain
// references and their neutral curves, the level ramp and level count, the
// edge gain, the clarity copy, and the tool on a picture with every
// operation off.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "kxengine/core/labplanes.h"
#include "kxengine/curves/lookupcurves.h"
#include "kxengine/engine/enginestartup.h"
#include "kxengine/filters/waveletpyramid.h"
#include "kxengine/local/spotcurveset.h"
#include "kxengine/local/spotlocalcontrast.h"
#include "kxengine/local/spotworkingparameters.h"
#include "kxengine/ops/imageops.h"
#include "kxengine/params/processingsettings.h"
#include "kxengine/wavelets/waveletlevelstatistics.h"

using namespace kxengine;

namespace {

// Planes in these tests are stored row by row, so sample (x, y) sits at y * W + x and a plane
// holds 96 * 80 = 7680 samples. The share checks further down count against that total: W * H / 10
// is 768.
constexpr int W = 96;
constexpr int H = 80;

// Texture at several scales over a gradient, in engine lightness units.
std::vector<float> texturedPlane(float amplitude = 1.f)
{
    std::vector<float> p(static_cast<std::size_t>(W) * H);
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            // The amplitude scales the texture but not the gradient under it. At 1 the two waves
            // add at most 4500 either way and the bit pattern adds 0 to 15 steps of 800, so
            // samples stay between 7500 and 34200 and neighbours can differ by up to about 12000.
            // The border bound in expectRebuilt depends on those steps.
            p[static_cast<std::size_t>(y) * W + x] =
                12000.f + 60.f * x + amplitude * (3000.f * std::sin(0.7f * x) * std::cos(0.5f * y) +
                                                  1500.f * std::sin(0.13f * x + 0.21f * y) +
                                                  800.f * static_cast<float>(((x * 7) ^ (y * 5)) & 15));
        }
    }
    return p;
}

// Every entry holds the same value, so the result of a lookup doesn't depend on which level or
// position reads the curve. Which value is neutral depends on the operation: 0.5 for contrast and
// compression, 0 for blur, 0.75 for dynamic range.
LocwavCurve flatCurve(float value)
{
    LocwavCurve c;
    c.lutCurve = LUTf(501, LUT_CLIP_BELOW | LUT_CLIP_ABOVE);
    for (int i = 0; i < 501; ++i) {
        c.lutCurve[i] = value;
    }
    return c;
}

// Fields not set here keep the values a new SpotWorkingParameters has. The edge step is set up
// separately by enableEdges.
SpotWorkingParameters waveletDefaults()
{
    SpotWorkingParameters lp;
    lp.waveletFilterLength = 6;
    lp.waveletBlurSigma = 1.f;
    lp.waveletCompressSigma = 1.f;
    lp.waveletCurveSigma = 1.f;
    lp.waveletGradientSigma = 1.f;
    lp.waveletEdgeSigma = 1.f;
    return lp;
}

// The edge step on, with the settings the edge tests start from.
void enableEdges(SpotWorkingParameters& lp)
{
    // This overwrites every edge field it names, so a test that wants another value must set it
    // after this call, as the range cases do.
    lp.waveletEdgeEnabled = true;
    lp.waveletEdgeStrength = 40.f;
    lp.waveletEdgeRadius = 15.f;
    lp.waveletEdgeValue = 10.f;
    lp.waveletEdgeMapRadius = 20.f;
    lp.waveletEdgeSensitivity = 90.f;
    lp.waveletEdgeThreshold = 60.f;
    lp.waveletEdgeDetail = 10.f;
    lp.waveletEdgeMethodCode = 2;
}

// All detail coefficients of levels first .. last of a pyramid, in order.
std::vector<float> coefficients(const WaveletPyramid& p, int first, int last)
{
    // The result is a copy, level by level, then planes 1 to 3, then row by row. Two snapshots of
    // one pyramid therefore match index for index, and one taken before an in-place operation
    // keeps the old values. Here last is included, whereas the level operations stop before their
    // end level: coefficients(p, 0, 4) covers what a call with 0, 5 works on.
    std::vector<float> out;
    for (int i = first; i <= last; ++i) {
        const WaveletPyramidLevel& level = *p.levels[i];
        // The size is read from each level rather than taken from W and H, and it counts the
        // samples of one plane only.
        const std::size_t n = static_cast<std::size_t>(level.levelWidth) * level.levelHeight;
        for (int d = 1; d <= 3; ++d) {
            out.insert(out.end(), level.planes[d], level.planes[d] + n);
        }
    }
    return out;
}

// compressLevelCoefficients as written, in double precision.
double referenceCompression(double v, double C, double a, double T, double M, double X, double Mn, double Xn,
                            double sigma)
{
    double e;
    // C matters only when a is 0 or less: C = 1 gives e = 0 and so a plain shift by d, C = 1.6
    // gives e = 0.03. For a above 0 the exponent comes from a alone.
    if (a <= 0.0) {
        e = (C - 1.0) / 20.0;
    } else {
        // 0.693147 is ln 2, so the argument of the log is 1 - exp(a - 2) / 2, which lies below 1
        // and makes z negative. For a = 0.6, z is about -0.132 and e = 1.2 * z / 4.3, about
        // -0.037, which pulls large values in.
        const double z = std::log(1.0 - std::exp(-(2.0 - a + 0.693147)));
        // The three divisors meet at their limits, so e has no jump: 23.75 - 75 * 0.05 = 20, and
        // at a = 0.25 both sides give 5.
        e = a < 0.05 ? 1.2 * z / 20.0 : a < 0.25 ? 1.2 * z / (23.75 - 75.0 * a) : 1.2 * z / (5.5 - 2.0 * a);
    }
    // The offset is added to the magnitude before the power. With sigma = 120 it is 6, so a
    // coefficient of 0 doesn't stay 0 but becomes 6 raised to its exponent.
    const double d = 0.05 * sigma;
    if (v >= 0.0) {
        // This line passes through 1 at v = M and T at v = X. With M = 400, X = 3000 and T = 1.4,
        // v = 1500 gives s of about 1.17.
        const double ap = (T - 1.0) / (X - M), bp = 1.0 - ap * M;
        // The line below the mean meets the other one at 1 for v = M and reaches 1.33 * T at v =
        // 1, so s grows toward small values: v = 200 gives about 1.43 with the same numbers.
        const double a0 = (1.33 * T - 1.0) / (1.0 - M), b0 = 1.0 - a0 * M;
        const double s = v > M ? ap * v + bp : a0 * v + b0;
        return std::pow(v + d, 1.0 + e * s);
    }
    // The power is taken of the magnitude and the sign put back afterwards, because std::pow of a
    // negative base with a fractional exponent is NaN.
    const double u = -v;
    const double apn = (T - 1.0) / (Xn - Mn), bpn = 1.0 - apn * Mn;
    const double a0n = (1.33 * T - 1.0) / (1.0 - Mn), b0n = 1.0 - a0n * Mn;
    const double s = u > M ? apn * u + bpn : a0n * u + b0n;
    return -std::pow(u + d, 1.0 + e * s);
}

// Only tests that use this fixture start the engine, once before the first of them. The plain TEST
// cases run without asking for it, so a test that needs the engine's startup belongs on the
// fixture.
class SpotWaveletLevelsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { initialiseEngine(); }
};

} // namespace

TEST(SpotWaveletLevelOperations, CompressionExponentsAroundTheMiddleLevel)
{
    // The middle level, count / 2, gets 7, finer levels get 7 minus the truncated delta and
    // coarser ones 7 plus it. Here 2.7 becomes 2, so levels 0 to 2 get 5, level 3 gets 7 and
    // levels 4 and 5 get 9.
    const int six[6] = {5, 5, 5, 7, 9, 9};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(spotCompressionExponent(i, 6, 2.7f), six[i]) << i;
    }
    // The delta truncates toward zero, also below 0.
    const int five[5] = {8, 8, 7, 6, 6};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(spotCompressionExponent(i, 5, -1.9f), five[i]) << i;
    }
}

TEST(SpotWaveletLevelOperations, CompressLevelCoefficientsFollowsItsPowerLaw)
{
    struct Case {
        float C, a, T;
    };
    // Together the cases reach each branch of the reference exponent: a = 0 with C at 1 and above
    // it, then a below 0.05, between 0.05 and 0.25, and above 0.25.
    const Case cases[] = {{1.f, 0.f, 1.4f}, {1.6f, 0.f, 1.4f}, {0.6f, 0.02f, 1.4f}, {0.4f, 0.15f, 1.2f},
                          {0.2f, 0.6f, 1.8f}};
    const float M = 400.f, X = 3000.f, Mn = -380.f, Xn = -2800.f, sigma = 120.f;
    // 399 and 401 stand on either side of M = 400, so both lines are tried right at their join. 0
    // goes through the branch for positive values.
    const std::vector<float> values = {0.f, 15.f, 200.f, 399.f, 401.f, 1500.f, 2990.f, -10.f, -390.f, -2500.f};
    for (const Case& c : cases) {
        std::vector<float> plane = values;
        // The values form a picture of one row, which the function changes in place. Each case
        // therefore starts from a fresh copy of them.
        float* rows[1] = {plane.data()};
        compressLevelCoefficients(rows, static_cast<int>(plane.size()), 1, c.C, c.a, c.T, M, X, Mn, Xn, sigma);
        for (std::size_t k = 0; k < values.size(); ++k) {
            const double expected = referenceCompression(values[k], c.C, c.a, c.T, M, X, Mn, Xn, sigma);
            // The tolerance is 0.2 % of the expected value, for single against double precision,
            // plus a small absolute part for results near 0.
            EXPECT_NEAR(plane[k], expected, 2e-3 * std::fabs(expected) + 1e-3)
                << "C " << c.C << " a " << c.a << " v " << values[k];
        }
    }
    // Lines the statistics leave undefined (X = M, M = 1) stay finite.
    std::vector<float> plane = values;
    float* rows[1] = {plane.data()};
    // X - M and 1 - M are both 0 here, as is Xn - Mn, so the slopes of the reference would divide
    // by zero. That is why only finiteness is checked and not the value.
    compressLevelCoefficients(rows, static_cast<int>(plane.size()), 1, 0.5f, 0.3f, 1.4f, 1.f, 1.f, -1.f, -1.f, 0.f);
    for (float v : plane) {
        EXPECT_TRUE(std::isfinite(v));
    }
}

TEST(SpotWaveletLevelOperations, LevelCurveGainAgainstItsBands)
{
    std::vector<float> plane = texturedPlane();
    const LocwavCurve neutral = flatCurve(0.5f);
    {
        // A curve of 0.5 gives K = 0: every coefficient only times the factor.
        WaveletPyramid p(plane.data(), W, H, 5, 1, 1, 1, 6);
        ASSERT_FALSE(p.allocationFailed);
        const std::vector<float> before = coefficients(p, 0, 4);
        // The range starts at level 1, so level 0 must come back exactly as it was, while levels 1
        // to 4 are multiplied by 0.8.
        contrastByLevelCurve(p, 1, 5, SpotLevelCurve{&neutral, true}, 1.f, 1.f, 0.8f, 1);
        const std::vector<float> after = coefficients(p, 0, 4);
        // Level 0 comes first in the snapshot, so its size is the index at which the scaled
        // coefficients begin.
        const std::size_t level0 = coefficients(p, 0, 0).size();
        for (std::size_t k = 0; k < before.size(); ++k) {
            EXPECT_FLOAT_EQ(after[k], k < level0 ? before[k] : 0.8f * before[k]);
        }
    }
    // A raised curve, against the bands worked out here for level 2.
    const LocwavCurve raised = flatCurve(0.58f);
    WaveletPyramid p(plane.data(), W, H, 5, 1, 1, 1, 6);
    WaveletLevelStatistics st;
    // The statistics must be taken before the curve is applied: contrastByLevelCurve changes the
    // coefficients in place, and the expected bands belong to the old ones.
    computeAllLevelStatistics(p, st);
    const WaveletPyramidLevel& level = *p.levels[2];
    const std::size_t n = static_cast<std::size_t>(level.levelWidth) * level.levelHeight;
    const std::vector<float> before(level.planes[1], level.planes[1] + n);
    contrastByLevelCurve(p, 0, 5, SpotLevelCurve{&raised, true}, 1.2f, 1.1f, 1.f, 2);
    // 1.2 widens the deviation and 1.1 raises the mean, in the order in which the call above
    // passes them.
    const double M = st.mean[2], l = 1.1 * M, m = 1.2 * st.sigma[2];
    // A comes to 0.08 * 200 * 3.5 / 2 * 15 = 420, so a full share multiplies by (420 + 1024) /
    // 1024, about 1.41, and a share of 0.1 by about 1.04.
    const double A = (0.58 - 0.5) * 200.0 * 3.5 / 2.0 * 15.0;
    // The limits rise, and the first one above the magnitude decides the share. When the deviation
    // is so large that l - 2 * m or l - m isn't positive, fractions of the mean replace them;
    // otherwise those lowest bands would be empty. Magnitudes past the last limit keep K = 0, a
    // gain of 1.
    const double limits[9] = {l - 2 * m > 0 ? l - 2 * m : M / 6, l - m > 0 ? l - m : M / 2, l, l + 0.5 * m, l + m,
                              l + 1.2 * m, l + 1.5 * m, l + 2 * m, l + 2.5 * m};
    const double shares[9] = {0.6, 0.8, 1, 1, 0.8, 0.6, 0.4, 0.2, 0.1};
    // Every seventh coefficient of the first detail plane is compared; level refers into the
    // pyramid, so it shows the values after the call.
    for (std::size_t k = 0; k < n; k += 7) {
        double K = 0.0;
        for (int b = 0; b < 9; ++b) {
            if (std::fabs(before[k]) < limits[b]) {
                K = shares[b] * A;
                break;
            }
        }
        EXPECT_NEAR(level.planes[1][k], std::max(0.02, (K + 1024.0) / 1024.0) * before[k],
                    1e-4 * std::fabs(before[k]) + 1e-4);
    }
    // A very negative gain keeps 2 % of each coefficient near the level's mean.
    const LocwavCurve low = flatCurve(0.f);
    WaveletPyramid q(plane.data(), W, H, 5, 1, 1, 1, 6);
    const std::vector<float> qBefore = coefficients(q, 1, 1);
    contrastByLevelCurve(q, 1, 2, SpotLevelCurve{&low, true}, 1.f, 1.f, 1.f, 1);
    const std::vector<float> qAfter = coefficients(q, 1, 1);
    int floored = 0;
    for (std::size_t k = 0; k < qBefore.size(); ++k) {
        // A coefficient of 0 has no ratio, so it is given the floor value to avoid dividing by
        // zero.
        const float ratio = qBefore[k] != 0.f ? qAfter[k] / qBefore[k] : 0.02f;
        EXPECT_GE(ratio, 0.02f - 1e-6f);
        floored += std::fabs(ratio - 0.02f) < 1e-6f;
    }
    EXPECT_GT(floored, 0);
}

TEST(SpotWaveletLevelOperations, NeutralCurvesLeaveTheLevels)
{
    const SpotWorkingParameters lp = waveletDefaults();
    std::vector<float> plane = texturedPlane();
    // The row pointers lead into the same plane from which the pyramid is built.
    std::vector<float*> lightness(H);
    for (int y = 0; y < H; ++y) {
        lightness[static_cast<std::size_t>(y)] = plane.data() + static_cast<std::size_t>(y) * W;
    }
    const LocwavCurve zero = flatCurve(0.f);
    const LocwavCurve half = flatCurve(0.5f);
    const LocwavCurve threeQuarters = flatCurve(0.75f);
    // The order is blur, compression, dynamic range, each with its own neutral value. Swapping two
    // entries would make the calls below change the levels.
    const SpotLevelOperationCurves curves{{&zero, true}, {&half, true}, {&threeQuarters, true}};
    WaveletPyramid p(plane.data(), W, H, 5, 1, 1, 1, 6);
    const std::vector<float> before = coefficients(p, 0, 4);
    // Blur of 0 (sigma 0 copies) and compression of 0.5 (q = 1).
    processSpotWaveletLevel(lp, lightness.data(), p, 0, 5, curves, 20.f, SpotLevelOperation::Blur, 1.f, 0.f, 0.f, 0.f);
    processSpotWaveletLevel(lp, lightness.data(), p, 0, 5, curves, 0.f, SpotLevelOperation::Compression, 0.f, 0.f,
                            1.f, 2.7f);
    std::vector<float> after = coefficients(p, 0, 4);
    for (std::size_t k = 0; k < before.size(); ++k) {
        ASSERT_NEAR(after[k], before[k], 1e-3f * std::fabs(before[k]) + 1e-3f) << k;
    }
    // Dynamic range at 0.75: C = 1, e = 0, each coefficient only moves
    // outwards, by at most 0.05 sigma.
    processSpotWaveletLevel(lp, lightness.data(), p, 0, 5, curves, 0.f, SpotLevelOperation::DynamicRange, 0.f, 1.4f,
                            0.f, 0.f);
    after = coefficients(p, 0, 4);
    int moved = 0;
    for (std::size_t k = 0; k < before.size(); ++k) {
        // With an exponent of 1 the power law is only v + d away from 0, so magnitudes may grow
        // but not shrink, apart from the small slack for rounding.
        EXPECT_GE(std::fabs(after[k]) + 1e-2f, std::fabs(before[k]));
        EXPECT_LE(std::fabs(after[k] - before[k]), 2000.f);
        moved += after[k] != before[k];
    }
    EXPECT_GT(moved, 0);
    // A curve without its use flag runs nothing.
    const std::vector<float> kept = coefficients(p, 0, 4);
    const SpotLevelOperationCurves unused{{&zero, false}, {&zero, false}, {&zero, false}};
    processSpotWaveletLevel(lp, lightness.data(), p, 0, 5, unused, 0.f, SpotLevelOperation::Compression, 0.f, 0.f,
                            1.f, 2.f);
    EXPECT_EQ(coefficients(p, 0, 4), kept);
}

TEST(SpotWaveletLevels, LevelRampAndLevelCount)
{
    struct Ramp {
        int level, B, F, E, G;
        float expected;
    };
    // B to F is the rising end: with 0 and 2, level 1 gives (1 - 0) / (2 - 0) = 0.5. G to E is the
    // falling end: with 3 and 5, level 4 gives (5 - 4) / (5 - 3) = 0.5 and level 5 gives 0. Level
    // 6 lies past E and is back at 1. With B = F or E = G that end has no ramp.
    const Ramp ramps[] = {{0, 0, 0, 6, 6, 1.f}, {3, 2, 2, 5, 5, 1.f}, {0, 0, 2, 6, 6, 0.f}, {1, 0, 2, 6, 6, 0.5f},
                          {2, 0, 2, 6, 6, 1.f}, {4, 0, 0, 5, 3, 0.5f}, {5, 0, 0, 5, 3, 0.f}, {6, 0, 0, 5, 3, 1.f}};
    for (const Ramp& r : ramps) {
        EXPECT_FLOAT_EQ(spotLevelRamp(r.level, r.B, r.F, r.E, r.G), r.expected) << r.level;
    }
    struct Count {
        int width, height, scale, bottomRight, expected;
    };
    // For the large picture the last setting decides, as bottomRight + 1: 9 gives 10 and 6 gives
    // 7. For small ones the shorter side does: 32 allows 4 levels, 40 allows 5, and 40 at scale 2
    // allows 6. The result doesn't drop below 1, even for a setting of -3.
    const Count counts[] = {{32, 32, 1, 6, 4}, {40, 40, 1, 6, 5}, {40, 200, 2, 9, 6}, {2000, 1500, 1, 9, 10},
                            {2000, 1500, 1, 6, 7}, {2, 2, 1, 6, 1}, {300, 300, 1, -3, 1}};
    for (const Count& c : counts) {
        EXPECT_EQ(spotWaveletLevelCount(c.width, c.height, c.scale, c.bottomRight), c.expected) << c.width;
    }
}

// The gain is a multiplier on top of 1, so a strength of 0.5 gives 1.5 at its peak and a result of
// 1 means no change.
TEST(SpotWaveletLevels, EdgeGainOfALevel)
{
    // At the edge position the gain is the whole strength.
    EXPECT_FLOAT_EQ(spotEdgeLevelGain(1, 1.f, 0.5f, 10.f, 1), 1.5f);
    // Away from it the gain falls with distance.
    EXPECT_LT(spotEdgeLevelGain(3, 1.f, 0.5f, 10.f, 1), spotEdgeLevelGain(2, 1.f, 0.5f, 10.f, 1));
    // Method "fir" near the first level divides by the value: 0 takes the
    // gain away instead of dividing by zero.
    EXPECT_FLOAT_EQ(spotEdgeLevelGain(1, 0.1f, 0.5f, 0.f, 0), 1.f);
}

TEST_F(SpotWaveletLevelsTest, ClarityCopyKeepsTheResidualOrTheDetails)
{
    const SpotWorkingParameters lp = waveletDefaults();
    const std::vector<float> plane = texturedPlane();
    LabPlanes image(W, H);
    // Copying a whole plane from row 0 relies on the rows of LabPlanes lying one after another in
    // memory, as do the loops here that index row 0 up to W * H.
    std::copy(plane.begin(), plane.end(), image.L[0]);
    std::fill_n(image.a[0], W * H, 1000.f);
    // b carries the same texture as the lightness so that smoothing of the chroma can be measured;
    // a flat plane such as a would show nothing.
    std::copy(plane.begin(), plane.end(), image.b[0]);

    // Both amounts 0: nothing.
    float mL = 0.f;
    float mC = 0.f;
    bool executed = false;
    LabPlanes untouched(image);
    waveletResidualOnly(lp, mL, mC, executed, untouched, 5, 1);
    EXPECT_FALSE(executed);
    EXPECT_TRUE(std::equal(untouched.L[0], untouched.L[0] + W * H, image.L[0]));

    // Five levels keep the residual: the texture goes, the level stays; the
    // chroma amount 0 becomes 0.0001, so b is smoothed as well.
    mL = 0.1f;
    LabPlanes residual(image);
    waveletResidualOnly(lp, mL, mC, executed, residual, 5, 1);
    EXPECT_TRUE(executed);
    EXPECT_FLOAT_EQ(mC, 0.0001f);
    // This sums the size of the Laplacian, which is 0 on an even slope. The gradient of the plane
    // thus adds nothing and only the texture counts. The border is left out because each sample
    // reads its four neighbours.
    const auto roughness = [](const float* p) {
        double s = 0.0;
        for (int y = 1; y < H - 1; ++y) {
            for (int x = 1; x < W - 1; ++x) {
                const float* c = p + y * W + x;
                s += std::fabs(4.f * c[0] - c[1] - c[-1] - c[W] - c[-W]);
            }
        }
        return s;
    };
    EXPECT_LT(roughness(residual.L[0]), 0.2 * roughness(image.L[0]));
    EXPECT_LT(roughness(residual.b[0]), 0.2 * roughness(image.b[0]));
    EXPECT_NEAR(residual.L[H / 2][W / 2], image.L[H / 2][W / 2], 4000.f);

    // Four levels keep only the details: the mean lightness goes to about 0.
    LabPlanes details(image);
    mL = 0.1f;
    // The amounts are changed by the call: the run above left mC at 0.0001, so it is set back to 0
    // for the same start.
    mC = 0.f;
    waveletResidualOnly(lp, mL, mC, executed, details, 4, 1);
    double mean = 0.0;
    for (int k = 0; k < W * H; ++k) {
        mean += details.L[0][k];
    }
    // The plane's samples are all at least 7500, so a mean this close to 0 is possible only if the
    // residual was taken out.
    EXPECT_LT(std::fabs(mean / (W * H)), 500.0);
}

// A W x H lightness decomposed and rebuilt unchanged: the merges clamp
// their coefficient index at the border, so only the inside comes back to
// rounding; the outer lines stay within the bound measured on this texture.
void expectRebuilt(const float* after, const float* before)
{
    // Within 12 samples of the border the error is only recorded and held to the wide bound at the
    // end; everything further in must match to 0.5.
    constexpr int margin = 12;
    float worstBorder = 0.f;
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            const int k = y * W + x;
            const float e = std::fabs(after[k] - before[k]);
            if (y < margin || y >= H - margin || x < margin || x >= W - margin) {
                worstBorder = std::max(worstBorder, e);
            } else {
                // A fatal assertion in a helper leaves only the helper, which must return void for
                // it. The calling test goes on after a failure here.
                ASSERT_LE(e, 0.5f) << x << ", " << y;
            }
        }
    }
    EXPECT_LE(worstBorder, 9500.f); // measured 8942: the texture steps by up to 12000
}

TEST_F(SpotWaveletLevelsTest, EverythingOffRebuildsThePicture)
{
    ProcessingSettings record;
    ImageOps ops(&record);
    SpotWorkingParameters lp = waveletDefaults();
    const std::vector<float> plane = texturedPlane();
    LabPlanes image(W, H);
    std::copy(plane.begin(), plane.end(), image.L[0]);
    // a is textured and must come back exactly, without the rounding that L is allowed. With every
    // operation off the chroma therefore can't have been decomposed and rebuilt.
    std::copy(plane.begin(), plane.end(), image.a[0]);
    std::fill_n(image.b[0], W * H, -500.f);
    const LabPlanes before(image);
    SpotWaveletSettings settings;
    SpotWaveletCurves curves;
    int levels = 5;
    processSpotWaveletLevels(ops, lp, image, settings, curves, 1, levels);
    EXPECT_EQ(levels, 5);
    expectRebuilt(image.L[0], before.L[0]);
    EXPECT_TRUE(std::equal(image.a[0], image.a[0] + W * H, before.a[0]));
    EXPECT_TRUE(std::equal(image.b[0], image.b[0] + W * H, before.b[0]));

    // The edge step needs the levels to start at 0: from level 1 it stays off.
    const LocwavCurve edge = flatCurve(0.8f);
    // The curve is held by pointer, so edge must live as long as curves is used. From here on
    // curves, lp and settings carry their changes from one run to the next.
    curves.edge = {&edge, true};
    enableEdges(lp);
    settings.firstLevel = 1;
    LabPlanes fromOne(before);
    processSpotWaveletLevels(ops, lp, fromOne, settings, curves, 1, levels);
    expectRebuilt(fromOne.L[0], before.L[0]);
    settings.firstLevel = 0;
    LabPlanes fromZero(before);
    processSpotWaveletLevels(ops, lp, fromZero, settings, curves, 1, levels);
    int changed = 0;
    for (int k = 0; k < W * H; ++k) {
        changed += std::fabs(fromZero.L[0][k] - before.L[0][k]) > 1.f;
        ASSERT_TRUE(std::isfinite(fromZero.L[0][k]));
    }
    // At least a tenth of the samples, 768, must move by more than 1, which shows that the edge
    // step really ran once the levels start at 0.
    EXPECT_GT(changed, W * H / 10);

    // A residual mean above the lightness range is held at 1 in the
    // contrast curve; the result stays finite.
    LabPlanes bright(before);
    std::fill_n(bright.L[0], W * H, 50000.f);
    settings.residualContrast = 40.f;
    lp.waveletEdgeEnabled = false;
    // Fresh curves and the edge flag set to off leave the residual contrast as the operation under
    // test.
    processSpotWaveletLevels(ops, lp, bright, settings, SpotWaveletCurves(), 1, levels);
    for (int k = 0; k < W * H; ++k) {
        ASSERT_TRUE(std::isfinite(bright.L[0][k]));
    }
}

TEST_F(SpotWaveletLevelsTest, SettingsAtTheEndsOfTheirRangesStayFinite)
{
    ProcessingSettings record;
    ImageOps ops(&record);
    const std::vector<float> plane = texturedPlane();
    const LocwavCurve edge = flatCurve(0.8f);
    struct Case {
        const char* name;
        // Lambdas without captures convert to this plain function pointer, so a case can't refer
        // to locals of the test.
        void (*set)(SpotWorkingParameters&);
    };
    // Thresholds of 0 and 100, an edge threshold that makes tau 1, a boost
    // of -100 and an edge value of 0 each divide by zero when unguarded.
    const Case cases[] = {
        {"residual shadows at threshold 0",
         [](SpotWorkingParameters& lp) {
             lp.residualShadows = -30.f;
             lp.residualShadowsThreshold = 0.f;
             lp.residualHighlightsThreshold = 0.f;
         }},
        {"residual thresholds at 100",
         [](SpotWorkingParameters& lp) {
             lp.residualShadows = -20.f;
             lp.residualHighlights = -20.f;
             lp.residualShadowsThreshold = 100.f;
             lp.residualHighlightsThreshold = 100.f;
         }},
        {"shadows by thresholds, then by the tool",
         [](SpotWorkingParameters& lp) {
             lp.residualShadows = -20.f;
             lp.residualHighlights = 30.f;
             lp.residualShadowsThreshold = 30.f;
             lp.residualHighlightsThreshold = 70.f;
         }},
        {"edge threshold 120 and boost -100",
         [](SpotWorkingParameters& lp) {
             lp.waveletEdgeThreshold = 120.f;
             lp.waveletEdgeBoost = -100.f;
         }},
        {"edge value 0 with the first method",
         [](SpotWorkingParameters& lp) {
             lp.waveletEdgeValue = 0.f;
             lp.waveletEdgeMethodCode = 0;
             lp.waveletEdgeRadius = 5.f;
         }},
    };
    for (const Case& c : cases) {
        SpotWorkingParameters lp = waveletDefaults();
        enableEdges(lp);
        lp.residualShadowsThreshold = 30.f;
        lp.residualHighlightsThreshold = 70.f;
        // The case comes last so that its extremes replace the ordinary edge settings and
        // thresholds set just before.
        c.set(lp);
        LabPlanes image(W, H);
        std::copy(plane.begin(), plane.end(), image.L[0]);
        std::fill_n(image.a[0], W * H, 800.f);
        std::fill_n(image.b[0], W * H, -800.f);
        SpotWaveletSettings settings;
        SpotWaveletCurves curves;
        curves.edge = {&edge, true};
        int levels = 5;
        processSpotWaveletLevels(ops, lp, image, settings, curves, 1, levels);
        int changed = 0;
        for (int k = 0; k < W * H; ++k) {
            ASSERT_TRUE(std::isfinite(image.L[0][k])) << c.name;
            changed += std::fabs(image.L[0][k] - plane[static_cast<std::size_t>(k)]) > 1.f;
        }
        // Finite values alone would also pass if the tool returned the picture untouched, so some
        // sample must have moved as well.
        EXPECT_GT(changed, 0) << c.name;
    }
}

TEST(SpotWaveletLevels, ACurveIsActiveWhenItsFirst500EntriesLeaveNeutral)
{
    SpotCurveSet set;
    set.wavelet[SpotCurveSet::WaveletLevels1] = flatCurve(0.5f);
    set.wavelet[SpotCurveSet::WaveletLevels1].lutCurve[500] = 0.9f; // the last entry alone
    set.wavelet[SpotCurveSet::WaveletLevels2] = flatCurve(0.f);
    // Entry 499 is the last one that counts, so leaving the neutral 0 there is enough to make the
    // blur active, while entry 500 of the curve above changes nothing.
    set.wavelet[SpotCurveSet::WaveletLevels2].lutCurve[499] = 0.1f;
    set.wavelet[SpotCurveSet::WaveletLevels5] = flatCurve(0.6f);
    set.waveletInUse[SpotCurveSet::WaveletLevels1] = true;
    set.waveletInUse[SpotCurveSet::WaveletLevels2] = true;
    set.waveletInUse[SpotCurveSet::WaveletLevels5] = false; // off: never active
    // Present and active are separate: the contrast curve is switched on and therefore present,
    // yet inactive because its first 500 entries are all at 0.5. The dynamic range curve differs
    // from its neutral 0.75, and only its use flag keeps it inactive.
    const SpotWaveletCurves wav = spotWaveletCurves(set, true);
    EXPECT_FALSE(wav.contrastActive);
    EXPECT_TRUE(wav.blurActive);
    EXPECT_FALSE(wav.dynamicRangeActive);
    EXPECT_TRUE(wav.contrast.present());
    // With "loc" no curve is active.
    const SpotWaveletCurves loc = spotWaveletCurves(set, false);
    EXPECT_FALSE(loc.blurActive);
}
