// The colour tools of a spot: the stated values of colour and light, its
// layer blend, warm/cool, log encoding and tone mapping, and whole renders
// of a photo with one spot per tool that change the picture inside the spot
// and nowhere outside its shape.
#include <gtest/gtest.h>

#include <QImage>
#include <cmath>
#include <functional>
#include <limits>

#include "kxengine/core/labplanes.h"
#include "kxengine/engine/enginestartup.h"
#include "kxengine/local/spotcolorlightsteps.h"
#include "kxengine/local/spotgraduatedsteps.h"
#include "kxengine/local/spotlayerblend.h"
#include "kxengine/local/spotlogencoding.h"
#include "kxengine/local/spotwarmcool.h"
#include "kxengine/local/spotworkingparameters.h"
#include "kxengine/ops/imageops.h"
#include "kxengine/params/processingsettings.h"
#include "spottoolfixture.h"
#include "support/colourspottools.h"
#include "support/uniformlab.h"

using namespace kxengine;

namespace {

// A table that returns its own index, with inputs beyond either end clipped to the end entries.
// With it in place, a change in a pixel comes from the arithmetic around the table and not from
// the curve.
LUTf identityTable()
{
    LUTf t(65536, LUT_CLIP_BELOW | LUT_CLIP_ABOVE);
    for (int i = 0; i < 65536; ++i) {
        t[i] = static_cast<float>(i);
    }
    return t;
}

} // namespace

TEST(SpotColorLight, ChromaMinus100GreysAndZeroAmountsChangeNothing)
{
    SpotWorkingParameters lp;
    LabPlanes base(3, 1);
    // An ordinary colour, one with negative a, and a black without chroma, whose length in the a/b
    // plane is 0 and must not be divided by.
    const float samples[3][3] = {{12000.f, 8000.f, -3000.f}, {25000.f, -15000.f, 20000.f}, {0.f, 0.f, 0.f}};
    for (int x = 0; x < 3; ++x) {
        base.L[0][x] = samples[x][0];
        base.a[0][x] = samples[x][1];
        base.b[0][x] = samples[x][2];
    }
    LabPlanes result(3, 1);
    // Without tables no curve takes part, and the default parameters hold no amounts, so the first
    // run must return its input exactly.
    const ColorLightTables none;
    const ColorLightGrids grids = colorLightGrids(lp);
    adjustColorLightArea(base, result, lp, none, grids, 2.f);
    for (int x = 0; x < 3; ++x) {
        EXPECT_EQ(result.L[0][x], base.L[0][x]);
        EXPECT_EQ(result.a[0][x], base.a[0][x]);
        EXPECT_EQ(result.b[0][x], base.b[0][x]);
    }
    // Here -100 takes a and b to exactly 0, whatever their sign, while the lightness is not
    // touched.
    lp.colorChroma = -100;
    adjustColorLightArea(base, result, lp, none, grids, 2.f);
    for (int x = 0; x < 3; ++x) {
        EXPECT_EQ(result.L[0][x], base.L[0][x]);
        EXPECT_EQ(result.a[0][x], 0.f);
        EXPECT_EQ(result.b[0][x], 0.f);
    }
    // A positive amount raises the chroma and keeps the hue.
    lp.colorChroma = 40;
    adjustColorLightArea(base, result, lp, none, grids, 2.f);
    EXPECT_GT(std::hypot(result.a[0][0], result.b[0][0]), std::hypot(8000.f, 3000.f));
    // Scaling a and b by one common factor keeps their angle, so the hue is compared through atan2
    // while the length, about 8544 before, has to grow.
    EXPECT_NEAR(std::atan2(result.b[0][0], result.a[0][0]), std::atan2(-3000.f, 8000.f), 1e-5);
}

TEST(SpotColorLight, ChromaByLightnessAtBlackDividesByNothing)
{
    SpotWorkingParameters lp;
    lp.colorCurveModeCode = 1;
    const LUTf identity = identityTable();
    ColorLightTables t;
    t.chromaByLightness = {&identity, true};
    // At lightness 0 a gain taken as curve value over lightness would be 0 / 0, and NaN would
    // spread into a and b. The chroma must come back exactly.
    const LabPlanes base = uniformLab(2, 2, 0.f, 3000.f, -2000.f);
    LabPlanes result(2, 2);
    adjustColorLightArea(base, result, lp, t, colorLightGrids(lp), 1.f);
    EXPECT_EQ(result.a[1][1], 3000.f);
    EXPECT_EQ(result.b[1][1], -2000.f);
}

