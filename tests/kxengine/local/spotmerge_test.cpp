// The merge family of the spot tools and the tool core's inverse merge.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "kxengine/array2D.h"
#include "kxengine/core/labplanes.h"
#include "kxengine/engine/enginestartup.h"
#include "kxengine/local/spotmerge.h"
#include "kxengine/local/spottoolcore.h"
#include "kxengine/ops/imageops.h"
#include "kxengine/params/processingsettings.h"
#include "support/uniformlab.h"

using namespace kxengine;

namespace {

// Larger than the working area by 12 columns and 8 rows on each side, so the tests have pixels
// that lie outside the spot.
constexpr int W = 64;
constexpr int H = 48;

// A spot in the middle of a W x H picture whose working area is
// [12, 52) x [8, 40); decoded defaults for the scope.
SpotWorkingParameters middleSpot()
{
    // The area [12, 52) x [8, 40) follows from centre minus and plus extent: 32 - 20 and 32 + 20,
    // 24 - 16 and 24 + 16. Pixel (32, 24) is the core pixel the tests probe.
    SpotWorkingParameters lp;
    lp.xc = 32.f;
    lp.yc = 24.f;
    lp.lx = lp.lxL = 20.f;
    lp.ly = lp.lyT = 16.f;
    lp.transitionValue = 60.f;
    lp.transitionWeakness = 1.f;
    lp.scopeBalanceLightness = 1.f;
    lp.scopeBalanceHue = 1.f;
    lp.scopeDecay = 2.f;
    lp.scopeRampExponent = 2.f;
    lp.commonMaskSensitivity = 60;
    lp.exposureSensitivity = 60;
    lp.colorSensitivity = 60;
    // Any start value but 0 would do; a 0 is rewritten by the merge, as the preview test below
    // shows.
    lp.deltaEPreviewColor = 5;
    return lp;
}

// The area buffers of a merge: copies of the picture over the area.
LabPlanes areaOf(const LabPlanes& picture, const SpotArea& area)
{
    // Pixel (0, 0) of the copy is pixel (xstart, ystart) of the picture, here (12, 8), and the
    // copy measures 40 x 32. The area must lie within the picture, as the loops do not check it.
    LabPlanes copy(area.width(), area.height());
    for (int y = 0; y < copy.height; ++y) {
        for (int x = 0; x < copy.width; ++x) {
            copy.L[y][x] = picture.L[area.ystart + y][area.xstart + x];
            copy.a[y][x] = picture.a[area.ystart + y][area.xstart + x];
            copy.b[y][x] = picture.b[area.ystart + y][area.xstart + x];
        }
    }
    return copy;
}

// A picture with texture and some colour; references of its centre.
LabPlanes texture()
{
    LabPlanes lab(W, H);
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            // The remainder runs from 0 to 28, so lightness jumps between neighbours within 12000
            // to 14716. Below, a stays positive and b negative, so the hue is defined at each
            // pixel.
            lab.L[y][x] = 12000.f + 97.f * ((x * 13 + y * 7) % 29);
            lab.a[y][x] = 900.f + 11.f * x;
            lab.b[y][x] = -700.f + 9.f * y;
        }
    }
    return lab;
}

// Takes x before y although the planes are indexed [y][x]. The hue is in radians and needs no
// scaling, since the common factor cancels in the ratio.
float hueOf(const LabPlanes& lab, int x, int y) { return std::atan2(lab.b[y][x], lab.a[y][x]); }
// Divided by 327.68 to match the unit of the lightness reference that goes with it.
float chromaOf(const LabPlanes& lab, int x, int y) { return std::hypot(lab.a[y][x], lab.b[y][x]) / 327.68f; }

// Gives each test new settings and operations. Only the tool core tests use ops; the merges take
// none.
class SpotMergeTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { initialiseEngine(); }
    SpotMergeTest() : ops(&settings) {}
    // Has to stay ahead of ops, which receives its address on construction.
    ProcessingSettings settings;
    ImageOps ops;
};

} // namespace

