// The tone tools of a spot through the spot driver: exposure (direct and
// inverse), shadows/highlights by both methods and its inverse mode. Their
// gates, what a neutral tool leaves, guarded settings, and on the test photo
// one spot per tool: pixels change inside it and none outside its
// transition zone (inside its core for the inverse tools).
#include <gtest/gtest.h>

#include <QImage>

#include <cmath>
#include <memory>

#include "kxengine/core/imagefloat.h"
#include "kxengine/core/labplanes.h"
#include "kxengine/engine/enginestartup.h"
#include "kxengine/local/spotcurveset.h"
#include "kxengine/local/spotmergescope.h"
#include "kxengine/local/spotreferences.h"
#include "kxengine/local/spotshape.h"
#include "kxengine/local/spotworkingparameters.h"
#include "kxengine/ops/imageops.h"
#include "kxengine/params/processingsettings.h"
#include "spottoolfixture.h"

using namespace kxengine;

namespace {

// Texture in lightness, shadows to highlights across (L* 5 to 90), a colour
// that varies.
std::unique_ptr<LabPlanes> syntheticPhoto()
{
    constexpr int w = 120;
    constexpr int h = 90;
    auto lab = std::make_unique<LabPlanes>(w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            lab->L[y][x] = 1500.f + 200.f * x + 30.f * y + 400.f * ((x * 7 + y * 3) % 5);
            lab->a[y][x] = -2000.f + 30.f * x;
            lab->b[y][x] = 1500.f - 25.f * y;
        }
    }
    return lab;
}

using spottest::allFinite;

// Changed pixels by the spot's zone (outside, transition, core).
struct ZoneChanges {
    int changed[3] = {0, 0, 0};
    int pixels[3] = {0, 0, 0};
};

class SpotToneToolsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { initialiseEngine(); }

    SpotToneToolsTest() : ops(&settings)
    {
        settings.localAdjustments.Enabled = true;
        settings.localAdjustments.Spots.resize(1);
    }

    LocalAdjustmentSpot& spot() { return settings.localAdjustments.Spots[0]; }

    // The render's order for one spot: curves, references, tone tables, then
    // the spot, on picture in place.
    void run(LabPlanes& picture, SpotPreviewSelectors previews = {})
    {
        const LabPlanes before(picture);
        SpotCurveSet curves;
        SpotReferences references;
        curves.buildCurves(spot());
        spottest::measureReferences(ops, picture, 1, curves, references);
        LUTu histogram(65536, 0, true);
        curves.buildToneTables(spot(), histogram, references.meanLuminance);
        spottest::processFirstSpot(ops, picture, before, 2, 1, curves, references, previews.data());
    }

    // Runs the spot on a copy of before and counts the changes by zone.
    ZoneChanges changes(const LabPlanes& before, const SpotPreviewSelectors& previews = {})
    {
        LabPlanes after(before);
        run(after, previews);
        EXPECT_TRUE(allFinite(after));
        SpotWorkingParameters lp;
        const LocwavCurve curve;
        EXPECT_EQ(decodeSpotParameters(0, before.width, before.height, settings.localAdjustments, lp, false,
                                       previews, curve, false),
                  SpotDecodeStatus::Decoded);
        ZoneChanges z;
        for (int y = 0; y < before.height; ++y) {
            for (int x = 0; x < before.width; ++x) {
                int zone;
                float t;
                mergeTransition(lp, y, x, 0, 0, zone, t);
                ++z.pixels[zone];
                if (after.L[y][x] != before.L[y][x] || after.a[y][x] != before.a[y][x] ||
                    after.b[y][x] != before.b[y][x]) {
                    ++z.changed[zone];
                }
            }
        }
        return z;
    }

    ProcessingSettings settings;
    ImageOps ops;
};

enum class ToneTool { Exposure, ShadowsHighlights, ToneEqualizer, InverseExposure, InverseShadowsHighlights };

const char* nameOf(ToneTool t)
{
    switch (t) {
    case ToneTool::Exposure: return "exposure";
    case ToneTool::ShadowsHighlights: return "shadows/highlights";
    case ToneTool::ToneEqualizer: return "tone equalizer";
    case ToneTool::InverseExposure: return "inverse exposure";
    case ToneTool::InverseShadowsHighlights: return "inverse shadows/highlights";
    }
    return "";
}

// The settings of one tool on a spot.
void switchOn(LocalAdjustmentSpot& s, ToneTool tool)
{
    switch (tool) {
    case ToneTool::Exposure:
    case ToneTool::InverseExposure:
        s.ExposureEnabled = true;
        s.ExposureCompensation = 0.8;
        s.ExposureFlag3 = tool == ToneTool::InverseExposure;
        break;
    case ToneTool::ShadowsHighlights:
    case ToneTool::InverseShadowsHighlights:
        s.ShadowsHighlightsEnabled = true;
        s.ShadowsHighlightsMethod = "std";
        s.Shadows = 70;
        s.Highlights = 40;
        s.ShadowsHighlightsFlag4 = tool == ToneTool::InverseShadowsHighlights;
        break;
    case ToneTool::ToneEqualizer:
        s.ShadowsHighlightsEnabled = true;
        s.ShadowsHighlightsMethod = "tone";
        s.EqualizerBands = {60, 50, 30, -20, -40};
        break;
    }
}

} // namespace