TEST(SpotColorLight, GridsGammaAndRgbCurveModes)
{
    SpotWorkingParameters lp;
    // The first two entries are the low end's a and b, the next two the high end's. The offsets
    // are the low end over 3.276, so -3276 gives -1000 and 6552 gives 2000.
    lp.colorGrid = {-3276.f, 6552.f, 3276.f, 0.f, 0.f, 0.f, 0.f, 0.f};
    const ColorLightGrids grid = colorLightGrids(lp);
    EXPECT_FLOAT_EQ(grid.offsetA, -1000.f);
    EXPECT_FLOAT_EQ(grid.offsetB, 2000.f);
    // The slopes come from high minus low: 3276 - (-3276) = 6552 for a, and 0 - 6552 for b. After
    // both divisions that is about 0.0477 and -0.0477.
    EXPECT_FLOAT_EQ(grid.slopeA, 6552.f / (12800.f * 3.276f) / 3.276f);
    EXPECT_FLOAT_EQ(grid.slopeB, -6552.f / (12800.f * 3.276f) / 3.276f);
    EXPECT_TRUE(grid.firstActive);
    EXPECT_FALSE(grid.secondActive);
    // With default parameters the first grid counts as inactive, so it leaves a picture alone.
    EXPECT_FALSE(colorLightGrids(SpotWorkingParameters()).firstActive);

    const struct {
        const char* profile;
        float gamma;
    } gammas[] = {{"ProPhoto", 1.2f}, {"Adobe RGB", 1.8f}, {"sRGB", 2.f},     {"WideGamut", 1.2f},
                  {"Beta RGB", 1.4f}, {"BestRGB", 1.4f},   {"BruceRGB", 1.8f}, {"Rec2020", 1.f}};
    for (const auto& row : gammas) {
        EXPECT_EQ(colorLightChromaGamma(row.profile), row.gamma) << row.profile;
    }
    EXPECT_EQ(rgbCurveModeOf("one"), 0);
    EXPECT_EQ(rgbCurveModeOf("two"), 1);
    EXPECT_EQ(rgbCurveModeOf("thr"), 2);
    EXPECT_EQ(rgbCurveModeOf("fou"), 3);
    // A name outside the four known ones falls back to mode 0, the same as "one".
    EXPECT_EQ(rgbCurveModeOf("five"), 0);

    // The identity table leaves an in-range pixel in every mode; mode 2 on
    // black divides by its small divisor, not by 0.
    const LUTf identity = identityTable();
    for (int mode = 0; mode < 4; ++mode) {
        // The channels are in descending order and well apart, so modes that treat the largest,
        // middle and smallest channel differently have a real span to work with.
        float r = 30000.f, g = 12000.f, b = 5000.f;
        rgbToneCurvePixel(r, g, b, identity, mode);
        EXPECT_NEAR(r, 30000.f, 0.05f) << mode;
        EXPECT_NEAR(g, 12000.f, 0.05f) << mode;
        EXPECT_NEAR(b, 5000.f, 0.05f) << mode;
        float k = 0.f, l = 0.f, m = 0.f;
        rgbToneCurvePixel(k, l, m, identity, mode);
        EXPECT_EQ(k, 0.f);
        EXPECT_EQ(m, 0.f);
    }
    // A grey pixel through the film-like mode: no span between its largest
    // and smallest channel to divide by; every channel takes the curve.
    LUTf half(65536, LUT_CLIP_BELOW | LUT_CLIP_ABOVE);
    for (int i = 0; i < 65536; ++i) {
        half[i] = 0.5f * static_cast<float>(i);
    }
    for (int mode = 0; mode < 4; ++mode) {
        float r = 20000.f, g = 20000.f, b = 20000.f;
        rgbToneCurvePixel(r, g, b, half, mode);
        EXPECT_FLOAT_EQ(r, 10000.f) << mode;
        EXPECT_FLOAT_EQ(g, 10000.f) << mode;
        EXPECT_FLOAT_EQ(b, 10000.f) << mode;
    }
    // A pixel with no channel in range: mode 0 shifts by the table's ends,
    // the others leave it.
    float r = -100.f, g = 70000.f, b = -5.f;
    rgbToneCurvePixel(r, g, b, identity, 0);
    EXPECT_FLOAT_EQ(r, -100.f);
    EXPECT_FLOAT_EQ(g, 70000.f);
    // The call writes through its references, so the three values are set again before the next
    // mode is tried.
    r = -100.f, g = 70000.f, b = -5.f;
    rgbToneCurvePixel(r, g, b, identity, 2);
    EXPECT_EQ(r, -100.f);
    EXPECT_EQ(g, 70000.f);
}