// A result equal to its base carries no change, so whatever weight scope and transition give a
// pixel, the input must come back bit for bit. Exact comparison is intended: rounding that creeps
// into the blend would fail here.
TEST_F(SpotMergeTest, UnitGainResultMergesToTheInputExactly)
{
    SpotWorkingParameters lp = middleSpot();
    const LabPlanes input = texture();
    // One output serves every kind in the loop, which works because each pass has to leave it
    // equal to the input.
    LabPlanes output(input);
    const SpotArea area = spotWorkingArea(lp, W, H, 0, 0);
    const LabPlanes base = areaOf(input, area);
    LabPlanes result(base);
    for (int kind : {0, 1, 2, 8, 9, 10, 11, 20, 30}) {
        ASSERT_TRUE(mergeSpotResult(2, kind, base, result, nullptr, hueOf(input, 32, 24), chromaOf(input, 32, 24),
                                    input.L[24][32] / 327.68f, 0.f, 0.f, nullptr, lp, input, output, 0, 0, 1));
        for (int y = 0; y < H; ++y) {
            for (int x = 0; x < W; ++x) {
                ASSERT_EQ(output.L[y][x], input.L[y][x]) << kind << " " << x << ", " << y;
                ASSERT_EQ(output.a[y][x], input.a[y][x]);
                ASSERT_EQ(output.b[y][x], input.b[y][x]);
            }
        }
    }
}

// Adds a fixed change to a uniform picture, then checks it pixel by pixel against the zone that
// the transition function reports.
TEST_F(SpotMergeTest, ChangeReachesTheCoreAndNeverZoneZero)
{
    SpotWorkingParameters lp = middleSpot();
    const LabPlanes input = uniformLab(W, H, 10000.f, 600.f, 300.f);
    // A sentinel output shows every pixel the merge writes.
    LabPlanes output = uniformLab(W, H, -1.f, -1.f, -1.f);
    const SpotArea area = spotWorkingArea(lp, W, H, 0, 0);
    const LabPlanes base = areaOf(input, area);
    LabPlanes result(base);
    for (int y = 0; y < result.height; ++y) {
        for (int x = 0; x < result.width; ++x) {
            // Only L and a move, by 1000 and 100, which gives 11000 and 700 at full weight.
            result.L[y][x] += 1000.f;
            result.a[y][x] += 100.f;
        }
    }
    // The references are the picture's own colour, so the scope does not reduce the change and
    // only the transition does.
    const float hue = std::atan2(300.f, 600.f);
    const float chroma = std::hypot(600.f, 300.f) / 327.68f;
    ASSERT_TRUE(mergeSpotResult(2, ExposureMerge, base, result, nullptr, hue, chroma, 10000.f / 327.68f, 0.f, 0.f,
                                nullptr, lp, input, output, 0, 0, 1));
    EXPECT_FLOAT_EQ(output.L[24][32], 11000.f); // core, the reference colour: full change
    EXPECT_FLOAT_EQ(output.a[24][32], 700.f);
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            int zone;
            float t;
            // Row comes before column here, and zone and t are outputs.
            mergeTransition(lp, y, x, 0, 0, zone, t);
            if (zone == kSpotOutside) {
                ASSERT_EQ(output.L[y][x], -1.f) << x << ", " << y;
            } else {
                // A pixel of the spot that was skipped would still hold -1 and fail the lower
                // limit; a weight above 1 would fail the upper one.
                ASSERT_GE(output.L[y][x], 10000.f);
                ASSERT_LE(output.L[y][x], 11000.f);
            }
        }
    }
}

// Feeds a result far from the input in lightness and colour. Lightness follows up to the ceiling,
// whereas the 5000 and -5000 of a and b must not reach the output.
TEST_F(SpotMergeTest, LightnessOnlyAndTheLightnessCeiling)
{
    SpotWorkingParameters lp = middleSpot();
    lp.lightnessOnly = true;
    const LabPlanes input = uniformLab(W, H, 30000.f, 600.f, 300.f);
    LabPlanes output(input);
    const SpotArea area = spotWorkingArea(lp, W, H, 0, 0);
    const LabPlanes base = areaOf(input, area);
    // Result buffers have the size of the working area, not of the picture.
    LabPlanes result = uniformLab(area.width(), area.height(), 60000.f, 5000.f, -5000.f);
    ASSERT_TRUE(mergeSpotResult(2, ColorLightMerge, base, result, nullptr, std::atan2(300.f, 600.f),
                                std::hypot(600.f, 300.f) / 327.68f, 30000.f / 327.68f, 0.f, 0.f, nullptr, lp, input,
                                output, 0, 0, 1));
    EXPECT_EQ(output.L[24][32], 32767.f); // the general merge stops lightness at 32767
    EXPECT_EQ(output.a[24][32], 600.f);
    EXPECT_EQ(output.b[24][32], 300.f);
}

