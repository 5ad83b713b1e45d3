// Spot denoise: its gate and timing line, the stated variances and weights,
// the equalizer beyond its tables, and the DCT detail step's identities.
#include <string>

#include "kxengine/core/contiguousrows2d.h"
#include "kxengine/denoise/dctdetail.h"
#include "kxengine/local/spotdctdenoise.h"
#include "kxengine/local/spotdenoise.h"
#include "spottoolfixture.h"

using namespace spottest;

namespace {

// Fixture for the denoise tests. It opens the blur-and-noise tool with extents of 900, which leave
// a border outside the spot, so a test can count changes on both sides. Each test sets its own
// sliders on top, and they persist from one run to the next within that test.
class SpotDenoise : public SpotToolTest {
protected:
    SpotDenoise()
    {
        spot().BlurNoiseEnabled = true;
        spot().BlurRadius = 1.0; // no blur
        spot().Extents = {900, 900, 900, 900};
    }

    // Runs the tool and returns what it printed. GoogleTest allows only one stdout capture at a
    // time, so each capture is closed here before the next one can start.
    std::string runCaptured(LabPlanes& picture)
    {
        testing::internal::CaptureStdout();
        run(picture);
        return testing::internal::GetCapturedStdout();
    }
};

} // namespace

TEST_F(SpotDenoise, SlidersAtZeroDoNothingSilently)
{
    const LabPlanes before = texturedPicture();
    LabPlanes picture(before);
    EXPECT_EQ(runCaptured(picture).find("dazidori Denoise called"), std::string::npos);
    // The zone is the whole picture, so "inside" counts every changed pixel.
    EXPECT_EQ(changesByZone(before, picture, 0, 0, W, H).inside, 0);
}

TEST_F(SpotDenoise, ChromaDenoiseChangesTheSpotAndPrintsItsTime)
{
    const LabPlanes before = texturedPicture();
    for (const char* quality : {"enh", "enhden"}) {
        for (const double detail : {0.0, 50.0, 100.0}) {
            spot().SpotText7 = quality;
            spot().DenoiseChromaFine = 40.0;
            spot().DenoiseChromaDetail = detail;
            // The mask is on only in the middle pass. The explicit 0 matters because the value
            // would otherwise carry over into the pass at 100.
            spot().BlurNoiseInt15 = detail == 50.0 ? 30 : 0; // the detail mask
            LabPlanes picture(before);
            // The match stops before the duration, which differs from run to run.
            EXPECT_NE(runCaptured(picture).find("dazidori Denoise called took "), std::string::npos);
            const ZoneChanges z = changesByZone(before, picture, left(900), top(900), right(900), bottom(900));
            EXPECT_GT(z.inside, 0) << quality << " " << detail;
            EXPECT_EQ(z.outside, 0);
            EXPECT_TRUE(allFinite(picture));
        }
    }
}

TEST_F(SpotDenoise, EqualizerBeyondItsTablesIsClamped)
{
    const LabPlanes before = texturedPicture();
    // Luminance denoise by the level curve: about 50 on the fine levels.
    spot().BlurNoiseWaveletCurve1 = {1.0, 0.0, 0.2, 0.35, 0.35, 1.0, 0.2, 0.35, 0.35};
    // From here on only this setting changes between runs, so any difference between two results
    // comes from the equalizer.
    spot().BlurNoiseInt11 = 0; // a flat equalizer
    LabPlanes flat(before);
    runCaptured(flat);
    EXPECT_GT(changesByZone(before, flat, 0, 0, W, H).inside, 0);
    spot().BlurNoiseInt11 = 10; // equalizer at its table's end
    LabPlanes atEnd(before);
    runCaptured(atEnd);
    EXPECT_GT(changesByZone(flat, atEnd, 0, 0, W, H).inside, 0);
    spot().BlurNoiseInt11 = 500;
    LabPlanes beyond(before);
    runCaptured(beyond);
    // Compares two results with each other, not with the input: 500 must act exactly like 10, the
    // last entry.
    EXPECT_EQ(changesByZone(atEnd, beyond, 0, 0, W, H).inside, 0);
    spot().BlurNoiseInt11 = -400;
    LabPlanes below(before);
    runCaptured(below);
    EXPECT_TRUE(allFinite(below));
}

TEST_F(SpotDenoise, SmallAreaOnlyPrintsTheTime)
{
    spot().Extents = {150, 150, 150, 150}; // 24 + 3 columns: under 64
    spot().DenoiseChromaFine = 40.0;
    const LabPlanes before = texturedPicture();
    LabPlanes picture(before);
    // Unlike sliders at zero, a slider above zero opens the gate, so the line is printed even
    // though the area is too narrow to be changed.
    EXPECT_NE(runCaptured(picture).find("dazidori Denoise called"), std::string::npos);
    EXPECT_EQ(changesByZone(before, picture, 0, 0, W, H).inside, 0);
}

