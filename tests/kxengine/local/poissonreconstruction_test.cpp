// Thresholded Laplacian, Poisson reconstruction, statistics matching and
// the tone curve on ordered triples; the mask transfer table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "kxengine/core/fftwplans.h"
#include "kxengine/local/gammaslopetable.h"
#include "kxengine/local/poissonreconstruction.h"
#include "support/addressspacelimit.h"

using namespace kxengine;

namespace {

// A smooth plane in engine lightness units.
std::vector<float> smoothPlane(int w, int h)
{
    // Widening the width before multiplying makes the product a std::size_t, so a large w * h
    // cannot overflow int.
    std::vector<float> p(static_cast<std::size_t>(w) * h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // The sine term stays within 4000 of 12000 and the ramp adds 30 per column, so at w =
            // 48 the values lie between 8000 and 17410. The ramp also keeps the plane from
            // repeating along x.
            p[static_cast<std::size_t>(y) * w + x] =
                12000.f + 4000.f * std::sin(x * 0.21f) * std::cos(y * 0.17f) + 30.f * x;
        }
    }
    return p;
}

void meanDev(const std::vector<float>& v, double& m, double& d)
{
    meanAndDeviation(v.data(), static_cast<int>(v.size()), m, d);
}

} // namespace

// Checks the library against a plain four-neighbour loop. The inputs are multiples of 10 from 0 to
// 160, so the float sums are exact whatever the order of adding, and the results can be compared
// with EXPECT_EQ.
TEST(LaplacianThreshold, AgainstItsDefinition)
{
    const int w = 6;
    const int h = 5;
    std::vector<float> in(w * h);
    for (int i = 0; i < w * h; ++i) {
        // Because 29 * 6 leaves 4 modulo 17, vertical neighbours differ by exactly 40 or by 130,
        // while horizontal ones differ by 50 or 120. The differences of 40 sit right on the
        // threshold and would expose a >= in place of >.
        in[i] = static_cast<float>((i * 29) % 17) * 10.f;
    }
    std::vector<float> out(w * h);
    ASSERT_TRUE(laplacianThreshold(out.data(), in.data(), w, h, 40.f));
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            float expected = 0.f;
            const int nx[4] = {x - 1, x + 1, x, x};
            const int ny[4] = {y, y, y - 1, y + 1};
            for (int k = 0; k < 4; ++k) {
                // A neighbour beyond the border adds nothing, as if it had the pixel's own value.
                // A corner therefore sums two differences and an edge pixel three.
                if (nx[k] < 0 || ny[k] < 0 || nx[k] >= w || ny[k] >= h) {
                    continue;
                }
                const float d = in[y * w + x] - in[ny[k] * w + nx[k]];
                expected += std::fabs(d) > 40.f ? d : 0.f; // strictly above the threshold
            }
            EXPECT_EQ(out[y * w + x], expected) << x << ", " << y;
        }
    }
    EXPECT_FALSE(laplacianThreshold(nullptr, in.data(), w, h, 0.f));
}

// At threshold 0 only differences that are already 0 are dropped, so the whole Laplacian goes into
// the solver. That fixes the plane up to a constant, which the matching to the input's statistics
// restores.
TEST(PoissonReconstruction, RebuildsASmoothPlaneFromItsWholeLaplacian)
{
    const int w = 48;
    const int h = 36;
    const std::vector<float> in = smoothPlane(w, h);
    std::vector<float> out(in.size());
    // The tolerance of 40 used below is small beside the plane's span of several thousand units,
    // and leaves room for float error in the transforms and in the matching.
    ASSERT_TRUE(poissonReconstruct(in.data(), out.data(), w, h, 0.f, 1.f, nullptr, PoissonView::Result, false, true));
    for (std::size_t k = 0; k < in.size(); ++k) {
        EXPECT_NEAR(out[k], in[k], 40.f) << k;
    }
    // The plain variant gets the same plane in both input slots, so its result has to agree with
    // that plane too.
    ASSERT_TRUE(poissonReconstructPlain(in.data(), in.data(), out.data(), w, h, 0.f, 1.f));
    for (std::size_t k = 0; k < in.size(); ++k) {
        EXPECT_NEAR(out[k], in[k], 40.f) << k;
    }
}