TEST_F(SpotToneToolsTest, OneSpotPerToolChangesThePhotoOnlyWhereItActs)
{
    const std::unique_ptr<LabPlanes> photo = spottest::photoInLab(ops);
    ASSERT_TRUE(photo) << "the test photo did not load";
    for (ToneTool tool : {ToneTool::Exposure, ToneTool::ShadowsHighlights, ToneTool::ToneEqualizer,
                          ToneTool::InverseExposure, ToneTool::InverseShadowsHighlights}) {
        spot() = LocalAdjustmentSpot();
        spot().CenterX = 100;
        spot().CenterY = -50;
        spot().Extents = {300, 250, 350, 280};
        switchOn(spot(), tool);
        const ZoneChanges z = changes(*photo);
        const bool inverse = tool == ToneTool::InverseExposure || tool == ToneTool::InverseShadowsHighlights;
        if (inverse) {
            EXPECT_EQ(z.changed[kSpotCore], 0) << nameOf(tool);
            EXPECT_GT(z.changed[kSpotOutside], z.pixels[kSpotOutside] / 4) << nameOf(tool);
        } else {
            EXPECT_EQ(z.changed[kSpotOutside], 0) << nameOf(tool);
            EXPECT_GT(z.changed[kSpotCore], z.pixels[kSpotCore] / 4) << nameOf(tool);
        }
        EXPECT_GT(z.changed[kSpotTransition], 0) << nameOf(tool);
    }
}

TEST_F(SpotToneToolsTest, NeutralToolsLeaveThePictureAlone)
{
    const std::unique_ptr<LabPlanes> before = syntheticPhoto();
    // Exposure on with every setting at its default (highlight compression
    // 20 opens the block, with nothing to compress).
    spot().ExposureEnabled = true;
    EXPECT_EQ(changes(*before).changed[kSpotCore], 0);
    // The inverse tool runs the exposure tables over the whole picture once
    // highlight compression is on (the tables then compress), so neutral
    // there means no compression as well.
    spot().ExposureFlag3 = true;
    spot().HighlightCompression = 0;
    const ZoneChanges inverse = changes(*before);
    EXPECT_EQ(inverse.changed[kSpotOutside] + inverse.changed[kSpotTransition] + inverse.changed[kSpotCore], 0);

    // Shadows/highlights by both methods, direct and inverse, with both
    // amounts 0, every band 0 and the standard transfer curve: no block runs.
    spot() = LocalAdjustmentSpot();
    spot().ShadowsHighlightsEnabled = true;
    for (const char* method : {"std", "tone"}) {
        for (bool inverseMode : {false, true}) {
            spot().ShadowsHighlightsMethod = method;
            spot().ShadowsHighlightsFlag4 = inverseMode;
            const ZoneChanges z = changes(*before);
            EXPECT_EQ(z.changed[0] + z.changed[1] + z.changed[2], 0) << method << " " << inverseMode;
        }
    }
}

TEST_F(SpotToneToolsTest, TransferCurveOpensTheToneBlocksOnItsOwn)
{
    const std::unique_ptr<LabPlanes> before = syntheticPhoto();
    spot().ShadowsHighlightsEnabled = true;
    spot().ShadowsHighlightsMethod = "tone";
    // 2.4 with 12.92 is the standard curve; 2.4 with another slope is not.
    for (bool inverseMode : {false, true}) {
        spot().ShadowsHighlightsFlag4 = inverseMode;
        spot().Gamma = 2.4;
        spot().Slope = 12.92;
        ZoneChanges z = changes(*before);
        EXPECT_EQ(z.changed[0] + z.changed[1] + z.changed[2], 0) << inverseMode;
        spot().Gamma = 2.2;
        z = changes(*before);
        const int zone = inverseMode ? kSpotOutside : kSpotCore;
        EXPECT_GT(z.changed[zone], z.pixels[zone] / 4) << inverseMode;
        EXPECT_EQ(z.changed[inverseMode ? kSpotCore : kSpotOutside], 0) << inverseMode;
        // A gamma with no power curve stays finite (changes() checks).
        spot().Gamma = 0.0;
        changes(*before);
    }
}

TEST_F(SpotToneToolsTest, ToneMethodWithNeutralBandsIsTheRoundTripThroughRgb)
{
    // The graduated filter opens the block with nothing else to do: the
    // tone method then changes the area only by its RGB round trip.
    const std::unique_ptr<LabPlanes> before = syntheticPhoto();
    spot().ShadowsHighlightsEnabled = true;
    spot().ShadowsHighlightsMethod = "tone";
    spot().ShadowsHighlightsGradientStrength = 1e-9;
    LabPlanes after(*before);
    run(after);
    double worst = 0.0;
    for (int y = 0; y < after.height; ++y) {
        for (int x = 0; x < after.width; ++x) {
            worst = std::max(worst, static_cast<double>(std::abs(after.L[y][x] - before->L[y][x])));
        }
    }
    EXPECT_LT(worst, 20.0);
}

