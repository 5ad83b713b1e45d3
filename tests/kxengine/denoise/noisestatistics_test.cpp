/*
 * Checks the noise estimate taken from a histogram of absolute values, its use over the levels of
 * a wavelet pyramid, and the division of a picture into overlapping tiles. The estimators are
 * compared with worked values and with referenceSigma, which reaches the same number by sorting
 * bins; the pyramid test squares and sums that reference over the detail planes. The tile tests
 * pair fixed plans with a sweep over widths that counts how often a pixel is covered. Outputs
 * passed by reference start at -1 or -7, values a computed result cannot have, so one left
 * unwritten shows up.
 */
#include "kxengine/denoise/noisestatistics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "kxengine/filters/waveletpyramid.h"
#include "kxengine/ops/imageops.h"

using kxengine::ImageOps;
using kxengine::medianAbsDeviationSigma;
using kxengine::medianAbsDeviationSigmaWide;
using kxengine::WaveletPyramid;

namespace {

// Slow reference: sort the bins of the values; the half-th smallest gives the
// median bin, the values below it and in it give the interpolation.
double referenceSigma(const std::vector<float>& values, int lastBin)
{
    std::vector<int> bins;
    for (float v : values) {
        const double a = std::fabs(static_cast<double>(v));
        // The NaN and range tests come before the cast because converting NaN or a too large
        // double to int is undefined. Such values share lastBin; -5.5 goes to bin 5.
        bins.push_back(std::isnan(a) || a >= lastBin ? lastBin : static_cast<int>(std::floor(a)));
    }
    std::sort(bins.begin(), bins.end());
    // Needs at least two values: with one, half is 0 and the index half - 1 below falls before the
    // start. An odd count rounds down, so three values take the smallest bin as the median bin.
    const int half = static_cast<int>(values.size()) / 2;
    const int b = bins[static_cast<size_t>(half - 1)];
    const auto below = std::count_if(bins.begin(), bins.end(), [b](int x) { return x < b; });
    const auto in = std::count(bins.begin(), bins.end(), b);
    // Interpolates inside the median bin. Bins 0, 0, 7, 7, 7, 100 give half = 3, b = 7, below = 2
    // and in = 3, so the median is 7 + 1/3. Dividing by 0.6745, the median absolute deviation of a
    // unit Gaussian, turns it into a sigma.
    return (b + static_cast<double>(half - below) / static_cast<double>(in)) / 0.6745;
}

struct SigmaCase {
    // Becomes the suffix of the test's name, so it must be unique within the suite and free of
    // spaces and punctuation.
    std::string name;
    std::vector<float> values;
    double expected;
};

class MadSigmaCases : public ::testing::TestWithParam<SigmaCase> {};

TEST_P(MadSigmaCases, BothHistogramsGiveTheWorkedValue)
{
    const SigmaCase& c = GetParam();
    const int n = static_cast<int>(c.values.size());
    // The case values lie far below both overflow bins, so the two histograms must agree; the
    // tolerance leaves room for float rounding.
    EXPECT_NEAR(medianAbsDeviationSigma(c.values.data(), n), c.expected, 2e-4);
    EXPECT_NEAR(medianAbsDeviationSigmaWide(c.values.data(), n), c.expected, 2e-4);
}

// The expected values are (bin + fraction) / 0.6745. Four zeros share bin 0 with half = 2, which
// gives 0 + 2/4 = 0.5. The odd case has bins 1, 2, 9 and half = 1, so bin 1 is used up whole: 1 +
// 1/1 = 2.
INSTANTIATE_TEST_SUITE_P(
    Worked, MadSigmaCases,
    ::testing::Values(SigmaCase{"FourZeros", {0.f, 0.f, 0.f, 0.f}, 0.5 / 0.6745},
                      SigmaCase{"TwoValuesInDifferentBins", {0.5f, 3.2f}, 1.0 / 0.6745},
                      SigmaCase{"NegativesCountByMagnitude", {-5.5f, 5.5f, -5.5f, 5.5f}, 5.5 / 0.6745},
                      SigmaCase{"OddCountUsesIntegerHalf", {1.2f, 2.7f, 9.9f}, 2.0 / 0.6745},
                      SigmaCase{"MedianSplitsABin", {7.1f, 7.9f, 7.5f, 100.f, 0.f, 0.f}, (7 + 1.0 / 3) / 0.6745}),
    [](const ::testing::TestParamInfo<SigmaCase>& i) { return i.param.name; });

TEST(MedianAbsDeviationSigma, MatchesSlowReferenceOnGaussianNoise)
{
    // The seed is fixed, but the standard leaves the algorithm of normal_distribution open, so the
    // samples may differ between libraries. The checks therefore compare with a reference computed
    // from the same samples, not with stored numbers.
    std::mt19937 rng(11);
    for (float sigma : {0.3f, 4.f, 250.f, 9000.f}) {
        std::normal_distribution<float> d(0.f, sigma);
        std::vector<float> v(5001);
        for (float& x : v) {
            x = d(rng);
        }
        const int n = static_cast<int>(v.size());
        // For sigma 0.3 nearly all samples fall in bin 0 and the estimate is about 0.5 / 0.6745 =
        // 0.74, not 0.3. That is why the true sigma is compared just for the wide distributions
        // below.
        EXPECT_NEAR(medianAbsDeviationSigma(v.data(), n), referenceSigma(v, 32768), 1e-3 * (1 + sigma)) << sigma;
        EXPECT_NEAR(medianAbsDeviationSigmaWide(v.data(), n), referenceSigma(v, 65535), 1e-3 * (1 + sigma))
            << sigma;
        // Far above the bin width the estimate is the Gaussian's sigma.
        if (sigma > 100.f) {
            // With 5001 samples the standard error of this estimate is about 1.6 percent of sigma,
            // so 5 percent is roughly three standard errors.
            EXPECT_NEAR(medianAbsDeviationSigma(v.data(), n), sigma, 0.05 * sigma);
        }
    }
}

TEST(MedianAbsDeviationSigma, LargeValuesAndNaNFillTheOverflowBin)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // In the wide histogram the sorted bins are 1, 40000, 65535, 65535. The second smallest is
    // 40000 with one value below and one in it, so the median is 40000 + (2 - 1) / 1 = 40001.
    const std::vector<float> v = {40000.f, -1e30f, nan, 1.f};
    // half = 2 lands in the overflow bin, which holds three values, one below.
    const double narrow = (32768 + 1.0 / 3) / 0.6745;
    // Floats near 48582 are about 0.004 apart, so a tolerance much tighter than 1e-2 would fail on
    // rounding alone.
    EXPECT_NEAR(medianAbsDeviationSigma(v.data(), 4), narrow, 1e-2);
    EXPECT_NEAR(medianAbsDeviationSigma(v.data(), 4), referenceSigma(v, 32768), 1e-2);
    EXPECT_GE(medianAbsDeviationSigma(v.data(), 4), 32768 / 0.6745);
    // The wide histogram still resolves 40000; its overflow bin holds two.
    EXPECT_NEAR(medianAbsDeviationSigmaWide(v.data(), 4), 40001 / 0.6745, 1e-2);
    EXPECT_NEAR(medianAbsDeviationSigmaWide(v.data(), 4), referenceSigma(v, 65535), 1e-2);
}