// A ratio of 1 is neutral. The turn changes sign there and is much steeper below: 0.4 less gives
// -1, while 1 more gives only 0.03.
TEST(SpotColorLight, GraduatedHueTurns)
{
    EXPECT_EQ(graduatedHueShift(1.f), 0.0);
    EXPECT_NEAR(graduatedHueShift(0.6f), -1.0, 1e-6);
    EXPECT_NEAR(graduatedHueShift(2.f), 0.03, 1e-7);
}

// The arguments are the blend mode, the spot's value, the layer's value and the ends of the
// layer's range. With the range 0 to 1 the textbook formulas apply directly and serve as the
// reference.
TEST(SpotLayerBlend, ModesAtTheirStatedValues)
{
    // Divide by a black layer: the small divisor; a negative layer counts as black.
    EXPECT_FLOAT_EQ(layerBlendTarget(BlendDivide, 0.5f, 0.f, 0.f, 1.f), 0.5f / 0.00001f);
    EXPECT_FLOAT_EQ(layerBlendTarget(BlendDivide, 0.5f, -0.00001f, 0.f, 1.f), 0.5f / 0.00001f);
    // Dodge is s / (1 - l), so 0.3 / 0.5 = 0.6, and a layer at 1 returns 1 instead of dividing by
    // 0. Burn is 1 - (1 - s) / l, so 1 - 0.2 / 0.5 = 0.6, and a layer at 0 returns 0.
    EXPECT_EQ(layerBlendTarget(BlendColorDodge, 0.3f, 1.f, 0.f, 1.f), 1.f);
    EXPECT_FLOAT_EQ(layerBlendTarget(BlendColorDodge, 0.3f, 0.5f, 0.f, 1.f), 0.6f);
    EXPECT_EQ(layerBlendTarget(BlendColorBurn, 0.3f, 0.f, 0.f, 1.f), 0.f);
    EXPECT_FLOAT_EQ(layerBlendTarget(BlendColorBurn, 0.8f, 0.5f, 0.f, 1.f), 0.6f);
    // A layer channel spanning 0 .. 1.
    const float grid[] = {0.1f, 0.3f, 0.5f, 0.7f, 0.9f};
    // The grid includes 0.5, where the two-part modes switch formula. Both halves agree there
    // (overlay gives l, soft light gives s), so it does not matter which side of the switch takes
    // the equality.
    for (float s : grid) {
        for (float l : grid) {
            const float overlay = s <= 0.5f ? 2.f * s * l : 1.f - 2.f * (1.f - s) * (1.f - l);
            const float hard = l <= 0.5f ? 2.f * l * s : 1.f - 2.f * (1.f - l) * (1.f - s);
            const float soft = l <= 0.5f ? s * (2.f * l + (1.f - 2.f * l) * s)
                                         : 2.f * s * (1.f - l) + (2.f * l - 1.f) * std::sqrt(s);
            EXPECT_NEAR(layerBlendTarget(BlendOverlay, s, l, 0.f, 1.f), overlay, 1e-6f);
            EXPECT_NEAR(layerBlendTarget(BlendHardLight, s, l, 0.f, 1.f), hard, 1e-6f);
            EXPECT_NEAR(layerBlendTarget(BlendScreen, s, l, 0.f, 1.f), 1.f - (1.f - s) * (1.f - l), 1e-6f);
            EXPECT_NEAR(layerBlendTarget(BlendSoftLight, s, l, 0.f, 1.f), soft, 1e-6f);
            EXPECT_FLOAT_EQ(layerBlendTarget(BlendExclusion, s, l, 0.f, 1.f), s + l - 2.f * s * l);
            EXPECT_EQ(layerBlendTarget(BlendDarken, s, l, 0.f, 1.f), std::min(s, l));
            EXPECT_EQ(layerBlendTarget(BlendLighten, s, l, 0.f, 1.f), std::max(s, l));
        }
    }
    // The power soft light ignores the layer: z^(2^(1 - 2z)), 0 at 0.
    EXPECT_EQ(layerBlendTarget(BlendSoftLightPower, 0.f, 0.7f, 0.f, 1.f), 0.f);
    // At z = 0.25 the exponent is 2^0.5, or 1.414, and the result about 0.141.
    EXPECT_FLOAT_EQ(layerBlendTarget(BlendSoftLightPower, 0.25f, 0.1f, 0.f, 1.f), std::pow(0.25f, std::sqrt(2.f)));
    // This soft light is s - (1 - 2l) * s * (1 - s): with s = 0.5 and l = 0.25 it is 0.5 - 0.125 =
    // 0.375.
    EXPECT_FLOAT_EQ(layerBlendTarget(BlendSoftLightLayer, 0.5f, 0.25f, 0.f, 1.f), 0.5f - 0.5f * 0.5f * 0.5f);
}

