// The spot mask builder, the scope weight map, the soft radius, the guided
// softening of a mask plane, applying and showing a mask, and the spot's
// graduated filter.
#include <gtest/gtest.h>

#include <cmath>

#include "kxengine/core/labplanes.h"
#include "kxengine/engine/enginestartup.h"
#include "kxengine/local/guidedmasksoftening.h"
#include "kxengine/local/softradiusfilter.h"
#include "kxengine/local/spotgraduatedfilter.h"
#include "kxengine/local/spotmaskbuilder.h"
#include "kxengine/local/spotmaskdisplay.h"
#include "kxengine/local/spotscopemap.h"
#include "kxengine/local/spotshape.h"
#include "kxengine/ops/imageops.h"
#include "kxengine/params/processingsettings.h"
#include "spottoolfixture.h"
#include "support/uniformlab.h"

using namespace kxengine;

namespace {

// A spot covering a 60 x 40 picture's middle, core up to 60 % of the extents.
SpotWorkingParameters middleSpot()
{
    // The extents run from x = 30 - 25 = 5 to 55 and from y = 20 - 15 = 5 to 35, so pixel (30, 20)
    // lies in the core and the corner (0, 0) outside. The tests probe these two places, so a
    // changed centre or extent moves what they check.
    SpotWorkingParameters lp;
    lp.xc = 30.f;
    lp.yc = 20.f;
    lp.lx = lp.lxL = 25.f;
    lp.ly = lp.lyT = 15.f;
    lp.transitionValue = 60.f;
    lp.transitionWeakness = 1.f;
    lp.scopeBalanceLightness = 1.f;
    lp.scopeBalanceHue = 1.f;
    lp.waveletFilterLength = 6;
    return lp;
}

// Starts the engine once for the suite, while gtest builds a fresh fixture, and so fresh settings
// and operations, for each test.
class SpotMaskTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { initialiseEngine(); }
    SpotMaskTest() : ops(&settings) {}

    // A request over the whole 60 x 40 picture.
    static SpotMaskRequest request()
    {
        // The other fields keep their defaults, which leave the mask off: a test that wants one
        // must set maskEnabled itself.
        SpotMaskRequest r;
        r.width = 60;
        r.height = 40;
        return r;
    }

    // Declared before ops, because members are constructed in declaration order and ops is built
    // from the address of settings.
    ProcessingSettings settings;
    ImageOps ops;
};

using spottest::samePicture;

} // namespace

// Runs the builder with the default request. The a and b planes of the source take the 800 and
// -600 of the base, while its lightness stays at its own 5000.
TEST_F(SpotMaskTest, WithoutAMaskOnlyTheSourceColourIsCopied)
{
    const SpotWorkingParameters lp = middleSpot();
    LabPlanes base = uniformLab(60, 40, 12000.f, 800.f, -600.f);
    const LabPlanes reserved(base);
    LabPlanes source = uniformLab(60, 40, 5000.f, 0.f, 0.f);
    // Mask and applied get fill values of their own, 7 and 9, so that a stray write to either
    // would show in the comparison.
    LabPlanes mask = uniformLab(60, 40, 7.f, 7.f, 7.f);
    LabPlanes applied = uniformLab(60, 40, 9.f, 9.f, 9.f);
    // The copies must be taken before the call, since the builder receives these planes for
    // writing.
    const LabPlanes maskBefore(mask);
    const LabPlanes appliedBefore(applied);
    const LabPlanes baseBefore(base);
    buildSpotMask(ops, request(), lp, source, mask, applied, base, reserved);
    EXPECT_TRUE(samePicture(mask, maskBefore));
    EXPECT_TRUE(samePicture(applied, appliedBefore));
    EXPECT_TRUE(samePicture(base, baseBefore));
    EXPECT_EQ(source.L[10][10], 5000.f);
    EXPECT_EQ(source.a[10][10], 800.f);
    EXPECT_EQ(source.b[39][59], -600.f);
}

