// Colour-toning curve builders: the split and three-zone point lists, and
// which colour gradient and opacity curve each toning method builds.
#include <cstddef>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kxengine/colour/colortableset.h"
#include "kxengine/curves/colorgradientcurve.h"
#include "kxengine/curves/lookupcurves.h"
#include "kxengine/params/colortoningsettings.h"

using namespace kxengine;

namespace {

using List = std::vector<double>;

// Compares within 1e-6, since expected hues are rounded decimals or fractions. On a size mismatch
// ASSERT_EQ returns from this helper, which keeps the loop from reading past the end of actual;
// the calling test still goes on to its next list. The message carries what and name because the
// failure is reported at a line here, not at the table row.
void expectList(const List& actual, const List& expected, const char* what, const char* name)
{
    ASSERT_EQ(actual.size(), expected.size()) << what << ": " << name;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_NEAR(actual[i], expected[i], 1e-6) << what << " element " << i << ": " << name;
    }
}

// A split list is a leading 1, then four numbers per point. A hue in degrees is divided by 360 and
// a saturation by 100, so the default shadows give 208 / 360 = 0.5778 with opacity 0.8. Balance
// shifts both positions by 0.0012 per step from 0.26 and 0.64, so 50 gives 0.32 and 0.70 while
// -100 gives 0.14 and 0.52.
TEST(ColorToningSplitLists, TwoColoursAtShadowsAndHighlights)
{
    struct Case {
        const char* name;
        int shadowsSaturation, shadowsHue, highlightsSaturation, highlightsHue, balance;
        List color;
        List opacity;
    };
    // Both lists become {0} when the two saturations are zero, even with hues and a balance set.
    // With one saturation above zero both points stay, and the zone at zero keeps its own hue, 90
    // / 360 = 0.25 in the last row, with opacity 0. A hue of 360 gives 1 and is not wrapped to 0.
    const Case cases[] = {
        {"no saturation is no toning", 0, 208, 0, 80, 40, {0}, {0}},
        {"default colours",
         80, 208, 60, 80, 0,
         {1, 0.26, 0.5777777777777778, 0.35, 0.35, 0.64, 0.2222222222222222, 0.35, 0.35},
         {1, 0.26, 0.8, 0.35, 0.35, 0.64, 0.6, 0.35, 0.35}},
        {"balance moves both points up",
         80, 208, 60, 80, 50,
         {1, 0.32, 0.5777777777777778, 0.35, 0.35, 0.70, 0.2222222222222222, 0.35, 0.35},
         {1, 0.32, 0.8, 0.35, 0.35, 0.70, 0.6, 0.35, 0.35}},
        {"negative balance moves them down",
         10, 0, 100, 360, -100,
         {1, 0.14, 0, 0.35, 0.35, 0.52, 1, 0.35, 0.35},
         {1, 0.14, 0.1, 0.35, 0.35, 0.52, 1, 0.35, 0.35}},
        {"highlights alone still tone",
         0, 90, 25, 180, 0,
         {1, 0.26, 0.25, 0.35, 0.35, 0.64, 0.5, 0.35, 0.35},
         {1, 0.26, 0, 0.35, 0.35, 0.64, 0.25, 0.35, 0.35}},
    };
    for (const Case& c : cases) {
        ColorToningSettings s;
        s.ShadowsColor.BottomLeft = c.shadowsSaturation;
        s.ShadowsColor.TopLeft = c.shadowsHue;
        s.HighlightsColor.BottomLeft = c.highlightsSaturation;
        s.HighlightsColor.TopLeft = c.highlightsHue;
        s.Balance = c.balance;
        // The lists are replaced, not appended to.
        List color{7, 7, 7};
        List opacity(20, 7.0);
        s.buildSplitLists(color, opacity);
        expectList(color, c.color, "colour", c.name);
        expectList(opacity, c.opacity, "opacity", c.name);
    }
}