TEST(SpotWarmCool, TemperaturesAndTheNeutralStep)
{
    initialiseEngine(); // the Lab conversion tables
    // The scale is not symmetric about 5000: ten steps cool add 490, ten steps warm take off 300.
    EXPECT_EQ(warmCoolTemperature(-10), 5490);
    EXPECT_EQ(warmCoolTemperature(10), 4700);
    EXPECT_EQ(warmCoolTemperature(0), 5000);
    LabPlanes lab = uniformLab(5, 3, 16000.f, 1200.f, -800.f);
    // An amount of 0 must return the planes exactly. A trip through another colour space and back
    // would leave rounding errors that EXPECT_EQ would catch.
    warmCoolShift(lab, 0, 5000.0, "Custom");
    EXPECT_EQ(lab.L[2][4], 16000.f);
    EXPECT_EQ(lab.a[2][4], 1200.f);
    EXPECT_EQ(lab.b[2][4], -800.f);
    // A warm step yellows a grey, a cool one blues it.
    LabPlanes warm = uniformLab(5, 3, 16000.f, 0.f, 0.f);
    warmCoolShift(warm, 30, 5000.0, "Custom");
    LabPlanes cool = uniformLab(5, 3, 16000.f, 0.f, 0.f);
    warmCoolShift(cool, -30, 5000.0, "Custom");
    // Positive b is yellow and negative b is blue. The margin of 100 makes sure the shift is a
    // real one and not rounding.
    EXPECT_GT(warm.b[1][1], 100.f);
    EXPECT_LT(cool.b[1][1], -100.f);
    EXPECT_TRUE(std::isfinite(warm.L[1][1]) && std::isfinite(cool.L[1][1]));
}

TEST(SpotLogEncoding, SettingsThatGiveNoCurveSkipTheTool)
{
    SpotWorkingParameters usable;
    usable.logSourceGrey = 10.f;
    usable.logTargetGrey = 18.f;
    usable.logBlackEv = -5.f;
    usable.logWhiteEv = 10.f;
    usable.logBase = 2.f;
    EXPECT_TRUE(logEncodingSettingsUsable(usable));
    // Each entry spoils one field of a usable set. Base 1 has logarithm 0, base 0 or below has
    // none, white at or below black leaves no positive range, and a grey of 0 or less has no
    // logarithm. NaN fails all ordered comparisons, so a check written only as "reject if too
    // small" would let it through.
    const std::function<void(SpotWorkingParameters&)> breaks[] = {
        [](SpotWorkingParameters& p) { p.logBase = 1.f; },
        [](SpotWorkingParameters& p) { p.logBase = 0.f; },
        [](SpotWorkingParameters& p) { p.logBase = -2.f; },
        [](SpotWorkingParameters& p) { p.logWhiteEv = p.logBlackEv; },
        [](SpotWorkingParameters& p) { p.logWhiteEv = -8.f; },
        [](SpotWorkingParameters& p) { p.logSourceGrey = 0.f; },
        [](SpotWorkingParameters& p) { p.logSourceGrey = -3.f; },
        [](SpotWorkingParameters& p) { p.logBlackEv = std::numeric_limits<float>::quiet_NaN(); },
    };
    for (std::size_t i = 0; i < std::size(breaks); ++i) {
        // Starts from a fresh copy each time, so a refusal can be put down to that one change.
        SpotWorkingParameters p = usable;
        breaks[i](p);
        EXPECT_FALSE(logEncodingSettingsUsable(p)) << i;
    }
}