// Expects 32768 - 10000 = 22768 across the picture. The sampled points include (0, 0), so the mask
// is built over the whole request and not just within the spot.
TEST_F(SpotMaskTest, LightnessShortcutInvertsTheSourceLightness)
{
    const SpotWorkingParameters lp = middleSpot();
    LabPlanes base = uniformLab(60, 40, 10000.f, 0.f, 0.f);
    const LabPlanes reserved(base);
    LabPlanes source(base);
    LabPlanes mask(60, 40, true);
    LabPlanes applied(60, 40, true);
    SpotMaskRequest r = request();
    r.maskEnabled = true;
    r.lightnessShortcut = 1;
    buildSpotMask(ops, r, lp, source, mask, applied, base, reserved);
    for (int y = 0; y < 40; y += 7) {
        for (int x = 0; x < 60; x += 11) {
            EXPECT_NEAR(mask.L[y][x], 22768.f, 3.f) << x << ", " << y;
        }
    }
}

TEST_F(SpotMaskTest, LightnessCurveSetsTheMaskStrength)
{
    const SpotWorkingParameters lp = middleSpot();
    LabPlanes base = uniformLab(60, 40, 16000.f, 0.f, 0.f);
    const LabPlanes reserved(base);
    LabPlanes source(base);
    LabPlanes mask(60, 40, true);
    LabPlanes applied(60, 40, true);
    // A constant table makes the expected strength independent of how lightness is turned into an
    // index.
    LUTf quarter(501, LUT_CLIP_BELOW | LUT_CLIP_ABOVE);
    for (int i = 0; i < 501; ++i) {
        quarter[i] = 0.25f;
    }
    SpotMaskRequest r = request();
    r.maskEnabled = true;
    // The request holds only the address of the table, so the table has to outlive the call.
    r.lightnessCurve = {&quarter, true};
    buildSpotMask(ops, r, lp, source, mask, applied, base, reserved);
    // Weight 1 - 0.25 of full strength, through the identity gamma table.
    EXPECT_NEAR(mask.L[20][30], 0.75f * 32768.f, 4.f);
    // An inverted mask takes the curve value itself.
    r.invertMask = true;
    // Builds into the same planes again. The expected 0.25 x 32768 = 8192 also shows that the new
    // mask replaces the 24576 of the first run and is not added to it.
    buildSpotMask(ops, r, lp, source, mask, applied, base, reserved);
    EXPECT_NEAR(mask.L[20][30], 0.25f * 32768.f, 4.f);
}

// Builds the same mask twice, once plain and once with hue rotation and wavelet shaping switched
// on but set to have no effect, and compares the two.
TEST_F(SpotMaskTest, NeutralHueRotationAndLevelsOutOfRangeChangeNothing)
{
    const SpotWorkingParameters lp = middleSpot();
    LabPlanes base = uniformLab(60, 40, 16000.f, 900.f, 300.f);
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 60; ++x) {
            // Lightness climbs from 8000 to 8000 + 150 x 59 + 90 x 39 = 20360, so the
            // decomposition has a varying plane to take apart and rebuild.
            base.L[y][x] = 8000.f + 150.f * x + 90.f * y;
        }
    }
    const LabPlanes reserved(base);
    LUTf ramp(501, LUT_CLIP_BELOW | LUT_CLIP_ABOVE);
    LUTf neutral(501, LUT_CLIP_BELOW | LUT_CLIP_ABOVE);
    LUTf raised(501, LUT_CLIP_BELOW | LUT_CLIP_ABOVE);
    for (int i = 0; i < 501; ++i) {
        // Rises from 0 to 0.5, so the mask strength varies with lightness and the mask is not
        // flat.
        ramp[i] = static_cast<float>(i) / 1000.f;
        neutral[i] = 0.5f;
        raised[i] = 0.8f;
    }
    SpotMaskRequest r = request();
    r.maskEnabled = true;
    r.lightnessCurve = {&ramp, true};
    LabPlanes source(base);
    LabPlanes plain(60, 40, true);
    LabPlanes applied(60, 40, true);
    buildSpotMask(ops, r, lp, source, plain, applied, base, reserved);

    // Copied from r so that the mask switch and the lightness curve are the same in both runs and
    // only the shaping differs.
    SpotMaskRequest shaped = r;
    shaped.hueRotationCurve = {&neutral, true};
    shaped.waveletCurve = {&raised, true};
    shaped.levelFadeInFrom = 9; // beyond every level: decomposed and rebuilt unchanged
    shaped.levelFadeInTo = 9;
    shaped.gradientChannel = -1;
    // A fresh copy, because the builder writes to the source it is given.
    LabPlanes source2(base);
    LabPlanes mask(60, 40, true);
    buildSpotMask(ops, shaped, lp, source2, mask, applied, base, reserved);
    // The rebuild clamps coefficient indices at the border: the outer lines
    // come back only approximately (measured: 155 at worst).
    for (int y = 0; y < 40; y += 3) {
        for (int x = 0; x < 60; x += 5) {
            const bool border = y < 8 || y >= 32 || x < 8 || x >= 52;
            // Inside the 8 pixel frame the rebuild must agree to 0.5; in the frame the limit of
            // 170 sits just above the measured 155.
            EXPECT_NEAR(mask.L[y][x], plain.L[y][x], border ? 170.f : 0.5f) << x << ", " << y;
            EXPECT_NEAR(mask.a[y][x], plain.a[y][x], 1e-3f);
            EXPECT_NEAR(mask.b[y][x], plain.b[y][x], 1e-3f);
        }
    }
}