// A zone's opacity is the spread between its largest and smallest slider divided by 200:
// highlights of 60, 20 and 40 give (60 - 20) / 200 = 0.2. The hue is a fraction of the circle with
// red at 0; the same sliders give 1 - (40 - 20) / 40 / 6 = 11/12. The zones sit at 0.1, 0.4 and
// 0.7.
TEST(ColorToningThreeZoneLists, HuesAndStrengthsPerZone)
{
    constexpr double red = 0.0;
    constexpr double green = 1.0 / 3.0;
    constexpr double blue = 2.0 / 3.0;
    constexpr double t = 0.35;
    struct Case {
        const char* name;
        // Sliders of the shadows, midtones and highlights, indexed red, green, blue.
        double low[3], med[3], high[3];
        List color;
        List opacity;
    };
    // The opacity list has three points unless all nine sliders are exactly zero, while the colour
    // list gets a midtone point just when the midtones have strength. A spread of 0.4 counts as
    // near grey and gives 0, not 0.002. Shadows or highlights without strength take their hue from
    // a zone that has some. A tie takes the pure hue of the first channel: 50, 50, 0 gives red's 0
    // rather than 1/6, and -100, 0, 0 ties green with blue and gives green.
    const Case cases[] = {
        {"all sliders at zero", {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0}, {0}},
        {"shadows red only: highlights borrow its hue",
         {100, 0, 0}, {0, 0, 0}, {0, 0, 0},
         {1, 0.1, red, t, t, 0.7, red, t, t},
         {1, 0.1, 0.5, t, t, 0.4, 0, t, t, 0.7, 0, t, t}},
        {"midtones alone: three points, the ends take its hue",
         {0, 0, 0}, {0, 100, 0}, {0, 0, 0},
         {1, 0.1, green, t, t, 0.4, green, t, t, 0.7, green, t, t},
         {1, 0.1, 0, t, t, 0.4, 0.5, t, t, 0.7, 0, t, t}},
        {"highlights alone: shadows borrow its hue",
         {0, 0, 0}, {0, 0, 0}, {60, 20, 40},
         {1, 0.1, 11.0 / 12.0, t, t, 0.7, 11.0 / 12.0, t, t},
         {1, 0.1, 0, t, t, 0.4, 0, t, t, 0.7, 0.2, t, t}},
        {"near-grey midtones have no strength",
         {20, 60, 40}, {0.4, 0, 0}, {0, 0, 100},
         {1, 0.1, 5.0 / 12.0, t, t, 0.7, blue, t, t},
         {1, 0.1, 0.2, t, t, 0.4, 0, t, t, 0.7, 0.5, t, t}},
        {"a tie at the maximum goes to the first channel",
         {50, 50, 0}, {0, 0, 0}, {0, 100, 100},
         {1, 0.1, red, t, t, 0.7, green, t, t},
         {1, 0.1, 0.25, t, t, 0.4, 0, t, t, 0.7, 0.5, t, t}},
        {"only near-grey zones: grey hue, no strength",
         {0.4, 0, 0}, {0, 0, 0}, {0, 0.3, 0},
         {1, 0.1, red, t, t, 0.7, red, t, t},
         {1, 0.1, 0, t, t, 0.4, 0, t, t, 0.7, 0, t, t}},
        {"negative red tones green",
         {-100, 0, 0}, {0, 0, 0}, {0, 0, 0},
         {1, 0.1, green, t, t, 0.7, green, t, t},
         {1, 0.1, 0.5, t, t, 0.4, 0, t, t, 0.7, 0, t, t}},
    };
    for (const Case& c : cases) {
        ColorToningSettings s;
        s.RedLow = c.low[0];
        s.GreenLow = c.low[1];
        s.BlueLow = c.low[2];
        s.RedMed = c.med[0];
        s.GreenMed = c.med[1];
        s.BlueMed = c.med[2];
        s.RedHigh = c.high[0];
        s.GreenHigh = c.high[1];
        s.BlueHigh = c.high[2];
        List color(30, 7.0);
        List opacity{7};
        s.buildThreeZoneLists(color, opacity);
        expectList(color, c.color, "colour", c.name);
        expectList(opacity, c.opacity, "opacity", c.name);
    }
}

// Fills the colour tables once per process: the static's initialiser runs on the first call and
// later calls do nothing. The tests that build curves call it themselves, so they depend neither
// on running order nor on a test filter.
void fillTables()
{
    static const bool filled = [] {
        ColorMath::initTables();
        return true;
    }();
    (void)filled;
}

// Linear sRGB to D50 XYZ.
constexpr double srgbToXyz[3][3] = {
    {0.4360747, 0.3850649, 0.1430804},
    {0.2225045, 0.7168786, 0.0606169},
    {0.0139322, 0.0971045, 0.7141733},
};

std::vector<float> entries(const LUTf& table)
{
    std::vector<float> values(table.getSize());
    for (std::size_t i = 0; i < values.size(); ++i) {
        values[i] = table[static_cast<int>(i)];
    }
    return values;
}

// Exact, with no tolerance: where a match is expected, both sides come from the same build
// routines with the same inputs and should agree to the last bit.
bool sameGradient(const ColorGradientCurve& a, const ColorGradientCurve& b)
{
    return entries(a.lut1) == entries(b.lut1) && entries(a.lut2) == entries(b.lut2)
        && entries(a.lut3) == entries(b.lut3);
}