TEST(SpotLogEncoding, TheSourceGreyLandsOnTheTargetGrey)
{
    SpotWorkingParameters lp;
    lp.logSourceGrey = 10.f;
    lp.logBlackEv = -5.f;
    lp.logWhiteEv = 10.f;
    lp.logBase = 2.f;
    // Targets inside (1, 100), also one whose grey base lies below 2.
    for (float target : {18.f, 25.f, 31.f}) {
        lp.logTargetGrey = target;
        const LogEncodingCurve c = logEncodingCurve(lp);
        EXPECT_GT(c.linearBase, 1.f) << target;
        // The curve works on values from 0 to 1, so the source grey of 10 % goes in as 0.1, and a
        // target of 18 has to come out as 0.18.
        EXPECT_NEAR(c.encode(0.1f, false), target / 100.f, 2e-3f) << target;
    }
    // A target of 0.31 lies close to the 0.333 that the plain log curve already gives, so only a
    // weak correction is needed and the base falls below 2.
    lp.logTargetGrey = 31.f;
    EXPECT_LT(logEncodingCurve(lp).linearBase, 2.f);
    // Target 1 or 100, or a black at 0: the plain log curve, grey at |black| / range.
    for (float target : {1.f, 100.f}) {
        lp.logTargetGrey = target;
        // A linear base of 0 stands for the plain curve. With black at -5 and white at 10 the
        // range is 15, which puts the grey at 5 / 15 = 0.333.
        const LogEncodingCurve c = logEncodingCurve(lp);
        EXPECT_EQ(c.linearBase, 0.f);
        EXPECT_NEAR(c.encode(0.1f, false), 5.f / 15.f, 1e-3f);
    }
    lp.logTargetGrey = 18.f;
    // With black at 0 the plain curve would put the grey at 0 / 10, so there is nothing a base
    // could lift to the target.
    lp.logBlackEv = 0.f;
    EXPECT_EQ(logEncodingCurve(lp).linearBase, 0.f);
}

// Whole renders of the photo.
namespace {

using spottest::renderPhoto;

// The spot: centred at (cx, cy) with half axes of extent / 2000 of the
// picture's sides.
constexpr int kCentreX = 225;
constexpr int kCentreY = 150;
constexpr int kExtent = 500;

// Turns the pixel centre into the spot's own units, -1000 to 1000 across each side. The division
// is in integers and truncates: at width 640, 450000 / 640 gives 703 and a centre of -297,
// slightly left of the pixel asked for. changesBetween allows for this with its extra pixel.
LocalAdjustmentSpot spotInTheMiddle(int width, int height)
{
    LocalAdjustmentSpot spot;
    spot.CenterX = kCentreX * 2000 / width - 1000;
    spot.CenterY = kCentreY * 2000 / height - 1000;
    spot.Extents = {kExtent, kExtent, kExtent, kExtent};
    return spot;
}

// Apart from the spot the settings keep their defaults, so a render with default
// ProcessingSettings is the matching picture to compare with.
ProcessingSettings withSpot(const LocalAdjustmentSpot& spot)
{
    ProcessingSettings settings;
    settings.localAdjustments.Enabled = true;
    settings.localAdjustments.Spots = {spot};
    return settings;
}

// Changed pixels inside the spot's ellipse (grown by a pixel) and outside it.
struct Changes {
    int inside = 0;
    int outside = 0;
    int core = 0; // within half the half axes
};

// Sorts the differing pixels by their normalised distance from the centre. The smallest difference
// in a channel counts. Both pictures must have the same size, because b is read at a's
// coordinates.
Changes changesBetween(const QImage& a, const QImage& b)
{
    const double hx = kExtent * a.width() / 2000.0;
    const double hy = kExtent * a.height() / 2000.0;
    Changes c;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            if (a.pixel(x, y) == b.pixel(x, y)) {
                continue;
            }
            // One pixel is added to each half axis to absorb rounding at the rim. With a half axis
            // of 112.5 a change 113 pixels from the centre still counts as inside, and one at 114
            // as outside.
            const double dx = (x - kCentreX) / (hx + 1.0);
            const double dy = (y - kCentreY) / (hy + 1.0);
            const double r = dx * dx + dy * dy;
            (r <= 1.0 ? c.inside : c.outside)++;
            // r is a squared distance, so half of the half axes corresponds to 0.25. Core pixels
            // are counted in inside as well.
            c.core += r <= 0.25 ? 1 : 0;
        }
    }
    return c;
}

