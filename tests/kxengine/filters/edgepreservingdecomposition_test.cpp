/*
 * Checks the edge-preserving blur, and the tone mapping built on it, against results obtained
 * another way: a dense solve of the same system, a closed formula for flat planes, or a second run
 * in other settings. noisyStep makes most of the inputs from fixed seeds. The blur tests compare
 * with directBlur pixel by pixel, the tone map tests with flatToneMapped or with a blur of the log
 * plane mapped by hand. An object is built for one plane size and then serves several calls in a
 * row. The failure tests capture the output streams around the calls and check that the caller's
 * plane keeps its values.
 */
#include "kxengine/filters/edgepreservingdecomposition.h"

#include "densesystem.h"
#include "kxengine/core/blockpool.h"
#include "kxengine/core/fastmath.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

using kxengine::EdgePreservingDecomposition;
using kxengine::ToneMapOutcome;
using kxengine::ToneMapResult;

namespace {

// Signed, so that the tests can also ask for zero and negative sizes. Pixel counts are widened
// before the product where a plane is allocated.
struct Size {
    int width;
    int height;
};

std::string sizeName(Size s) { return std::to_string(s.width) + " x " + std::to_string(s.height); }

// Noise on two levels split by a vertical step at a third of the width.
std::vector<float> noisyStep(Size s, float low, float high, float noise, std::uint32_t seed)
{
    // One draw per pixel in row order, so the same size, seed and noise give the same plane again,
    // and a test can rebuild its input at will.
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> jitter(-noise, noise);
    std::vector<float> p(static_cast<std::size_t>(s.width) * s.height);
    for (int y = 0; y < s.height; ++y) {
        for (int x = 0; x < s.width; ++x) {
            // The integer form of x < width / 3, free of rounding. Width 8 puts columns 0 to 2 on
            // the low level (3 · 2 = 6 < 8) and columns 3 to 7 on the high one; width 1 has just a
            // low column.
            p[static_cast<std::size_t>(y) * s.width + x] = (3 * x < s.width ? low : high) + jitter(rng);
        }
    }
    return p;
}

// The smoothing system written out from its definition: I plus, for every
// 2 × 2 cell, its weight times the cell's coupling (-1/6 along the sides,
// -1/3 across the diagonals, +2/3 on each pixel).
densesystem::Matrix smoothingSystem(Size s, const std::vector<float>& guide, double scale, double edgeStopping)
{
    const int w = s.width;
    const int n = w * s.height;
    // One row and one column per pixel, in the row order of the planes, so the storage grows with
    // the square of the pixel count and suits small planes.
    densesystem::Matrix a(n);
    for (int i = 0; i < n; ++i) {
        a.at(i, i) = 1.0;
    }
    // A plane one pixel wide or high has no 2 × 2 cell. The matrix then stays the identity and the
    // blur has to return its source.
    for (int y = 0; y + 1 < s.height; ++y) {
        for (int x = 0; x + 1 < w; ++x) {
            // Upper left, upper right, lower left, lower right. The gradients and the couplings
            // below depend on this order.
            const int p[4] = {y * w + x, y * w + x + 1, (y + 1) * w + x, (y + 1) * w + x + 1};
            const double gx = (guide[p[1]] - guide[p[0]]) + (guide[p[3]] - guide[p[2]]);
            const double gy = (guide[p[3]] - guide[p[1]]) + (guide[p[2]] - guide[p[0]]);
            // Halving turns the sums of two differences into means. The 0.0004 under the root
            // keeps m at 0.01 or above, so a flat cell gets a large but finite weight: with edge
            // stopping 1.4 it is 0.01^-1.4, about 631 times the scale.
            const double m = 0.5 * std::sqrt(gx * gx + gy * gy + 0.0004);
            // The negative power makes a steep cell couple weakly, which is what preserves a step.
            // With edge stopping 0 the power is 1 and the guide has no influence.
            const double weight = scale * std::pow(m, -edgeStopping);
            // Writes both mirrored entries, so the matrix stays symmetric. It adds rather than
            // assigns because cells overlap: two side neighbours inside the plane share two cells
            // and collect -1/6 from each.
            const auto couple = [&](int i, int j, double v) {
                a.at(i, j) += weight * v;
                a.at(j, i) += weight * v;
            };
            couple(p[0], p[1], -1.0 / 6);
            couple(p[2], p[3], -1.0 / 6);
            couple(p[0], p[2], -1.0 / 6);
            couple(p[1], p[3], -1.0 / 6);
            couple(p[0], p[3], -1.0 / 3);
            couple(p[1], p[2], -1.0 / 3);
            for (int i : p) {
                // Balances the pixel's three couplings in the cell, 1/6 + 1/6 + 1/3 = 2/3. Each
                // cell adds zero to every row sum, so a constant plane solves the system
                // unchanged.
                a.at(i, i) += weight * 2.0 / 3;
            }
        }
    }
    return a;
}

// Gives the values the iterative blur should converge to. Source and guide are separate arguments
// so that a test can take the edges from another plane than the one being smoothed.
std::vector<double> directBlur(Size s, const std::vector<float>& source, const std::vector<float>& guide,
                               double scale, double edgeStopping)
{
    return densesystem::solve(smoothingSystem(s, guide, scale, edgeStopping),
                              std::vector<double>(source.begin(), source.end()));
}

// Sum of squared differences between horizontal and vertical neighbours,
// leaving out the pairs that straddle the step of noisyStep.
double roughnessAwayFromStep(Size s, const float* p)
{
    double sum = 0.0;
    for (int y = 0; y < s.height; ++y) {
        for (int x = 0; x < s.width; ++x) {
            const float v = p[y * s.width + x];
            // Both pixels must lie on the same side by noisyStep's own test. At width 64 the pair
            // left out is columns 21 and 22, since 63 < 64 but 66 is not.
            if (x + 1 < s.width && (3 * x < s.width) == (3 * (x + 1) < s.width)) {
                sum += std::pow(p[y * s.width + x + 1] - v, 2.0);
            }
            if (y + 1 < s.height) {
                // The step is vertical, so a vertical pair cannot straddle it and needs no side
                // test.
                sum += std::pow(p[(y + 1) * s.width + x] - v, 2.0);
            }
        }
    }
    return sum;
}

// The tone curve a flat plane of value v gets: (v + 0.0001)^(1 + c) - 0.0001.
double flatToneMapped(double v, double baseExponent, double detailBoost)
{
    // A positive boost replaces the base exponent altogether. Boost 0.5 gives exp(-(1.5 + 0.6931))
    // ≈ 0.1116, then 1.2 · ln(0.8884) ≈ -0.142, so the plane is raised to about 0.858.
    const double c = detailBoost > 0 ? 1.2 * std::log(1.0 - std::exp(-((2.0 - detailBoost) + std::log(2.0))))
                                     : baseExponent - 1.0;
    // Negative input counts as 0, and the offset keeps the power's base positive. Zero with
    // exponent 0.5 therefore becomes 0.01 - 0.0001 = 0.0099 and not 0.
    return std::pow(std::max(v, 0.0) + 0.0001, 1.0 + c) - 0.0001;
}

bool sameBits(const std::vector<float>& a, const std::vector<float>& b)
{
    // Comparing bytes tells 0 from -0 and lets a NaN match its own bit pattern, neither of which
    // float equality does. The sizes go first because memcmp reads a.size() samples from both.
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

TEST(EdgePreservingDecompositionTest, BlurSolvesTheSmoothingSystem)
{
    // At most 36 pixels each, which keeps the dense solve cheap, and down to shapes that hold a
    // single cell or none.
    const Size sizes[] = {{6, 5}, {9, 4}, {3, 3}, {7, 2}, {2, 5}, {2, 2}, {5, 1}, {1, 4}, {1, 1}};
    for (Size s : sizes) {
        // The low level is negative on purpose: the tone mapping hands the blur logarithms, so the
        // solver has to take either sign.
        const std::vector<float> source = noisyStep(s, -1.f, 1.5f, 0.3f, 17);
        const std::vector<double> want = directBlur(s, source, source, 2.5, 1.4);
        EdgePreservingDecomposition epd(s.width, s.height);
        ASSERT_TRUE(epd.isValid()) << sizeName(s);
        // Enough iterations to converge on so few unknowns.
        std::unique_ptr<float[]> got(epd.blur(source.data(), 2.5f, 1.4f, 4 * s.width * s.height + 10));
        // Without a result argument blur returns a new array that the caller must free with
        // delete[], hence the unique_ptr. Null stands for failure.
        ASSERT_NE(got, nullptr) << sizeName(s);
        for (std::size_t i = 0; i < want.size(); ++i) {
            ASSERT_NEAR(got[i], want[i], 2e-4) << sizeName(s) << ", pixel " << i;
        }
    }
}

TEST(EdgePreservingDecompositionTest, EdgesAndGuessCanComeFromTheResult)
{
    const Size s{8, 6};
    const std::vector<float> source = noisyStep(s, 0.f, 2.f, 0.5f, 23);
    // The step runs the other way here, from 1 down to -1 against 0 up to 2 in the source, so
    // weights taken from the source's edges would give other values than the reference.
    std::vector<float> guide = noisyStep(s, 1.f, -1.f, 0.1f, 24);
    // Has to be computed before the call, because blur reads guide on entry and then overwrites it
    // with the result.
    const std::vector<double> want = directBlur(s, source, guide, 1.5, 0.8);
    EdgePreservingDecomposition epd(s.width, s.height);
    float* got = epd.blur(source.data(), 1.5f, 0.8f, 200, guide.data(), true);
    // A result array passed in is returned itself, so there is nothing new to free.
    EXPECT_EQ(got, guide.data());
    for (std::size_t i = 0; i < want.size(); ++i) {
        ASSERT_NEAR(guide[i], want[i], 2e-4) << "pixel " << i;
    }
}

TEST(EdgePreservingDecompositionTest, BaseIsSmootherAndEdgeStoppingKeepsTheStep)
{
    const Size s{64, 48};
    const std::vector<float> source = noisyStep(s, 0.f, 3.f, 0.2f, 31);
    EdgePreservingDecomposition epd(s.width, s.height);
    std::unique_ptr<float[]> stopped(epd.blur(source.data(), 4.f, 1.5f, 30));
    // Same scale and iterations as above. Edge stopping alone differs, so a difference in the jump
    // comes from it.
    std::unique_ptr<float[]> uniform(epd.blur(source.data(), 4.f, 0.f, 30));
    ASSERT_NE(stopped, nullptr);
    ASSERT_NE(uniform, nullptr);
    EXPECT_LT(roughnessAwayFromStep(s, stopped.get()), 0.5 * roughnessAwayFromStep(s, source.data()));

    // Mean jump across the step: kept closer to the source's with edge
    // stopping than with uniform couplings.
    const auto jump = [&](const float* p) {
        // The last column of the low side, the largest x with 3x < width. For width 64 it is 63 /
        // 3 = 21.
        const int left = (s.width - 1) / 3;
        double sum = 0.0;
        for (int y = 0; y < s.height; ++y) {
            sum += p[y * s.width + left + 1] - p[y * s.width + left];
        }
        // The mean over all 48 rows, so that the noise of single pixels largely cancels.
        return sum / s.height;
    };
    const double original = jump(source.data());
    // Compares the distances from the source's jump rather than the jumps, so an overshoot would
    // count as a deviation as well.
    EXPECT_LT(std::fabs(jump(stopped.get()) - original), std::fabs(jump(uniform.get()) - original));
}

TEST(EdgePreservingDecompositionTest, FlatPlaneStaysFlat)
{
    // Holds one flat plane and its settings. Where detailBoost is above 0 the expected curve does
    // not use baseExponent, and reweightings matter just for planes wider than 299, hence the
    // width of 320.
    struct Case {
        const char* name;
        Size size;
        float value;
        float baseExponent;
        float detailBoost;
        int reweightings;
    };
    const std::vector<Case> cases = {
        {"compressed base", {40, 30}, 0.5f, 0.6f, 0.f, 0},
        {"detail boost", {40, 30}, 3.f, 1.f, 0.5f, 0},
        {"reweighted, wide plane", {320, 3}, 0.25f, 0.7f, 0.3f, 2},
        {"two pixels wide", {2, 9}, 8.f, 0.5f, 0.f, 0},
        {"one row", {9, 1}, 8.f, 0.5f, 0.f, 0},
        {"zeros", {10, 10}, 0.f, 0.5f, 0.f, 0},
        {"negative values", {10, 10}, -3.f, 0.5f, 0.f, 0},
    };
    for (const auto& c : cases) {
        const std::size_t n = static_cast<std::size_t>(c.size.width) * c.size.height;
        EdgePreservingDecomposition epd(c.size.width, c.size.height);

        const std::vector<float> flat(n, c.value);
        std::unique_ptr<float[]> base(epd.blur(flat.data(), 3.f, 1.2f, 20));
        ASSERT_NE(base, nullptr) << c.name;
        for (std::size_t i = 0; i < n; ++i) {
            // Large flat-region weights make A·v round at the 1e-4 level.
            ASSERT_NEAR(base[i], c.value, 2e-4 * (1.0 + std::fabs(c.value))) << c.name << ", pixel " << i;
        }

        // The tone mapping writes into the plane it is given, so it gets its own copy and flat
        // stays as the blur saw it.
        std::vector<float> plane(n, c.value);
        ASSERT_TRUE(epd.toneMapLuminance(plane.data(), 3.f, 1.2f, c.baseExponent, c.detailBoost, 20, c.reweightings).mapped())
            << c.name;
        // The base's rounding, in the log domain, is scaled by the detail
        // boost's linear term.
        const double want = flatToneMapped(c.value, c.baseExponent, c.detailBoost);
        for (std::size_t i = 0; i < n; ++i) {
            // The tolerance grows with the mapped value. For 8 with exponent 0.5 the target is
            // about 2.83 and the allowance about 0.0019.
            ASSERT_NEAR(plane[i], want, 5e-4 * (1.0 + std::fabs(want))) << c.name << ", pixel " << i;
        }
    }
}

TEST(EdgePreservingDecompositionTest, NeutralSettingsReturnThePlane)
{
    // Boost 0 with base exponent 1: detail × base is the plane again;
    // negative values come back as 0.
    const Size s{33, 17};
    // The lowest value is 0.1 - 0.09 = 0.01, so the one sample set negative below is the only one
    // the clamp at 0 can change.
    std::vector<float> plane = noisyStep(s, 0.1f, 5.f, 0.09f, 41);
    plane[5] = -2.f;
    const std::vector<float> before = plane;
    EdgePreservingDecomposition epd(s.width, s.height);
    // Base exponent 1 makes c = 0, so the base drops out of exp(c · u + log) and the offset added
    // before the logarithm is taken off again. The smoothing strength therefore has no effect on
    // the result.
    ASSERT_TRUE(epd.toneMapLuminance(plane.data(), 2.f, 1.f, 1.f, 0.f, 10, 0).mapped());
    for (std::size_t i = 0; i < plane.size(); ++i) {
        ASSERT_NEAR(plane[i], std::max(before[i], 0.f), 1e-5 * (1.f + std::fabs(before[i]))) << "pixel " << i;
    }
}

TEST(EdgePreservingDecompositionTest, NoSmoothingWithScaleOrIterationsZero)
{
    const Size s{21, 13};
    const std::vector<float> source = noisyStep(s, 0.f, 1.f, 0.4f, 51);
    EdgePreservingDecomposition epd(s.width, s.height);

    // Scale 0 makes all weights 0 and leaves the identity as the system, whose solution is the
    // source itself. Hence equality of bits and no tolerance.
    std::unique_ptr<float[]> scaleZero(epd.blur(source.data(), 0.f, 1.4f, 10));
    EXPECT_TRUE(sameBits(std::vector<float>(scaleZero.get(), scaleZero.get() + source.size()), source));

    // Zero iterations run none (not one per pixel): the guess comes back.
    std::unique_ptr<float[]> none(epd.blur(source.data(), 3.f, 1.4f, 0));
    EXPECT_TRUE(sameBits(std::vector<float>(none.get(), none.get() + source.size()), source));
    std::unique_ptr<float[]> noneIterated(epd.blurIterated(source.data(), 3.f, 1.4f, 0, 2));
    EXPECT_TRUE(sameBits(std::vector<float>(noneIterated.get(), noneIterated.get() + source.size()), source));

    // The tone mapping then is the flat curve applied pixel by pixel.
    std::vector<float> plane(source.size());
    for (std::size_t i = 0; i < plane.size(); ++i) {
        // The source goes down to -0.4, so adding 0.5 keeps the plane at about 0.1 or more, clear
        // of the clamp at 0.
        plane[i] = 0.5f + source[i];
    }
    const std::vector<float> before = plane;
    ASSERT_TRUE(epd.toneMapLuminance(plane.data(), 3.f, 1.4f, 0.6f, 0.f, 0, 0).mapped());
    for (std::size_t i = 0; i < plane.size(); ++i) {
        // With the base equal to the log plane, c · u + u is (1 + c) · u, which is the power 0.6
        // of the offset value.
        const double want = flatToneMapped(before[i], 0.6, 0.0);
        ASSERT_NEAR(plane[i], want, 1e-5 * (1.0 + want)) << "pixel " << i;
    }
}

TEST(EdgePreservingDecompositionTest, FailedFactorisationIsReportedNotRendered)
{
    // Edge stopping 0 makes every weight the scale; -1.5 zeroes the first
    // pixel's diagonal (1 + 4·(-1.5/6)), which the factorisation cannot divide by.
    const Size s{6, 5};
    const std::vector<float> source = noisyStep(s, 1.f, 2.f, 0.1f, 61);
    EdgePreservingDecomposition epd(s.width, s.height);

    // The capture spans all three calls and ends before the first expectation, so that a failing
    // check still prints its message normally.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    float* blurred = epd.blur(source.data(), -1.5f, 0.f, 10);
    std::vector<float> result(source.size(), 7.f);
    float* intoGiven = epd.blur(source.data(), -1.5f, 0.f, 10, result.data());
    std::vector<float> plane = source;
    const ToneMapResult mapped = epd.toneMapLuminance(plane.data(), -1.5f, 0.f, 0.5f, 0.f, 10, 0);
    const std::string err = testing::internal::GetCapturedStderr();
    testing::internal::GetCapturedStdout();

    EXPECT_EQ(blurred, nullptr);
    EXPECT_EQ(intoGiven, nullptr);
    EXPECT_EQ(mapped.outcome, ToneMapOutcome::NoPivot);
    EXPECT_FALSE(mapped.restored);
    EXPECT_TRUE(sameBits(plane, source)) << "a failed tone mapping leaves the picture";
    EXPECT_NE(err.find("Error: Tonemapping has failed.\n"), std::string::npos);
}

TEST(EdgePreservingDecompositionTest, ReweightingOnlyAbove299Pixels)
{
    // The widths lie on either side of the limit, with all other settings equal.
    for (const auto& [s, reweighted] : {std::pair{Size{299, 3}, false}, std::pair{Size{300, 3}, true}}) {
        const std::vector<float> source = noisyStep(s, 0.2f, 4.f, 0.15f, 71);
        EdgePreservingDecomposition epd(s.width, s.height);
        std::vector<float> once = source;
        std::vector<float> thrice = source;
        ASSERT_TRUE(epd.toneMapLuminance(once.data(), 3.f, 1.4f, 0.5f, 0.4f, 8, 0).mapped());
        ASSERT_TRUE(epd.toneMapLuminance(thrice.data(), 3.f, 1.4f, 0.5f, 0.4f, 8, 2).mapped());
        // Works in both directions: at 300 columns the two results must differ, and at 299 the
        // request for two reweightings must leave the bits unchanged.
        EXPECT_EQ(!sameBits(once, thrice), reweighted) << sizeName(s);
    }
}

TEST(EdgePreservingDecompositionTest, InPlaceBlurMatchesSeparateResult)
{
    const Size s{19, 11};
    const std::vector<float> source = noisyStep(s, 0.f, 1.f, 0.3f, 81);
    EdgePreservingDecomposition epd(s.width, s.height);
    for (int reweightings : {0, 2}) {
        std::unique_ptr<float[]> separate(epd.blurIterated(source.data(), 2.f, 1.2f, 12, reweightings));
        std::vector<float> inPlace = source;
        // Source and result are one array, so the solver must not overwrite samples it still
        // needs. Running with and without reweighting covers a single solve and repeated ones.
        EXPECT_EQ(epd.blurIterated(inPlace.data(), 2.f, 1.2f, 12, reweightings, inPlace.data()), inPlace.data());
        EXPECT_TRUE(sameBits(inPlace, std::vector<float>(separate.get(), separate.get() + source.size())))
            << reweightings << " reweightings";
    }
}

TEST(EdgePreservingDecompositionTest, UnusableSizesAndSettingsFailCleanly)
{
    // The last size has 4.9e9 pixels, more than a 32-bit int can count.
    for (Size s : {Size{0, 5}, Size{5, 0}, Size{-2, 3}, Size{70000, 70000}}) {
        testing::internal::CaptureStdout();
        // A constructor returns no status, so the refusal shows in isValid() and in a message on
        // stdout.
        EdgePreservingDecomposition epd(s.width, s.height);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_FALSE(epd.isValid()) << sizeName(s);
        EXPECT_FALSE(out.empty()) << sizeName(s);
        // A single float is passed as the whole plane, so the calls have to turn back before they
        // touch a sample beyond it.
        float v = 1.f;
        EXPECT_EQ(epd.blur(&v, 1.f, 1.f, 5), nullptr);
        EXPECT_EQ(epd.toneMapLuminance(&v, 1.f, 1.f, 0.5f, 0.f, 5, 0).outcome, ToneMapOutcome::Refused);
        EXPECT_EQ(v, 1.f);
    }

    // A boost of 2.693147 or more has no valid exponent.
    const Size s{8, 8};
    std::vector<float> plane = noisyStep(s, 1.f, 2.f, 0.1f, 91);
    const std::vector<float> before = plane;
    EdgePreservingDecomposition epd(s.width, s.height);
    testing::internal::CaptureStdout();
    // At 2.8 the curve would need the logarithm of 1 - exp(0.8 - ln 2), about -0.11. The call has
    // to refuse before it changes the plane, which the last comparison checks.
    EXPECT_EQ(epd.toneMapLuminance(plane.data(), 1.f, 1.f, 0.5f, 2.8f, 5, 0).outcome, ToneMapOutcome::Refused);
    EXPECT_FALSE(testing::internal::GetCapturedStdout().empty());
    EXPECT_TRUE(sameBits(plane, before));
}

// Equal bits, or NaN in both: a NaN made from two NaNs takes the sign of
// the operand the compiler happens to put first in a commutative operation,
// in the plain form as much as in the fused one.
bool sameBitsOrBothNaN(const float* a, const float* b, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i) {
        // The bits come first, so 0 and -0 still count as different. The exception needs a NaN on
        // both sides.
        if (std::memcmp(a + i, b + i, sizeof(float)) != 0 && !(std::isnan(a[i]) && std::isnan(b[i]))) {
            return false;
        }
    }
    return true;
}

TEST(EdgePreservingDecompositionTest, FusedSolverMatchesThePlainOneBitForBit)
{
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();
    constexpr float tiny = std::numeric_limits<float>::denorm_min();
    // Odd sizes, the narrow patterns the plain solver keeps, and widths past
    // 299 (reweighting) and past a pass's chunk.
    const Size sizes[] = {{4, 2}, {5, 3}, {7, 4}, {13, 9}, {31, 17}, {2, 5}, {3, 3}, {301, 4}, {517, 3}};
    // Values to plant into the noise. An empty list leaves the plane smooth apart from its step.
    struct Plants {
        const char* name;
        std::vector<float> values;
    };
    const Plants plants[] = {{"smooth", {}},
                             {"awkward finite samples", {0.f, -0.f, -3.f, tiny, -tiny, 3e38f, -3e38f, 1e-30f}},
                             {"NaN and infinities", {nan, inf, -inf, 0.f}}};
    for (Size s : sizes) {
        for (const Plants& plant : plants) {
            std::vector<float> source = noisyStep(s, 0.2f, 4.f, 0.3f, 97);
            for (std::size_t k = 0; k < plant.values.size(); ++k) {
                // Spreads the values seven samples apart and wraps within small planes. In the 4 x
                // 2 plane eight values land on 1, 0, 7, 6, 5, 4, 3 and 2, so none overwrites
                // another.
                source[(k * 7 + 1) % source.size()] = plant.values[k];
            }
            for (kxengine::LaneWidth lanes : {kxengine::LaneWidth::Sse, kxengine::LaneWidth::Avx2}) {
                // The choice of form and lane width is held by the object, so comparing two forms
                // takes two objects of the same size.
                EdgePreservingDecomposition plain(s.width, s.height);
                EdgePreservingDecomposition fused(s.width, s.height);
                plain.usePlainForms(true);
                fused.useLaneWidth(lanes);
                const std::string what = sizeName(s) + ", " + plant.name +
                                         (lanes == kxengine::LaneWidth::Sse ? ", 4 lanes" : ", 8 lanes");
                const auto same = [&](const float* a, const float* b) {
                    return sameBitsOrBothNaN(a, b, source.size());
                };
                std::unique_ptr<float[]> p1(plain.blur(source.data(), 2.5f, 1.4f, 21));
                std::unique_ptr<float[]> f1(fused.blur(source.data(), 2.5f, 1.4f, 21));
                ASSERT_TRUE(p1 && f1) << what;
                EXPECT_TRUE(same(p1.get(), f1.get())) << what << ", blur";
                std::unique_ptr<float[]> p2(plain.blurIterated(source.data(), 1.5f, 0.8f, 9, 2));
                std::unique_ptr<float[]> f2(fused.blurIterated(source.data(), 1.5f, 0.8f, 9, 2));
                ASSERT_TRUE(p2 && f2) << what;
                EXPECT_TRUE(same(p2.get(), f2.get())) << what << ", reweighted";
                // The tone mapping takes NaN and infinities out before the solve.
                std::vector<float> pm = source, fm = source;
                ASSERT_TRUE(plain.toneMapLuminance(pm.data(), 1.f, 1.4f, 0.5f, 0.4f, 21, 1).mapped()) << what;
                ASSERT_TRUE(fused.toneMapLuminance(fm.data(), 1.f, 1.4f, 0.5f, 0.4f, 21, 1).mapped()) << what;
                EXPECT_TRUE(sameBits(pm, fm)) << what << ", tone map";
            }
        }
    }
}

TEST(EdgePreservingDecompositionTest, BadSamplesStayContained)
{
    // NaN counts as 0 and +inf as the largest float, so the other pixels get
    // finite values.
    const Size s{12, 10};
    std::vector<float> plane = noisyStep(s, 1.f, 2.f, 0.1f, 95);
    // Index 30 is column 6 of row 2 and index 70 column 10 of row 5, both inside the plane, so
    // each bad sample has neighbours on all sides.
    plane[30] = std::numeric_limits<float>::quiet_NaN();
    plane[70] = std::numeric_limits<float>::infinity();
    EdgePreservingDecomposition epd(s.width, s.height);
    ASSERT_TRUE(epd.toneMapLuminance(plane.data(), 2.f, 1.f, 0.6f, 0.f, 10, 0).mapped());
    for (std::size_t i = 0; i < plane.size(); ++i) {
        // The infinite sample itself is exempt. The NaN at 30 is not: counted as 0, it has to come
        // out finite too.
        if (i != 70) {
            ASSERT_TRUE(std::isfinite(plane[i])) << "pixel " << i;
        }
    }
}

TEST(EdgePreservingDecompositionTest, ToneMapInPlaceIsTheLogBlurAndMapOfThePlane)
{
    // The plane holds its own log values during the solve, and the first
    // factor takes them row by row: the result is still the log plane's
    // blur mapped, bit for bit, with and without reweighting, in the fast
    // and the plain forms.
    const Size s{301, 6};
    // 301 columns are just past the width limit, so one reweighting takes effect. The noise
    // reaches down to -0.3, which brings the clamp into play as well.
    const std::vector<float> source = noisyStep(s, 0.1f, 3.f, 0.4f, 113);
    const float baseExponent = 0.6f;
    for (const int reweightings : {0, 1}) {
        for (const bool plain : {false, true}) {
            EdgePreservingDecomposition epd(s.width, s.height);
            epd.usePlainForms(plain);
            std::vector<float> logs(source.size());
            for (std::size_t i = 0; i < source.size(); ++i) {
                // Has to be the filter's own fast logarithm and offset. Another logarithm could
                // differ in the last bit and break the comparison of bits.
                logs[i] = kxengine::fastLogf(std::max(source[i], 0.f) + 0.0001f);
            }
            std::unique_ptr<float[]> base(epd.blurIterated(logs.data(), 2.f, 1.4f, 12, reweightings));
            ASSERT_TRUE(base);
            std::vector<float> mapped = source;
            ASSERT_TRUE(epd.toneMapLuminance(mapped.data(), 2.f, 1.4f, baseExponent, 0.f, 12, reweightings).mapped());
            const float c = baseExponent - 1.f;
            std::vector<float> want(source.size());
            for (std::size_t i = 0; i < source.size(); ++i) {
                const float u = base[i];
                // The second summand is the detail term times boost 0. It is written out because
                // adding it can still matter to the bits: -0 plus +0, for example, gives +0.
                want[i] = (kxengine::fastExpf(c * u + logs[i]) - 0.0001f) +
                          0.f * ((kxengine::fastExpf(logs[i]) - 0.0001f) - (kxengine::fastExpf(u) - 0.0001f));
            }
            EXPECT_TRUE(sameBits(mapped, want)) << "reweightings " << reweightings << (plain ? ", plain" : "");
        }
    }
}

TEST(EdgePreservingDecompositionTest, ToneMapWorksInTheBlockPoolsIdleBlocks)
{
    // A full-size map between two renders finds the pool holding a picture
    // block (the working image's, idle once Lab is made): its planes come
    // from it before any fresh memory, and it goes back when the map ends;
    // what the map had to allocate itself is freed, not kept.
    const Size s{2048, 2048};
    // Three float channels per pixel and 16 bytes more, 50331664 bytes in all. sizeof comes early
    // in the product, so it is computed in size_t.
    const std::size_t picture = 3 * sizeof(float) * s.width * s.height + 16;
    kxengine::blockpool::setLimit(kxengine::blockpool::limitForPictures(s.width, s.height, 2));
    // Obtaining a block and giving it back at once leaves exactly one idle block in the pool, the
    // state the test wants to start from.
    kxengine::blockpool::giveBack(kxengine::blockpool::obtain(picture), picture);
    const kxengine::blockpool::Statistics before = kxengine::blockpool::statistics();
    ASSERT_EQ(before.keptBlocks, 1u);

    std::vector<float> plane = noisyStep(s, 0.2f, 2.f, 0.2f, 127);
    EdgePreservingDecomposition epd(s.width, s.height);
    EXPECT_TRUE(epd.toneMapLuminance(plane.data(), 1.f, 1.4f, 0.5f, 0.5f, 2, 0).mapped());

    const kxengine::blockpool::Statistics after = kxengine::blockpool::statistics();
    // Comes after the statistics are read, since it changes what the pool may keep, and before the
    // expectations, so that a failure leaves no limit behind for later tests.
    kxengine::blockpool::setLimit(0);
    // reused is a running total, so the difference counts this map's own use, while keptBlocks and
    // keptBytes describe the current state.
    EXPECT_GE(after.reused - before.reused, 1u) << "the idle picture block served the map";
    EXPECT_EQ(after.keptBlocks, 1u);
    EXPECT_EQ(after.keptBytes, before.keptBytes) << "the same block back, nothing else kept";
}

} // namespace
