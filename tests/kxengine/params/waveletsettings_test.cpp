// Wavelet-levels group: defaults, equality over every field but the spare
// list, thresholds compared by their own rules, deep copies, and the nine
// curves buildCurves fills.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "kxengine/curves/lookupcurves.h"
#include "kxengine/params/waveletsettings.h"
#include "tests/kxengine/params/groupchecks.h"
#include "tests/kxengine/params/perturbfield.h"

using namespace kxengine;

namespace {

// NaN compares unequal to everything, itself included, so putting it in a field shows whether
// equality really reads that field.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Numbers and switches share the first list, where a switch is expected as 0 or 1, and texts go in
// the second. List and threshold fields have default tests of their own further down, because one
// expected value per row cannot describe them.
TEST(WaveletSettings, DefaultsFollowTheGroupTable)
{
    const WaveletSettings w;
    kxtest::expectDefaults(
        {
            {"Enabled", w.Enabled, 0},
            {"BlueHueMedian", w.BlueHueMedian, 0},
            {"EdgeMapEnabled", w.EdgeMapEnabled, 0},
            {"DenoiseGainsOnEdges", w.DenoiseGainsOnEdges, 0},
            {"ResidualToning", w.ResidualToning, 0},
            {"ShadowsToningA", w.ShadowsToningA, 0},
            {"ShadowsToningB", w.ShadowsToningB, 0},
            {"MidtonesToningA", w.MidtonesToningA, 0},
            {"MidtonesToningB", w.MidtonesToningB, 0},
            {"HighlightsToningA", w.HighlightsToningA, 0},
            {"HighlightsToningB", w.HighlightsToningB, 0},
            {"DenoiseBrightnessLevel", w.DenoiseBrightnessLevel, 7.0},
            {"DenoiseLevelFactor", w.DenoiseLevelFactor, 1.0},
            {"SpareDenoiseValue", w.SpareDenoiseValue, 0},
            {"DenoiseCurveAmount", w.DenoiseCurveAmount, 0},
            {"DenoiseCurveShape", w.DenoiseCurveShape, 0},
            {"ChromaDenoiseBalance", w.ChromaDenoiseBalance, 0},
            {"ChromaDenoiseFine", w.ChromaDenoiseFine, 0},
            {"ChromaDenoiseCoarse", w.ChromaDenoiseCoarse, 0},
            {"ClarityMergeLuminance", w.ClarityMergeLuminance, 0},
            {"ClarityMergeChroma", w.ClarityMergeChroma, 0},
            {"ClarityGuidedFilter", w.ClarityGuidedFilter, 0},
            {"GuidedFilterRadius", w.GuidedFilterRadius, 0},
            {"GuidedFilterBlend", w.GuidedFilterBlend, 50.0},
            {"GuidedFilterEpsilonExponent", w.GuidedFilterEpsilonExponent, 0},
            {"GuidedFilterLevelAmount", w.GuidedFilterLevelAmount, 0},
            {"EdgeMapTuning", w.EdgeMapTuning, 0},
            {"HueChromaPlanes", w.HueChromaPlanes, 0},
            {"SpareSwitch1", w.SpareSwitch1, 0},
            {"SpareSwitch2", w.SpareSwitch2, 1},
            {"ChromaDirectionalContrast", w.ChromaDirectionalContrast, 0},
            {"ResultBlend", w.ResultBlend, 100},
            {"DirectionalContrast", w.DirectionalContrast, 0},
            {"SigmaFactor1", w.SigmaFactor1, 1.0},
            {"SigmaFactor2", w.SigmaFactor2, 1.0},
            {"SigmaFactor3", w.SigmaFactor3, 1.0},
            {"SigmaFactor4", w.SigmaFactor4, 1.0},
            {"ToningProtectionWidth", w.ToningProtectionWidth, 20.0},
            {"ToningProtection", w.ToningProtection, 0},
            {"DirectionalLevelBalance", w.DirectionalLevelBalance, 0},
            {"ContrastEnabled", w.ContrastEnabled, 0},
            {"ChromaEnabled", w.ChromaEnabled, 0},
            {"EdgeEnabled", w.EdgeEnabled, 0},
            {"LevelBlurEnabled", w.LevelBlurEnabled, 0},
            {"ResidualEnabled", w.ResidualEnabled, 0},
            {"FinishingEnabled", w.FinishingEnabled, 0},
            {"ToningEnabled", w.ToningEnabled, 0},
            {"DenoiseEnabled", w.DenoiseEnabled, 0},
            {"ClarityEnabled", w.ClarityEnabled, 0},
            {"ToningColorLowA", w.ToningColorLowA, 0},
            {"ToningColorLowB", w.ToningColorLowB, 0},
            {"ToningColorHighA", w.ToningColorHighA, 0},
            {"ToningColorHighB", w.ToningColorHighB, 0},
            {"ScopeLevel", w.ScopeLevel, 4},
            {"ContrastSigmaFactor", w.ContrastSigmaFactor, 1.0},
            {"ContrastMeanFactor", w.ContrastMeanFactor, 1.0},
            {"ContrastNoiseProtection", w.ContrastNoiseProtection, 40.0},
            {"ResidualShadows", w.ResidualShadows, 0},
            {"ResidualHighlights", w.ResidualHighlights, 0},
            {"ResidualChroma", w.ResidualChroma, 0},
            {"ResidualBlur", w.ResidualBlur, 0},
            {"ResidualChromaBlur", w.ResidualChromaBlur, 0},
            {"ResidualStrength", w.ResidualStrength, 0},
            {"ResidualEdgeStopping", w.ResidualEdgeStopping, 1.4},
            {"ResidualScale", w.ResidualScale, 1.0},
            {"ResidualGamma", w.ResidualGamma, 1.0},
            {"TenthLevel", w.TenthLevel, 0},
            {"ResidualHueProtection", w.ResidualHueProtection, 0},
            {"LevelCount", w.LevelCount, 7},
            {"ChromaRangeSplitLevel", w.ChromaRangeSplitLevel, 5},
            {"ChromaLinkStrength", w.ChromaLinkStrength, 0},
            {"ContrastRangeFineLevels", w.ContrastRangeFineLevels, 4},
            {"ContrastRangeCoarseLevel", w.ContrastRangeCoarseLevel, 5},
            {"EdgeSensitivity", w.EdgeSensitivity, 90},
            {"EdgeThreshold", w.EdgeThreshold, 20},
            {"EdgeMapGain", w.EdgeMapGain, 0},
            {"EdgeDirectionThreshold", w.EdgeDirectionThreshold, 60},
            {"EdgeDirectionGain", w.EdgeDirectionGain, 10},
            {"ResidualContrast", w.ResidualContrast, 0},
            {"EdgeRadius", w.EdgeRadius, 15},
            {"EdgeSigmaFactor", w.EdgeSigmaFactor, 1.0},
            {"EdgeAmount", w.EdgeAmount, 0},
            {"repart", w.repart, 10},
            {"ResidualShadowsTonalWidth", w.ResidualShadowsTonalWidth, 30},
            {"ResidualHighlightsTonalWidth", w.ResidualHighlightsTonalWidth, 70},
            {"ResidualShadowsHighlightsRadius", w.ResidualShadowsHighlightsRadius, 40},
            {"SkinProtection", w.SkinProtection, 0},
            {"ChromaLevelBlur", w.ChromaLevelBlur, 0},
            {"LevelBlurSigmaFactor", w.LevelBlurSigmaFactor, 1.0},
        },
        {
            {"LevelScope", w.LevelScope, "all"},
            {"BackgroundChoice", w.BackgroundChoice, "grey"},
            {"TileChoice", w.TileChoice, "full"},
            {"Complexity", w.Complexity, "normal"},
            {"LevelEmphasis", w.LevelEmphasis, "12low"},
            {"DenoiseChoice", w.DenoiseChoice, "mix"},
            {"ControlChoice", w.ControlChoice, "sli"},
            {"StrategyChoice", w.StrategyChoice, "cons"},
            {"WaveletFilter", w.WaveletFilter, "4_"},
            {"LinkChoice", w.LinkChoice, "without"},
            {"EdgeRadiusChoice", w.EdgeRadiusChoice, "less"},
            {"ClarityChoice", w.ClarityChoice, "clari"},
            {"SpareChoiceSL", w.SpareChoiceSL, "SL"},
            {"SpareChoiceCU", w.SpareChoiceCU, "CU"},
            {"RangeChoice", w.RangeChoice, "none"},
            {"OpacityControl", w.OpacityControl, "none"},
            {"ResidualMethod", w.ResidualMethod, "cont"},
            {"DirectionScope", w.DirectionScope, "all"},
            {"WithChoice", w.WithChoice, "with"},
        });
    // Nine entries are checked although LevelCount defaults to 7, so the entries past the default
    // count have to start at zero as well.
    for (int level = 0; level < 9; ++level) {
        EXPECT_EQ(w.LevelContrast[level], 0) << level;
        EXPECT_EQ(w.LevelChroma[level], 0) << level;
    }
}

// A curve list opens with a number for its kind, followed by four numbers per point: x, y and two
// more. The 13 numbers of WavCurvePoints1 are thus the kind and three points, (0, 0.25), (0.5,
// 0.75) and (0.9, 0). The comparison is exact and includes the length, so a changed default has to
// be repeated here digit for digit.
TEST(WaveletSettings, DefaultListsFollowTheGroupTable)
{
    using L = std::vector<double>;
    // Three points, at x = 0, 0.5 and 1, all with y = 1.
    const L constantOne{1, 0, 1, 0.35, 0.35, 0.5, 1, 0.35, 0.35, 1, 1, 0.35, 0.35};
    // Two points, at x = 0 and x = 1, both with y = 0.5.
    const L constantHalf{1, 0, 0.5, 0.35, 0.35, 1, 0.5, 0.35, 0.35};
    // A lone kind of 0 with no points. The test of refused lists below shows that such a list
    // leaves its curve out of use.
    const L noCurve{0};
    const WaveletSettings w;
    struct Row {
        const char* field;
        // This refers to the vector inside w instead of copying it, so w has to be declared before
        // the rows and outlive them.
        const L& actual;
        L expected;
    };
    const Row rows[] = {
        {"WavCurvePoints1", w.WavCurvePoints1, {1, 0, 0.25, 0.35, 0.35, 0.5, 0.75, 0.35, 0.35, 0.9, 0, 0.35, 0.35}},
        {"WavCurvePoints2", w.WavCurvePoints2, constantOne},
        {"WavCurvePoints3", w.WavCurvePoints3, constantOne},
        {"WavblCurvePoints", w.WavblCurvePoints, {1, 0, 0, 0, 0.35, 0.5, 0, 0.35, 0.35, 1, 0, 0.35, 0.35}},
        {"SpareList", w.SpareList, {}},
        {"OpacityCurvePointsRG", w.OpacityCurvePointsRG, constantHalf},
        {"OpacityCurvePointsSH", w.OpacityCurvePointsSH,
         {1,   0,   1,    0.35, 0.35, 0.15, 0.9,  0.35, 0.35, 0.4, 0.8, 0.35, 0.35, 0.4,  0.5, 0.35, 0.35,
          0.5, 0.5, 0.35, 0.35, 0.5,  0.2,  0.35, 0.35, 0.8,  0.1, 0.35, 0.35, 1,    0,    0.35, 0.35}},
        {"OpacityCurvePointsBY", w.OpacityCurvePointsBY, constantHalf},
        {"OpacityCurvePointsW", w.OpacityCurvePointsW,
         {1, 0, 0.35, 0.35, 0, 0.35, 0.75, 0.35, 0.35, 0.6, 0.75, 0.35, 0.35, 1, 0.35, 0, 0}},
        {"OpacityCurvePointsWL", w.OpacityCurvePointsWL, constantHalf},
        {"PeriodicCurvePoints1", w.PeriodicCurvePoints1, noCurve},
        {"PeriodicCurvePoints2", w.PeriodicCurvePoints2, noCurve},
        {"PeriodicCurvePoints3", w.PeriodicCurvePoints3, noCurve},
        {"PeriodicCurvePoints4", w.PeriodicCurvePoints4, noCurve},
        {"DiagonalCurvePoints", w.DiagonalCurvePoints, noCurve},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(r.actual, r.expected) << r.field;
    }
}

TEST(WaveletSettings, DefaultThresholdsFollowTheGroupTable)
{
    const WaveletSettings w;
    struct Row {
        const char* field;
        // The corners are stored as bottom left, top left, bottom right, top right, and the
        // expected array uses the same order. The bottom right value comes before the top right
        // one, which is why SkinHueRange reads -5, 25, 170, 120: its bottom edge runs from -5 to
        // 170 and its top edge from 25 to 120.
        double bl, tl, br, tr;
        bool startsAtFull, fourPoints;
        double expected[4];
        bool expectedFourPoints;
    };
    // The lambda is generic because the group mixes whole-number and real threshold types.
    // Converting each corner to double lets one Row type hold both, and the expected numbers can
    // then be compared exactly.
    auto row = [](const char* f, const auto& t, double e0, double e1, double e2, double e3, bool four) {
        return Row{f,  double(t.BottomLeft), double(t.TopLeft), double(t.BottomRight), double(t.TopRight),
                   t.StartsAtFull, t.FourPoints, {e0, e1, e2, e3}, four};
    };
    const Row rows[] = {
        row("SkinHueRange", w.SkinHueRange, -5, 25, 170, 120, true),
        row("ResidualHueRange", w.ResidualHueRange, -260, -250, -130, -140, true),
        row("ContrastRangeFine", w.ContrastRangeFine, 50, 75, 100, 98, true),
        row("ContrastRangeCoarse", w.ContrastRangeCoarse, 0, 2, 50, 25, true),
        row("ChromaRangeCoarse", w.ChromaRangeCoarse, 0, 2, 30, 20, true),
        row("ChromaRangeFine", w.ChromaRangeFine, 30, 45, 130, 100, true),
        row("SpareRange", w.SpareRange, 0, 10, 75, 40, true),
        row("DenoiseLevel1", w.DenoiseLevel1, 0, 0, 0, 0, false),
        row("DenoiseLevel2", w.DenoiseLevel2, 0, 0, 0, 0, false),
        row("DenoiseLevel3", w.DenoiseLevel3, 0, 0, 0, 0, false),
        row("DenoiseLevel4", w.DenoiseLevel4, 0, 0, 0, 0, false),
        row("DenoiseCoarseLevels", w.DenoiseCoarseLevels, 0, 0, 0, 0, false),
        row("DenoiseExpertFactors", w.DenoiseExpertFactors, 1, 1, 0, 0, false),
    };
    for (const Row& r : rows) {
        EXPECT_EQ(r.bl, r.expected[0]) << r.field;
        EXPECT_EQ(r.tl, r.expected[1]) << r.field;
        EXPECT_EQ(r.br, r.expected[2]) << r.field;
        EXPECT_EQ(r.tr, r.expected[3]) << r.field;
        // No threshold starts at full by default, so the flag is tested against a fixed false and
        // the rows carry no expected value for it.
        EXPECT_FALSE(r.startsAtFull) << r.field;
        EXPECT_EQ(r.fourPoints, r.expectedFourPoints) << r.field;
    }
}

TEST(WaveletSettings, EveryFieldButTheSpareListTakesPartInEquality)
{
    // The group's own field list is expanded into one row per field, each with a function that
    // alters just that field. A field added to the list is therefore tested here without further
    // work, except that the count below has to be raised.
    const std::vector<kxtest::FieldChange<WaveletSettings>> rows{KX_WAVELET_FIELDS(KX_PERTURB_ROW)};
    // The total is 15 + 19 + 13 + 2 + 89, where 89 is the number of rows in the first list of the
    // defaults test. The check makes a field added to or dropped from the list show up here, even
    // if its equality works.
    EXPECT_EQ(rows.size(), 138u) << "15 lists, 19 texts, 13 thresholds, two level arrays and the numbers";
    const WaveletSettings defaults;
    // Two untouched groups have to be equal first; otherwise the inequalities found in the loop
    // would say nothing about the changed field.
    EXPECT_TRUE(defaults == WaveletSettings());
    for (const auto& r : rows) {
        WaveletSettings changed;
        r.change(changed);
        // The exempt field is recognised by its name as text, so renaming SpareList in the field
        // list means changing this string too.
        const bool skipped = std::string(r.field) == "SpareList";
        EXPECT_EQ(defaults == changed, skipped) << r.field;
        // Comparing in both directions catches a rule that looks at only one operand, such as one
        // that takes a flag or a length from the left side alone.
        EXPECT_EQ(changed == defaults, skipped) << r.field;
        EXPECT_EQ(defaults != changed, !skipped) << r.field;
    }
}

TEST(WaveletSettings, EqualityRules)
{
    struct Case {
        const char* name;
        void (*change)(WaveletSettings&);
        bool equal;
    };
    // Each case changes one group and leaves the other at its defaults. The shortened and
    // lengthened lists catch a comparison that stops at the end of the shorter one. The real
    // thresholds start at 0 and allow 1e-10, so 4e-11 still counts as equal while 2e-10 does not.
    // Filling the spare list with NaN would make the groups unequal if even one element were read.
    const Case cases[] = {
        {"spare list of any length", [](WaveletSettings& w) { w.SpareList.assign(40, kNaN); }, true},
        {"list cut to a prefix", [](WaveletSettings& w) { w.WavCurvePoints1.pop_back(); }, false},
        {"list extended past the defaults",
         [](WaveletSettings& w) { w.OpacityCurvePointsW.insert(w.OpacityCurvePointsW.end(), {0.5, 0.5}); }, false},
        {"NaN in a list", [](WaveletSettings& w) { w.DiagonalCurvePoints[0] = kNaN; }, false},
        {"text case", [](WaveletSettings& w) { w.LevelScope = "All"; }, false},
        {"unused switch", [](WaveletSettings& w) { w.SpareSwitch2 = false; }, false},
        {"unused range", [](WaveletSettings& w) { w.SpareRange.BottomRight = 76; }, false},
        {"real threshold within 1e-10", [](WaveletSettings& w) { w.DenoiseLevel2.TopLeft = 4e-11; }, true},
        {"real threshold beyond 1e-10", [](WaveletSettings& w) { w.DenoiseLevel2.TopLeft = 2e-10; }, false},
        {"real threshold, right pair without FourPoints",
         [](WaveletSettings& w) {
             // DenoiseExpertFactors has FourPoints off by default, and without it the right pair
             // takes no part in equality. Moving these corners from 0 to 5 and -5 therefore leaves
             // the groups equal.
             w.DenoiseExpertFactors.BottomRight = 5.0;
             w.DenoiseExpertFactors.TopRight = -5.0;
         },
         true},
        {"real threshold, right pair with FourPoints",
         [](WaveletSettings& w) {
             w.DenoiseExpertFactors.FourPoints = true;
             w.DenoiseExpertFactors.TopRight = 1e-9;
         },
         false},
        {"real threshold, flag", [](WaveletSettings& w) { w.DenoiseCoarseLevels.StartsAtFull = true; }, false},
        {"int threshold, right pair", [](WaveletSettings& w) { w.ResidualHueRange.TopRight = -141; }, false},
        {"level array, last level", [](WaveletSettings& w) { w.LevelChroma[8] = -1; }, false},
    };
    for (const Case& c : cases) {
        const WaveletSettings a;
        WaveletSettings b;
        c.change(b);
        EXPECT_EQ(a == b, c.equal) << c.name;
        EXPECT_EQ(b == a, c.equal) << c.name;
        EXPECT_EQ(a != b, !c.equal) << c.name;
    }
}

// A group holding a NaN must differ even from itself, so equality cannot take a shortcut that
// returns true when both operands are the same object.
TEST(WaveletSettings, NaNMakesTheGroupUnequalToItself)
{
    WaveletSettings w;
    w.ResidualGamma = kNaN;
    EXPECT_FALSE(w == w);
    EXPECT_TRUE(w != w);
    WaveletSettings t;
    // This covers the comparison with a tolerance. The difference of two NaNs is NaN, and testing
    // it against 1e-10 gives false either way round. The rule must therefore ask whether the
    // values are close enough; asking whether they are too far apart would make NaN equal.
    t.DenoiseLevel1.BottomLeft = kNaN;
    EXPECT_FALSE(t == t);
}

// The copy constructor is tested by changing the copy and looking at the source, and assignment by
// changing the source and looking at the target. A buffer shared in either case would let the
// change show through.
TEST(WaveletSettings, CopiesShareNoStorage)
{
    WaveletSettings source;
    // The spare list is empty by default, so it gets contents here; otherwise a copy that left it
    // out could not be told from a correct one.
    source.SpareList = {1.0, 2.0};
    WaveletSettings copy(source);
    copy.WavCurvePoints1[2] = 0.9;
    copy.SpareList.clear();
    copy.LevelScope = "one";
    copy.LevelContrast[0] = 50;
    EXPECT_EQ(source.WavCurvePoints1[2], 0.25);
    EXPECT_EQ(source.SpareList.size(), 2u);
    EXPECT_EQ(source.LevelScope, "all");
    EXPECT_EQ(source.LevelContrast[0], 0);

    WaveletSettings assigned;
    assigned = source;
    source.OpacityCurvePointsSH.clear();
    source.ClarityChoice = "sharp";
    // 33 is the default length: one number for the kind and eight points of four numbers each.
    EXPECT_EQ(assigned.OpacityCurvePointsSH.size(), 33u);
    EXPECT_EQ(assigned.ClarityChoice, "clari");
    EXPECT_EQ(assigned.SpareList, (std::vector<double>{1.0, 2.0})) << "copied although never compared";
}

// Holds the nine tables that buildCurves fills, so that a test can build them in one call and then
// build again into the same objects to see what happens to old contents.
struct WaveletCurves {
    WavCurve level, denoise, denoise2;
    Wavblcurve blur;
    WavOpacityCurveRG rg;
    WavOpacityCurveSH sh;
    WavOpacityCurveBY by;
    WavOpacityCurveW w;
    WavOpacityCurveWL wl;

