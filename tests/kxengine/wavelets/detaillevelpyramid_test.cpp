/*
 * Checks the building blocks of the detail pyramid: edge-aware smoothing, the gain table, skin
 * classification and the step that adds scaled detail back. Smoothing is compared with a slow
 * reference that visits every tap of the window. The other tests use values worked out by hand,
 * with the table read through gainAt. The recomposition test brings the parts together on a single
 * pixel, where level gain, skin class and protection strength decide the sum.
 */
#include "kxengine/wavelets/detaillevelpyramid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>
#include <vector>

#include "kxengine/array2D.h"

using namespace kxengine;

namespace {

array2D<float> randomPlane(int w, int h, unsigned seed, float lo = 0.f, float hi = 32768.f)
{
    array2D<float> p(w, h);
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> d(lo, hi);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            p[y][x] = d(rng);
        }
    }
    return p;
}

// The smoothing step as written out: a window cut at the edges that steps
// by s from its first row and column, weight K / (|v - c| + 1000).
float referenceSmooth(const array2D<float>& src, int w, int h, int x, int y, int level, int s)
{
    // Levels 0 and 1 use up to 3 x 3 taps, level 2 and above up to 5 x 5.
    const int reach = level >= 2 ? 2 * s : s;
    double sum = 0.0, weights = 0.0;
    // Near the top or left edge the taps start at 0 and are not aligned with the pixel. With y = 1
    // and s = 2 they fall on rows 0 and 2, so the pixel's own row is not sampled. Starting at the
    // first aligned row would give other results.
    for (int row = std::max(0, y - reach); row <= std::min(h - 1, y + reach); row += s) {
        for (int col = std::max(0, x - reach); col <= std::min(w - 1, x + reach); col += s) {
            // Integer division truncates towards zero, which matters for unaligned taps: with s =
            // 4 an offset of -7 gives -1 and counts as inner, while -8 gives -2 and counts as
            // outer.
            const int ky = (row - y) / s;
            const int kx = (col - x) / s;
            // Only the ratio counts, since the sum is divided by the weights: inner taps weigh
            // twice as much as the outer ring.
            const double K = level < 2 ? 1.0 : (std::abs(ky) <= 1 && std::abs(kx) <= 1 ? 2000.0 : 1000.0);
            // The added 1000 keeps the divisor above zero for equal values and sets how fast
            // weight falls: a difference of 1000 halves it.
            const double wgt = K / (std::fabs(src[row][col] - src[y][x]) + 1000.0);
            sum += wgt * src[row][col];
            weights += wgt;
        }
    }
    return static_cast<float>(sum / weights);
}

// Detail 0 sits at index 65536, so negative details have entries too: -600 reads 64936 and 600
// reads 66136.
float gainAt(const LUTf& table, float detail) { return table[detail + 65536.f]; }

} // namespace

TEST(SmoothPyramidLevel, MatchesTheWrittenOutWindowEverywhereBordersIncluded)
{
    struct Case {
        int w, h, level, spacing;
    };
    // The last two cases have spacings wider than the picture. In the 3 x 2 one the taps start at
    // 0 and the next would be at 8, so every pixel becomes the value at (0, 0).
    for (const Case c : {Case{23, 17, 0, 1}, Case{23, 17, 1, 2}, Case{40, 31, 2, 1}, Case{40, 31, 3, 4},
                         Case{9, 70, 5, 16}, Case{3, 2, 4, 8}}) {
        const array2D<float> src = randomPlane(c.w, c.h, 7u + c.level);
        array2D<float> dst(c.w, c.h);
        smoothPyramidLevel(src.rows.data(), dst.rows.data(), c.w, c.h, c.level, c.spacing);
        for (int y = 0; y < c.h; ++y) {
            for (int x = 0; x < c.w; ++x) {
                const float ref = referenceSmooth(src, c.w, c.h, x, y, c.level, c.spacing);
                // The tolerance is relative, 0.2 percent: about 65 at the top value of 32768, and
                // never less than 0.002.
                ASSERT_NEAR(dst[y][x], ref, 2e-3f * std::max(1.f, std::fabs(ref)))
                    << "level " << c.level << " spacing " << c.spacing << " at " << x << "," << y;
            }
        }
    }
}

