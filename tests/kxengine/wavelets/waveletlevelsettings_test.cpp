/*
 * Checks how a group of wavelet settings and its curves become the per-level values: coded
 * choices, clamped limits, opacity samples, activity flags and preview damping. The build helper
 * makes the curves from the same group and passes both on, so curves and settings agree. The
 * opacity test calls the conversion directly, because it must overwrite curve tables between
 * building and converting.
 */
#include "kxengine/wavelets/waveletlevelsettings.h"

#include <gtest/gtest.h>

#include "kxengine/curves/lookupcurves.h"
#include "kxengine/params/waveletsettings.h"
#include "wavelettestcurves.h"

using namespace kxengine;

namespace {

struct Curves : WaveletGroupCurves {
    explicit Curves(const WaveletSettings& g) { build(g); }
};

// With skip left at 1 no damping applies, so tests of other values see the level arrays undamped.
WaveletLevelSettings build(const WaveletSettings& g, int skip = 1)
{
    const Curves c(g);
    return buildWaveletLevelSettings(g, c.level, c.denoise, c.denoise2, c.rg, c.by, c.wl, skip);
}

// Allocation comes before the writes, which cover indices 0 to 500, so no entry keeps a value from
// the curve built earlier.
template <typename Curve>
void fillTable(Curve& curve, float value)
{
    curve.lutCurve.allocate(501, LUT_CLIP_BELOW | LUT_CLIP_ABOVE);
    for (int i = 0; i < 501; ++i) {
        curve.lutCurve[i] = value;
    }
}

} // namespace

TEST(WaveletLevelSettings, DefaultGroupConvertedValues)
{
    const WaveletLevelSettings s = build(WaveletSettings());
    EXPECT_EQ(s.complexity, 0);
    EXPECT_EQ(s.edgeRampMode, 3);
    EXPECT_EQ(s.residualMethod, 1);
    EXPECT_EQ(s.denoiseLevelEmphasis, 4);
    EXPECT_EQ(s.denoiseStatsSource, 1);
    EXPECT_EQ(s.denoiseAggressive, 0);
    EXPECT_EQ(s.denoiseCurveMode, 0);
    EXPECT_FALSE(s.toningEnabled);
    EXPECT_EQ(s.selectionBackground, 1);
    EXPECT_EQ(s.filterLength, 6);
    EXPECT_EQ(s.chromaMode, 0);
    EXPECT_TRUE(s.curveWithRanges);
    EXPECT_FLOAT_EQ(s.lastLevelBlend, 1.f);
    EXPECT_EQ(s.levelCount, 7);
    EXPECT_FLOAT_EQ(s.edgeLowLimit, 60.f);
    EXPECT_FLOAT_EQ(s.edgeHighLimit, 10.f);
    EXPECT_EQ(s.selection, LevelSelection::All);
    EXPECT_TRUE(s.wholePicture);
    // These stay off although denoise codes above, such as denoiseLevelEmphasis at 4, are nonzero:
    // a nonzero code does not mean its step is enabled.
    for (bool on : {s.contrastEnabled, s.chromaEnabled, s.edgeEnabled, s.residualEnabled, s.finishingEnabled,
                    s.toningOpacityEnabled, s.denoiseEnabled, s.levelBlurEnabled}) {
        EXPECT_FALSE(on);
    }
    // Hue ranges in radians, contrast ranges as they stand.
    EXPECT_FLOAT_EQ(s.hueRangeA[0], -0.05f);
    EXPECT_FLOAT_EQ(s.hueRangeA[3], 1.2f);
    EXPECT_FLOAT_EQ(s.hueRangeB[1], -2.5f);
    EXPECT_FLOAT_EQ(s.contrastRangeA[1], 75.f);
    EXPECT_EQ(s.edgeRangeLevel, 3);
    EXPECT_EQ(s.edgeLevelLimit, 5);
    EXPECT_FLOAT_EQ(s.toningChromaScale, 41932.8f);
    EXPECT_EQ(s.selectedLevel, 3);
}

