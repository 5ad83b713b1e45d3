// The DCT luminance detail pass: its noise variance and windows, the block
// shrink (four lanes against one, what a zero or large neighbourhood does),
// and the pass over a tile: with nothing shrunk it gives back the whole
// difference (the window weights normalise exactly), with everything shrunk
// none, on tiles of any width including the narrow and mirrored ones.
#include "kxengine/denoise/dctdetail.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <utility>
#include <vector>

#include "kxengine/core/contiguousrows2d.h"
#include "kxengine/core/fftwplans.h"

using namespace kxengine;

namespace {

// Input for the pass: after is a smooth ramp and before is the same ramp plus random detail of up
// to 400 either way, so before minus after is what restoreDetail has to put back.
struct Planes {
    ContiguousRows2D before;
    ContiguousRows2D after;
    int width;
    int height;
    Planes(int w, int h, unsigned seed) : before(w, h), after(w, h), width(w), height(h)
    {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<float> detail(-400.f, 400.f);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                after.rows[y][x] = 10000.f + 20.f * x + 7.f * y;
                before.rows[y][x] = after.rows[y][x] + detail(rng);
            }
        }
    }
};

} // namespace

TEST(DctDetailNoiseVariance, FromTheLumaDetail)
{
    // With d = 100 - detail, held at 0.1 or more, the expected values all fit (1600 d + d * d)^2:
    // d = 0.1 gives 160.01^2 = 25603.2, d = 50 gives 82500^2 and d = 100 gives 170000^2 = 2.89e10.
    EXPECT_FLOAT_EQ(dctDetailNoiseVariance(99.9), 25603.2f);
    EXPECT_FLOAT_EQ(dctDetailNoiseVariance(100.0), 25603.2f);
    EXPECT_FLOAT_EQ(dctDetailNoiseVariance(250.0), 25603.2f);
    EXPECT_FLOAT_EQ(dctDetailNoiseVariance(0.0), 2.89e10f);
    EXPECT_FLOAT_EQ(dctDetailNoiseVariance(50.0), static_cast<float>(std::pow(50.0 * 1600.0 + 2500.0, 2.0)));
}

TEST(DctDetailWindows, RampsFromBothEdges)
{
    const DctDetailWindows w = makeDctDetailWindows();
    // The floor sits on top of the ramp at the tested points, so a weight stays positive even on
    // the outermost rows, where the ramp itself is 0.
    const float floor = 0.001f / 4096.f;
    const auto at = [](const std::vector<float>& window, int i, int j) { return window[i * 64 + j]; };
    EXPECT_FLOAT_EQ(at(w.analysis, 0, 20), floor);
    EXPECT_FLOAT_EQ(at(w.analysis, 63, 20), floor);
    EXPECT_FLOAT_EQ(at(w.analysis, 20, 20), 1.f + floor);
    // The analysis ramp is sin^2(i pi / 8): 0 at row 0, 0.5 at row 2 and 1 from row 4 on.
    EXPECT_NEAR(at(w.analysis, 2, 32), 0.5f + floor, 1e-6f);
    EXPECT_FLOAT_EQ(at(w.analysis, 4, 32), 1.f + floor);
    // The synthesis ramp keeps pi / 8: it rises to 1 at 4 and falls back
    // to sin^2(7 pi / 8) at 7.
    EXPECT_NEAR(at(w.synthesis, 4, 32), 1.f + floor, 1e-6f);
    EXPECT_NEAR(at(w.synthesis, 7, 32), 0.1464466f + floor, 1e-6f);
    EXPECT_NEAR(at(w.synthesis, 56, 32), 0.1464466f + floor, 1e-6f);
    EXPECT_FLOAT_EQ(at(w.synthesis, 8, 32), 1.f + floor);
    for (int i = 0; i < 64; ++i) {
        for (int j = 0; j < 64; ++j) {
            ASSERT_EQ(at(w.analysis, i, j), at(w.analysis, 63 - i, j));
            ASSERT_EQ(at(w.analysis, i, j), at(w.analysis, j, i));
        }
    }
}

TEST(ShrinkDctBlock, FourLanesGiveTheScalarResult)
{
    std::vector<float> a(3 * 4096), b;
    std::mt19937 rng(2);
    std::normal_distribution<float> c(0.f, 3e4f);
    for (float& v : a) {
        v = c(rng);
    }
    // Puts an exact zero inside block 1, which spans 4096 to 8191, so both versions have to treat
    // it alike.
    a[4096 + 100] = 0.f;
    b = a;
    shrinkDctBlock(a.data(), 1, 2.5e9f);
    shrinkDctBlockScalar(b.data(), 1, 2.5e9f);
    EXPECT_EQ(a, b);
    // Only block 1 changes.
    std::vector<float> untouched(a.begin(), a.begin() + 4096);
    EXPECT_EQ(std::vector<float>(b.begin(), b.begin() + 4096), untouched);
}