// The base is both input and output here: with a lightness blend set, the finished mask is applied
// to it. The test fixes only the direction of the change in the core, not its size.
TEST_F(SpotMaskTest, AppliedMaskChangesTheBaseOnlyInsideTheSpot)
{
    const SpotWorkingParameters lp = middleSpot();
    LabPlanes base = uniformLab(60, 40, 10000.f, 500.f, 500.f);
    const LabPlanes before(base);
    const LabPlanes reserved(base);
    LabPlanes source(base);
    LabPlanes mask(60, 40, true);
    LabPlanes applied(60, 40, true);
    SpotMaskRequest r = request();
    r.maskEnabled = true;
    r.lightnessShortcut = 1;
    r.blendLightness = 0.1f;
    buildSpotMask(ops, r, lp, source, mask, applied, base, reserved);
    EXPECT_EQ(base.L[0][0], before.L[0][0]); // outside the spot
    EXPECT_GT(base.L[20][30], before.L[20][30]); // in its core
}

TEST(SoftGuidedRadii, FollowTheSoftRadiusAndTheScale)
{
    SoftGuidedRadii r = softGuidedRadii(-2.f, 1);
    // Adding 0.5 before truncating rounds to nearest: 4 x 0.5 + 0.5 = 2.5 gives 2, and 25 x 0.5 +
    // 0.5 = 13 gives 13.
    EXPECT_EQ(r.chroma, std::max(1, static_cast<int>(4.f * 0.5f + 0.5f)));
    EXPECT_EQ(r.lightness, static_cast<int>(25.f * 0.5f + 0.5f));
    EXPECT_EQ(r.epsilon, 0.001f);
    r = softGuidedRadii(1.f, 3); // 4 div 3 = 1
    EXPECT_EQ(r.chroma, 2);
    // 25 div 3 = 8, doubled to 16. The division is done in integers first; 25 / 3 doubled as a
    // float would round to 17.
    EXPECT_EQ(r.lightness, 16);
    EXPECT_NEAR(r.epsilon, 0.0000499f + 0.00001f, 1e-9f);
    r = softGuidedRadii(3.f, 5); // above scale 4, 4 div scale is 0: the chroma radius is 1
    EXPECT_EQ(r.chroma, 1);
    r = softGuidedRadii(3.f, 26);
    EXPECT_EQ(r.chroma, 1);
    // 25 div 26 is 0 as well, so the lightness radius also rests on its lower bound of 1.
    EXPECT_EQ(r.lightness, 1);
}