class SpotColorToolsRender : public ::testing::Test {
protected:
    // Runs once before the first test of the suite, so the engine's tables are ready before a
    // render needs them.
    static void SetUpTestSuite() { initialiseEngine(); }
};

} // namespace

TEST_F(SpotColorToolsRender, EachToolChangesItsSpotAndNothingOutside)
{
    // Stops here without the photo, since the comparisons below would then say nothing about the
    // tools.
    ASSERT_FALSE(spottest::photoRgb32().isNull()) << "the test photo did not load";
    const QImage plain = renderPhoto(ProcessingSettings());
    ASSERT_FALSE(plain.isNull());
    const int W = plain.width();
    const int H = plain.height();
    for (const ColourSpotTool& tool : colourSpotTools) {
        // Each tool gets a new spot, so the settings of the one before cannot take part in its
        // render.
        LocalAdjustmentSpot spot = spotInTheMiddle(W, H);
        tool.setUp(spot);
        const QImage spotted = renderPhoto(withSpot(spot));
        ASSERT_FALSE(spotted.isNull()) << tool.name;
        const Changes c = changesBetween(plain, spotted);
        // The core is counted rather than the whole inside, so changes near the rim alone do not
        // pass for a working tool.
        EXPECT_GT(c.core, 500) << tool.name;
        EXPECT_EQ(c.outside, 0) << tool.name;
    }
}

TEST_F(SpotColorToolsRender, GatesThatLeaveThePicture)
{
    const QImage plain = renderPhoto(ProcessingSettings());
    ASSERT_FALSE(plain.isNull());
    const int W = plain.width();
    const int H = plain.height();
    // Each row switches a tool on with settings that must leave the picture alone. The result is
    // compared for full equality, so a tool that ran and changed one pixel by one code would fail.
    const struct {
        const char* what;
        std::function<void(LocalAdjustmentSpot&)> setUp;
    } neutral[] = {
        {"soft light at 1 %",
         [](LocalAdjustmentSpot& s) {
             s.SoftLightEnabled = true;
             s.SoftLightStrength = 1;
         }},
        {"log encoding of base 1", [](LocalAdjustmentSpot& s) {
             // The base, white and grey rows use the kinds of setting that
             // logEncodingSettingsUsable refuses, and show that the refusal reaches the whole
             // render.
             s.LogEncodingEnabled = true;
             s.LogBase = 1.0;
         }},
        {"log encoding with white below black",
         [](LocalAdjustmentSpot& s) {
             s.LogEncodingEnabled = true;
             s.LogWhiteEv = -6.0;
         }},
        {"log encoding of grey 0",
         [](LocalAdjustmentSpot& s) {
             s.LogEncodingEnabled = true;
             s.LogSourceGray = 0.0;
         }},
        {"tone mapping at a strength the decomposition cannot use",
         [](LocalAdjustmentSpot& s) {
             s.ToneMappingEnabled = true;
             s.ToneMappingStrength = 3.0;
         }},
        {"neutral vibrance", [](LocalAdjustmentSpot& s) { s.VibranceEnabled = true; }},
        {"neutral colour and light", [](LocalAdjustmentSpot& s) { s.ColorLightEnabled = true; }},
        {"neutral inverse colour and light",
         [](LocalAdjustmentSpot& s) {
             s.ColorLightEnabled = true;
             // This flag selects the inverse form, which acts outside the spot. Without an amount
             // it has to be as neutral as the normal form.
             s.ColorLightFlag4 = true;
         }},
    };
    for (const auto& row : neutral) {
        LocalAdjustmentSpot spot = spotInTheMiddle(W, H);
        row.setUp(spot);
        EXPECT_EQ(renderPhoto(withSpot(spot)), plain) << row.what;
    }
}