TEST(PoissonReconstruction, ViewsThresholdsAndClamps)
{
    const int w = 16;
    const int h = 12;
    const std::vector<float> flat(w * h, 9000.f);
    // Starting at -1 makes sure the zeros checked below were really written by the call.
    std::vector<float> out(w * h, -1.f);
    // A flat plane has no Laplacian; its reconstruction is 0 (not matched).
    ASSERT_TRUE(poissonReconstruct(flat.data(), out.data(), w, h, 0.f, 1.f, nullptr, PoissonView::Unnormalised, false,
                                   true));
    for (float v : out) {
        EXPECT_NEAR(v, 0.f, 1e-2f);
    }
    // Normalised, it takes the input's mean (a flat plane is shifted there).
    ASSERT_TRUE(poissonReconstruct(flat.data(), out.data(), w, h, 0.f, 1.f, nullptr, PoissonView::Result, false, true));
    for (float v : out) {
        EXPECT_NEAR(v, 9000.f, 1e-1f);
    }
    // The Laplacian view: times the multiplier, negative values at 0, the
    // top at 32767.
    std::vector<float> step(w * h, 1000.f);
    for (int y = 0; y < h; ++y) {
        step[y * w + 8] = 9000.f;
    }
    std::vector<float> laplacian(w * h);
    // The expected view is built from laplacianThreshold, which has its own test above, so a
    // failure here points to the multiplier, the clamps or the choice of view.
    laplacianThreshold(laplacian.data(), step.data(), w, h, 100.f);
    ASSERT_TRUE(poissonReconstruct(step.data(), out.data(), w, h, 100.f, 3.f, nullptr, PoissonView::Laplacian, false,
                                   true));
    for (int k = 0; k < w * h; ++k) {
        EXPECT_EQ(out[k], std::min(std::max(laplacian[k] * 3.f, 0.f), 32767.f));
    }
    // A threshold above every difference leaves no Laplacian at all.
    ASSERT_TRUE(poissonReconstruct(step.data(), out.data(), w, h, 1e6f, 1.f, nullptr, PoissonView::Laplacian, false,
                                   true));
    for (float v : out) {
        EXPECT_EQ(v, 0.f);
    }
    EXPECT_FALSE(poissonReconstruct(nullptr, out.data(), w, h, 0.f, 1.f, nullptr, PoissonView::Result, false, true));
}

// With a distance plane the solver picks between two Laplacians for each pixel. The test makes
// both references without one, at thresholds 250 and 100, then shows that distance 1 gives the
// first and distance 0 the second, although the mixed calls pass only 250.
TEST(PoissonReconstruction, ColourDistanceChoosesBetweenTheTwoLaplacians)
{
    const int w = 20;
    const int h = 16;
    // Neighbours in this plane differ by anything from almost nothing to about 860, so thresholds
    // of 250 and 100 each drop some differences and keep others, and the two references do not
    // coincide.
    const std::vector<float> in = smoothPlane(w, h);
    std::vector<float> withMain(in.size());
    std::vector<float> withSecond(in.size());
    std::vector<float> mixed(in.size());
    // The unnormalised view is compared because matching mean and deviation afterwards could hide
    // part of the difference between the two thresholds.
    poissonReconstruct(in.data(), withMain.data(), w, h, 250.f, 1.f, nullptr, PoissonView::Unnormalised, false, false);
    poissonReconstruct(in.data(), withSecond.data(), w, h, 100.f, 1.f, nullptr, PoissonView::Unnormalised, false,
                       false);
    const std::vector<float> ones(in.size(), 1.f);
    const std::vector<float> zeros(in.size(), 0.f);
    poissonReconstruct(in.data(), mixed.data(), w, h, 250.f, 1.f, ones.data(), PoissonView::Unnormalised, true, false);
    for (std::size_t k = 0; k < in.size(); ++k) {
        EXPECT_NEAR(mixed[k], withMain[k], 1e-2f);
    }
    poissonReconstruct(in.data(), mixed.data(), w, h, 250.f, 1.f, zeros.data(), PoissonView::Unnormalised, true, false);
    for (std::size_t k = 0; k < in.size(); ++k) {
        EXPECT_NEAR(mixed[k], withSecond[k], 1e-2f);
    }
}