TEST(MedianAbsDeviationSigma, FewerThanTwoValuesGiveZero)
{
    const float one[] = {123.f};
    // A single value makes half 0, which leaves no median bin to look for; the result must be
    // exactly 0. referenceSigma cannot serve here, as it would index before its first bin.
    EXPECT_EQ(medianAbsDeviationSigma(one, 1), 0.f);
    EXPECT_EQ(medianAbsDeviationSigmaWide(one, 1), 0.f);
    EXPECT_EQ(medianAbsDeviationSigma(one, 0), 0.f);
    EXPECT_EQ(ImageOps::levelNoiseSigma(one, 1), 0.f);
    // A null pointer is allowed together with a count of 0, so the count has to be tested before
    // the data is read.
    EXPECT_EQ(ImageOps::levelNoiseSigma(nullptr, 0), 0.f);
    EXPECT_EQ(ImageOps::levelNoiseSigmaWide(one, 1), 0.f);
    const float two[] = {0.5f, 3.2f};
    // Bins 0 and 3 with half = 1 give 0 + 1/1 = 1, and 1 / 0.6745 = 1.4826.
    EXPECT_NEAR(ImageOps::levelNoiseSigma(two, 2), 1.4826, 1e-4);
    EXPECT_NEAR(ImageOps::levelNoiseSigmaWide(two, 2), 1.4826, 1e-4);
}