TEST(WaveletLevelSettings, LastLevelBlendLimits)
{
    WaveletSettings g;
    // The blend is a percentage, limited to 0..1 after scaling: 250 gives 1, -5 gives 0 and 40
    // gives 0.4.
    g.ResultBlend = 250;
    EXPECT_FLOAT_EQ(build(g).lastLevelBlend, 1.f);
    g.ResultBlend = -5;
    EXPECT_FLOAT_EQ(build(g).lastLevelBlend, 0.f);
    g.ResultBlend = 40;
    EXPECT_FLOAT_EQ(build(g).lastLevelBlend, 0.4f);
}

TEST(WaveletLevelSettings, OpacitySamplesAndCurveActivity)
{
    WaveletSettings g;
    Curves c(g);
    // A table value of 0.5 is neutral. The expected samples fit (value - 0.5) x 200, so 0.75 gives
    // 50.
    fillTable(c.rg, 0.5f);
    fillTable(c.by, 0.75f);
    fillTable(c.denoise, 1.f);
    WaveletLevelSettings s = buildWaveletLevelSettings(g, c.level, c.denoise, c.denoise2, c.rg, c.by, c.wl, 1);
    // Active even though each sample is 0, so the flag cannot stand for a nonzero opacity.
    EXPECT_TRUE(s.opacityRedGreenActive);
    for (float v : s.opacityRedGreen) {
        EXPECT_FLOAT_EQ(v, 0.f);
    }
    for (float v : s.opacityBlueYellow) {
        EXPECT_FLOAT_EQ(v, 50.f);
    }
    EXPECT_FALSE(s.denoiseCurveActive);
    // A denoise table of constant 1 is inactive; one differing entry is enough to activate it. The
    // settings hold computed results, so the conversion has to run again.
    c.denoise.lutCurve[250] = 0.9f;
    s = buildWaveletLevelSettings(g, c.level, c.denoise, c.denoise2, c.rg, c.by, c.wl, 1);
    EXPECT_TRUE(s.denoiseCurveActive);
}

TEST(WaveletLevelSettings, PreviewDampingAtSkipFour)
{
    WaveletSettings g;
    g.LevelContrast = {10, 10, 10, 10, 10, 10, 10, 10, 10};
    g.LevelChroma = {10, 10, 10, 10, 10, 10, 10, 10, 10};
    // Keeps all nine levels, so that only damping can lower a value.
    g.LevelCount = 9;
    const WaveletLevelSettings s = build(g, 4);
    EXPECT_FLOAT_EQ(s.levelContrast[0], 1.f);  // x 0.25 x 0.4
    EXPECT_FLOAT_EQ(s.levelContrast[1], 4.5f); // x 0.5 x 0.9
    EXPECT_FLOAT_EQ(s.levelContrast[2], 10.f);
    EXPECT_FLOAT_EQ(s.chromaByLevel[1], 4.5f);
    EXPECT_FLOAT_EQ(build(g, 1).levelContrast[0], 10.f);
}

TEST(WaveletLevelSettings, LevelCountCutsTheArrays)
{
    WaveletSettings g;
    g.LevelContrast = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    g.LevelChroma = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    // Indices 0 to 4 keep their values and 5 to 8 become 0: k = 4 gives 5, k = 5 gives 0.
    g.LevelCount = 5;
    const WaveletLevelSettings s = build(g);
    for (int k = 0; k < 9; ++k) {
        EXPECT_FLOAT_EQ(s.levelContrast[k], k < 5 ? k + 1.f : 0.f) << k;
        EXPECT_FLOAT_EQ(s.chromaByLevel[k], k < 5 ? k + 1.f : 0.f) << k;
    }
}

TEST(WaveletLevelSettings, UnknownTextsKeepTheirInitialCodes)
{
    WaveletSettings g;
    // Each expected code differs from the default group's (3, All and 6), so falling back to the
    // defaults would fail here.
    g.EdgeRadiusChoice = "other";
    g.LevelScope = "xyz";
    g.WaveletFilter = "7_";
    const WaveletLevelSettings s = build(g);
    EXPECT_EQ(s.edgeRampMode, 0);
    EXPECT_EQ(s.selection, LevelSelection::One);
    EXPECT_EQ(s.filterLength, 16);
}