// The first call may create plans for this size; repeats, including those through the plain
// variant, must find them in the cache. No other test in this file uses 37 by 23.
TEST(PoissonReconstruction, PlansAreMadeOncePerSize)
{
    const int w = 37;
    const int h = 23;
    const std::vector<float> in = smoothPlane(w, h);
    std::vector<float> out(in.size());
    poissonReconstruct(in.data(), out.data(), w, h, 0.f, 1.f, nullptr, PoissonView::Result, false, true);
    // The count is taken after the first call and compared with itself later, since plans from
    // other tests in the process may be included in it.
    const std::size_t plans = cachedFftwPlanCount();
    for (int i = 0; i < 3; ++i) {
        poissonReconstruct(in.data(), out.data(), w, h, 0.f, 1.f, nullptr, PoissonView::Result, false, true);
        poissonReconstructPlain(in.data(), in.data(), out.data(), w, h, 0.f, 1.f);
    }
    EXPECT_EQ(cachedFftwPlanCount(), plans);
}

// The reference has mean 40 and the values mean 2.5, so both the shift and the scaling have work
// to do. Comparing through meanAndDeviation keeps the test independent of how the deviation is
// normalised.
TEST(MatchMeanAndDeviation, TakesTheReferenceStatistics)
{
    std::vector<float> values = {1.f, 2.f, 3.f, 4.f};
    const std::vector<float> reference = {10.f, 30.f, 50.f, 70.f};
    ASSERT_TRUE(matchMeanAndDeviation(values.data(), reference.data(), 4, 1.f, 1.f));
    double m;
    double d;
    double mr;
    double dr;
    meanDev(values, m, d);
    meanDev(reference, mr, dr);
    EXPECT_NEAR(m, mr, 1e-4);
    EXPECT_NEAR(d, dr, 1e-4);
    // mix 0 gives the reference itself.
    std::vector<float> other = {5.f, 1.f, 9.f, 2.f};
    matchMeanAndDeviation(other.data(), reference.data(), 4, 0.f, 1.f);
    // Exact equality is asked for here: at mix 0 nothing of the original values may remain, not
    // even as rounding.
    EXPECT_EQ(other, reference);
    // A flat plane has no deviation to scale: it is shifted to the mean.
    std::vector<float> flat = {7.f, 7.f, 7.f, 7.f};
    // Scaling by the ratio of deviations would divide by 0 here, so the flat input needs its own
    // path. The reference's mean is (10 + 30 + 50 + 70) / 4 = 40.
    matchMeanAndDeviation(flat.data(), reference.data(), 4, 1.f, 1.f);
    for (float v : flat) {
        EXPECT_FLOAT_EQ(v, 40.f);
    }
    EXPECT_FALSE(matchMeanAndDeviation(nullptr, reference.data(), 4, 1.f, 1.f));
}

// Entry i of the table is cos(pi * i / n), so entry 2 of 4 is cos(pi / 2). It is compared with a
// small tolerance because pi is not exact in floating point.
TEST(PoissonSpectrum, DivisionAndCosineTable)
{
    const std::vector<float> cosines = cosineTable(4);
    ASSERT_EQ(cosines.size(), 4u);
    EXPECT_FLOAT_EQ(cosines[0], 1.f);
    EXPECT_NEAR(cosines[2], 0.f, 1e-7f);
    std::vector<float> spectrum(4 * 3, 2.f);
    dividePoissonSpectrum(spectrum.data(), 4, 3, 0.5);
    // At the constant term both cosines are 1 and the divisor 2 - 1 - 1 is 0. The term is set to 0
    // instead, which is why an unnormalised result has no mean of its own.
    EXPECT_EQ(spectrum[0], 0.f);
    const float cx = static_cast<float>(std::cos(M_PI / 4.0));
    const float cy = static_cast<float>(std::cos(2.0 * M_PI / 3.0));
    // Column 1 of row 2: the cosines are 0.7071 and -0.5, the divisor is 1.7929, and 2 * 0.25 /
    // 1.7929 gives about 0.279. Using different sizes for the two axes would show them being
    // swapped.
    EXPECT_NEAR(spectrum[2 * 4 + 1], 2.f * 0.25f / (2.f - cx - cy), 1e-6f);
}

