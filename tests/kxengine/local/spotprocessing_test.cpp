// The spot driver: what a spot leaves alone, the spots it skips, the blocks
// built with the framework (excluding spot, common mask, colour-shift
// avoidance), the sharpening minimum size, the call modes, the reference
// refresh and an allocation failure inside a spot.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "kxengine/core/labplanes.h"
#include "kxengine/engine/enginestartup.h"
#include "kxengine/local/spotcurveset.h"
#include "kxengine/local/spotreferences.h"
#include "kxengine/ops/imageops.h"
#include "kxengine/params/processingsettings.h"
#include "spottoolfixture.h"

using namespace kxengine;

namespace {

constexpr int W = 120;
constexpr int H = 90;

// Texture in lightness, a colour that varies across the picture, and a
// saturated band (chroma 120 at L* 50) through the middle rows.
LabPlanes photo()
{
    LabPlanes lab(W, H);
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            lab.L[y][x] = 9000.f + 60.f * x + 40.f * y + 300.f * ((x * 7 + y * 3) % 5);
            lab.a[y][x] = -2000.f + 30.f * x;
            lab.b[y][x] = 1500.f - 25.f * y;
            if (y >= 40 && y < 50) {
                lab.L[y][x] = 50.f * 327.68f;
                lab.a[y][x] = 120.f * 327.68f;
                lab.b[y][x] = 0.f;
            }
        }
    }
    return lab;
}

using spottest::allFinite;
using spottest::samePicture;

class SpotDriverTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { initialiseEngine(); }

    SpotDriverTest() : ops(&settings)
    {
        settings.localAdjustments.Enabled = true;
        settings.localAdjustments.Spots.resize(1);
    }

    LocalAdjustmentSpot& spot() { return settings.localAdjustments.Spots[0]; }

    // The render's order for one spot: references on the picture (or on the
    // picture before any spot for an excluding spot), then the spot.
    void run(LabPlanes& picture, const LabPlanes& before, int callMode = 2, const int* previews = nullptr)
    {
        const LabPlanes kept(before);
        curves.buildCurves(spot());
        spottest::measureReferences(ops, spot().SpotMethod == "exc" ? kept : picture, 1, curves, references);
        spottest::processFirstSpot(ops, picture, kept, callMode, 1, curves, references, previews);
    }

    void run(LabPlanes& picture) { run(picture, picture); }

    ProcessingSettings settings;
    ImageOps ops;
    SpotCurveSet curves;
    SpotReferences references;
};

} // namespace

TEST_F(SpotDriverTest, ASpotWithEveryToolOffLeavesThePictureAlone)
{
    const LabPlanes before = photo();
    LabPlanes picture(before);
    run(picture);
    EXPECT_TRUE(samePicture(picture, before));
    // Active or not, with every option text at an odd value.
    spot().Active = false;
    spot().Shape = "RECT";
    spot().WaveletFamily = "D99";
    run(picture);
    EXPECT_TRUE(samePicture(picture, before));
}

TEST_F(SpotDriverTest, ASpotOutsideThePictureChangesNothing)
{
    spot().CenterX = 4000;
    spot().CenterY = -4000;
    spot().SpotFlag4 = true; // avoid colour shift
    spot().CommonMaskEnabled = true;
    spot().CommonMaskFlag3 = true;
    spot().SharpenEnabled = true;
    const LabPlanes before = photo();
    LabPlanes picture(before);
    run(picture);
    EXPECT_TRUE(samePicture(picture, before));
    EXPECT_TRUE(allFinite(picture));
    spot().SpotMethod = "exc";
    run(picture);
    EXPECT_TRUE(samePicture(picture, before));
    EXPECT_TRUE(allFinite(picture));
}

