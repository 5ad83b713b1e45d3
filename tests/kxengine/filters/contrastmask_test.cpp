// The contrast mask: its weights against a double-precision reference, the
// border copy, the clip mask, the automatic threshold's tile searches and the
// threshold estimate of one tile, and the tile statistics it builds on.
#include "kxengine/filters/contrastmask.h"
#include "kxengine/filters/gaussianblur.h"
#include "kxengine/filters/tilestatistics.h"

#include <gtest/gtest.h>

#include <xmmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

#include "blurtestplane.h"

using namespace kxengine;
using blurtest::Plane;

namespace {

// Lightness with texture of every strength: smooth ramps plus noise.
Plane texturedLightness(int w, int h, unsigned seed, float noise)
{
    Plane p(w, h);
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> d(-noise, noise);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // The ramps alone give central differences of 120 across and 50 down at distance one.
            // The noise then spreads the contrast around that level.
            p.at(x, y) = 8000.f + 60.f * x + 25.f * y + d(rng);
        }
    }
    return p;
}

// Noise of a given spread around a mean, in one rectangle of a plane.
void fillNoise(Plane& p, int top, int left, int rows, int columns, float mean, float spread, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> d(-spread, spread);
    for (int y = top; y < top + rows; ++y) {
        for (int x = left; x < left + columns; ++x) {
            // The rectangle is overwritten, not added to, so when two fills overlap the later one
            // decides the samples.
            p.at(x, y) = mean + d(rng);
        }
    }
}

// Reads two samples to each side, so x and y must stay at least 2 away from the borders;
// referenceMask clamps its coordinates to ensure this.
double referenceContrast(const Plane& L, int y, int x)
{
    const double dx1 = L.at(x + 1, y) - L.at(x - 1, y);
    const double dy1 = L.at(x, y + 1) - L.at(x, y - 1);
    const double dx2 = L.at(x + 2, y) - L.at(x - 2, y);
    const double dy2 = L.at(x, y + 2) - L.at(x, y - 2);
    return 25.0 / 131072.0 * std::sqrt(dx1 * dx1 + dy1 * dy1 + dx2 * dx2 + dy2 * dy2);
}

// A logistic curve in c / t: no contrast gives 1 / (1 + e^16), about 1.1e-7, c = t gives exactly
// one half, and c = 2t gives nearly 1. The threshold t must not be 0.
double referenceWeight(double c, double t) { return 1.0 / (1.0 + std::exp(16.0 - 16.0 / t * c)); }

// The mask written out from its definition: weights in the interior (times
// the clip mask), nearest interior row and column at the border, then the
// engine's sigma-2 blur.
Plane referenceMask(const Plane& L, double threshold, const Plane* clip)
{
    const int W = L.width, H = L.height;
    Plane m(W, H);
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            // std::clamp needs its lower bound not above the upper one, so both sides must be at
            // least 5. At H = 5 the bounds are 2 and 2, and every row takes its weight from row 2.
            const int yy = std::clamp(y, 2, H - 3);
            const int xx = std::clamp(x, 2, W - 3);
            double w = referenceWeight(referenceContrast(L, yy, xx), threshold);
            if (clip) {
                // The clip mask is read at the clamped position too, so a border sample repeats
                // the finished product of its interior neighbour and its own clip value has no
                // effect.
                w *= clip->at(xx, yy);
            }
            m.at(x, y) = static_cast<float>(w);
        }
    }
    // The blur comes after the border fill because it spreads border values into the interior;
    // blurring first would give different samples there.
    gaussianFilterPlane(m.rows(), m.rows(), W, H, 2.0);
    return m;
}

float largestDifference(const Plane& a, const Plane& b)
{
    float d = 0.f;
    for (std::size_t i = 0; i < a.samples.size(); ++i) {
        d = std::max(d, std::fabs(a.samples[i] - b.samples[i]));
    }
    return d;
}

bool allEqual(const Plane& p, float v)
{
    return std::all_of(p.samples.begin(), p.samples.end(), [v](float s) { return s == v; });
}

} // namespace

TEST(ContrastMask, MatchesTheReferenceWithAndWithoutClipMask)
{
    // The sizes 8 x 5 and 5 x 9 leave a single interior row and a single interior column, the
    // smallest planes that still have weights.
    for (const auto& [w, h] : {std::pair{37, 23}, std::pair{8, 5}, std::pair{5, 9}}) {
        Plane L = texturedLightness(w, h, 7, 900.f);
        Plane clip = blurtest::randomPlane(w, h, 3, 0.f, 1.f);
        for (const Plane* c : {static_cast<const Plane*>(nullptr), static_cast<const Plane*>(&clip)}) {
            Plane mask(w, h);
            float threshold = 0.2f;
            // With the automatic search off, the threshold passed by reference must come back
            // unchanged, which the next line checks.
            contrastBlendMask(L.rows(), mask.rows(), w, h, threshold, false, c ? clip.rows() : nullptr);
            EXPECT_EQ(threshold, 0.2f);
            EXPECT_LT(largestDifference(mask, referenceMask(L, 0.2f, c)), 2e-5f)
                << w << " x " << h << (c ? " clipped" : "");
        }
    }
}