TEST(ToneCurveOnOrderedTriple, KeepsTheMiddleInPlace)
{
    LUTf table(65536, LUT_CLIP_BELOW | LUT_CLIP_ABOVE);
    for (int i = 0; i < 65536; ++i) {
        table[i] = 0.5f * static_cast<float>(i);
    }
    float largest = 40000.f;
    float middle = 30000.f;
    float smallest = 20000.f;
    // The arguments must come in descending order. The middle lies halfway between 20000 and
    // 40000, and has to come out halfway between 10000 and 20000, at 15000.
    toneCurveOnOrderedTriple(largest, middle, smallest, table);
    EXPECT_FLOAT_EQ(largest, 20000.f);
    EXPECT_FLOAT_EQ(smallest, 10000.f);
    EXPECT_FLOAT_EQ(middle, 15000.f);
    float a = 5000.f;
    float b = 5000.f;
    float c = 5000.f;
    // Three equal values leave no span to place the middle in, so a ratio would be 0 / 0; the
    // result must still be the curve's value.
    toneCurveOnOrderedTriple(a, b, c, table);
    EXPECT_FLOAT_EQ(b, 2500.f);
}

TEST(GammaSlopeTable, IdentityAndToe)
{
    LUTf table;
    // The table is handed over empty and the fill gives it its 65536 entries. Output is on a scale
    // of half the index, so even the identity maps 65535 to 32767.5.
    fillGammaSlopeLut(1.0, 0.0, table);
    ASSERT_EQ(table.getSize(), 65536u);
    for (int i : {0, 1, 1000, 32768, 65535}) {
        EXPECT_NEAR(table[i], 0.5f * static_cast<float>(i), 1e-2f) << i;
    }
    fillGammaSlopeLut(2.4, 12.92, table);
    // Slope 12.92 applies near black: entry 100 is 0.5 * 12.92 * 100 = 646.
    EXPECT_NEAR(table[100], 0.5f * 12.92f * 100.f, 0.5f); // on the linear toe
    float previous = -1.f;
    // Steps of 97 sample the whole table cheaply. The curve may not fall anywhere between samples,
    // which also covers the join of the toe and the power part.
    for (int i = 0; i < 65536; i += 97) {
        EXPECT_GE(table[i], previous);
        EXPECT_LE(table[i], 32767.5f);
        previous = table[i];
    }
    EXPECT_NEAR(table[65535], 32767.5f, 0.5f);
    EXPECT_GT(table[16384], 0.5f * 16384.f); // the encoding lifts the middle
}

// The limit applies to a child process, so the tests that follow keep their memory. Exit code 0
// means both calls returned false and left the output alone, 1 that they did not, 2 that no plans
// could be made and 3 that the limit could not be set.
TEST(PoissonReconstructionDeathTest, BuffersThatCannotBeHadAreReportedNotFatal)
{
    if (!addressspace::addressSpaceLimitWorks) {
        GTEST_SKIP() << "the sanitizer's allocator does not return null under an address-space limit";
    }
    // In a child process: plans made first, then no room for a 64 MB block.
    EXPECT_EXIT(
        {
            addressspace::largeBlocksUnpooled();
            const int side = 4096;
            std::vector<float> in(static_cast<std::size_t>(side) * side, 1000.f);
            std::vector<float> out(in.size(), 5.f);
            DctPlanPair plans;
            if (!cachedDctPlanPair(side, side, plans)) {
                // Plans and both planes are obtained before the limit, so that the failure comes
                // from the buffers the reconstruction itself asks for. One plane of 4096 * 4096
                // floats takes 64 MB, against 16 MB of headroom.
                std::exit(2);
            }
            if (!addressspace::limitToCurrentPlus(16u << 20)) {
                std::exit(3);
            }
            const bool done = poissonReconstruct(in.data(), out.data(), side, side, 0.f, 1.f, nullptr,
                                                 PoissonView::Result, false, true);
            const bool plainDone = poissonReconstructPlain(in.data(), in.data(), out.data(), side, side, 0.f, 1.f);
            const bool untouched = std::all_of(out.begin(), out.end(), [](float v) { return v == 5.f; });
            std::exit(!done && !plainDone && untouched ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}