TEST_F(SpotDriverTest, SpotsThatCannotBeDecodedAreSkipped)
{
    const LabPlanes before = photo();
    LabPlanes picture(before);
    spot().SpotFlag4 = true;
    spot().Extents = {150, 150};
    testing::internal::CaptureStderr();
    run(picture);
    LabPlanes reserved(before);
    const int none[15] = {};
    float retinex[8] = {};
    ops.processSpot(2, 3, nullptr, &picture, &picture, &reserved, &reserved, 0, 0, W, H, 1, curves, references, false,
                    none, retinex);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(samePicture(picture, before));
    EXPECT_NE(log.find("spot 0 skipped: fewer than four extents"), std::string::npos) << log;
    EXPECT_NE(log.find("spot 3 skipped: no such spot"), std::string::npos) << log;
}

TEST_F(SpotDriverTest, ColourShiftAvoidanceRunsAloneAndInsideTheShapeOnly)
{
    spot().SpotFlag4 = true;
    spot().Active = false; // no tool gate and no active test apply
    spot().Extents = {300, 300, 300, 300};
    const LabPlanes before = photo();
    LabPlanes picture(before);
    run(picture);
    // The saturated band's chroma 120 at L* 50 is limited to 100 (or less, by
    // the gamut) at the centre; the corners lie outside the ellipse.
    const float chroma = std::hypot(picture.a[45][60], picture.b[45][60]) / 327.68f;
    EXPECT_LE(chroma, 100.001f);
    EXPECT_GT(chroma, 10.f);
    EXPECT_EQ(picture.L[0][0], before.L[0][0]);
    EXPECT_EQ(picture.a[0][0], before.a[0][0]);
    EXPECT_EQ(picture.a[45][0], before.a[45][0]);
}

TEST_F(SpotDriverTest, ExcludingSpotTakesBackEarlierSpots)
{
    // The picture before any spot: flat, so the structure matches everywhere.
    LabPlanes before(W, H);
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            before.L[y][x] = 12000.f;
            before.a[y][x] = 1500.f;
            before.b[y][x] = -900.f;
        }
    }
    LabPlanes picture(before);
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            picture.L[y][x] += 2000.f; // what earlier spots did
        }
    }
    spot().SpotMethod = "exc";
    spot().Extents = {400, 400, 400, 400};
    run(picture, before);
    EXPECT_NEAR(picture.L[45][60], 12000.f, 1e-2f); // core, reference colour: all the way back
    EXPECT_NEAR(picture.a[45][60], 1500.f, 1e-2f);
    EXPECT_EQ(picture.L[0][0], 14000.f); // outside the shape
    // Halfway across the band, about half of the way back.
    LabPlanes again(before);
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            again.L[y][x] += 2000.f;
        }
    }
    run(again, before, 4); // call mode 4 runs no tool
    EXPECT_EQ(again.L[45][60], 14000.f);
}

TEST_F(SpotDriverTest, SharpeningNeedsASpotOf39PixelsAndASmallerSpotSkipsOnlyIt)
{
    spot().SpotFlag4 = true;
    spot().SharpenEnabled = true;
    // 120 x 90 picture: extents of 75/2000 give int(4.5 + 4.5) + 3 = 12 columns.
    spot().Extents = {75, 75, 75, 75};
    const LabPlanes before = photo();
    LabPlanes picture(before);
    spot().CenterY = 0;
    testing::internal::CaptureStdout();
    run(picture);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("too small KX-spot - minimum size 39 * 39"), std::string::npos);
    EXPECT_FALSE(samePicture(picture, before)); // only sharpening is left out: the colour shift still runs

    // 36 + 3 = 39 across and 43 + 3 down: the spot goes on to the colour shift.
    spot().Extents = {300, 300, 480, 480};
    LabPlanes bigger(before);
    testing::internal::CaptureStdout();
    run(bigger);
    EXPECT_EQ(testing::internal::GetCapturedStdout().find("too small"), std::string::npos);
    EXPECT_FALSE(samePicture(bigger, before));
}