TEST(ContrastMask, WeightIsHalfAtTheThresholdAndTinyWithoutContrast)
{
    // A horizontal ramp of slope g has contrast (25 / 131072) g sqrt(20).
    const double slope = 0.2 * 131072.0 / 25.0 / std::sqrt(20.0);
    // The slope comes to about 234.47 per column. The differences are then 2 and 4 slopes across
    // and none down, whose root sum of squares is slope times sqrt(20), giving a contrast of 0.2.
    Plane ramp(12, 5);
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 12; ++x) {
            ramp.at(x, y) = static_cast<float>(1000.0 + slope * x);
        }
    }
    Plane flat(12, 5, 5000.f);
    std::vector<float> row(12, -1.f);
    // The columns form a half-open range, 2 to 9 here, which keeps the reads at distance two
    // inside the 12 samples. The slope argument is 16 / threshold, so 80 for a threshold of 0.2.
    contrastWeightRow(ramp.rows(), 2, 2, 10, 16.f / 0.2f, row.data());
    for (int x = 2; x < 10; ++x) {
        EXPECT_NEAR(row[x], 0.5f, 1e-4f) << x;
    }
    contrastWeightRow(flat.rows(), 2, 2, 10, 16.f / 0.2f, row.data());
    for (int x = 2; x < 10; ++x) {
        EXPECT_NEAR(row[x], 1.1253517e-7f, 1e-12f) << x;
    }
    // The columns next to the range must keep their -1, since the caller fills the borders
    // separately.
    EXPECT_EQ(row[0], -1.f);
    EXPECT_EQ(row[11], -1.f);
}

TEST(ContrastMask, FourLaneRowsEqualTheScalarReference)
{
    Plane L = texturedLightness(41, 9, 11, 3000.f);
    // The ranges hold 37, 7, 3 and 0 samples: nine groups of four and one left over, one group and
    // three left over, less than one group, and nothing at all.
    for (const auto& [x0, x1] : {std::pair{2, 39}, std::pair{3, 10}, std::pair{2, 5}, std::pair{7, 7}}) {
        for (const float slope : {80.f, 16.f, 1600.f}) {
            std::vector<float> lanes(41, 0.f), scalar(41, 0.f);
            contrastWeightRow(L.rows(), 4, x0, x1, slope, lanes.data());
            contrastWeightRowScalar(L.rows(), 4, x0, x1, slope, scalar.data());
            // The comparison is on bytes over the whole row, so it also catches writes outside the
            // range, where both rows must still hold zeros.
            EXPECT_EQ(0, std::memcmp(lanes.data(), scalar.data(), sizeof(float) * lanes.size()))
                << x0 << ".." << x1 << " slope " << slope;
        }
    }
}

TEST(ContrastMask, ThresholdZeroOrTooSmallAPlaneGivesOneEverywhere)
{
    Plane L = texturedLightness(30, 20, 5, 500.f);
    Plane mask(30, 20, -3.f);
    float threshold = 0.f;
    contrastBlendMask(L.rows(), mask.rows(), 30, 20, threshold, false);
    EXPECT_TRUE(allEqual(mask, 1.f));

    // A side of 4 or less has no sample with two neighbours on both sides. The automatic search is
    // requested here, and the threshold must still come back as 0 instead of 0.3.
    for (const auto& [w, h] : {std::pair{4, 30}, std::pair{30, 4}, std::pair{1, 1}}) {
        Plane small = texturedLightness(w, h, 5, 500.f);
        Plane m(w, h, -3.f);
        float t = 0.3f;
        contrastBlendMask(small.rows(), m.rows(), w, h, t, true);
        EXPECT_TRUE(allEqual(m, 1.f)) << w << " x " << h;
        EXPECT_EQ(t, 0.f);
    }
}

TEST(ContrastMask, ClipMaskOfZeroClearsTheMask)
{
    Plane L = texturedLightness(20, 16, 9, 4000.f);
    Plane clip(20, 16, 0.f);
    Plane mask(20, 16, -1.f);
    float threshold = 0.2f;
    contrastBlendMask(L.rows(), mask.rows(), 20, 16, threshold, false, clip.rows());
    // The product is zero in the interior and in the copied border, and blurring zeros gives exact
    // zeros, so no tolerance is needed.
    EXPECT_TRUE(allEqual(mask, 0.f));
}

TEST(ContrastMask, RestoresTheCallersFloatingPointMode)
{
    // The mode bits only: the sticky exception flags (bits 0 .. 5) may be raised.
    const unsigned modeBits = ~0x3Fu;
    const unsigned before = _mm_getcsr() & modeBits;
    Plane L = texturedLightness(20, 16, 9, 4000.f);
    Plane mask(20, 16);
    float threshold = 0.2f;
    contrastBlendMask(L.rows(), mask.rows(), 20, 16, threshold, false);
    EXPECT_EQ(_mm_getcsr() & modeBits, before);
}

