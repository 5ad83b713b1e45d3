// Detail and noise groups: defaults, equality over every field, deep copies,
// the skin-hue threshold inside contrast by detail levels, and the noise
// curves built from the noise-reduction group.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "kxengine/curves/lookupcurves.h"
#include "kxengine/params/defringesettings.h"
#include "kxengine/params/detaillevelssettings.h"
#include "kxengine/params/edgesharpeningsettings.h"
#include "kxengine/params/microcontrastsettings.h"
#include "kxengine/params/noisereductionsettings.h"
#include "kxengine/params/sourcesharpeningsettings.h"
#include "tests/kxengine/params/groupchecks.h"

using namespace kxengine;
using kxtest::FieldChange;

namespace {

// NaN compares unequal to every number, itself included. Written into a field, it also exposes a
// comparison of the form "difference greater than a tolerance", because that test is false for NaN
// and would let the change pass as equal.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// The expected values are typed in here instead of being read from the groups, so changing a
// default in a header fails this test until the matching row changes too. Flags are listed as 0 or
// 1 among the numbers, and strings go in the second list. Vector and array fields fit neither
// list, so they are checked after the call or in a test of their own.
TEST(DetailGroups, DefaultsFollowTheGroupTables)
{
    const SourceSharpeningSettings src;
    const EdgeSharpeningSettings edge;
    const MicroContrastSettings micro;
    const DefringeSettings fringe;
    const NoiseReductionSettings nr;
    const DetailLevelsSettings levels;
    kxtest::expectDefaults(
        {
            {"sourceSharpening.Enabled", src.Enabled, 0},
            {"sourceSharpening.FlagA", src.FlagA, 1},
            {"sourceSharpening.FlagB", src.FlagB, 1},
            {"sourceSharpening.ParamA", src.ParamA, 10.0},
            {"sourceSharpening.ParamB", src.ParamB, 0.75},
            {"sourceSharpening.ParamC", src.ParamC, 0},
            {"sourceSharpening.IntParam", src.IntParam, 20},
            {"sourceSharpening.FlagC", src.FlagC, 1},
            {"edgeSharpening.Enabled", edge.Enabled, 0},
            {"edgeSharpening.Passes", edge.Passes, 2},
            {"edgeSharpening.Strength", edge.Strength, 50.0},
            {"edgeSharpening.LightnessOnly", edge.LightnessOnly, 0},
            {"microContrast.Enabled", micro.Enabled, 0},
            {"microContrast.Matrix3x3", micro.Matrix3x3, 0},
            {"microContrast.Strength", micro.Strength, 20.0},
            {"microContrast.Contrast", micro.Contrast, 20.0},
            {"microContrast.Uniformity", micro.Uniformity, 5},
            {"defringe.Enabled", fringe.Enabled, 0},
            {"defringe.Radius", fringe.Radius, 2.0},
            {"defringe.Threshold", fringe.Threshold, 13},
            {"noiseReduction.Enabled", nr.Enabled, 0},
            {"noiseReduction.ReservedFlag1", nr.ReservedFlag1, 0},
            {"noiseReduction.Median", nr.Median, 0},
            {"noiseReduction.ReservedFlag2", nr.ReservedFlag2, 0},
            {"noiseReduction.Luma", nr.Luma, 0},
            {"noiseReduction.LumaDetail", nr.LumaDetail, 0},
            {"noiseReduction.Chroma", nr.Chroma, 15.0},
            {"noiseReduction.RedGreen", nr.RedGreen, 0},
            {"noiseReduction.BlueYellow", nr.BlueYellow, 0},
            {"noiseReduction.Gamma", nr.Gamma, 1.7},
            {"noiseReduction.MedianPasses", nr.MedianPasses, 1},
            {"detailLevels.Enabled", levels.Enabled, 0},
            {"detailLevels.BadPixelPass", levels.BadPixelPass, 0},
            {"detailLevels.Threshold", levels.Threshold, 0.2},
            {"detailLevels.SkinProtection", levels.SkinProtection, 0},
            {"detailLevels.HueSkin.BottomLeft", levels.HueSkin.BottomLeft, -5},
            {"detailLevels.HueSkin.TopLeft", levels.HueSkin.TopLeft, 25},
            {"detailLevels.HueSkin.BottomRight", levels.HueSkin.BottomRight, 170},
            {"detailLevels.HueSkin.TopRight", levels.HueSkin.TopRight, 120},
            {"detailLevels.HueSkin.StartsAtFull", levels.HueSkin.StartsAtFull, 0},
            {"detailLevels.HueSkin.FourPoints", levels.HueSkin.FourPoints, 1},
        },
        {
            {"noiseReduction.ColorSpace", nr.ColorSpace, "Lab"},
            {"noiseReduction.LumaMethod", nr.LumaMethod, "SLI"},
            {"noiseReduction.ChromaSubMethod", nr.ChromaSubMethod, "MAN"},
            {"noiseReduction.ChromaMethod", nr.ChromaMethod, "AUTO"},
            {"noiseReduction.WaveletDepth", nr.WaveletDepth, "shal"},
            {"noiseReduction.MedianKernel", nr.MedianKernel, "soft"},
            {"noiseReduction.MedianChannels", nr.MedianChannels, "none"},
            {"noiseReduction.RgbMedianKernel", nr.RgbMedianKernel, "soft"},
            {"detailLevels.Placement", levels.Placement, "bef"},
        });
    // The range loop covers each level without repeating the array's length here.
    for (double m : levels.Multipliers) {
        EXPECT_EQ(m, 1.0);
    }
    // A curve list starts with its kind, here 1, followed by four numbers per point: x, y and two
    // more values. Nine numbers therefore make two points, (0.05, 0.15) and (0.55, 0.04) for luma.
    // Comparing doubles exactly works because nothing is calculated on the way from the default to
    // this check.
    EXPECT_EQ(nr.LumaCurve, (std::vector<double>{1, 0.05, 0.15, 0.35, 0.35, 0.55, 0.04, 0.35, 0.35}));
    EXPECT_EQ(nr.ChromaCurve, (std::vector<double>{1, 0.05, 0.50, 0.35, 0.35, 0.35, 0.05, 0.35, 0.35}));
}

// The defaults test leaves this curve out, so its full content is pinned here.
TEST(DetailGroups, DefringeHueCurveIsOneBumpOfSixPoints)
{
    const std::vector<double> curve = DefringeSettings().HueCurve;
    // One kind value plus six points of four numbers gives 1 + 6 * 4 = 25. ASSERT ends the test on
    // a wrong size, because the loop below would otherwise index past the end of the vector.
    ASSERT_EQ(curve.size(), 25u);
    EXPECT_EQ(curve[0], 1.0);
    const double xs[6] = {0.166666667, 0.347, 0.513667426, 0.668944571, 0.8287775246, 0.9908883827};
    const double ys[6] = {0, 0, 0, 0, 0.97835991, 0};
    for (int p = 0; p < 6; ++p) {
        // Point p starts at index 1 + 4 * p. For p = 4 that is 17, so its height sits at index 18,
        // the one place where y is not 0.
        EXPECT_EQ(curve[1 + 4 * p], xs[p]) << "point " << p;
        EXPECT_EQ(curve[2 + 4 * p], ys[p]) << "point " << p;
        EXPECT_EQ(curve[3 + 4 * p], 0.35) << "point " << p;
        EXPECT_EQ(curve[4 + 4 * p], 0.35) << "point " << p;
    }
}

// Each row changes a single field of a group, and that change alone has to make the group unequal
// to an untouched one. The expected number of rows is built from the group's own field list macro,
// so a field added to the list without a row here can be noticed. A row's new value must differ
// from the default, or it proves nothing.
TEST(DetailGroups, EveryFieldTakesPartInEquality)
{
    // ParamA moves by just one millionth, from 10.0 to 10.000001, so a comparison with a coarse
    // tolerance would fail this row. The flags that default to true are switched off, since
    // setting them to true would change nothing.
    kxtest::expectEveryFieldCompared<SourceSharpeningSettings>(
        "SourceSharpeningSettings", 0 KX_SOURCE_SHARPENING_FIELDS(KX_COUNT_FIELD),
        {
            {"Enabled", [](auto& g) { g.Enabled = true; }},
            {"FlagA", [](auto& g) { g.FlagA = false; }},
            {"FlagB", [](auto& g) { g.FlagB = false; }},
            {"ParamA", [](auto& g) { g.ParamA = 10.000001; }},
            {"ParamB", [](auto& g) { g.ParamB = kNaN; }},
            {"ParamC", [](auto& g) { g.ParamC = -0.5; }},
            {"IntParam", [](auto& g) { g.IntParam = 21; }},
            {"FlagC", [](auto& g) { g.FlagC = false; }},
        });
    // The lambdas take auto&, so one form of row serves each group type. They can use kNaN without
    // a capture because it lives at namespace scope.
    kxtest::expectEveryFieldCompared<EdgeSharpeningSettings>(
        "EdgeSharpeningSettings", 0 KX_EDGE_SHARPENING_FIELDS(KX_COUNT_FIELD),
        {
            {"Enabled", [](auto& g) { g.Enabled = true; }},
            {"Passes", [](auto& g) { g.Passes = 1; }},
            {"Strength", [](auto& g) { g.Strength = kNaN; }},
            {"LightnessOnly", [](auto& g) { g.LightnessOnly = true; }},
        });
    kxtest::expectEveryFieldCompared<MicroContrastSettings>(
        "MicroContrastSettings", 0 KX_MICRO_CONTRAST_FIELDS(KX_COUNT_FIELD),
        {
            {"Enabled", [](auto& g) { g.Enabled = true; }},
            {"Matrix3x3", [](auto& g) { g.Matrix3x3 = true; }},
            {"Strength", [](auto& g) { g.Strength = 0.5; }},
            {"Contrast", [](auto& g) { g.Contrast = 100.0; }},
            {"Uniformity", [](auto& g) { g.Uniformity = 6; }},
        });
    // HueCurve[18] is the height of the fifth point, changed from 0.97835991 to 0.97835992. The
    // length stays 25, so a comparison that looked just at sizes would miss it.
    kxtest::expectEveryFieldCompared<DefringeSettings>(
        "DefringeSettings", 0 KX_DEFRINGE_FIELDS(KX_COUNT_FIELD),
        {
            {"Enabled", [](auto& g) { g.Enabled = true; }},
            {"Radius", [](auto& g) { g.Radius = 2.0000001; }},
            {"Threshold", [](auto& g) { g.Threshold = 14; }},
            {"HueCurve", [](auto& g) { g.HueCurve[18] = 0.97835992; }},
        });
    // The two curves are changed in different ways: LumaCurve loses its last number, going from
    // nine to eight, while ChromaCurve keeps its length and has one value moved by 1e-7. Luma goes
    // from 0 to 1e-300, which any absolute tolerance would swallow. The strings "man" and "AUTO "
    // show that letter case and a trailing space both count.
    kxtest::expectEveryFieldCompared<NoiseReductionSettings>(
        "NoiseReductionSettings", 0 KX_NOISE_REDUCTION_FIELDS(KX_COUNT_FIELD),
        {
            {"LumaCurve", [](auto& g) { g.LumaCurve.pop_back(); }},
            {"ChromaCurve", [](auto& g) { g.ChromaCurve[2] = 0.5000001; }},
            {"Enabled", [](auto& g) { g.Enabled = true; }},
            {"ReservedFlag1", [](auto& g) { g.ReservedFlag1 = true; }},
            {"Median", [](auto& g) { g.Median = true; }},
            {"ReservedFlag2", [](auto& g) { g.ReservedFlag2 = true; }},
            {"Luma", [](auto& g) { g.Luma = 1e-300; }},
            {"LumaDetail", [](auto& g) { g.LumaDetail = kNaN; }},
            {"Chroma", [](auto& g) { g.Chroma = 15.5; }},
            {"RedGreen", [](auto& g) { g.RedGreen = -1.0; }},
            {"BlueYellow", [](auto& g) { g.BlueYellow = 1.0; }},
            {"Gamma", [](auto& g) { g.Gamma = 1.9; }},
            {"ColorSpace", [](auto& g) { g.ColorSpace = "RGB"; }},
            {"LumaMethod", [](auto& g) { g.LumaMethod = "CUR"; }},
            {"ChromaSubMethod", [](auto& g) { g.ChromaSubMethod = "man"; }},
            {"ChromaMethod", [](auto& g) { g.ChromaMethod = "AUTO "; }},
            {"WaveletDepth", [](auto& g) { g.WaveletDepth = "deep"; }},
            {"MedianKernel", [](auto& g) { g.MedianKernel = "33"; }},
            {"MedianChannels", [](auto& g) { g.MedianChannels = "Lab"; }},
            {"RgbMedianKernel", [](auto& g) { g.RgbMedianKernel = "55"; }},
            {"MedianPasses", [](auto& g) { g.MedianPasses = 2; }},
        });
    // The HueSkin row changes a right-hand point, which counts because this threshold has
    // FourPoints on by default. With that flag off on both sides, the same change would leave the
    // groups equal. Multipliers has one inner level changed, so the comparison must go through the
    // elements.
    kxtest::expectEveryFieldCompared<DetailLevelsSettings>(
        "DetailLevelsSettings", 0 KX_DETAIL_LEVELS_FIELDS(KX_COUNT_FIELD),
        {
            {"Enabled", [](auto& g) { g.Enabled = true; }},
            {"BadPixelPass", [](auto& g) { g.BadPixelPass = true; }},
            {"Multipliers", [](auto& g) { g.Multipliers[5] = 1.0005; }},
            {"Threshold", [](auto& g) { g.Threshold = kNaN; }},
            {"SkinProtection", [](auto& g) { g.SkinProtection = 10.0; }},
            {"HueSkin", [](auto& g) { g.HueSkin.BottomRight = 171; }},
            {"Placement", [](auto& g) { g.Placement = "aft"; }},
        });
}

// A group holding NaN differs from itself, whether the NaN is in a vector, an array or a plain
// field. A shortcut in operator== that returns true for two references to the same object would
// break this.
TEST(DetailGroups, NaNIsNeverEqualNotEvenToItself)
{
    NoiseReductionSettings nr;
    nr.LumaCurve[3] = kNaN;
    EXPECT_FALSE(nr == nr);
    // Both operators are asked, so that != stays the exact opposite of == for NaN as well.
    EXPECT_TRUE(nr != nr);
    DetailLevelsSettings levels;
    levels.Multipliers[2] = kNaN;
    EXPECT_FALSE(levels == levels);
    MicroContrastSettings micro;
    micro.Contrast = kNaN;
    EXPECT_FALSE(micro == micro);
}

// The same two groups are changed step by step, so each check depends on the state left by the
// lines above it.
TEST(DetailGroups, SkinHueComparesTheRightPairOnlyWithFourPoints)
{
    DetailLevelsSettings a;
    DetailLevelsSettings b;
    // Moves the point from its default 170 while FourPoints is still on, so the difference counts.
    b.HueSkin.BottomRight = 160;
    EXPECT_NE(a, b);
    // The flag has to be cleared on both sides, because the flag is itself part of the comparison.
    // Afterwards the differing 160 and 170 are still stored but no longer matter.
    a.HueSkin.FourPoints = false;
    b.HueSkin.FourPoints = false;
    EXPECT_EQ(a, b);
    b.HueSkin.TopRight = 0;
    EXPECT_EQ(a, b);
    // The left pair counts with two points as well, so moving 25 to 26 makes the groups differ
    // again.
    b.HueSkin.TopLeft = 26;
    EXPECT_NE(a, b);
}

// Each block changes one object after the copy and reads the other. Copy construction and copy
// assignment are both covered, and the change is made sometimes to the copy and sometimes to the
// source.
TEST(DetailGroups, CopiesShareNoStorage)
{
    DefringeSettings fringe;
    DefringeSettings fringeCopy = fringe;
    // Replaces 25 numbers with three, so shared storage would show both in the size and in the
    // first value.
    fringeCopy.HueCurve.assign(3, 0.5);
    EXPECT_EQ(fringe.HueCurve.size(), 25u);
    EXPECT_EQ(fringe.HueCurve[0], 1.0);

    NoiseReductionSettings nr;
    NoiseReductionSettings nrCopy;
    // Assigns to an object that already holds its own default vectors and strings, which is a
    // different path from constructing a copy.
    nrCopy = nr;
    nr.LumaCurve[0] = 0.0;
    nr.MedianChannels += "-changed";
    EXPECT_EQ(nrCopy.LumaCurve[0], 1.0);
    EXPECT_EQ(nrCopy.MedianChannels, "none");

    DetailLevelsSettings levels;
    DetailLevelsSettings levelsCopy(levels);
    levelsCopy.Multipliers[0] = 2.0;
    levelsCopy.Placement = "aft";
    EXPECT_EQ(levels.Multipliers[0], 1.0);
    EXPECT_EQ(levels.Placement, "bef");
}

// Both default lists have kind 1 and two points, so a single call has to fill both curves.
TEST(NoiseReductionSettings, DefaultListsBuildBothCurves)
{
    const NoiseReductionSettings nr;
    NoiseCurve luma;
    NoiseCurve chroma;
    nr.buildNoiseCurves(luma, chroma);
    // The reads below need a filled table, so an unused curve ends the test here instead of
    // failing further down.
    ASSERT_TRUE(luma.isInUse());
    ASSERT_TRUE(chroma.isInUse());
    ASSERT_EQ(luma.getSize(), 501u);
    // The flat spline runs through its points: (0.05, 0.15), (0.55, 0.04)
    // for luma, (0.05, 0.50), (0.35, 0.05) for chroma; read at x * 500.
    EXPECT_NEAR(luma[25.f], 0.15f, 1e-4f);
    // The luma list ends at x = 0.55, and 0.55 * 500 = 275. The tolerance leaves room for float
    // rounding in the table.
    EXPECT_NEAR(luma[275.f], 0.04f, 1e-4f);
    EXPECT_NEAR(chroma[25.f], 0.50f, 1e-4f);
    EXPECT_NEAR(chroma[175.f], 0.05f, 1e-4f);
    // The chroma points are higher than the luma points, 0.50 and 0.05 against 0.15 and 0.04, and
    // the stored sums must keep that order.
    EXPECT_GT(chroma.sum, luma.sum);
}

// A list that is not accepted for one curve must not stop the other from being built. Just
// LumaCurve is replaced in each case, so chroma still comes from its default list.
TEST(NoiseReductionSettings, RefusedListsLeaveTheirCurveEmpty)
{
    struct Case {
        const char* name;
        std::vector<double> list;
    };
    const NoiseReductionSettings defaults;
    // The first two lists have a well-formed point and differ from an accepted list in their kind,
    // so the refusal depends on the leading number. The last two have no points at all.
    const Case cases[] = {
        {"kind 0", {0.0, 0.05, 0.15, 0.35, 0.35}},
        {"kind 2", {2.0, 0.05, 0.15, 0.35, 0.35}},
        {"empty list", {}},
        {"neutral default", {0.0}},
    };
    for (const Case& c : cases) {
        NoiseReductionSettings nr;
        nr.LumaCurve = c.list;
        NoiseCurve luma;
        NoiseCurve chroma;
        // A curve built before is emptied, not kept.
        defaults.buildNoiseCurves(luma, chroma);
        nr.buildNoiseCurves(luma, chroma);
        EXPECT_FALSE(luma.isInUse()) << c.name;
        // The sum has to go back to 0 along with the table, since a left-over value from the first
        // build would describe a curve that is gone.
        EXPECT_EQ(luma.sum, 0.f) << c.name;
        EXPECT_TRUE(chroma.isInUse()) << c.name;
    }
}

} // namespace