// Curves that already hold something, so that "left untouched" shows.
const List earlierHues{1, 0.2, 0.5, 0.35, 0.35, 0.8, 0.9, 0.35, 0.35};
const List earlierOpacity{1, 0.1, 0.9, 0.35, 0.35, 0.9, 0.2, 0.35, 0.35};

// The build a case expects: none, the XYZ build with 0.8 or 0.9 as its third argument, or the RGB
// build.
enum class Gradient { None, Xyz08, Xyz09, Rgb };
enum class Lists { Own, Split, ThreeZone };

// Builds the expected curves by calling the curve classes directly, then runs buildCurves on
// copies of the same starting curves and compares the tables. The expected side therefore does not
// rest on the choice by method that is being checked.
TEST(ColorToningBuildCurves, EachMethodBuildsItsGradient)
{
    fillTables();
    struct Case {
        const char* name;
        void (*setup)(ColorToningSettings&);
        Lists lists;
        Gradient gradient;
        bool opacityInUse;
    };
    // Under Lab, a TwoColor of All, Separ or Two picks 0.9, while Std and an unknown text such as
    // lower-case two fall to 0.8. RGBCurve takes the RGB build from the group's own lists, unlike
    // RGBSliders, which uses the split lists. A {0} colour list from zero saturations or sliders
    // builds nothing at all, whereas a {0} opacity list still lets the gradient be built and
    // leaves the flag false.
    const Case cases[] = {
        {"default LabRegions builds nothing", [](ColorToningSettings&) {}, Lists::Own, Gradient::None, false},
        {"LabGrid builds nothing", [](ColorToningSettings& s) { s.Method = "LabGrid"; }, Lists::Own, Gradient::None, false},
        {"Lch builds nothing", [](ColorToningSettings& s) { s.Method = "Lch"; }, Lists::Own, Gradient::None, false},
        {"a short text builds nothing", [](ColorToningSettings& s) { s.Method = "RG"; }, Lists::Own, Gradient::None, false},
        {"Lab with Std", [](ColorToningSettings& s) { s.Method = "Lab"; }, Lists::Own, Gradient::Xyz08, true},
        {"Lab with All",
         [](ColorToningSettings& s) {
             s.Method = "Lab";
             s.TwoColor = "All";
         },
         Lists::Own, Gradient::Xyz09, true},
        {"Lab with Separ",
         [](ColorToningSettings& s) {
             s.Method = "Lab";
             s.TwoColor = "Separ";
         },
         Lists::Own, Gradient::Xyz09, true},
        {"Lab with Two",
         [](ColorToningSettings& s) {
             s.Method = "Lab";
             s.TwoColor = "Two";
         },
         Lists::Own, Gradient::Xyz09, true},
        {"Lab with an unknown two-colour text",
         [](ColorToningSettings& s) {
             s.Method = "Lab";
             s.TwoColor = "two";
         },
         Lists::Own, Gradient::Xyz08, true},
        {"Lab with a neutral opacity list",
         [](ColorToningSettings& s) {
             s.Method = "Lab";
             s.OpacityCurve = {0};
         },
         Lists::Own, Gradient::Xyz08, false},
        {"Splitlr", [](ColorToningSettings& s) { s.Method = "Splitlr"; }, Lists::Split, Gradient::Xyz08, true},
        {"Splitlr without saturation",
         [](ColorToningSettings& s) {
             s.Method = "Splitlr";
             s.ShadowsColor.BottomLeft = 0;
             s.HighlightsColor.BottomLeft = 0;
         },
         Lists::Split, Gradient::None, false},
        {"RGBSliders", [](ColorToningSettings& s) { s.Method = "RGBSliders"; }, Lists::Split, Gradient::Rgb, true},
        {"Splitco",
         [](ColorToningSettings& s) {
             s.Method = "Splitco";
             s.RedLow = 80;
             s.BlueMed = 30;
             s.GreenHigh = 60;
         },
         Lists::ThreeZone, Gradient::Xyz08, true},
        {"Splitco with every slider at zero", [](ColorToningSettings& s) { s.Method = "Splitco"; }, Lists::ThreeZone,
         Gradient::None, false},
        {"another text starting RGB", [](ColorToningSettings& s) { s.Method = "RGBCurve"; }, Lists::Own, Gradient::Rgb,
         true},
    };

    // Both curves start filled, because with empty starting curves a method that wrongly cleared
    // its output would still compare equal.
    ColorGradientCurve earlierGradient;
    earlierGradient.buildFromControlPointsRgb(earlierHues);
    OpacityCurve earlierOpacityCurve;
    bool ignored = false;
    earlierOpacityCurve.buildFromControlPoints(earlierOpacity, ignored);
    ASSERT_TRUE(earlierGradient.isInUse());
    ASSERT_TRUE(earlierOpacityCurve.isInUse());

    for (const Case& c : cases) {
        ColorToningSettings s;
        c.setup(s);

        // Copies, taken after setup has run, so the list builders see the case's sliders and s
        // keeps its own curves for buildCurves.
        List colorList = s.ColorCurve;
        List opacityList = s.OpacityCurve;
        if (c.lists == Lists::Split) {
            s.buildSplitLists(colorList, opacityList);
        } else if (c.lists == Lists::ThreeZone) {
            s.buildThreeZoneLists(colorList, opacityList);
        }
        // For Gradient::None this copy goes unchanged into the comparison, so buildCurves must
        // leave its argument alone.
        ColorGradientCurve expectedGradient = earlierGradient;
        OpacityCurve expectedOpacity = earlierOpacityCurve;
        switch (c.gradient) {
        case Gradient::None: break;
        case Gradient::Xyz08: expectedGradient.buildFromControlPointsXyz(colorList, srgbToXyz, 0.8f, 0.5f); break;
        case Gradient::Xyz09: expectedGradient.buildFromControlPointsXyz(colorList, srgbToXyz, 0.9f, 0.5f); break;
        case Gradient::Rgb: expectedGradient.buildFromControlPointsRgb(colorList); break;
        }
        // Opacity goes with the gradient: when no gradient is built, the opacity curve must keep
        // its earlier content too, even if its list has a shape, as in the LabRegions row.
        if (c.gradient != Gradient::None) {
            bool unused = false;
            expectedOpacity.buildFromControlPoints(opacityList, unused);
        }

        ColorGradientCurve gradient = earlierGradient;
        OpacityCurve opacity = earlierOpacityCurve;
        // Starts false, so a true afterwards comes from buildCurves; the builds above wrote to
        // flags of their own.
        bool opacityInUse = false;
        s.buildCurves(gradient, opacity, srgbToXyz, opacityInUse);
        EXPECT_TRUE(sameGradient(gradient, expectedGradient)) << c.name;
        EXPECT_EQ(entries(opacity.lutCurve), entries(expectedOpacity.lutCurve)) << c.name;
        EXPECT_EQ(opacityInUse, c.opacityInUse) << c.name;
    }
}