// The merge changes the parameters it is given: a preview colour of 0 is stored back as -1. A
// caller that uses lp again afterwards sees the new value.
TEST_F(SpotMergeTest, PreviewColourZeroBecomesBlue)
{
    SpotWorkingParameters lp = middleSpot();
    lp.deltaEPreviewColor = 0;
    lp.deltaEPreview = true;
    // The picture is neutral and the result equals its base, so the colour in the output can only
    // come from the preview.
    const LabPlanes input = uniformLab(W, H, 10000.f, 0.f, 0.f);
    LabPlanes output(input);
    const SpotArea area = spotWorkingArea(lp, W, H, 0, 0);
    const LabPlanes base = areaOf(input, area);
    LabPlanes result(base);
    ASSERT_TRUE(mergeSpotResult(2, LogEncodingMerge, base, result, nullptr, 0.f, 0.f, 10000.f / 327.68f, 0.f, 0.f,
                                nullptr, lp, input, output, 0, 0, 1));
    EXPECT_EQ(lp.deltaEPreviewColor, -1);
    EXPECT_EQ(output.a[24][32], 0.f);
    EXPECT_LT(output.b[24][32], 0.f); // blue: the scope shown at full weight
}

// Equalising rewrites the caller's result buffer, which is why the check reads result and not
// output.
TEST_F(SpotMergeTest, ToneMappingEqualizeTakesTheInputStatistics)
{
    SpotWorkingParameters lp = middleSpot();
    lp.toneMappingEqualize = true;
    lp.toneMapSensitivity = 100;
    const LabPlanes input = texture();
    LabPlanes output(input);
    const SpotArea area = spotWorkingArea(lp, W, H, 0, 0);
    const LabPlanes base = areaOf(input, area);
    // 20000 lies above the input's highest lightness of 14716, so a buffer left as it was could
    // not pass for the mean.
    LabPlanes result = uniformLab(area.width(), area.height(), 20000.f, 0.f, 0.f);
    ASSERT_TRUE(mergeSpotResult(2, ToneMappingMerge, base, result, nullptr, 0.f, 0.f, 0.f, 0.f, 0.f, nullptr, lp,
                                input, output, 0, 0, 1));
    // A uniform result has no deviation: it takes the input area's mean.
    double sum = 0.0;
    // Averages the working area only, 40 x 32 = 1280 pixels, in double to keep rounding far below
    // the tolerance of 0.5.
    for (int y = area.ystart; y < area.yend; ++y) {
        for (int x = area.xstart; x < area.xend; ++x) {
            sum += input.L[y][x];
        }
    }
    EXPECT_NEAR(result.L[5][5], sum / (area.width() * area.height()), 0.5);
}

// The working area is 40 x 32 but the buffers are 10 x 10. The merge must report false and leave
// the output alone, since indexing them by area would run past their ends.
TEST_F(SpotMergeTest, MismatchedBuffersWriteNothing)
{
    SpotWorkingParameters lp = middleSpot();
    const LabPlanes input = texture();
    LabPlanes output(input);
    const LabPlanes base(10, 10);
    LabPlanes result(10, 10);
    EXPECT_FALSE(mergeSpotResult(2, 0, base, result, nullptr, 0.f, 0.f, 0.f, 0.f, 0.f, nullptr, lp, input, output, 0,
                                 0, 1));
    EXPECT_EQ(output.L[24][32], input.L[24][32]);
}

TEST_F(SpotMergeTest, BlurMergesNormalAndInverse)
{
    SpotWorkingParameters lp = middleSpot();
    lp.blurSensitivity = 60;
    const LabPlanes input = uniformLab(W, H, 10000.f, 600.f, 300.f);
    const float hue = std::atan2(300.f, 600.f);
    const float chroma = std::hypot(600.f, 300.f) / 327.68f;
    const SpotArea area = spotWorkingArea(lp, W, H, 0, 0);
    LabPlanes result = uniformLab(area.width(), area.height(), 12000.f, 600.f, 300.f);
    LabPlanes output(input);
    // The result travels with its position in the picture, so picture pixel (32, 24) is read from
    // buffer pixel (32 - 12, 24 - 8) = (20, 16). A wrong origin would shift the merged content.
    ASSERT_TRUE(mergeBlurResult({&result, area.xstart, area.ystart}, {}, nullptr, hue, chroma, 10000.f / 327.68f, lp,
                                input, output, 0, 0, 1));
    EXPECT_FLOAT_EQ(output.L[24][32], 12000.f);
    EXPECT_EQ(output.L[0][0], 10000.f);
    // Inverse: the core keeps the input, the outside takes the result.
    const LabPlanes whole = uniformLab(W, H, 12000.f, 600.f, 300.f);
    LabPlanes inverse(input);
    ASSERT_TRUE(mergeBlurResultInverse({}, nullptr, lp, hue, chroma, 10000.f / 327.68f, input, inverse, whole, 0, 0, 1));
    EXPECT_EQ(inverse.L[24][32], 10000.f);
    EXPECT_FLOAT_EQ(inverse.L[0][0], 12000.f);
    // Lightness written by the other members may exceed 32767.
    LabPlanes bright = uniformLab(area.width(), area.height(), 50000.f, 600.f, 300.f);
    // The output still holds the 12000 of the first merge, yet the core ends at exactly 50000:
    // earlier content leaves no trace there.
    ASSERT_TRUE(mergeBlurResult({&bright, area.xstart, area.ystart}, {}, nullptr, hue, chroma, 10000.f / 327.68f, lp,
                                input, output, 0, 0, 1));
    EXPECT_FLOAT_EQ(output.L[24][32], 50000.f);
}

