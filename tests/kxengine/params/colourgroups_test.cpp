// Tone-curve and colour groups: defaults against the group tables, every
// field taking part in equality, deep copies, the region list and the two
// helpers (shown mask region, film simulation without its switch).
#include <cmath>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "kxengine/params/blackwhitesettings.h"
#include "kxengine/params/colorappearancesettings.h"
#include "kxengine/params/colortoningsettings.h"
#include "kxengine/params/dehazesettings.h"
#include "kxengine/params/filmsimulationsettings.h"
#include "kxengine/params/hsvcurvessettings.h"
#include "kxengine/params/labadjustmentsettings.h"
#include "kxengine/params/labregion.h"
#include "kxengine/params/rgbcurvessettings.h"

using namespace kxengine;

namespace {

using List = std::vector<double>;
const List neutral{0.0};

struct DefaultRow {
    const char* what;
    bool holds;
};
// Stores the text of the expression next to its result, so a failed row prints the check itself.
// The preprocessor splits arguments at commas outside parentheses, and braces do not protect them;
// a row that compares with a braced List therefore needs a second pair of parentheses.
#define ROW(expr) DefaultRow{#expr, (expr)}

// Uses EXPECT_TRUE, so one wrong default does not hide the rows after it. The checks themselves
// were already evaluated when the caller built the list.
void expectRows(const char* group, std::initializer_list<DefaultRow> rows)
{
    for (const DefaultRow& row : rows) {
        EXPECT_TRUE(row.holds) << group << ": " << row.what;
    }
}

// Compares with ==, doubles included, so a default must match exactly: 0.8287775246 may not be
// rounded.
TEST(ColourGroupDefaults, MatchTheGroupTables)
{
    const LabAdjustmentSettings lab;
    expectRows("labAdjustments",
               {ROW(!lab.Enabled), ROW(lab.LightnessCurve == neutral), ROW(lab.ACurve == neutral),
                ROW(lab.BCurve == neutral), ROW(lab.CcCurve == neutral), ROW(lab.ChromaByHueCurve == neutral),
                ROW(lab.LightnessByHueCurve == neutral), ROW(lab.HueByHueCurve == neutral),
                ROW(lab.LcCurve == neutral), ROW(lab.ChromaCurve == neutral), ROW(lab.Brightness == 0),
                ROW(lab.Contrast == 0), ROW(lab.Chromaticity == 0), ROW(!lab.AvoidColorShift),
                ROW(lab.RedAndSkinTonesProtection == 0.0), ROW(lab.SkinHuesOnly)});

    const RgbCurvesSettings rgb;
    expectRows("rgbCurves", {ROW(!rgb.Enabled), ROW(!rgb.LumaMode), ROW(rgb.RedCurve == neutral),
                             ROW(rgb.GreenCurve == neutral), ROW(rgb.BlueCurve == neutral)});

    const ColorToningSettings ct;
    const List clCurve{3, 0, 0, 0.35, 0.65, 1, 1};
    expectRows("colorToning",
               {ROW(!ct.Enabled), ROW(ct.AutoSaturation),
                ROW((ct.OpacityCurve == List{1, 0, 0.3, 0.35, 0, 0.25, 0.8, 0.35, 0.35, 0.7, 0.8, 0.35, 0.35, 1, 0.3, 0, 0})),
                ROW((ct.ColorCurve == List{1, 0.05, 0.62, 0.25, 0.25, 0.585, 0.11, 0.25, 0.25})),
                ROW(ct.SatProtectionThreshold == 30), ROW(ct.SaturatedOpacity == 80), ROW(ct.Strength == 50),
                ROW(ct.Balance == 0),
                ROW(ct.HighlightsColor.BottomLeft == 60 && ct.HighlightsColor.TopLeft == 80
                    && ct.HighlightsColor.BottomRight == 0 && ct.HighlightsColor.TopRight == 0
                    && !ct.HighlightsColor.StartsAtFull && !ct.HighlightsColor.FourPoints),
                ROW(ct.ShadowsColor.BottomLeft == 80 && ct.ShadowsColor.TopLeft == 208
                    && ct.ShadowsColor.BottomRight == 0 && ct.ShadowsColor.TopRight == 0
                    && !ct.ShadowsColor.StartsAtFull && !ct.ShadowsColor.FourPoints),
                ROW(ct.ClCurve == clCurve), ROW(ct.Cl2Curve == clCurve), ROW(ct.Method == "LabRegions"),
                ROW(ct.TwoColor == "Std"),
                ROW(ct.RedLow == 0 && ct.GreenLow == 0 && ct.BlueLow == 0 && ct.RedMed == 0 && ct.GreenMed == 0
                    && ct.BlueMed == 0 && ct.RedHigh == 0 && ct.GreenHigh == 0 && ct.BlueHigh == 0),
                ROW(ct.SpareValue1 == 0 && ct.SpareValue2 == 0), ROW(ct.LumaMode),
                ROW(ct.GridValue1 == 0 && ct.GridValue2 == 0 && ct.GridValue3 == 0 && ct.GridValue4 == 0),
                ROW(ct.LabRegions.size() == 1), ROW(ct.LabRegionsShowMask == -1)});

    // at() throws if the default region is missing. The row on the region count does not stop the
    // test, so operator[] here could read past an empty list.
    const LabRegion region = ct.LabRegions.at(0);
    const List fullMask{1, 0, 1, 0.35, 0.35, 1, 1, 0.35, 0.35};
    expectRows("LabRegion",
               {ROW(region.A == 0), ROW(region.B == 0), ROW(region.Saturation == 0), ROW(region.Slope == 1),
                ROW(region.Offset == 0), ROW(region.Power == 1),
                ROW((region.HueMask == List{1, 0.166666667, 1, 0.35, 0.35, 0.8287775246, 1, 0.35, 0.35})),
                ROW(region.ChromaMask == fullMask), ROW(region.LightnessMask == fullMask),
                ROW(region.MaskBlur == 0), ROW(region.Channel == -1)});

    // The two temperatures have different defaults, 5000 for TemperatureOut and 5003 for
    // SceneTemperature, so one cannot stand in for the other.
    const ColorAppearanceSettings ca;
    expectRows("colorAppearance",
               {ROW(!ca.Enabled), ROW(ca.Degree == 90), ROW(ca.AutoDegree), ROW(ca.DegreeOut == 90),
                ROW(ca.AutoDegreeOut), ROW(ca.Curve == neutral), ROW(ca.Curve2 == neutral),
                ROW(ca.Curve3 == neutral), ROW(ca.CurveMode == 0), ROW(ca.CurveMode2 == 0),
                ROW(ca.CurveMode3 == 0), ROW(ca.Surround == "Average"), ROW(ca.SceneSurround == "Average"),
                ROW(ca.SceneAdaptation == 2000), ROW(ca.AutoSceneAdaptation), ROW(ca.SceneYb == 18),
                ROW(ca.AutoSceneYb), ROW(ca.ViewingAdaptation == 16), ROW(ca.BadPixelLevel == 0),
                ROW(ca.WbModel == "Kexm"), ROW(ca.Illuminant == "i50"), ROW(ca.Algorithm == "No"),
                ROW(ca.Lightness == 0 && ca.Brightness == 0 && ca.Contrast == 0 && ca.ContrastQ == 0),
                ROW(ca.Chroma == 0 && ca.Saturation == 0 && ca.Colorfulness == 0),
                ROW(ca.HueRotation == 0 && ca.SkinProtection == 0), ROW(!ca.Reserved1), ROW(ca.Gamut),
                ROW(!ca.CollectHistograms), ROW(!ca.ToneMapping), ROW(ca.TemperatureOut == 5000),
                ROW(ca.Reserved2), ROW(ca.ViewingYb == 18), ROW(ca.GreenOut == 1),
                ROW(ca.SceneTemperature == 5003), ROW(ca.SceneGreen == 1), ROW(!ca.Reserved3)});

    const BlackWhiteSettings bw;
    expectRows("blackWhite",
               {ROW(bw.BeforeCurve == neutral), ROW(bw.BeforeCurveMode == 0), ROW(bw.AfterCurve == neutral),
                ROW(bw.AfterCurveMode == 0), ROW(bw.Algorithm == "SP"), ROW(bw.LuminanceCurve == neutral),
                ROW(!bw.AutoMixer), ROW(bw.UseAlgorithmGain), ROW(!bw.Enabled), ROW(bw.Filter == "None"),
                ROW(bw.Setting == "RGB-Rel"), ROW(bw.Method == "Desaturation"),
                ROW(bw.MixerRed == 33 && bw.MixerOrange == 33 && bw.MixerYellow == 33 && bw.MixerGreen == 33
                    && bw.MixerCyan == 33 && bw.MixerBlue == 33 && bw.MixerPurple == 33 && bw.MixerMagenta == 33),
                ROW(bw.GammaRed == 0 && bw.GammaGreen == 0 && bw.GammaBlue == 0)});

    const HsvCurvesSettings hsv;
    expectRows("hsvCurves", {ROW(!hsv.Enabled), ROW(hsv.HueCurve == neutral), ROW(hsv.SaturationCurve == neutral),
                             ROW(hsv.ValueCurve == neutral)});

    const FilmSimulationSettings film;
    expectRows("filmSimulation", {ROW(!film.Enabled), ROW(film.ClutFilename.empty()), ROW(film.Strength == 100)});

    const DehazeSettings dh;
    expectRows("dehaze", {ROW(!dh.Enabled), ROW(dh.Strength == 50), ROW(!dh.ShowDepthMap), ROW(dh.Depth == 25),
                          ROW(!dh.Luminance)});
}

// One change per field type, each certain to differ from the default.
void change(bool& v) { v = !v; }
// These overloads take non-const references, so a field must match one of them exactly: a field of
// another type fails to compile in FIELD_CASE until an overload is added here.
void change(int& v) { v += 1; }
// A quarter is a power of two, so adding it to defaults of this size is not lost to rounding: 1
// becomes 1.25.
void change(double& v) { v += 0.25; }
void change(std::string& v) { v += "x"; }
void change(List& v) { v.push_back(0.5); }
// Moves a point that counts while FourPoints is false. Changing TopRight would not do, as such a
// threshold ignores it and the group would stay equal.
void change(FourPointThreshold<int>& v) { v.BottomLeft += 1; }
void change(std::vector<LabRegion>& v) { v.emplace_back(); }

// One row per field of G, made by FIELD_CASE. change gives the field another value; poison writes
// NaN to it when isDouble is set and otherwise does nothing.
template <typename G>
struct FieldCase {
    const char* name;
    void (*change)(G&);
    bool isDouble;
    void (*poison)(G&);
};

// Every field listed by the group changes its equality; a copy of the
// changed group equals it; a NaN in a double makes the group unequal even to
// itself.
template <typename G>
void expectEveryFieldCounts(const char* group, std::initializer_list<FieldCase<G>> cases)
{
    const G defaults;
    EXPECT_TRUE(defaults == G()) << group;
    EXPECT_FALSE(defaults != G()) << group;
    for (const FieldCase<G>& c : cases) {
        // New for each row, so that a single field differs from the defaults. If the group's
        // equality left that field out, changed would still equal defaults and the row would fail
        // under the field's name.
        G changed;
        c.change(changed);
        EXPECT_FALSE(changed == defaults) << group << "." << c.name;
        EXPECT_FALSE(defaults == changed) << group << "." << c.name;
        EXPECT_TRUE(changed != defaults) << group << "." << c.name;
        const G copy = changed;
        EXPECT_TRUE(copy == changed) << group << "." << c.name;
        // Rules out an equality that takes a shortcut for the same address or compares raw bytes,
        // since both would report a poisoned group as equal to itself.
        if (c.isDouble) {
            G poisoned;
            c.poison(poisoned);
            EXPECT_FALSE(poisoned == poisoned) << group << "." << c.name;
            EXPECT_TRUE(poisoned != poisoned) << group << "." << c.name;
        }
    }
}

// FIELD_CASE instantiates this for every field type, lists included. if constexpr drops the
// assignment for types other than double; for a list it would not compile.
template <typename T>
void setNaN(T& v)
{
    if constexpr (std::is_same_v<T, double>) {
        v = std::numeric_limits<double>::quiet_NaN();
    }
}

// Turns one entry of a group's field list into a FieldCase row. It expects G to name the group at
// the point of use, and ignores init and policy. The trailing comma joins the rows into an
// initializer list, and the captureless lambdas convert to the function pointers in FieldCase. A
// field added to a group's list is thus tested without a change here, provided change has an
// overload for its type.
#define FIELD_CASE(type, name, init, policy)                                                   \
    FieldCase<G>{#name, [](G& g) { change(g.name); }, std::is_same_v<type, double>, [](G& g) { setNaN(g.name); }},

// The blocks let G name a different group in each, as FIELD_CASE expands to code that uses that
// alias.
TEST(ColourGroupEquality, EveryFieldTakesPart)
{
    {
        using G = LabAdjustmentSettings;
        expectEveryFieldCounts<G>("labAdjustments", {KX_LAB_ADJUSTMENT_FIELDS(FIELD_CASE)});
    }
    {
        using G = RgbCurvesSettings;
        expectEveryFieldCounts<G>("rgbCurves", {KX_RGB_CURVES_FIELDS(FIELD_CASE)});
    }
    {
        using G = ColorToningSettings;
        expectEveryFieldCounts<G>("colorToning", {KX_COLOR_TONING_FIELDS(FIELD_CASE)});
    }
    {
        using G = LabRegion;
        expectEveryFieldCounts<G>("LabRegion", {KX_LAB_REGION_FIELDS(FIELD_CASE)});
    }
    {
        using G = ColorAppearanceSettings;
        expectEveryFieldCounts<G>("colorAppearance", {KX_COLOR_APPEARANCE_FIELDS(FIELD_CASE)});
    }
    {
        using G = BlackWhiteSettings;
        expectEveryFieldCounts<G>("blackWhite", {KX_BLACK_WHITE_FIELDS(FIELD_CASE)});
    }
    {
        using G = HsvCurvesSettings;
        expectEveryFieldCounts<G>("hsvCurves", {KX_HSV_CURVES_FIELDS(FIELD_CASE)});
    }
    {
        using G = FilmSimulationSettings;
        expectEveryFieldCounts<G>("filmSimulation", {KX_FILM_SIMULATION_FIELDS(FIELD_CASE)});
    }
    {
        using G = DehazeSettings;
        expectEveryFieldCounts<G>("dehaze", {KX_DEHAZE_FIELDS(FIELD_CASE)});
    }
}

TEST(ColourGroupEquality, ThresholdsUseTheirOwnEquality)
{
    // Points the two-point threshold does not use take no part.
    ColorToningSettings a;
    ColorToningSettings b;
    // FourPoints is false by default, so moving TopRight from 0 to 99 has no effect, while moving
    // TopLeft from its default 208 to 209 does count.
    b.ShadowsColor.TopRight = 99;
    EXPECT_TRUE(a == b);
    b.ShadowsColor.TopLeft = 209;
    EXPECT_FALSE(a == b);
}

TEST(ColourGroupEquality, RegionListsCompareByCountThenRegion)
{
    struct Case {
        const char* name;
        void (*change)(ColorToningSettings&);
        bool equal;
    };
    // HueMask[2] is 1 by default, so 0.5 there makes the single region differ while both counts
    // stay at one. Assigning a new LabRegion puts equal values in place, which shows that regions
    // are compared by value.
    const Case cases[] = {
        {"extra default region", [](ColorToningSettings& s) { s.LabRegions.emplace_back(); }, false},
        {"no region at all", [](ColorToningSettings& s) { s.LabRegions.clear(); }, false},
        {"second region differs",
         [](ColorToningSettings& s) {
             s.LabRegions.resize(2);
             s.LabRegions[1].Channel = 2;
         },
         false},
        {"one mask point moved", [](ColorToningSettings& s) { s.LabRegions[0].HueMask[2] = 0.5; }, false},
        {"region rebuilt with its defaults", [](ColorToningSettings& s) { s.LabRegions[0] = LabRegion(); }, true},
    };
    for (const Case& c : cases) {
        ColorToningSettings reference;
        ColorToningSettings changed;
        c.change(changed);
        // Asked both ways round, since a loop over the left side's regions alone could miss an
        // extra one on the right.
        EXPECT_EQ(reference == changed, c.equal) << c.name;
        EXPECT_EQ(changed == reference, c.equal) << c.name;
    }
    // Equal common regions do not make up for a different count.
    ColorToningSettings two;
    // Both groups have the same first two regions, so the count, 2 against 3, is the one
    // difference.
    two.LabRegions.resize(2);
    ColorToningSettings three = two;
    three.LabRegions.emplace_back();
    EXPECT_FALSE(two == three);
}

// Edits the copy at several depths: a number in a region's mask, a mask's length, a curve entry
// and a character of a string. The source must keep its 0.2, its nine default HueMask entries, its
// 1.0 and its text.
TEST(ColourGroupCopies, ShareNothing)
{
    ColorToningSettings source;
    source.LabRegions.resize(3);
    source.LabRegions[2].LightnessMask = {1, 0.2, 0.4, 0.35, 0.35};
    source.Method = "Splitco";

    ColorToningSettings copy = source;
    ASSERT_TRUE(copy == source);
    copy.LabRegions[2].LightnessMask[1] = 0.9;
    copy.LabRegions[0].HueMask.push_back(1.0);
    copy.OpacityCurve[0] = 0.0;
    copy.Method[0] = 'X';
    EXPECT_EQ(source.LabRegions[2].LightnessMask[1], 0.2);
    EXPECT_EQ(source.LabRegions[0].HueMask.size(), 9u);
    EXPECT_EQ(source.OpacityCurve[0], 1.0);
    EXPECT_EQ(source.Method, "Splitco");

    // Assignment over a group with more regions leaves exactly the source's.
    ColorToningSettings target;
    // Five regions against three in the source, so assignment has to drop two.
    target.LabRegions.resize(5);
    target = source;
    EXPECT_TRUE(target == source);
    // Tests the other direction: emptying the source must leave the assigned group with its three
    // regions.
    source.LabRegions.clear();
    EXPECT_EQ(target.LabRegions.size(), 3u);

    ColorAppearanceSettings appearance;
    appearance.Curve = {1, 0, 0, 1, 1};
    ColorAppearanceSettings appearanceCopy = appearance;
    appearanceCopy.Curve[1] = 0.5;
    appearanceCopy.WbModel += "CAT02";
    EXPECT_EQ(appearance.Curve[1], 0.0);
    EXPECT_EQ(appearance.WbModel, "Kexm");
}

// shownMaskRegion gives back LabRegionsShowMask when it lies from 0 to the region count minus 1,
// and -1 otherwise. With two regions index 2 gives -1, with three it gives 2, and with none even 0
// gives -1.
TEST(ColorToningSettings, ShownMaskRegionNamesAnExistingRegionOrNone)
{
    struct Case {
        const char* name;
        int regions;
        int showMask;
        int shown;
    };
    const Case cases[] = {
        {"default shows none", 1, -1, -1},
        {"first region", 1, 0, 0},
        {"past the only region", 1, 5, -1},
        {"just past the end", 2, 2, -1},
        {"last of three", 3, 2, 2},
        {"other negative index", 2, -7, -1},
        {"no regions", 0, 0, -1},
    };
    for (const Case& c : cases) {
        ColorToningSettings s;
        // A group starts with one region, so resizing to 0 removes it and resizing to 3 adds two
        // default ones.
        s.LabRegions.resize(static_cast<std::size_t>(c.regions));
        s.LabRegionsShowMask = c.showMask;
        EXPECT_EQ(s.shownMaskRegion(), c.shown) << c.name;
    }
}

// equalsExceptEnabled compares the file name and the strength but skips Enabled, so a group that
// was just switched on is unequal by == and still equal here. Letter case counts in the file name:
// a and A differ.
TEST(FilmSimulationSettings, LookupFormIgnoresTheSwitch)
{
    struct Case {
        const char* name;
        void (*change)(FilmSimulationSettings&);
        bool equal;
        bool equalExceptEnabled;
    };
    const Case cases[] = {
        {"unchanged", [](FilmSimulationSettings&) {}, true, true},
        {"switched on", [](FilmSimulationSettings& s) { s.Enabled = true; }, false, true},
        {"other file", [](FilmSimulationSettings& s) { s.ClutFilename = "film.png"; }, false, false},
        {"file name case", [](FilmSimulationSettings& s) { s.ClutFilename = "A"; }, false, false},
        {"file cleared", [](FilmSimulationSettings& s) { s.ClutFilename.clear(); }, false, false},
        {"other strength", [](FilmSimulationSettings& s) { s.Strength = 99; }, false, false},
    };
    for (const Case& c : cases) {
        FilmSimulationSettings reference;
        // The default name is empty, so without this the row that clears the file would change
        // nothing.
        reference.ClutFilename = "a";
        FilmSimulationSettings changed = reference;
        c.change(changed);
        EXPECT_EQ(reference == changed, c.equal) << c.name;
        EXPECT_EQ(reference != changed, !c.equal) << c.name;
        EXPECT_EQ(reference.equalsExceptEnabled(changed), c.equalExceptEnabled) << c.name;
        EXPECT_EQ(reference.differsExceptEnabled(changed), !c.equalExceptEnabled) << c.name;
    }
}

} // namespace