TEST(ColorToningBuildCurves, TheSamplingsThatTheMethodsPickDiffer)
{
    // Otherwise the table above could not tell the methods apart, nor a
    // rebuilt curve from one left as it was.
    fillTables();
    const ColorToningSettings s;
    ColorGradientCurve xyz08;
    ColorGradientCurve xyz09;
    ColorGradientCurve rgb;
    ColorGradientCurve earlier;
    xyz08.buildFromControlPointsXyz(s.ColorCurve, srgbToXyz, 0.8f, 0.5f);
    xyz09.buildFromControlPointsXyz(s.ColorCurve, srgbToXyz, 0.9f, 0.5f);
    rgb.buildFromControlPointsRgb(s.ColorCurve);
    earlier.buildFromControlPointsRgb(earlierHues);
    ASSERT_TRUE(xyz08.isInUse());
    EXPECT_FALSE(sameGradient(xyz08, xyz09));
    EXPECT_FALSE(sameGradient(xyz08, rgb));
    EXPECT_FALSE(sameGradient(rgb, earlier));

    OpacityCurve fromGroup;
    OpacityCurve fromEarlier;
    bool unused = false;
    fromGroup.buildFromControlPoints(s.OpacityCurve, unused);
    fromEarlier.buildFromControlPoints(earlierOpacity, unused);
    EXPECT_NE(entries(fromGroup.lutCurve), entries(fromEarlier.lutCurve));
}

// Starts from true, the reverse of the table test. Lab builds an opacity curve, LabRegions builds
// nothing because of its method, and Splitco builds nothing because the default sliders are zero
// and its lists come out as {0}.
TEST(ColorToningBuildCurves, OpacityFlagIsOnlyEverSet)
{
    fillTables();
    struct Case {
        const char* method;
        bool flagAfter;
    };
    // A flag the caller left set stays set, built or not.
    const Case cases[] = {{"LabRegions", true}, {"Lab", true}, {"Splitco", true}};
    for (const Case& c : cases) {
        ColorToningSettings s;
        s.Method = c.method;
        ColorGradientCurve gradient;
        OpacityCurve opacity;
        bool opacityInUse = true;
        s.buildCurves(gradient, opacity, srgbToXyz, opacityInUse);
        EXPECT_EQ(opacityInUse, c.flagAfter) << c.method;
    }
}

} // namespace