// Covers both sharpening merges and the denoise merge: the normal ones change the core and keep
// the corner, the inverse one does the opposite.
TEST_F(SpotMergeTest, SharpenAndDenoiseMerges)
{
    SpotWorkingParameters lp = middleSpot();
    lp.sharpenSensitivity = 60;
    lp.denoiseSensitivity = 60;
    const LabPlanes input = uniformLab(W, H, 10000.f, 600.f, 300.f);
    const float hue = std::atan2(300.f, 600.f);
    const float chroma = std::hypot(600.f, 300.f) / 327.68f;
    // Sharpening delivers lightness only, as a single plane, so a and b of the output have to stay
    // those of the input.
    array2D<float> sharpened(W, H);
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            sharpened[y][x] = 10500.f;
        }
    }
    LabPlanes output(input);
    // Passes row pointers into sharpened, which must stay alive and keep its size during the call.
    ASSERT_TRUE(mergeSharpenResult(sharpened.rows.data(), 0, 0, W, H, hue, chroma, 10000.f / 327.68f, lp, input,
                                   output, 0, 0, 1));
    EXPECT_FLOAT_EQ(output.L[24][32], 10500.f);
    EXPECT_EQ(output.a[24][32], 600.f);
    EXPECT_EQ(output.L[0][0], 10000.f);
    LabPlanes inverse(input);
    ASSERT_TRUE(mergeSharpenResultInverse(sharpened.rows.data(), 0, 0, W, H, hue, chroma, 10000.f / 327.68f, lp,
                                          input, inverse, 0, 0, 1));
    EXPECT_EQ(inverse.L[24][32], 10000.f);
    EXPECT_FLOAT_EQ(inverse.L[0][0], 10500.f);

    const LabPlanes denoised = uniformLab(W, H, 9000.f, 600.f, 300.f);
    LabPlanes cleaned(input);
    // The references come as hue, lightness, chroma here, while the other merges take hue, chroma,
    // lightness. They are plain floats, so the compiler does not notice a swap.
    ASSERT_TRUE(mergeDenoiseResult(lp, {}, 4, hue, 10000.f / 327.68f, chroma, input, cleaned, {&denoised, 0, 0}, 0, 0,
                                   1));
    EXPECT_FLOAT_EQ(cleaned.L[24][32], 9000.f);
    EXPECT_EQ(cleaned.L[0][0], 10000.f);
}