TEST(ShrinkDctBlock, ZeroNeighbourhoodClearsLargeOneKeeps)
{
    std::vector<float> block(4096, 0.f);
    block[0] = 1.f;              // tiny against sigma: its mean is tiny too
    block[64 * 30 + 30] = 1e7f;  // huge
    shrinkDctBlockScalar(block.data(), 0, 25603.2f);
    EXPECT_LT(std::fabs(block[0]), 1e-4f);
    EXPECT_FLOAT_EQ(block[64 * 30 + 30], 1e7f);
    // The zeros around this place reach neither of the two set coefficients. A factor computed as
    // 0 / 0 would be NaN, which fails this comparison.
    EXPECT_EQ(block[64 * 10 + 10], 0.f);
}

TEST(DctDetailPass, NothingShrunkGivesTheWholeDifferenceBack)
{
    const DctDetailWindows windows = makeDctDetailWindows();
    // A tiny sigma keeps every coefficient whose neighbourhood is not 0.
    DctDetailPass pass(1e-20f, windows);
    // One pass object serves every size in turn, without a call to prepare. Widths 25 and 26 lie
    // on either side of the step from 3 to 4 blocks.
    for (const auto& [w, h] : {std::pair{70, 40}, std::pair{25, 3}, std::pair{1, 1}, std::pair{26, 90}}) {
        Planes p(w, h, 4);
        ASSERT_TRUE(pass.restoreDetail(p.before.rows, p.after.rows, w, h)) << w << " x " << h;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                ASSERT_NEAR(p.after.rows[y][x], p.before.rows[y][x], 0.05f)
                    << w << " x " << h << " at " << x << ", " << y;
            }
        }
    }
    pass.release();
}

TEST(DctDetailPass, EverythingShrunkGivesNothingBack)
{
    const DctDetailWindows windows = makeDctDetailWindows();
    DctDetailPass pass(1e30f, windows);
    Planes p(60, 33, 5);
    // restoreDetail writes into after, so the ramp has to be copied first.
    ContiguousRows2D expected(60, 33);
    for (int y = 0; y < 33; ++y) {
        for (int x = 0; x < 60; ++x) {
            expected.rows[y][x] = p.after.rows[y][x];
        }
    }
    // Here prepare runs ahead of restoreDetail, with 5 blocks for the width of 60; the result must
    // not depend on that.
    ASSERT_TRUE(pass.prepare(dctBlockCount(60), dctBlockCount(60)));
    ASSERT_TRUE(pass.restoreDetail(p.before.rows, p.after.rows, 60, 33));
    for (int y = 0; y < 33; ++y) {
        for (int x = 0; x < 60; ++x) {
            ASSERT_NEAR(p.after.rows[y][x], expected.rows[y][x], 1e-3f);
        }
    }
}

TEST(DctDetailPass, BuffersThatCannotBeHadLeaveThePlane)
{
    const DctDetailWindows windows = makeDctDetailWindows();
    DctDetailPass pass(1e-20f, windows);
    Planes p(200, 20, 6);
    const std::size_t saved = FftwFloatBuffer::sizeLimit();
    // The limit holds for the whole process and has room for a single block of 4096 floats, while
    // a width of 200 needs 10. The checks up to the restoring call are EXPECT, because a failing
    // ASSERT would return with the limit still set.
    FftwFloatBuffer::setSizeLimit(4096 * 4);
    EXPECT_FALSE(pass.prepare(dctBlockCount(200), dctBlockCount(100)));
    EXPECT_FALSE(pass.restoreDetail(p.before.rows, p.after.rows, 200, 20));
    FftwFloatBuffer::setSizeLimit(saved);
    EXPECT_EQ(p.after.rows[5][5], 10000.f + 100.f + 35.f);
}

TEST(DctBlockCount, OneBlockEveryStepPlusTheMargins)
{
    // The counts fit (n - 1) / 25 + 3 in whole numbers: 25 gives 0 + 3, 26 gives 1 + 3 and 1024
    // gives 40 + 3.
    EXPECT_EQ(dctBlockCount(1), 3);
    EXPECT_EQ(dctBlockCount(25), 3);
    EXPECT_EQ(dctBlockCount(26), 4);
    EXPECT_EQ(dctBlockCount(1024), 43);
}