TEST_F(SpotDriverTest, CommonMaskWithoutBlendsKeepsTheInput)
{
    spot().CommonMaskEnabled = true;
    spot().CommonMaskSoftRadius = 0.0;
    spot().Extents = {400, 400, 400, 400};
    const LabPlanes before = photo();
    LabPlanes picture(before);
    run(picture);
    EXPECT_TRUE(samePicture(picture, before));
    // With its mask and a lightness blend the common mask changes the spot.
    spot().CommonMaskFlag3 = true;
    spot().CommonMaskBlend = 0.5;
    spot().CommonMaskLLCurve = {1.0, 0.0, 0.3, 0.35, 0.35, 1.0, 0.3, 0.35, 0.35};
    run(picture);
    EXPECT_GT(picture.L[35][60], before.L[35][60]);
    EXPECT_EQ(picture.L[0][0], before.L[0][0]);
    EXPECT_TRUE(allFinite(picture));
}

TEST_F(SpotDriverTest, CommonMaskPreviewShowsTheMaskAndEndsTheSpot)
{
    spot().CommonMaskEnabled = true;
    spot().CommonMaskFlag3 = true;
    spot().CommonMaskLLCurve = {1.0, 0.0, 0.3, 0.35, 0.35, 1.0, 0.3, 0.35, 0.35};
    spot().Extents = {400, 400, 400, 400};
    const LabPlanes before = photo();
    LabPlanes picture(before);
    int previews[15] = {};
    previews[14] = 2; // the common mask's "show mask"
    run(picture, picture, 2, previews);
    // The mask strength (1 - 0.3 of full), lifted by the preview colour.
    EXPECT_NEAR(picture.L[35][60], 0.7f * 32768.f + 400.f * 10.f, 300.f);
    EXPECT_EQ(picture.L[0][0], before.L[0][0]);
}

TEST_F(SpotDriverTest, TheAreaIsFittedOnceBeforeTheTools)
{
    // The colour mask's blur asks the merges for a transform fit; the common
    // mask sized its buffers by the area (47 columns, not transform-friendly)
    // and its merge must still match them.
    spot().ColorLightMaskBlurRadius = 1.0;
    spot().CommonMaskEnabled = true;
    spot().CommonMaskFlag3 = true;
    spot().CommonMaskBlend = 0.5;
    spot().CommonMaskLLCurve = {1.0, 0.0, 0.3, 0.35, 0.35, 1.0, 0.3, 0.35, 0.35};
    spot().Extents = {390, 390, 390, 390};
    const LabPlanes before = photo();
    LabPlanes picture(before);
    testing::internal::CaptureStdout();
    run(picture);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("bfw=45"), std::string::npos) << out;
    EXPECT_GT(picture.L[35][60], before.L[35][60]);
}

TEST_F(SpotDriverTest, RefreshMeasuresTheReferencesOnTheResult)
{
    spot().CommonMaskEnabled = true;
    spot().CommonMaskFlag3 = true;
    spot().CommonMaskBlend = 0.5;
    spot().CommonMaskLLCurve = {1.0, 0.0, 0.3, 0.35, 0.35, 1.0, 0.3, 0.35, 0.35};
    spot().Extents = {400, 400, 400, 400};
    spot().RecomputeReferences = true;
    LabPlanes picture = photo();
    run(picture);
    SpotReferences fresh;
    ops.computeSpotReferences(0, &picture, &picture, 0, 0, W, H, 1, fresh.hueBlurred, fresh.chromaBlurred,
                              fresh.lightnessBlurred, fresh.hue, fresh.chroma, fresh.lightness, fresh.structure,
                              fresh.meanLuminance, LocwavCurve(), false);
    EXPECT_EQ(references.lightness, fresh.lightness);
    EXPECT_EQ(references.structure, fresh.structure);
    EXPECT_EQ(references.meanLuminance, 0.f); // the driver's own output
}

TEST_F(SpotDriverTest, AnAllocationFailureSkipsTheSpotAndIsLogged)
{
    spot().SpotMethod = "exc";
    spot().Extents = {1000000000, 1000000000, 1000000000, 1000000000};
    const LabPlanes before = photo();
    LabPlanes picture(before);
    testing::internal::CaptureStderr();
    run(picture);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("Local adjustment spot 0 skipped: excluding spot box"), std::string::npos) << log;
    EXPECT_TRUE(samePicture(picture, before));
}