TEST(SmoothPyramidLevel, FirstColumnWithSpacingTwoAveragesColumnsZeroAndTwoOnly)
{
    // One row: the window of column 0 reaches columns 0 and 2.
    array2D<float> src(5, 1);
    // The 90000 values mark columns that must not be read; even one of them would pull the result
    // far off.
    const float row[5] = {1000.f, 90000.f, 3000.f, 90000.f, 90000.f};
    std::copy(row, row + 5, src[0]);
    array2D<float> dst(5, 1);
    smoothPyramidLevel(src.rows.data(), dst.rows.data(), 5, 1, 0, 2);
    const double w0 = 1.0 / 1000.0, w2 = 1.0 / 3000.0;
    // Both products are 1, so this is 2 / (1/1000 + 1/3000) = 1500, not the plain mean of 2000.
    EXPECT_NEAR(dst[0][0], (w0 * 1000.0 + w2 * 3000.0) / (w0 + w2), 1e-2);
}

TEST(SmoothPyramidLevel, FlatPlaneStaysFlat)
{
    array2D<float> src(30, 20);
    for (int y = 0; y < 20; ++y) {
        std::fill(src[y], src[y] + 30, 12345.f);
    }
    array2D<float> dst(30, 20);
    for (int level = 0; level < 6; ++level) {
        // Equal values get equal distance weights, so any window averages back to the same number.
        // The spacing runs from 1 to 32, the last wider than the picture.
        smoothPyramidLevel(src.rows.data(), dst.rows.data(), 30, 20, level, 1 << level);
        for (int y = 0; y < 20; ++y) {
            for (int x = 0; x < 30; ++x) {
                ASSERT_FLOAT_EQ(dst[y][x], 12345.f);
            }
        }
    }
}

TEST(LevelGainTable, StatedValues)
{
    struct Case {
        const char* what;
        int level;
        double threshold;
        float multiplier, skin, detail, expected;
    };
    // lo and hi of level 0, threshold 0.2: 264 and 532.
    const Case cases[] = {
        {"multiplier below 1 is flat", 0, 0.2, 0.8f, 0.f, 10.f, 0.8f},
        {"multiplier below 1, large detail", 0, 0.2, 0.8f, 0.f, 5000.f, 0.8f},
        {"threshold 0 gives the full multiplier", 0, 0.0, 1.5f, 0.f, 1.f, 1.5f},
        {"small details keep gain 1", 0, 0.2, 1.5f, 0.f, 100.f, 1.f},
        {"one below lo keeps 1", 0, 0.2, 1.5f, 0.f, 263.f, 1.f},
        {"exactly lo tops the falling ramp", 0, 0.2, 1.5f, 0.f, 264.f, 1.f + 0.5f * 268.f / 268.01f},
        {"above hi: full multiplier", 0, 0.2, 1.5f, 0.f, 600.f, 1.5f},
        {"negative details alike", 0, 0.2, 1.5f, 0.f, -600.f, 1.5f},
        {"level 4 damps 2 to 1.65", 4, 0.2, 2.f, 0.f, 5000.f, 1.65f},
        {"level 5 damps 2 to 1.45", 5, 0.2, 2.f, 0.f, 5000.f, 1.45f},
        {"level 5 leaves 0.7", 5, 0.2, 0.7f, 0.f, 5000.f, 0.7f},
        {"skin protection lowers by 1", 0, 0.2, 1.5f, 30.f, 600.f, 0.5f},
        {"negative protection too", 0, 0.2, 1.5f, -30.f, 100.f, 0.f},
    };
    // At level 0 the gain steps from 1 at detail 263 to just under 1.5 at 264. Levels 4 and 5 keep
    // 0.65 and 0.45 of the excess over 1, so 2 becomes 1.65 and 1.45, while 0.7 is below 1 and
    // stays.
    for (const Case& c : cases) {
        LUTf table;
        // Any protection other than 0, of either sign, makes the table hold gain - 1. The 1.5 then
        // reads as 0.5 and the neutral 1 as 0, so the caller can weight the excess alone.
        buildLevelGainTable(table, c.level, c.threshold, c.multiplier, c.skin);
        EXPECT_NEAR(gainAt(table, c.detail), c.expected, 1e-4f) << c.what;
    }
}

