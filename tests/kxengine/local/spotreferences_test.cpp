// The reference values of a spot, the Sobel gradient magnitude and the
// structure map.
#include <gtest/gtest.h>

#include <cmath>

#include "kxengine/array2D.h"
#include "kxengine/core/labplanes.h"
#include "kxengine/curves/lookupcurves.h"
#include "kxengine/engine/enginestartup.h"
#include "kxengine/local/spotreferences.h"
#include "kxengine/local/spotstructure.h"
#include "kxengine/ops/imageops.h"
#include "kxengine/params/processingsettings.h"
#include "support/uniformlab.h"

using namespace kxengine;

namespace {

// Measures spot 0 of a settings record that a test adjusts first. Most tests use uniform pictures,
// where the expected references can be worked out by hand.
class SpotReferencesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { initialiseEngine(); }

    SpotReferencesTest() : ops(&settings)
    {
        settings.localAdjustments.Enabled = true;
        settings.localAdjustments.Spots.resize(1);
    }

    LocalAdjustmentSpot& spot() { return settings.localAdjustments.Spots[0]; }

    SpotReferences measure(const LabPlanes& picture, int scale = 1, const LocwavCurve& curve = LocwavCurve(),
                           bool curveInUse = false)
    {
        // Starts from a new record on every call, so nothing carries over between measurements.
        // Tests that need to see whether an output was written at all call the engine directly
        // with their own preset values.
        SpotReferences r;
        ops.computeSpotReferences(0, &picture, &picture, 0, 0, picture.width, picture.height, scale, r.hueBlurred,
                                  r.chromaBlurred, r.lightnessBlurred, r.hue, r.chroma, r.lightness, r.structure,
                                  r.meanLuminance, curve, curveInUse);
        return r;
    }

    ProcessingSettings settings;
    ImageOps ops;
};

} // namespace

TEST_F(SpotReferencesTest, UniformPictures)
{
    // Half of 32768 is 16384, which is 50 in L* after division by 327.68, while the mean luminance
    // is a fraction of 32768 and gives 0.5.
    SpotReferences r = measure(uniformLab(120, 100, 32768.f * 0.5f, 0.f, 0.f));
    EXPECT_NEAR(r.lightness, 50.0, 1e-4);
    EXPECT_NEAR(r.meanLuminance, 0.5f, 1e-6f);
    EXPECT_EQ(r.hue, 0.0);
    EXPECT_EQ(r.chroma, 0.0);
    EXPECT_EQ(r.structure, 0.0);

    r = measure(uniformLab(120, 100, 32768.f, 0.f, 0.f));
    // White would be L* 100, but the lightness reference stops at 95. The mean luminance has no
    // such limit and reaches 1.
    EXPECT_EQ(r.lightness, 95.0);
    EXPECT_NEAR(r.meanLuminance, 1.f, 1e-6f);

    // A uniform colour: its chroma and hue, in L* units and radians.
    r = measure(uniformLab(120, 100, 16000.f, 3000.f, 4000.f));
    // The planes form a 3-4-5 triangle: the root of 3000² + 4000² is 5000, so the chroma is 5000 /
    // 327.68, about 15.26.
    EXPECT_NEAR(r.chroma, 5000.0 / 327.68, 1e-3);
    EXPECT_NEAR(r.hue, std::atan2(4000.0, 3000.0), 1e-5);
    // Without denoise the blurred references stay 0.
    EXPECT_EQ(r.hueBlurred, 0.0);
    EXPECT_EQ(r.chromaBlurred, 0.0);
    EXPECT_EQ(r.lightnessBlurred, 0.0);
}

TEST_F(SpotReferencesTest, MeanLuminanceOfALargeSpotKeepsItsPrecision)
{
    // Four million samples: a float sum would have lost most of each one.
    spot().Extents = {1000, 1000, 1000, 1000};
    const SpotReferences r = measure(uniformLab(2000, 2000, 16000.f, 0.f, 0.f));
    EXPECT_NEAR(r.meanLuminance, 16000.f / 32768.f, 1e-5f);
}