    // The order of the arguments matters. The first three share the type WavCurve, so swapping two
    // of them would still compile and would only show up as wrong values.
    void build(const WaveletSettings& s) { s.buildCurves(level, denoise, denoise2, blur, rg, sh, by, w, wl); }
};

// A flat spline at one level everywhere.
std::vector<double> constantCurve(double y)
{
    // Kind 1 with two points, (0, y) and (1, y), each followed by its two further numbers.
    return {1.0, 0.0, y, 0.35, 0.35, 1.0, y, 0.35, 0.35};
}

// Each list gets a level of its own, in steps of 0.11, and each table is read in the middle. A
// table filled from the wrong list would be off by at least 0.11, far more than the 1e-5 allowed
// for rounding, and the row's name tells which curve it was.
TEST(WaveletSettings, BuildCurvesFillsEachCurveFromItsOwnList)
{
    WaveletSettings s;
    s.WavCurvePoints1 = constantCurve(0.11);
    s.WavCurvePoints2 = constantCurve(0.22);
    s.WavCurvePoints3 = constantCurve(0.33);
    s.WavblCurvePoints = constantCurve(0.44);
    s.OpacityCurvePointsRG = constantCurve(0.55);
    s.OpacityCurvePointsSH = constantCurve(0.66);
    s.OpacityCurvePointsBY = constantCurve(0.77);
    s.OpacityCurvePointsW = constantCurve(0.88);
    s.OpacityCurvePointsWL = constantCurve(0.99);
    WaveletCurves c;
    c.build(s);
    struct Row {
        const char* curve;
        bool inUse;
        float middle;
        float expected;
    };
    // All rows are computed before the loop can assert that a table is in use. Each read is
    // therefore guarded by isInUse, and an empty table supplies 0 instead of being indexed; the
    // loop then stops at that row and names it.
    const Row rows[] = {
        {"level", c.level.isInUse(), c.level.isInUse() ? c.level[250.f] : 0.f, 0.11f},
        {"denoise", c.denoise.isInUse(), c.denoise.isInUse() ? c.denoise[250.f] : 0.f, 0.22f},
        {"denoise2", c.denoise2.isInUse(), c.denoise2.isInUse() ? c.denoise2[250.f] : 0.f, 0.33f},
        {"blur", c.blur.isInUse(), c.blur.isInUse() ? c.blur[250.f] : 0.f, 0.44f},
        {"RG", c.rg.isInUse(), c.rg.isInUse() ? c.rg[250.f] : 0.f, 0.55f},
        {"SH", c.sh.isInUse(), c.sh.isInUse() ? c.sh[250.f] : 0.f, 0.66f},
        {"BY", c.by.isInUse(), c.by.isInUse() ? c.by[250.f] : 0.f, 0.77f},
        {"W", c.w.isInUse(), c.w.isInUse() ? c.w[250.f] : 0.f, 0.88f},
        {"WL", c.wl.isInUse(), c.wl.isInUse() ? c.wl[250.f] : 0.f, 0.99f},
    };
    for (const Row& r : rows) {
        ASSERT_TRUE(r.inUse) << r.curve;
        EXPECT_NEAR(r.middle, r.expected, 1e-5f) << r.curve;
    }
}

TEST(WaveletSettings, BuildCurvesOnTheDefaults)
{
    WaveletCurves c;
    c.build(WaveletSettings());
    ASSERT_TRUE(c.level.isInUse());
    ASSERT_TRUE(c.denoise.isInUse());
    ASSERT_TRUE(c.denoise2.isInUse());
    ASSERT_TRUE(c.rg.isInUse());
    ASSERT_TRUE(c.sh.isInUse());
    ASSERT_TRUE(c.by.isInUse());
    ASSERT_TRUE(c.w.isInUse());
    ASSERT_TRUE(c.wl.isInUse());
    // The level curve runs through (0, 0.25), (0.5, 0.75), (0.9, 0); the
    // directional curve through (0.35, 0.75) and (1, 0.35).
    EXPECT_NEAR(c.level[0.f], 0.25f, 1e-5f);
    // The index is 500 times x, so 250 stands for x = 0.5, where the list has its point at 0.75.
    // In the same way 450 below stands for x = 0.9, and 175 for x = 0.35.
    EXPECT_NEAR(c.level[250.f], 0.75f, 1e-5f);
    // The list goes down to 0 at this point, but the table holds 0.02, so a reader of the level
    // curve does not get the 0 written in the settings.
    EXPECT_NEAR(c.level[450.f], 0.02f, 1e-5f) << "the level curve's floor";
    // The denoise and RG lists are flat, at 1 and 0.5, so the positions at which they are read
    // have no special meaning.
    EXPECT_NEAR(c.denoise[100.f], 1.0f, 1e-5f);
    EXPECT_NEAR(c.rg[300.f], 0.5f, 1e-5f);
    EXPECT_NEAR(c.w[175.f], 0.75f, 1e-5f);
    EXPECT_NEAR(c.w[500.f], 0.35f, 1e-5f);
    EXPECT_NEAR(c.sh[0.f], 1.0f, 1e-5f);
    // Unlike the level curve, this one reaches 0 at its last point, with no floor holding it up.
    EXPECT_NEAR(c.sh[500.f], 0.0f, 1e-5f);
    // The blur curve lies at 0 everywhere, the lookup curves' "no curve", so
    // it comes out exactly as its own builder makes it from that list.
    Wavblcurve blur;
    blur.buildFromControlPoints(WaveletSettings().WavblCurvePoints);
    EXPECT_EQ(c.blur.isInUse(), blur.isInUse());
}

TEST(WaveletSettings, RefusedListsLeaveTheirCurveEmpty)
{
    struct Case {
        const char* name;
        std::vector<double> list;
    };
    // The last two lists have the same points as the default opacity lists, which are accepted.
    // Only the kind differs, so it alone has to cause the refusal. A NaN kind is not equal to any
    // number, so it cannot match an accepted kind either.
    const Case cases[] = {
        {"neutral default", {0.0}},
        {"empty list", {}},
        {"kind 2", {2.0, 0.0, 0.5, 0.35, 0.35, 1.0, 0.5, 0.35, 0.35}},
        {"NaN kind", {kNaN, 0.0, 0.5, 0.35, 0.35, 1.0, 0.5, 0.35, 0.35}},
    };
    for (const Case& c : cases) {
        WaveletCurves curves;
        // The defaults are built first so that the tables hold something. Without that, and
        // without the two assertions, a build that simply skipped a refused list would pass too.
        curves.build(WaveletSettings());
        ASSERT_TRUE(curves.level.isInUse());
        ASSERT_TRUE(curves.wl.isInUse());
        WaveletSettings s;
        // These two lists feed the first and the last curve that buildCurves fills, while the
        // others keep their usable defaults.
        s.WavCurvePoints1 = c.list;
        s.OpacityCurvePointsWL = c.list;
        // A table from an earlier render is dropped, not kept.
        curves.build(s);
        EXPECT_FALSE(curves.level.isInUse()) << c.name;
        EXPECT_FALSE(curves.wl.isInUse()) << c.name;
        // A refused list must not end the build early or empty its neighbours: denoise and RG come
        // after the level curve and still have to be filled from their own lists.
        EXPECT_TRUE(curves.denoise.isInUse()) << c.name;
        EXPECT_TRUE(curves.rg.isInUse()) << c.name;
    }
}

} // namespace