TEST(SpotScopeMap, ReferenceColourAndRegimes)
{
    // Planes hold 327.68 per unit of L*, a* and b*. Pixel 0 is exactly the reference colour: hue
    // 0, chroma 20, lightness 50.
    LabPlanes lab = uniformLab(3, 1, 50.f * 327.68f, 20.f * 327.68f, 0.f);
    lab.L[0][1] = 80.f * 327.68f; // 30 L* away
    lab.L[0][2] = 58.f * 327.68f; // 8 L* away
    array2D<float> map(3, 1);
    buildScopeWeightMap(map.rows.data(), 3, 1, lab, 0.f, 20.f, 50.f, 20.f, 5.f, 105.f, 6.f, 1.f, 80.f, 80, 1.f, 1.f);
    EXPECT_EQ(map[0][0], 1.f);
    EXPECT_EQ(map[0][1], 0.f);
    // Between the distances 5 and 20 the weight falls linearly from 1 to 0, here to -12 / -15 =
    // 0.8.
    EXPECT_NEAR(map[0][2], (8.f - 20.f) / (5.f - 20.f), 1e-5f);
    // Sensitivity 81 against limit 80: the high regime.
    buildScopeWeightMap(map.rows.data(), 3, 1, lab, 0.f, 20.f, 50.f, 20.f, 5.f, 105.f, 6.f, 1.f, 80.f, 81, 1.f, 1.f);
    EXPECT_EQ(map[0][0], 1.f);
    // The ramp from 6 to 105 gives 75 / 99 = 0.758 at distance 30. F spreads the missing 0.242
    // over the 20 steps from sensitivity 80 to 100, so the weight at 81 is 1 - 19 F = 0.770 and
    // would reach 1 at 100.
    const float F = (1.f - (30.f - 105.f) / (6.f - 105.f)) / 20.f;
    EXPECT_NEAR(map[0][1], F * 81.f + 1.f - 100.f * F, 1e-5f);
}

TEST(SoftRadiusFilter, ZeroRadiusAndFlatPlanes)
{
    // This test has no fixture, so it starts the engine itself, possibly after the suite above has
    // already done so.
    initialiseEngine();
    LabPlanes guide = uniformLab(30, 20, 15000.f, 0.f, 0.f);
    LabPlanes target = uniformLab(30, 20, 9000.f, 0.f, 0.f);
    // A single spike, which smoothing would flatten, makes the zero radius case a real check.
    target.L[5][5] = 20000.f;
    const LabPlanes before(target);
    // Height comes before width in this call, the reverse of uniformLab.
    softRadiusFilter(guide, target, 0.f, 20, 30, 0.001f, 1e-5f, 0.5f, 1, SoftRadiusMode::Linear);
    EXPECT_TRUE(samePicture(target, before));
    LabPlanes flat = uniformLab(30, 20, 9000.f, 0.f, 0.f);
    for (SoftRadiusMode mode : {SoftRadiusMode::Linear, SoftRadiusMode::Luminance}) {
        for (float r : {-1.f, 2.f}) {
            // The filter works in place, so each mode and radius starts from its own copy.
            LabPlanes t(flat);
            softRadiusFilter(guide, t, r, 20, 30, 0.001f, 1e-5f, 1.f, 1, mode);
            EXPECT_NEAR(t.L[10][10], 9000.f, 1.f);
        }
    }
}

TEST(GuidedMaskSoftening, ConstantMaskComesBack)
{
    LabPlanes image = uniformLab(20, 16, 12000.f, 0.f, 0.f);
    array2D<float> mask(20, 16);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 20; ++x) {
            mask[y][x] = 40.f;
        }
    }
    softenSpotMaskGuided(image, mask, 30.f, 16, 20, 0.001, 1e-5, 0.5f, 1);
    EXPECT_EQ(mask[8][8], 40.f);
    // A minimum of 100 leaves nothing to normalise: unchanged, no NaN.
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 20; ++x) {
            mask[y][x] = 100.f;
        }
    }
    softenSpotMaskGuided(image, mask, 30.f, 16, 20, 0.001, 1e-5, 0.5f, 1);
    // A NaN would fail here too, as it compares unequal to everything.
    EXPECT_EQ(mask[3][3], 100.f);
}