TEST(ContrastMask, UniformPictureFindsNoTileAndKeepsEverything)
{
    Plane L(200, 120, 12000.f);
    Plane mask(200, 120);
    float threshold = 0.4f;
    contrastBlendMask(L.rows(), mask.rows(), 200, 120, threshold, true);
    // The search replaces the caller's 0.4 with 0 when it finds no tile, and a threshold of 0
    // means a mask of one everywhere.
    EXPECT_EQ(threshold, 0.f);
    EXPECT_TRUE(allEqual(mask, 1.f));
}

TEST(ContrastMask, FirstSearchTakesTheFlatCoarseTile)
{
    // Only tile (80, 0) has a mean in range and a variance ratio in 0.5 .. 1.
    Plane L(170, 170, 1000.f);
    fillNoise(L, 80, 0, 80, 80, 10000.f, 150.f, 4);  // uniform: variance 7500, ratio 0.75
    // Confirms the setup before the search is judged: if the noise gave a ratio outside the range,
    // a failure below would say nothing about the search. The tile functions take the top row
    // before the left column.
    ASSERT_NEAR(varianceOfTile(L.rows(), 80, 0, 80, meanOfTile(L.rows(), 80, 0, 80)), 0.75f, 0.05f);
    Plane mask(170, 170);
    float threshold = 0.f;
    contrastBlendMask(L.rows(), mask.rows(), 170, 170, threshold, true);
    // Exact equality ties the result to this tile, since the search must end in the same estimate
    // on the same samples.
    EXPECT_EQ(threshold, estimateContrastThreshold(L.rows(), 80, 0, 80));
    EXPECT_GT(threshold, 0.02f);
    EXPECT_LT(threshold, 1.01f);
}

TEST(ContrastMask, SmallPictureRefinesAroundTheBestFineTile)
{
    // 60 x 60: no coarse tile; the best fine tile is at (10, 10) and the
    // refinement window 0 .. 20 holds the one tile over the calm patch.
    Plane L(60, 60);
    fillNoise(L, 0, 0, 60, 60, 10000.f, 2000.f, 5);
    // This must come second, because it carves the calm patch out of the rough plane. Its variance
    // is 250² / 3, about 20833, a ratio of about 2.1 to the mean of 10000, against about 133 for
    // the rough noise around it.
    fillNoise(L, 13, 7, 40, 40, 10000.f, 250.f, 6);
    Plane mask(60, 60);
    float threshold = 0.f;
    contrastBlendMask(L.rows(), mask.rows(), 60, 60, threshold, true);
    EXPECT_EQ(threshold, estimateContrastThreshold(L.rows(), 13, 7, 40));
    // The unrefined fine tile would give another answer.
    EXPECT_NE(threshold, estimateContrastThreshold(L.rows(), 10, 10, 40));

    // Noise everywhere too strong for the fine search's bound of 8: 0.
    Plane rough(60, 60);
    fillNoise(rough, 0, 0, 60, 60, 10000.f, 2000.f, 5);
    // Starting from a non-zero value shows that the call itself sets the threshold to 0.
    threshold = 0.5f;
    contrastBlendMask(rough.rows(), mask.rows(), 60, 60, threshold, true);
    EXPECT_EQ(threshold, 0.f);
    EXPECT_TRUE(allEqual(mask, 1.f));
}

TEST(ContrastMask, ThresholdEstimateOfFlatAndOfRoughTiles)
{
    Plane flat(40, 40, 9000.f);
    // A tile without contrast gives 0.02 and one with noise over the whole 0 to 32768 range gives
    // 1.01. The coarse tile test above expects its estimate strictly between these two.
    EXPECT_FLOAT_EQ(estimateContrastThreshold(flat.rows(), 0, 0, 40), 0.02f);
    Plane rough = blurtest::randomPlane(40, 40, 8, 0.f, 32768.f);
    EXPECT_FLOAT_EQ(estimateContrastThreshold(rough.rows(), 0, 0, 40), 1.01f);
}

TEST(TileStatistics, MeanAndRelativeVarianceMatchDoubleSums)
{
    Plane p = blurtest::randomPlane(30, 30, 2, 1000.f, 3000.f);
    // 4 is a whole group of four samples per row, while 7 and 13 leave three and one over.
    for (const int size : {4, 7, 13}) {
        double sum = 0.0;
        for (int y = 5; y < 5 + size; ++y) {
            for (int x = 3; x < 3 + size; ++x) {
                sum += p.at(x, y);
            }
        }
        const double mean = sum / (size * size);
        double squares = 0.0;
        for (int y = 5; y < 5 + size; ++y) {
            for (int x = 3; x < 3 + size; ++x) {
                squares += (p.at(x, y) - mean) * (p.at(x, y) - mean);
            }
        }
        const float m = meanOfTile(p.rows(), 5, 3, size);
        EXPECT_NEAR(m, mean, mean * 1e-6) << size;
        // The expected value is the variance divided by the mean, not by its square. For samples
        // spread evenly over 1000 to 3000 that is about 333333 / 2000, or 167.
        EXPECT_NEAR(varianceOfTile(p.rows(), 5, 3, size, m), squares / (size * size * mean), 1e-3) << size;
    }
}