TEST(SpotDenoiseTables, StatedValues)
{
    // The expected value works out to 0.8 x 0.16 = 0.128.
    EXPECT_NEAR(lumaSliderVariance(25.f), 0.8 * (0.2 * 2.0) * (0.2 * 2.0), 1e-6);
    EXPECT_EQ(lumaSliderVariance(0.f), 0.f);
    struct Case {
        float c;
        CoarseLumaWeights w;
    };
    // The pairs 29.9 / 30 and 69 / 70 sit on either side of the steps, so moving a threshold or
    // turning a step into a ramp fails here.
    for (const Case k : {Case{29.9f, {0.f, 0.f, 0.f}}, Case{30.f, {0.5f, 0.3f, 0.2f}},
                         Case{69.f, {0.7f, 0.5f, 0.3f}}, Case{70.f, {1.f, 1.f, 1.f}}}) {
        const CoarseLumaWeights w = coarseLumaWeights(k.c);
        EXPECT_EQ(w.level3, k.w.level3) << k.c;
        EXPECT_EQ(w.level4, k.w.level4) << k.c;
        EXPECT_EQ(w.levels56, k.w.levels56) << k.c;
    }
    // The DCT step's variances at 99.9 (and above, as 99.9).
    SpotWorkingParameters lp;
    // Output argument: each call stores in it the detail value it worked with, which is how the
    // limit of 99.9 is seen below.
    float t = 0.f;
    lp.denoiseLumaDetail = 99.9f;
    lp.denoiseChromaDetail = 99.9f;
    EXPECT_NEAR(spotDctNoiseVariance(lp, 0, t), 25701.717f, 0.05f);
    EXPECT_NEAR(spotDctNoiseVariance(lp, 1, t), 10.239376f, 1e-3f);
    lp.denoiseLumaDetail = 100.f;
    EXPECT_NEAR(spotDctNoiseVariance(lp, 0, t), 25701.717f, 0.05f);
    EXPECT_NEAR(t, 99.9f, 1e-4f);
    // A channel index other than 0 or 1 gets a neutral variance of 1, and t is overwritten with 0
    // rather than keeping the 99.9 of the call before.
    EXPECT_EQ(spotDctNoiseVariance(lp, 5, t), 1.f);
    EXPECT_EQ(t, 0.f);
}

TEST(SpotDctDenoise, NoResidualLeavesTheChannel)
{
    constexpr int w = 90;
    // Against 25, the sizes leave remainders of 15 and 20, so the right and bottom edges are
    // covered by partial steps.
    constexpr int h = 70; // not multiples of 25
    ContiguousRows2D channel(w, h);
    ContiguousRows2D noisy(w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // Both planes get the same pattern, 10000 to 10370, so their difference is zero
            // everywhere and the detail step has nothing to add back.
            channel.rows[y][x] = noisy.rows[y][x] = 10000.f + 37.f * ((x * 13 + y * 7) % 11);
        }
    }
    SpotWorkingParameters lp;
    lp.denoiseLumaDetail = 30.f;
    ASSERT_TRUE(dctDenoiseSpot(w, h, channel, noisy, lp, 0));
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            ASSERT_NEAR(channel.rows[y][x], noisy.rows[y][x], 1e-2f);
        }
    }
    // A residual of structure comes back in part, finite everywhere.
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // Only the noisy plane moves, up in the left 45 columns and down in the rest, so the
            // residual is a step edge of about 2000 either way.
            noisy.rows[y][x] += x < w / 2 ? 2000.f : -2000.f;
        }
    }
    lp.denoiseDetailThreshold = 40;
    ASSERT_TRUE(dctDenoiseSpot(w, h, channel, noisy, lp, 0));
    EXPECT_GT(channel.rows[35][10], 10000.f);
    // The last row and column, where the partial steps end.
    EXPECT_TRUE(std::isfinite(channel.rows[69][89]));
}

TEST(SpotDctDenoise, WindowFactors)
{
    // The synthesis window's edge factor at 4, 5, 6, 7 and from 8 on; the
    // analysis window is 1 from 4 on; every weight is positive.
    const DctDetailWindows windows = makeDctDetailWindows();
    // The windows are flat 64 x 64 arrays stored row by row.
    const auto at = [](const std::vector<float>& w, int i, int j) { return w[static_cast<std::size_t>(i * 64 + j)]; };
    // A small offset carried by every weight, which keeps it above zero where the window itself
    // falls to 0.
    const float eps = 1.f / 4096000.f;
    // The first four equal cos² of k x pi / 8, for example 0.853553 at k = 1; at position 8 the
    // factor is back to 1.
    const float expected[] = {1.f, 0.853553f, 0.5f, 0.146447f, 1.f};
    for (int k = 0; k < 5; ++k) {
        // Row 32 is mid-window, where the row's own factor is 1, so the column's factor shows
        // alone.
        EXPECT_NEAR(at(windows.synthesis, 32, 4 + k), expected[k] + eps, 1e-5f) << 4 + k;
        // The same values counted from the far edge and along the other axis, so the window must
        // be symmetric both ways.
        EXPECT_NEAR(at(windows.synthesis, 63 - (4 + k), 32), expected[k] + eps, 1e-5f) << 4 + k;
    }
    EXPECT_NEAR(at(windows.analysis, 32, 4), 1.f + eps, 1e-6f);
    EXPECT_NEAR(at(windows.analysis, 32, 2), 0.5f + eps, 1e-6f);
    // In the corner only the offset is left, about 2.4e-7, hence a tolerance far tighter than the
    // others.
    EXPECT_NEAR(at(windows.analysis, 0, 0), eps, 1e-9f);
    EXPECT_GT(at(windows.synthesis, 0, 63), 0.f);
}