TEST(ShowSpotMask, WritesTheMaskInsideTheSpot)
{
    const SpotWorkingParameters lp = middleSpot();
    LabPlanes output = uniformLab(60, 40, 1.f, 1.f, 1.f);
    const LabPlanes mask = uniformLab(60, 40, 40000.f, 100.f, 200.f);
    // Only the a and b planes are passed on, as multipliers of the mask's colour: 100 x 0.5 = 50
    // and 200 x 2 = 400.
    const LabPlanes factors = uniformLab(60, 40, 0.f, 0.5f, 2.f);
    showSpotMask(10, lp, 0, 0, 0, 0, 60, 40, factors.a, factors.b, output, mask, 0);
    // The mask's 40000 is first cut to 32767, then 10 x 400 is added.
    EXPECT_EQ(output.L[20][30], 32767.f + 4000.f);
    EXPECT_EQ(output.a[20][30], 50.f);
    EXPECT_EQ(output.b[20][30], 400.f);
    EXPECT_EQ(output.L[0][0], 1.f);
    // The inverse shows the outside only.
    LabPlanes outside = uniformLab(60, 40, 1.f, 1.f, 1.f);
    showSpotMask(-1, lp, 0, 0, 0, 0, 60, 40, factors.a, factors.b, outside, mask, 1);
    EXPECT_EQ(outside.L[20][30], 1.f);
    // 32767 + 560 = 33327 in lightness, and 400 + 6720 + 30000 = 37120 in b.
    EXPECT_EQ(outside.L[0][0], 32767.f + 400.f * 1.4f);
    EXPECT_EQ(outside.b[0][0], 400.f + 400.f * 1.4f * 12.f + 30000.f);
}

TEST(SpotGraduatedFilter, ChannelsAndGeometry)
{
    SpotWorkingParameters lp = middleSpot();
    lp.feather = 25.f;
    lp.exposureMaskGradientStrength = 1.f;
    lp.colorGradientChroma = 2.f;
    lp.vibranceGradientChroma = -2.f;
    lp.waveletGradientStrength = -3.f;
    float strength;
    float angle;
    spotGradientStrengthAndAngle(lp, ExposureMaskGradient, strength, angle);
    EXPECT_EQ(strength, -1.f);
    spotGradientStrengthAndAngle(lp, ColorChromaGradient, strength, angle);
    // Channels scale and sign their setting differently: chroma of colour 2 x 0.6, vibrance -2 x
    // 0.5, while exposure and local contrast flip the sign.
    EXPECT_FLOAT_EQ(strength, 1.2f);
    spotGradientStrengthAndAngle(lp, VibranceChromaGradient, strength, angle);
    EXPECT_FLOAT_EQ(strength, -1.f);
    spotGradientStrengthAndAngle(lp, LocalContrastGradient, strength, angle);
    EXPECT_EQ(strength, 3.f);
    spotGradientStrengthAndAngle(lp, 13, strength, angle);
    // An unknown channel must still write its output, or strength would keep the 3 of the call
    // before.
    EXPECT_EQ(strength, 0.f);

    GraduatedFilterData data;
    const double span = prepareSpotGraduatedFilter(lp, data, 0, 0, 60, 40, ExposureMaskGradient);
    EXPECT_TRUE(data.angleIsZero);
    EXPECT_FALSE(data.transposed);
    // Feather 25 is a quarter of the diagonal: 0.25 x 72.11 = 18.03 pixels.
    EXPECT_NEAR(span, 0.25 * std::sqrt(60.0 * 60.0 + 40.0 * 40.0), 1e-4);
    EXPECT_FLOAT_EQ(data.scale, 2.f); // strength -1: the dark side brightens
    EXPECT_FLOAT_EQ(data.xCentre, 30.f);
    EXPECT_FLOAT_EQ(data.yCentre, 20.f);
    // Far above and below the band the two multipliers.
    EXPECT_FLOAT_EQ(ImageOps::graduatedFilterFactor(data, 30, 0), data.topMultiplier);
    EXPECT_FLOAT_EQ(ImageOps::graduatedFilterFactor(data, 30, 39), data.bottomMultiplier);
    // A near-vertical angle works transposed.
    lp.exposureMaskGradientAngle = 90.f;
    // The same data object is filled again, and its height stays that of the picture although the
    // filter is transposed.
    prepareSpotGraduatedFilter(lp, data, 0, 0, 60, 40, ExposureMaskGradient);
    EXPECT_TRUE(data.transposed);
    EXPECT_EQ(data.height, 40);
}