TEST_F(SpotColorToolsRender, InverseColourAndLightActsOutsideTheCore)
{
    const QImage plain = renderPhoto(ProcessingSettings());
    ASSERT_FALSE(plain.isNull());
    LocalAdjustmentSpot spot = spotInTheMiddle(plain.width(), plain.height());
    spot.ColorLightEnabled = true;
    spot.ColorLightFlag4 = true;
    spot.Chroma = -60;
    const QImage inverse = renderPhoto(withSpot(spot));
    const Changes c = changesBetween(plain, inverse);
    EXPECT_GT(c.outside, 10000);
    // The core keeps the picture (transition 60 %: the inner 60 % of the axes).
    EXPECT_EQ(c.core, 0);
}

TEST_F(SpotColorToolsRender, ChromaMinus100GreysTheCoreOfTheSpot)
{
    const QImage plain = renderPhoto(ProcessingSettings());
    ASSERT_FALSE(plain.isNull());
    LocalAdjustmentSpot spot = spotInTheMiddle(plain.width(), plain.height());
    spot.ColorLightEnabled = true;
    spot.Chroma = -100;
    // The full scope lets the tool reach all colours in the block checked below, not only those
    // close to a reference colour.
    spot.Scope = 100;
    const QImage grey = renderPhoto(withSpot(spot));
    int coloured = 0;
    for (int y = kCentreY - 10; y < kCentreY + 10; ++y) {
        for (int x = kCentreX - 10; x < kCentreX + 10; ++x) {
            const QRgb p = grey.pixel(x, y);
            // Looks at the 400 pixels around the centre. Red against green and green against blue
            // are enough: if both stay within 2 codes, red and blue differ by at most 4. The
            // allowance covers rounding on the way to 8 bits.
            coloured += std::max({std::abs(qRed(p) - qGreen(p)), std::abs(qGreen(p) - qBlue(p))}) > 2 ? 1 : 0;
        }
    }
    EXPECT_EQ(coloured, 0);
}

TEST_F(SpotColorToolsRender, RecordToneMappingTakesPrecedenceOverTheSpots)
{
    const QImage plain = renderPhoto(ProcessingSettings());
    ASSERT_FALSE(plain.isNull());
    LocalAdjustmentSpot spot = spotInTheMiddle(plain.width(), plain.height());
    spot.ToneMappingEnabled = true;
    spot.ToneMappingStrength = 1.0;
    ProcessingSettings withRecord = withSpot(spot);
    withRecord.edgePreservingToneMap.Enabled = true;
    ProcessingSettings recordOnly;
    recordOnly.edgePreservingToneMap.Enabled = true;
    // Exact equality shows that the spot's tone mapping is skipped altogether when the picture's
    // own is on, not applied before or after it.
    EXPECT_EQ(renderPhoto(withRecord), renderPhoto(recordOnly));
}

namespace {

// A picture of two greys side by side, sRGB codes left and right.
QImage twoGreys(int left, int right)
{
    QImage picture(64, 32, QImage::Format_RGB32);
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 64; ++x) {
            const int v = x < 32 ? left : right;
            picture.setPixel(x, y, qRgb(v, v, v));
        }
    }
    return picture;
}