TEST(MaxLevelNoiseVariance, SumsAndMaximaOfEveryDetailPlane)
{
    const int w = 37;
    const int h = 29;
    std::vector<float> plane(w * h);
    std::mt19937 rng(5);
    std::normal_distribution<float> d(1000.f, 300.f);
    for (float& x : plane) {
        x = d(rng);
    }
    WaveletPyramid pyramid(plane.data(), w, h, 4, 1, 1, 1, 6);
    ASSERT_FALSE(pyramid.allocationFailed);
    for (bool wide : {false, true}) {
        double sum = 0.0;
        double largest = 0.0;
        for (int k = 0; k <= pyramid.lastLevel; ++k) {
            const auto* level = pyramid.levels[k];
            // The detail planes are 1 to 3; plane 0 takes no part in the sum or the maximum.
            for (int p = 1; p <= 3; ++p) {
                std::vector<float> v(level->planes[p], level->planes[p] + level->levelWidth * level->levelHeight);
                const double s = referenceSigma(v, wide ? 65535 : 32768);
                sum += s * s;
                largest = std::max(largest, s * s);
            }
        }
        float gotSum = -1.f;
        float gotLargest = -1.f;
        ImageOps::maxLevelNoiseVariance(pyramid, gotSum, gotLargest, wide);
        // Guards the relative tolerances below: with variances near 0 they would shrink to nothing
        // and the comparison would say little.
        EXPECT_GT(largest, 1.0);
        EXPECT_NEAR(gotSum, sum, 1e-4 * sum);
        EXPECT_NEAR(gotLargest, largest, 1e-4 * largest);
    }
}

TEST(MaxLevelNoiseVariance, PyramidWithoutLevelsGivesZero)
{
    const std::vector<float> plane(16, 1.f);
    // Built from a null source plane, so there are no coefficients to measure; both outputs must
    // still be written, as 0.
    WaveletPyramid failed(nullptr, 4, 4, 2, 1, 1, 1, 6);
    float sum = -1.f;
    float largest = -1.f;
    ImageOps::maxLevelNoiseVariance(failed, sum, largest, false);
    EXPECT_EQ(sum, 0.f);
    EXPECT_EQ(largest, 0.f);

    std::vector<float> out(16);
    WaveletPyramid rebuilt(plane.data(), 4, 4, 2, 1, 1, 1, 6);
    // After the rebuild the measurement is expected to be 0 too, so a caller who needs the level
    // noise must take it before calling rebuildPlane.
    rebuilt.rebuildPlane(out.data(), 1.f);
    // The first call left zeros here; without the reset a second call that wrote nothing would
    // pass.
    sum = largest = -1.f;
    ImageOps::maxLevelNoiseVariance(rebuilt, sum, largest, true);
    EXPECT_EQ(sum, 0.f);
    EXPECT_EQ(largest, 0.f);
}

// Tile counts, tile size and the distance between the starts of neighbouring tiles. With several
// tiles along an axis, size minus step is the overlap; with one tile the step equals the size.
struct Plan {
    int across, down, tileWidth, tileHeight, stepAcross, stepDown;
};

Plan plan(int tileSize, int overlap, int mode, int w, int h)
{
    // The planner may leave its outputs alone, and -7 makes that visible: the case with mode 1
    // expects these values back.
    Plan p{-7, -7, -7, -7, -7, -7};
    ImageOps::planDenoiseTiles(tileSize, overlap, mode, w, h, p.across, p.down, p.tileWidth, p.tileHeight,
                               p.stepAcross, p.stepDown);
    return p;
}

struct PlanCase {
    std::string name;
    int tileSize, overlap, mode, width, height;
    Plan expected;
};

class TilePlanCases : public ::testing::TestWithParam<PlanCase> {};

TEST_P(TilePlanCases, GivesThePlan)
{
    const PlanCase& c = GetParam();
    const Plan p = plan(c.tileSize, c.overlap, c.mode, c.width, c.height);
    EXPECT_EQ(p.across, c.expected.across);
    EXPECT_EQ(p.down, c.expected.down);
    EXPECT_EQ(p.tileWidth, c.expected.tileWidth);
    EXPECT_EQ(p.tileHeight, c.expected.tileHeight);
    EXPECT_EQ(p.stepAcross, c.expected.stepAcross);
    EXPECT_EQ(p.stepDown, c.expected.stepDown);
}