TEST_F(SpotReferencesTest, SmallBoxSideFollowsTheCircleRadius)
{
    // Radius 18 at scale 1: the small box reaches 15 pixels from the centre.
    LabPlanes picture = uniformLab(201, 201, 10000.f, 0.f, 0.f);
    for (int y = 0; y < 201; ++y) {
        for (int x = 0; x < 201; ++x) {
            // The larger of the two distances makes square rings. The ring at 16 lies one pixel
            // beyond the box, so its bright values must not reach the mean.
            const int d = std::max(std::abs(x - 100), std::abs(y - 100));
            picture.L[y][x] = d == 16 ? 30000.f : 10000.f;
        }
    }
    EXPECT_NEAR(measure(picture).lightness, 10000.0 / 327.68, 1e-3);
    for (int x = 0; x < 201; ++x) {
        // Row 85 is the outermost row of the box. In a plain mean over 31 x 31 pixels, one row
        // brighter by 20000 adds about 645, or 2 L*, well above the 0.1 asked for.
        picture.L[85][x] = 30000.f; // 15 rows above the centre
    }
    EXPECT_GT(measure(picture).lightness, 10000.0 / 327.68 + 0.1);

    // Radius 3 at scale 2: R = 1, so the small box is the centre pixel alone.
    spot().SpotInt5 = 3;
    LabPlanes single = uniformLab(101, 101, 10000.f, 0.f, 0.f);
    single.L[50][50] = 20000.f;
    // The centre is the one bright pixel, so taking in even one neighbour of 10000 would pull the
    // mean below 20000.
    EXPECT_NEAR(measure(single, 2).lightness, 20000.0 / 327.68, 1e-3);
}

TEST_F(SpotReferencesTest, StructureOfAStepEdge)
{
    LabPlanes picture = uniformLab(120, 100, 8000.f, 0.f, 0.f);
    for (int y = 0; y < 100; ++y) {
        // The step lies between columns 61 and 62, right beside the middle column 60, so that the
        // spot at its default centre contains it.
        for (int x = 62; x < 120; ++x) {
            picture.L[y][x] = 24000.f;
        }
    }
    EXPECT_GT(measure(picture).structure, 100.0);
}

TEST_F(SpotReferencesTest, BlurredReferencesWhenTheSpotDenoises)
{
    spot().BlurNoiseEnabled = true;
    LocwavCurve curve;
    ASSERT_TRUE(curve.buildFromControlPoints({1.0, 0.0, 0.3, 0.35, 0.35, 1.0, 0.3, 0.35, 0.35}));
    // The blurred references need the denoise curve and its in-use flag as well as the blur group,
    // so all three are supplied here.
    const SpotReferences r = measure(uniformLab(120, 100, 16000.f, 3000.f, -4000.f), 1, curve, true);
    // The blurred box is zero-filled beyond nothing here: inside a uniform
    // picture it gives the picture's colour.
    EXPECT_NEAR(r.lightnessBlurred, 16000.0 / 327.68, 1e-2);
    EXPECT_NEAR(r.chromaBlurred, 5000.0 / 327.68, 1e-2);
    // The negative b puts the hue below zero, at about -0.93 radians, so a lost sign would be
    // noticed.
    EXPECT_NEAR(r.hueBlurred, std::atan2(-4000.0, 3000.0), 1e-4);
    // An inactive spot runs no denoise and measures no blurred colour.
    spot().Active = false;
    EXPECT_EQ(measure(uniformLab(120, 100, 16000.f, 3000.f, -4000.f), 1, curve, true).lightnessBlurred, 0.0);
}

TEST_F(SpotReferencesTest, SpotOutsideThePictureGivesDefinedZeros)
{
    // Far beyond the right and bottom edges (a record may hold any centre).
    spot().CenterX = 5000;
    spot().CenterY = 5000;
    // On a picture of 64 x 48 this centre falls at column (5000 + 1000) * 64 / 2000 = 192 and row
    // 144, and the tiny extents cannot reach back to the edge.
    spot().Extents = {10, 10, 10, 10};
    LabPlanes picture = uniformLab(64, 48, 16000.f, 100.f, 100.f);
    SpotReferences r;
    // Preset to 7 so that the zeros expected below prove that the call wrote them; a new record
    // could hold zeros already.
    r.hue = r.chroma = r.lightness = 7.0;
    ops.computeSpotReferences(0, &picture, &picture, 0, 0, 64, 48, 1, r.hueBlurred, r.chromaBlurred,
                              r.lightnessBlurred, r.hue, r.chroma, r.lightness, r.structure, r.meanLuminance,
                              LocwavCurve(), false);
    EXPECT_EQ(r.meanLuminance, 0.f);
    EXPECT_EQ(r.hue, 0.0);
    EXPECT_EQ(r.chroma, 0.0);
    EXPECT_EQ(r.lightness, 0.0);
    EXPECT_FALSE(std::isnan(r.structure));
}