// The sRGB decoding, linear near black and a power curve above. Code 50 gives about 0.032 and code
// 200 about 0.578; the expected exposures below are worked out from these.
double srgbLinear(int code)
{
    const double v = code / 255.0;
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

// The starting values double as markers: if they are unchanged afterwards, nothing was written.
// Each vector holds one entry, for the spot at index 0.
struct AutoLogOutcome {
    std::vector<float> grey{10.f};
    std::vector<float> black{-5.f};
    std::vector<float> white{10.f};
};

// The picture is taken by value because the source is opened on its address; the copy lives until
// the function returns, after the source is released. The area runs from 0 to xEnd across and over
// the full height, so xEnd = 0 makes it empty.
AutoLogOutcome autoLogOf(QImage picture, bool autoGrey, float xEnd = 1.f)
{
    initialiseEngine();
    int error = -1;
    StdImageSource* source = openImageSource(&picture, "greys.png", false, &error);
    EXPECT_NE(source, nullptr);
    AutoLogOutcome out;
    // The EXPECT above does not stop the function, so a source that failed to open is passed over
    // here, and the starting values are returned.
    if (source) {
        ProcessingSettings record;
        ImageOps ops(&record);
        autoLog(ops, 0, source, out.grey, out.black, out.white, {autoGrey}, picture.width(), picture.height(), 0.f,
                xEnd, 0.f, 1.f, 1);
        // The source is held through a raw pointer to a counted object, so the reference has to be
        // given back by hand.
        source->releaseReference();
    }
    return out;
}

} // namespace

TEST(SpotAutoLog, RangeOfTheAreaAndNothingWithoutOne)
{
    // A black picture, or an empty area: no range, nothing written.
    for (const AutoLogOutcome& none : {autoLogOf(twoGreys(0, 0), true), autoLogOf(twoGreys(50, 200), true, 0.f)}) {
        EXPECT_EQ(none.grey[0], 10.f);
        EXPECT_EQ(none.black[0], -5.f);
        EXPECT_EQ(none.white[0], 10.f);
    }
    // Two greys: the range between them, the white from the brighter one
    // over the caller's grey.
    const AutoLogOutcome two = autoLogOf(twoGreys(50, 200), false);
    // log2(0.578 / 0.032) is about 4.18 stops. The white lies log2(0.578 / 0.1), or 2.53, above
    // the grey of 10 %, which puts the black near -1.65.
    const double range = std::log2(srgbLinear(200) / srgbLinear(50));
    EXPECT_EQ(two.grey[0], 10.f);
    EXPECT_NEAR(two.white[0] - two.black[0], range, 0.05);
    EXPECT_NEAR(two.white[0], std::log2(srgbLinear(200) / 0.1), 0.05);
    // With the automatic grey and no green sample inside the grey bounds,
    // the mean's table gives the grey: a mean code of 125 / 255 lies in
    // [0.45, 0.5), grey 7.2.
    const AutoLogOutcome table = autoLogOf(twoGreys(50, 200), true);
    EXPECT_FLOAT_EQ(table.grey[0], 7.2f);
    // The white is measured from the new grey, not from the caller's 10: log2(0.578 / 0.072) is
    // about 3.0 stops.
    EXPECT_NEAR(table.white[0], std::log2(srgbLinear(200) / (table.grey[0] / 100.0)), 0.05);
}

// Renders the same settings without and with the mask. The masked picture must differ from the
// plain one, so the mask does not block the tool, and from the unmasked one, so the mask is really
// used.
TEST_F(SpotColorToolsRender, ColourAndLightThroughItsMask)
{
    const QImage plain = renderPhoto(ProcessingSettings());
    ASSERT_FALSE(plain.isNull());
    LocalAdjustmentSpot spot = spotInTheMiddle(plain.width(), plain.height());
    spot.ColorLightEnabled = true;
    spot.Chroma = 50;
    spot.Brightness = 25;
    const QImage unmasked = renderPhoto(withSpot(spot));
    spot.ColorLightMaskEnabled = true;
    spot.ColorLightLLMaskCurve = {1.0, 0.0, 0.8, 0.35, 0.35, 1.0, 0.2, 0.35, 0.35};
    spot.ColorLightMaskBlend = 20;
    const QImage masked = renderPhoto(withSpot(spot));
    const Changes c = changesBetween(plain, masked);
    EXPECT_GT(c.core, 500);
    EXPECT_EQ(c.outside, 0);
    // The mask holds part of the change back.
    EXPECT_GT(changesBetween(unmasked, masked).core, 500);
}