// The tool core works as an inverse: it processes the surroundings and keeps the core. Its return
// value tells whether it handled the requested tool.
TEST_F(SpotMergeTest, ToolCoreKeepsTheCoreAndFollowsTheScope)
{
    SpotWorkingParameters lp = middleSpot();
    lp.shadowsHighlightsActive = true;
    lp.shadowsHighlightsMethodCode = 0;
    lp.shadowsHighlightsShadows = 60;
    lp.shadowsHighlightsRadius = 10;
    lp.shadowsHighlightsShadowWidth = 80;
    lp.shadowsHighlightsSensitivity = 100;
    LabPlanes original = texture();
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            // Runs from 3000 to 3000 + 50 x 63 = 6150; the core pixel holds 3000 + 50 x 32 = 4600
            // and must keep it.
            original.L[y][x] = 3000.f + 50.f * x; // dark: shadows lift it
        }
    }
    LabPlanes transformed(original);
    // Left at its defaults, so no curve takes part.
    SpotToolCoreTables tables;
    ASSERT_TRUE(applySpotToolCore(ops, false, false, 0, ShadowsHighlightsCore, lp, nullptr, tables, original,
                                  transformed, 0, 0, hueOf(original, 32, 24), chromaOf(original, 32, 24),
                                  original.L[24][32] / 327.68f, 1));
    EXPECT_EQ(transformed.L[24][32], original.L[24][32]); // core
    EXPECT_GT(transformed.L[2][2], original.L[2][2]);     // outside, lifted
    // Exposure and the tone equalizer belong to their tools: nothing yet.
    LabPlanes untouched(original);
    // Both refused calls share one output, so the final check on it covers the two together.
    EXPECT_FALSE(applySpotToolCore(ops, false, false, 0, ExposureToolCore, lp, nullptr, tables, original, untouched, 0,
                                   0, 0.f, 0.f, 0.f, 1));
    lp.shadowsHighlightsMethodCode = 1;
    EXPECT_FALSE(applySpotToolCore(ops, true, false, 0, ShadowsHighlightsCore, lp, nullptr, tables, original,
                                   untouched, 0, 0, 0.f, 0.f, 0.f, 1));
    EXPECT_EQ(untouched.L[2][2], original.L[2][2]);
}

// Runs the colour and light tool three times over one uniform picture: with sensitivity below 75,
// above it, and with a chroma curve.
TEST_F(SpotMergeTest, ToolCoreColourAndLightOutsideTheScope)
{
    SpotWorkingParameters lp = middleSpot();
    lp.colorChroma = 50;
    lp.colorLightness = -100.f; // the target lightness is black
    const LabPlanes original = uniformLab(W, H, 10000.f, 600.f, 300.f);
    SpotToolCoreTables tables;
    // References far from every colour: scope weight 0 outside the spot.
    const float farHue = -2.f;
    const float farChroma = 90.f;
    const float farLightness = 95.f;
    lp.colorSensitivity = 60; // below 75 the weight 0 keeps the original
    LabPlanes kept(original);
    ASSERT_TRUE(applySpotToolCore(ops, false, false, 0, ColorLightCore, lp, nullptr, tables, original, kept, 0, 0,
                                  farHue, farChroma, farLightness, 1));
    EXPECT_EQ(kept.L[1][1], 10000.f);
    EXPECT_EQ(kept.a[1][1], 600.f);
    lp.colorSensitivity = 80; // from 75 on the target and the chroma act whatever the weight
    LabPlanes moved(original);
    ASSERT_TRUE(applySpotToolCore(ops, false, false, 0, ColorLightCore, lp, nullptr, tables, original, moved, 0, 0,
                                  farHue, farChroma, farLightness, 1));
    EXPECT_EQ(moved.L[1][1], 0.f);
    // A chroma setting of 50 means a factor of 1 + 50 / 100, which turns 600 into 900 and 300 into
    // 450.
    EXPECT_FLOAT_EQ(moved.a[1][1], 600.f * 1.5f);
    EXPECT_FLOAT_EQ(moved.b[1][1], 300.f * 1.5f);
    EXPECT_EQ(moved.L[24][32], 10000.f); // the core is the original's

    // A chroma curve that more than doubles the chroma: the factor stops at 2.4.
    LUTf curve(65536, LUT_CLIP_BELOW | LUT_CLIP_ABOVE);
    for (int i = 0; i < 65536; ++i) {
        // Asks for ten times the chroma at each index, far beyond the limit, so the test does not
        // hinge on the exact curve position.
        curve[i] = 10.f * static_cast<float>(i);
    }
    tables.chromaTable = &curve;
    // The pointer comes with a separate flag that marks the table as in use; this test sets both.
    tables.chromaTableUsed = true;
    // Lightness and chroma settings go back to 0 so that the curve alone changes the colour.
    lp.colorLightness = 0.f;
    lp.colorChroma = 0;
    lp.colorSensitivity = 100;
    LabPlanes boosted(original);
    // Now the references are the picture's own colour, so the scope gives full weight and the
    // limited factor arrives undiminished.
    ASSERT_TRUE(applySpotToolCore(ops, false, false, 0, ColorLightCore, lp, nullptr, tables, original, boosted, 0, 0,
                                  std::atan2(300.f, 600.f), std::hypot(600.f, 300.f) / 327.68f, 10000.f / 327.68f, 1));
    // 600 x 2.4 = 1440, where the curve alone would give about 6000.
    EXPECT_NEAR(boosted.a[1][1], 600.f * 2.4f, 0.5f);
}