TEST_F(SpotReferencesTest, NothingChangesWithTheGroupOffOrNoSuchSpot)
{
    const LabPlanes picture = uniformLab(64, 48, 16000.f, 0.f, 0.f);
    SpotReferences r;
    // Distinct values that no measurement of this picture would give, so any write to these
    // outputs would show.
    r.hue = 1.0;
    r.lightness = 2.0;
    r.meanLuminance = 3.f;
    settings.localAdjustments.Enabled = false;
    ops.computeSpotReferences(0, &picture, &picture, 0, 0, 64, 48, 1, r.hueBlurred, r.chromaBlurred,
                              r.lightnessBlurred, r.hue, r.chroma, r.lightness, r.structure, r.meanLuminance,
                              LocwavCurve(), false);
    EXPECT_EQ(r.hue, 1.0);
    EXPECT_EQ(r.lightness, 2.0);
    EXPECT_EQ(r.meanLuminance, 3.f);
    // The group is switched on again, so the index 4, with one spot in the list, is the sole
    // reason for the next call to do nothing.
    settings.localAdjustments.Enabled = true;
    ops.computeSpotReferences(4, &picture, &picture, 0, 0, 64, 48, 1, r.hueBlurred, r.chromaBlurred,
                              r.lightnessBlurred, r.hue, r.chroma, r.lightness, r.structure, r.meanLuminance,
                              LocwavCurve(), false);
    EXPECT_EQ(r.lightness, 2.0);
}

TEST(SpotStructure, SobelMagnitudeAgainstItsKernels)
{
    const int w = 9;
    const int h = 7;
    array2D<float> in(w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // A repeatable pattern of steps from 0 to 5200 with gradients both ways; at x = 1, y =
            // 1 it is 138 % 53 = 32, hence 3200.
            in[y][x] = static_cast<float>((x * 37 + y * 101) % 53) * 100.f;
        }
    }
    array2D<float> out(w, h);
    sobelGradientMagnitude(out.rows.data(), in.rows.data(), w, h, 0.f);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // The 3 x 3 kernels need a neighbour on each side, so the outermost rows and columns
            // have no gradient and are expected to be 0.
            if (y == 0 || x == 0 || y == h - 1 || x == w - 1) {
                EXPECT_EQ(out[y][x], 0.f);
                continue;
            }
            double gx = 0.0;
            double gy = 0.0;
            const int kx[3][3] = {{1, 0, -1}, {2, 0, -2}, {1, 0, -1}};
            const int ky[3][3] = {{1, 2, 1}, {0, 0, 0}, {-1, -2, -1}};
            for (int j = -1; j <= 1; ++j) {
                for (int i = -1; i <= 1; ++i) {
                    gx += kx[j + 1][i + 1] * in[y + j][x + i];
                    gy += ky[j + 1][i + 1] * in[y + j][x + i];
                }
            }
            // Each kernel sums to at most 4 * 5200 = 20800, so the magnitude stays under about
            // 29400 and below the limit of 32767 for this pattern.
            EXPECT_NEAR(out[y][x], std::min(std::sqrt(gx * gx + gy * gy), 32767.0), 1e-2) << x << ", " << y;
        }
    }
}

TEST(SpotStructure, FlatPictureHasNoStructure)
{
    // This test has no fixture to start the engine, so it does so itself before building the map.
    initialiseEngine();
    LabPlanes flat = uniformLab(40, 30, 12000.f, 50.f, -50.f);
    // Left without a size on purpose of the call: buildStructureMap must give it 40 x 30 entries,
    // as the loop below reads them all.
    array2D<float> map;
    buildStructureMap(40, 30, flat, 1.f, 0.f, map, 1);
    for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < 40; ++x) {
            EXPECT_NEAR(map[y][x], 0.f, 1e-3f);
        }
    }
}