// Width 1025 in two tiles: 1025 / 2 rounds up to 513, plus the overlap of 128 is 641, made even as
// 642, and the step is 642 - 128 = 514. A single tile keeps the picture's size even when odd, as
// 1023 shows. For width 40000 the 45 steps of 890 reach 40050, just past the edge.
INSTANTIATE_TEST_SUITE_P(
    Worked, TilePlanCases,
    ::testing::Values(PlanCase{"JustBelowTileSize", 1024, 128, 2, 1023, 1023, {1, 1, 1023, 1023, 1023, 1023}},
                      PlanCase{"ExactlyTileSize", 1024, 128, 2, 1024, 1024, {2, 2, 640, 640, 512, 512}},
                      PlanCase{"OddSizeRoundsTileUpToEven", 1024, 128, 2, 1025, 1025, {2, 2, 642, 642, 514, 514}},
                      PlanCase{"LargePicture", 1024, 128, 2, 4000, 4000, {5, 5, 928, 928, 800, 800}},
                      PlanCase{"SmallAcrossLargeDown", 1024, 128, 2, 300, 4000, {1, 5, 300, 928, 300, 800}},
                      PlanCase{"LargeAcrossSmallDown", 1024, 128, 2, 1025, 7, {2, 1, 642, 7, 514, 7}},
                      PlanCase{"OnePixel", 1024, 128, 2, 1, 1, {1, 1, 1, 1, 1, 1}},
                      PlanCase{"EmptyPicture", 1024, 128, 2, 0, 0, {1, 1, 0, 0, 0, 0}},
                      PlanCase{"WholePictureMode", 1024, 128, 0, 4000, 3000, {1, 1, 4000, 3000, 4000, 3000}},
                      PlanCase{"OtherModeWritesNothing", 1024, 128, 1, 4000, 3000, {-7, -7, -7, -7, -7, -7}},
                      PlanCase{"TileNotAboveOverlapKeepsOneTile", 128, 128, 2, 4000, 300,
                               {1, 1, 4000, 300, 4000, 300}},
                      // Beyond 16 bits: no wrap.
                      PlanCase{"WiderThanSixteenBits", 1024, 128, 2, 40000, 10, {45, 1, 1018, 10, 890, 10}}),
    [](const ::testing::TestParamInfo<PlanCase>& i) { return i.param.name; });

// Marks the pixels each tile covers, clipped to the picture, and counts them.
TEST(PlanDenoiseTiles, TilesCoverThePictureWithTheOverlap)
{
    for (int tileSize : {64, 256, 1024}) {
        for (int overlap : {0, 16, 128}) {
            // A tile no wider than its overlap would have no room to advance, so the multi-tile
            // checks do not apply.
            if (overlap >= tileSize) {
                continue;
            }
            // Tries each width below 300, then strides by 37; the odd stride keeps both even and
            // odd widths in the sweep.
            for (int w = 1; w <= 6000; w += (w < 300 ? 1 : 37)) {
                const Plan p = plan(tileSize, overlap, 2, w, 5);
                SCOPED_TRACE(::testing::Message() << tileSize << " " << overlap << " " << w);
                ASSERT_GE(p.across, 1);
                ASSERT_TRUE(p.tileWidth % 2 == 0 || p.across == 1);
                if (p.across > 1) {
                    ASSERT_EQ(p.tileWidth - p.stepAcross, overlap);
                    // Rounding up to an even width may add one pixel to the requested size.
                    ASSERT_LE(p.tileWidth, tileSize + 1);
                }
                std::vector<int> hits(static_cast<size_t>(w), 0);
                for (int t = 0; t < p.across; ++t) {
                    const int start = t * p.stepAcross;
                    // Every tile starts inside the picture.
                    ASSERT_LT(start, w);
                    // The last tile may reach past the edge and is clipped: at width 1025 the
                    // second of two tiles spans 514 to 1156.
                    for (int x = start; x < std::min(w, start + p.tileWidth); ++x) {
                        ++hits[static_cast<size_t>(x)];
                    }
                }
                for (int x = 0; x < w; ++x) {
                    // The lower bound finds gaps. The upper bound is the tile width over the step,
                    // rounded up: a tile of 228 with a step of 100 may cover a pixel up to 3
                    // times.
                    ASSERT_GE(hits[static_cast<size_t>(x)], 1) << "uncovered " << x;
                    // Overlaps wider than a step stack; never more than a tile's worth.
                    ASSERT_LE(hits[static_cast<size_t>(x)], (p.tileWidth + p.stepAcross - 1) / p.stepAcross) << x;
                }
            }
        }
    }
}

} // namespace