TEST(SkinClass, ZonesAndAppearanceHues)
{
    // Default bounds of the record: a -0.05, t 0.25, r 1.2.
    struct Case {
        float L, H, C;
        int expected;
    };
    const Case cases[] = {
        {60.f, 0.8f, 20.f, 1},  // core skin of the middle zone
        {60.f, 0.8f, 50.f, 2},  // too colourful for the core, still class 2
        {60.f, 1.15f, 60.f, 3}, // above r - 0.2: class 3
        {60.f, -0.5f, 20.f, 0}, // below (a + 0.07) - 0.2
        {88.f, 0.8f, 25.f, 2},  // 85..92 band
        {95.f, 0.1f, 16.f, 3},  // above 92
        {60.f, 0.8f, 5.f, 0},   // grey
    };
    // With these bounds r - 0.2 is 1.0, so hue 1.15 falls in class 3, and (a + 0.07) - 0.2 is
    // -0.18, so hue -0.5 is no skin.
    for (const Case& c : cases) {
        EXPECT_EQ(detailSkinClass(c.L, c.H, c.C, -0.05f, 0.25f, 1.2f), c.expected) << c.L << " " << c.H << " " << c.C;
    }
    // The mapping does not wrap: hue 0 gives 0 but hue 360 gives -0.04. Hue 200 also gives 0.
    EXPECT_FLOAT_EQ(appearanceHueToSkinAngle(0.f), 0.f);
    EXPECT_FLOAT_EQ(appearanceHueToSkinAngle(200.f), 0.f);
    EXPECT_NEAR(appearanceHueToSkinAngle(8.6f), 0.15f, 1e-4f);
    EXPECT_NEAR(appearanceHueToSkinAngle(74.f), 1.30f, 2e-3f);
    EXPECT_NEAR(appearanceHueToSkinAngle(95.f), 1.60f, 2e-3f);
    EXPECT_NEAR(appearanceHueToSkinAngle(360.f), -0.04f, 1e-4f);
}

TEST(RecomposeSkinProtect, WeightsAndTheLowChromaRule)
{
    // One pixel, detail 1000 above hi, multiplier 2: gain - 1 = 1.
    const auto run = [](float p, float hue, float chroma, float lightness) {
        array2D<float> coarser(1, 1), finer(1, 1), acc(1, 1), h(1, 1), c(1, 1);
        finer[0][0] = lightness;
        // The detail is finer minus coarser, 1000, well above the upper bound of 532, so the full
        // multiplier applies. acc starts at 0, so the returned value is the scaled detail itself.
        coarser[0][0] = lightness - 1000.f;
        acc[0][0] = 0.f;
        h[0][0] = hue;
        c[0][0] = chroma;
        recomposePyramidLevelSkinProtect(coarser.rows.data(), finer.rows.data(), acc.rows.data(), 1, 1, 0, 2.f, 0.2,
                                         h.rows.data(), c.rows.data(), p, -0.05f, 0.25f, 1.2f);
        return acc[0][0];
    };
    // The plane stores lightness times 327.68, so this is 60 on the 0..100 scale used by the skin
    // classes.
    const float L60 = 60.f * 327.68f;
    // Positive p holds the gain back on skin and negative p holds it back elsewhere. At 50, core
    // skin keeps 50 / 100.1 of the excess, giving about 1499.5. At -40, the other colours keep 1 -
    // 0.4 = 0.6, giving 1600.
    EXPECT_NEAR(run(0.f, 0.8f, 20.f, L60), 2000.f, 1e-2f);                               // plain gain
    EXPECT_NEAR(run(50.f, 0.8f, 20.f, L60), 1000.f * (1.f + 50.f / 100.1f), 1e-1f);     // core skin
    EXPECT_NEAR(run(50.f, -2.f, 30.f, L60), 2000.f, 1e-2f);                             // not skin
    EXPECT_NEAR(run(100.f, -2.f, 10.f, L60), 1000.f, 1e-2f);                            // low chroma, p 100
    EXPECT_NEAR(run(-40.f, 0.8f, 20.f, L60), 2000.f, 1e-2f);                            // skin keeps it all
    EXPECT_NEAR(run(-40.f, -2.f, 30.f, L60), 1000.f * (1.f + 0.6f) , 1e-1f);            // elsewhere reduced
}