TEST_F(SpotToneToolsTest, ExposureSettingsThePartsLeaveUnguardedStayFinite)
{
    const std::unique_ptr<LabPlanes> before = syntheticPhoto();
    spot().ExposureEnabled = true;
    spot().ExposureCompensation = 0.5;
    spot().ExposureLaplacianThreshold = 20.0; // the Laplacian step on
    spot().ExposureShadowBoost = 0.3;
    spot().ExposureText2 = "medhi";
    spot().Black = -12000;
    for (double gamma : {0.0, -1.0, 0.4}) {
        spot().ExposureLaplacianGamma = gamma;
        const ZoneChanges z = changes(*before);
        EXPECT_GT(z.changed[kSpotCore], 0) << gamma;
        EXPECT_EQ(z.changed[kSpotOutside], 0) << gamma;
    }
    // Highlight thresholds past their range and a large compression.
    spot() = LocalAdjustmentSpot();
    spot().ExposureEnabled = true;
    spot().ExposureCompensation = 3.0;
    spot().HighlightCompression = 500;
    spot().HighlightCompressionThreshold = 200;
    EXPECT_GT(changes(*before).changed[kSpotCore], 0);
}

TEST_F(SpotToneToolsTest, ShadowsAloneRunTheExposureWithoutChromaCompensation)
{
    // Shadows with a compensation of 0: the shadows step runs, marks the
    // exposure 0.001, and the chroma compensation stays off, so a and b
    // change only where the shadows lifted the lightness, by the merge.
    const std::unique_ptr<LabPlanes> before = syntheticPhoto();
    spot().ExposureEnabled = true;
    spot().ExposureShadows = 60;
    spot().ExposureChroma = 100; // c = 1: would triple the chroma change
    LabPlanes withChroma(*before);
    run(withChroma);
    spot().ExposureChroma = 0;
    LabPlanes without(*before);
    run(without);
    int changed = 0;
    for (int y = 0; y < before->height; ++y) {
        for (int x = 0; x < before->width; ++x) {
            EXPECT_EQ(withChroma.a[y][x], without.a[y][x]);
            changed += withChroma.L[y][x] != before->L[y][x];
        }
    }
    EXPECT_GT(changed, 100);

    // With an exposure the compensation runs and the chroma differs.
    spot().ExposureCompensation = 0.5;
    spot().ExposureChroma = 100;
    LabPlanes exposedWithChroma(*before);
    run(exposedWithChroma);
    spot().ExposureChroma = 0;
    LabPlanes exposedWithout(*before);
    run(exposedWithout);
    int chromaChanged = 0;
    for (int y = 0; y < before->height; ++y) {
        for (int x = 0; x < before->width; ++x) {
            chromaChanged += exposedWithChroma.a[y][x] != exposedWithout.a[y][x];
        }
    }
    EXPECT_GT(chromaChanged, 100);
}

TEST_F(SpotToneToolsTest, MaskPreviewsOfTheToneTools)
{
    const std::unique_ptr<LabPlanes> before = syntheticPhoto();
    const auto selecting = [](SpotPreview tool, int selector) {
        SpotPreviewSelectors p{};
        p[static_cast<std::size_t>(tool)] = selector;
        return p;
    };
    // Exposure 4 without a structure map ends the spot, picture untouched.
    spot().ExposureEnabled = true;
    spot().ExposureCompensation = 1.0;
    ZoneChanges z = changes(*before, selecting(SpotPreview::Exposure, 4));
    EXPECT_EQ(z.changed[0] + z.changed[1] + z.changed[2], 0);
    // Its mask (3) shows in the spot's area only.
    z = changes(*before, selecting(SpotPreview::Exposure, 3));
    EXPECT_GT(z.changed[kSpotCore], 0);
    // Shadows/highlights 3 shows its mask; the inverse tool's 1 shows it over
    // the whole picture.
    spot() = LocalAdjustmentSpot();
    spot().ShadowsHighlightsEnabled = true;
    spot().ShadowsHighlightsMethod = "std";
    spot().Shadows = 40;
    z = changes(*before, selecting(SpotPreview::ShadowsHighlights, 3));
    EXPECT_GT(z.changed[kSpotCore], 0);
    // A selector the tool does not define works as 0: the area's result
    // starts from the picture, never from the zeros of its buffer.
    LabPlanes undefinedSelector(*before);
    run(undefinedSelector, selecting(SpotPreview::ShadowsHighlights, 7));
    LabPlanes plain(*before);
    run(plain);
    for (int y = 0; y < before->height; ++y) {
        for (int x = 0; x < before->width; ++x) {
            EXPECT_EQ(undefinedSelector.L[y][x], plain.L[y][x]);
        }
    }
    spot().ShadowsHighlightsFlag4 = true;
    z = changes(*before, selecting(SpotPreview::ShadowsHighlightsInverse, 1));
    EXPECT_GT(z.changed[kSpotOutside], 0);
}
