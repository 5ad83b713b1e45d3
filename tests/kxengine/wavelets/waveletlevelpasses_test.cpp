// The level passes of the wavelet-levels pass on small decompositions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "kxengine/array2D.h"
#include "kxengine/core/labplanes.h"
#include "kxengine/curves/lookupcurves.h"
#include "kxengine/params/processingsettings.h"
#include "kxengine/ops/imageops.h"
#include "kxengine/wavelets/levelcontrastedges.h"
#include "kxengine/wavelets/luminancelevels.h"
#include "kxengine/wavelets/waveletlevelpasses.h"
#include "kxengine/wavelets/waveletlevelsettings.h"
#include "kxengine/wavelets/waveletlevelshared.h"
#include "kxengine/wavelets/waveletlevelstatistics.h"
#include "kxengine/filters/waveletpyramid.h"

using namespace kxengine;

namespace {

constexpr int kW = 64;
constexpr int kH = 48;
// planeOf reads this half size at whichever level it is given: the detail planes halve once, at
// the first level, and then keep 32 x 24.
constexpr int kLw = kW / 2;
constexpr int kLh = kH / 2;

// The same seed gives the same plane, which lets a test build a second, untouched pyramid instead
// of copying the first.
std::vector<float> noisyPlane(unsigned seed, float base = 16000.f, float amplitude = 3000.f)
{
    std::vector<float> p(static_cast<std::size_t>(kW) * kH);
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> d(-amplitude, amplitude);
    for (float& v : p) {
        v = base + d(rng);
    }
    return p;
}

// A tile picture of uniform lightness, hue and chroma, with its guides.
struct Tile {
    // Planes are stored at 327.68 per unit of lightness, so a Tile of 50 holds 16384 in L.
    LabPlanes lab{kW, kH};
    array2D<float> hue{kW, kH};
    array2D<float> chroma{kW, kH};
    explicit Tile(float lightness, float hueValue = 2.f, float chromaValue = 30.f)
    {
        for (int y = 0; y < kH; ++y) {
            std::fill(lab.L[y], lab.L[y] + kW, lightness * 327.68f);
            std::fill(lab.a[y], lab.a[y] + kW, 0.f);
            std::fill(lab.b[y], lab.b[y] + kW, 0.f);
            std::fill(hue[y], hue[y] + kW, hueValue);
            std::fill(chroma[y], chroma[y] + kW, chromaValue);
        }
    }
    // The guides point into this Tile, so it must outlive each call that uses them.
    WaveletGuides guides() const { return {&lab, hue.rows.data(), chroma.rows.data(), 1}; }
};

std::unique_ptr<WaveletPyramid> pyramidOf(const std::vector<float>& plane, int levels)
{
    // Callers hand in a temporary plane that is gone once the statement ends, so the pyramid must
    // not refer to it later.
    return std::make_unique<WaveletPyramid>(plane.data(), kW, kH, levels, 1, 1, 1, 6);
}

std::vector<float> planeOf(const WaveletPyramid& p, int level, int direction)
{
    // Directions run from 1 to 3. The result is a copy, because the passes change the coefficients
    // in place and the tests need the state from before.
    const float* v = p.levels[level]->planes[direction];
    return std::vector<float>(v, v + kLw * kLh);
}

bool allZero(const std::vector<float>& v)
{
    return std::all_of(v.begin(), v.end(), [](float x) { return x == 0.f; });
}

template <typename Curve>
void fillTable(Curve& curve, float value)
{
    // The table needs its 501 entries before they are written. With one value throughout, the
    // result does not depend on where a pass looks it up.
    curve.lutCurve.allocate(501, LUT_CLIP_BELOW | LUT_CLIP_ABOVE);
    for (int i = 0; i < 501; ++i) {
        curve.lutCurve[i] = value;
    }
}

WaveletLevelSettings baseSettings()
{
    WaveletLevelSettings s;
    s.levelCount = 7;
    s.lastLevelBlend = 1.f;
    // 1 selects the grey background; the test of the other selection modes switches to 2, which
    // leaves the residual as it is.
    s.selectionBackground = 1;
    return s;
}

} // namespace

TEST(LevelSelection, OneLevelKeptOnGrey)
{
    auto pyramid = pyramidOf(noisyPlane(1), 6);
    WaveletLevelSettings s = baseSettings();
    s.selection = LevelSelection::One;
    s.selectedLevel = 3;
    WaveletLevelStatistics st;
    const WavOpacityCurveWL none;
    finishLuminanceLevels(*pyramid, s, st, none);
    for (int k = 0; k < 6; ++k) {
        for (int d = 1; d <= 3; ++d) {
            // Zero is expected exactly when the level is not the selected one, in all three
            // directions.
            EXPECT_EQ(allZero(planeOf(*pyramid, k, d)), k != 3) << k << " " << d;
        }
    }
    // The grey background overwrites the whole residual with the constant 12000, so nothing of the
    // noise around 16000 may remain.
    EXPECT_TRUE(std::all_of(pyramid->approximation, pyramid->approximation + kLw * kLh,
                            [](float v) { return v == 12000.f; }));
}

TEST(LevelSelection, BelowAndAboveAndOneDirection)
{
    struct Case {
        const char* what;
        LevelSelection mode;
        int selected, direction;
        // Indexed by level, then by direction - 1.
        bool kept[7][3];
    };
    // Direction 0 drops the unselected levels entirely, while 1 to 3 spares that one direction in
    // them. In the third case Below 1 keeps levels 0 and 1 whole, and levels 2 to 6 keep direction
    // 2 alone, hence {0, 1, 0}.
    const Case cases[] = {
        {"inf keeps 0..4", LevelSelection::Below, 4, 0,
         {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {0, 0, 0}, {0, 0, 0}}},
        {"sup keeps above 4", LevelSelection::Above, 4, 0,
         {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {1, 1, 1}, {1, 1, 1}}},
        {"inf, direction 2", LevelSelection::Below, 1, 2,
         {{1, 1, 1}, {1, 1, 1}, {0, 1, 0}, {0, 1, 0}, {0, 1, 0}, {0, 1, 0}, {0, 1, 0}}},
        {"one, direction 3", LevelSelection::One, 2, 3,
         {{0, 0, 1}, {0, 0, 1}, {1, 1, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}}},
    };
    for (const Case& c : cases) {
        auto pyramid = pyramidOf(noisyPlane(2), 7);
        WaveletLevelSettings s = baseSettings();
        s.selection = c.mode;
        s.selectedLevel = c.selected;
        s.selectedDirection = c.direction;
        s.selectionBackground = 2;
        // Copied before the pass so that the last check can show background 2 leaves the residual
        // bit for bit.
        const std::vector<float> residual(pyramid->approximation, pyramid->approximation + kLw * kLh);
        WaveletLevelStatistics st;
        finishLuminanceLevels(*pyramid, s, st, WavOpacityCurveWL());
        // Level 6 of so small a plane holds no detail to tell.
        for (int k = 0; k < 6; ++k) {
            for (int d = 1; d <= 3; ++d) {
                EXPECT_EQ(!allZero(planeOf(*pyramid, k, d)), c.kept[k][d - 1]) << c.what << " " << k << " " << d;
            }
        }
        EXPECT_TRUE(std::equal(residual.begin(), residual.end(), pyramid->approximation)) << c.what;
    }
}

TEST(FinishLuminanceLevel, CurveValuesGiveTheStatedFactors)
{
    struct Case {
        float table, factor;
    };
    // The response is not symmetric around the neutral 0.5: half a unit up adds 0.75, half a unit
    // down takes away 0.5.
    for (const Case c : {Case{0.5f, 1.f}, Case{1.f, 1.75f}, Case{0.f, 0.5f}}) {
        auto pyramid = pyramidOf(noisyPlane(3), 2);
        WaveletLevelSettings s = baseSettings();
        s.finishingEnabled = true;
        s.finalOpacityActive = true;
        s.sigmaScaleFinal = 1.f;
        WaveletLevelStatistics st;
        // The statistics have to be in place before the finishing pass gets them; the assertion
        // stops the test if level 0 has no positive maximum.
        computeAllLevelStatistics(*pyramid, st);
        ASSERT_GT(st.maximum[0], 0.f);
        WavOpacityCurveWL curve;
        fillTable(curve, c.table);
        const std::vector<float> before = planeOf(*pyramid, 0, 1);
        finishLuminanceLevels(*pyramid, s, st, curve);
        const std::vector<float> after = planeOf(*pyramid, 0, 1);
        for (std::size_t i = 0; i < before.size(); ++i) {
            // The absolute part covers coefficients near zero. A coefficient of 200 with factor
            // 1.75 must give 350 to within about 0.2.
            ASSERT_NEAR(after[i], before[i] * c.factor, 1e-3f * std::fabs(before[i]) + 1e-4f);
        }
    }
}

TEST(ChromaLevel, LinkModeWithoutLevelContrastLeavesTheLevel)
{
    Tile tile(50.f);
    auto pyramid = pyramidOf(noisyPlane(4, 0.f, 2000.f), 3);
    WaveletLevelSettings s = baseSettings();
    s.chromaMode = 2;
    s.chromaEnabled = true;
    s.chromaLinkStrength = 50;
    s.chromaByLevel[1] = 80.f; // not used in this mode
    WaveletLevelStatistics st;
    computeAllLevelStatistics(*pyramid, st);
    const std::vector<float> before = planeOf(*pyramid, 1, 2);
    processChromaLevel(tile.guides(), 3, pyramid->levels[1]->planes, pyramid->approximation, 1, 2, WavOpacityCurveW(),
                       s, kLw, kLh, true, st);
    // Exact equality: with level contrast 0 the linked mode has nothing to link to, and the value
    // set in chromaByLevel must not leak in.
    EXPECT_EQ(planeOf(*pyramid, 1, 2), before);
    // Giving the same level a contrast is the one change before the second call, so the difference
    // seen afterwards comes from the link.
    s.levelContrast[1] = 30.f;
    processChromaLevel(tile.guides(), 3, pyramid->levels[1]->planes, pyramid->approximation, 1, 2, WavOpacityCurveW(),
                       s, kLw, kLh, true, st);
    EXPECT_NE(planeOf(*pyramid, 1, 2), before);
}

TEST(DirectionalBalance, SliderFactorAtMidLightness)
{
    WaveletLevelSettings s = baseSettings();
    s.toningStrength = 30.f;
    const WavOpacityCurveW curve;
    // At lightness 50 the slider value 30 raises direction 1 to 1.05 and lowers direction 3 to
    // 0.9. At lightness 10 direction 2 moves by just 30 / 50300, about 0.0006.
    EXPECT_FLOAT_EQ(balanceFactor(s, curve, 50.f, 1), 1.f + 30.f / 600.f);
    EXPECT_FLOAT_EQ(balanceFactor(s, curve, 50.f, 3), 1.f - 30.f / 300.f);
    EXPECT_FLOAT_EQ(balanceFactor(s, curve, 10.f, 2), 1.f + 30.f / (100000.f - 49700.f));
    // First arguments of 1, 3 and 5 move the count around the middle value 7, giving 5, 7 and 9.
    EXPECT_EQ(balanceRepetitions(1, 7, 2), 5);
    EXPECT_EQ(balanceRepetitions(3, 7, 2), 7);
    EXPECT_EQ(balanceRepetitions(5, 7, 2), 9);
}

TEST(ChromaLevels, ResidualToningBetweenShadowsAndMidtones)
{
    Tile tile(33.f);
    auto pyramid = pyramidOf(noisyPlane(5, 0.f, 10.f), 2);
    WaveletLevelSettings s = baseSettings();
    s.residualEnabled = true;
    s.residualToningEnabled = true;
    // b highlights, a highlights, b midtones, a midtones, b shadows, a shadows
    const float toning[6] = {0.f, 9.f, 0.f, 4.f, 0.f, 2.f};
    std::copy(toning, toning + 6, s.residualToning);
    const std::vector<float> before(pyramid->approximation, pyramid->approximation + kLw * kLh);
    std::vector<float> scratch;
    WaveletLevelStatistics st;
    processChromaLevels(tile.guides(), *pyramid, Wavblcurve(), WavOpacityCurveW(), s, true, st, scratch);
    const float L = 33.f * 327.68f / 327.68f;
    // Lightness 33 lies halfway between 30 and 36, so the a value is halfway between shadows 2 and
    // midtones 4, that is 3, and the shift is 300 * 3 = 900. The highlight value 9 must have no
    // part in it.
    const float expected = 300.f * (2.f + (4.f - 2.f) * (L - 30.f) / 6.f);
    for (int i = 0; i < kLw * kLh; ++i) {
        // The residual carries noise of up to about 10, so the shift is checked as a difference
        // from the copy and not as a value.
        ASSERT_NEAR(pyramid->approximation[i] - before[static_cast<std::size_t>(i)], expected, 0.05f);
    }
}

namespace {

// Bundles what one call of the level pass needs. The pyramid is changed in place, so a second run
// on the same object would start from the result of the first.
struct LevelRun {
    Tile tile{50.f};
    std::unique_ptr<WaveletPyramid> pyramid = pyramidOf(noisyPlane(6), 4);
    WaveletLevelStatistics st;
    WavCurve levelCurve;
    WavOpacityCurveW balance;
    WavOpacityCurveSH ranges;
    SampledCurve hue{std::vector<double>{0.0}};
    // Runs after the members are built, so the statistics describe the untouched pyramid.
    LevelRun() { computeAllLevelStatistics(*pyramid, st); }
    // levelCount is what the pass is told, not what the pyramid holds. Tests lower it below 4 to
    // put a level outside the decomposition.
    std::vector<float> run(WaveletLevelSettings& s, int level, int direction, int levelCount = 4)
    {
        const LevelContrastCurves curves{&levelCurve, &balance, &ranges, &hue};
        processLevelContrastAndEdges(nullptr, 0.f, levelCount, tile.guides(), pyramid->levels[level]->planes,
                                     pyramid->approximation, level, direction, s, kLw, kLh, st, curves);
        return planeOf(*pyramid, level, direction);
    }
};

} // namespace

TEST(LevelContrastAndEdges, EdgeGainPeaksWhereTheRadiusMeetsTheLevel)
{
    for (int k = 0; k < 4; ++k) {
        // A fresh object per level keeps the gain of one round out of the next.
        LevelRun r;
        WaveletLevelSettings s = baseSettings();
        s.edgeEnabled = true;
        s.edgeStrength = 40;
        s.edgeRadius = 60 * 2; // rho = 2
        s.edgeThresholdScale = 3.f; // no attenuation
        s.edgeRampMode = 2;
        s.repart = 10;
        const std::vector<float> before = planeOf(*r.pyramid, k, 1);
        const std::vector<float> after = r.run(s, k, 1);
        const float q = 10.f / 50.f + 1.f;
        const float N = -std::pow(std::fabs(2.f - k), q - (q - 1.f) * k / 10.f);
        // With rho = 2 the distance to the level sets the gain: level 2 gives exp(0) and 40 / 8 +
        // 1 = 6, levels 1 and 3 give exp(-1) and about 2.84, and level 0 gives about 1.50.
        const float gain = 40.f / 8.f * std::exp(N) + 1.f;
        for (int y = 0; y < kLh; ++y) {
            for (int x = 0; x < kLw; ++x) {
                const std::size_t i = static_cast<std::size_t>(y) * kLw + x;
                // The edge gain stops one pixel short of each side, so the outermost coefficients
                // must come back as they were.
                const bool border = x == 0 || y == 0 || x == kLw - 1 || y == kLh - 1;
                ASSERT_NEAR(after[i], border ? before[i] : before[i] * gain, 1e-3f * std::fabs(before[i]) + 1e-3f)
                    << "level " << k;
            }
        }
        // Pins the peak to a plain number, independent of the formula the loop repeats.
        if (k == 2) {
            EXPECT_NEAR(gain, 6.f, 1e-5f);
        }
    }
}

TEST(LevelContrastAndEdges, NegativeContrastAppliesEvenlyAndStrengthZeroLeaves)
{
    LevelRun r;
    WaveletLevelSettings s = baseSettings();
    s.contrastEnabled = true;
    s.edgeEnabled = true; // strength 0: no edge pass
    s.levelContrast[1] = -40.f;
    s.levelThresholdScale = 1.f;
    s.contrastThresholdOffset = 1.f;
    const std::vector<float> before = planeOf(*r.pyramid, 1, 2);
    const std::vector<float> after = r.run(s, 1, 2);
    // 15 * 40 / 1024 is about 0.586, so u is about 0.414 and a coefficient of 500 ends near 207.
    // The loop includes the border, unlike the edge test.
    const float u = 1.f - 15.f * 40.f / 1024.f;
    for (std::size_t i = 0; i < before.size(); ++i) {
        ASSERT_NEAR(after[i], before[i] * u, 1e-3f * std::fabs(before[i]) + 1e-4f);
    }
}

TEST(LevelContrastAndEdges, LevelOutsideTheDecompositionChangesNothing)
{
    LevelRun r;
    WaveletLevelSettings s = baseSettings();
    s.contrastEnabled = true;
    s.levelContrast[3] = 50.f;
    const std::vector<float> before = planeOf(*r.pyramid, 3, 1);
    // The pyramid does have a fourth level with detail in it, so a pass that ignored the count of
    // 3 would show here.
    EXPECT_EQ(r.run(s, 3, 1, 3), before); // maxlvl 3 has no level 3
}

TEST(LevelContrastAndEdges, LightnessRangesOnAnEmptyResidualStayFinite)
{
    LevelRun r;
    // Done after the constructor took the statistics. An all-zero residual gives the lightness
    // ranges nothing to scale by, the case in which a division could produce NaN or infinity.
    std::fill(r.pyramid->approximation, r.pyramid->approximation + kLw * kLh, 0.f);
    fillTable(r.ranges, 0.5f);
    WaveletLevelSettings s = baseSettings();
    s.contrastEnabled = true;
    s.curveWithRanges = true;
    s.levelContrast[0] = 50.f;
    s.levelThresholdScale = 1.f;
    s.edgeRangeLevel = 3;
    s.edgeLevelLimit = 5;
    const float b[4] = {0.f, 2.f, 50.f, 25.f};
    std::copy(b, b + 4, s.contrastRangeB);
    const std::vector<float> after = r.run(s, 0, 1, 1);
    EXPECT_TRUE(std::all_of(after.begin(), after.end(), [](float v) { return std::isfinite(v); }));
}

TEST(LuminanceLevels, ResidualUntouchedWithoutResidualTools)
{
    // ImageOps is given a pointer to this record, so the record is declared first and outlives it.
    ProcessingSettings record;
    ImageOps ops(&record);
    Tile tile(40.f);
    auto pyramid = pyramidOf(noisyPlane(7), 3);
    const std::vector<float> before(pyramid->approximation, pyramid->approximation + kLw * kLh);
    WaveletLevelSettings s = baseSettings();
    s.residualEnabled = true;
    s.residualBlur = 30.f;        // level side 32: skipped
    s.residualShadows = -20.f;    // the direct correction with a zero width
    s.residualShadowTonalWidth = 0.f;
    s.residualHighlightTonalWidth = 0.f;
    WaveletLevelStatistics st;
    WavCurve levelCurve;
    WavOpacityCurveW balance;
    WavOpacityCurveSH ranges;
    const SampledCurve hue(std::vector<double>{0.0});
    const LevelContrastCurves curves{&levelCurve, &balance, &ranges, &hue};
    processLuminanceLevels(ops, tile.guides(), *pyramid, Wavblcurve(), s, st, curves);
    // The zero tonal widths are a possible division by zero, so this first pass asks for finite
    // values and not for particular ones.
    for (int i = 0; i < kLw * kLh; ++i) {
        ASSERT_TRUE(std::isfinite(pyramid->approximation[i]));
    }
    // Just the shadows are reset. The blur of 30 stays set, so the exact comparison at the end
    // also shows that it is skipped at this size.
    s.residualShadows = 0.f;
    // The first pyramid has been through a pass, so a new one from the same seed stands for the
    // state held in before.
    auto plain = pyramidOf(noisyPlane(7), 3);
    processLuminanceLevels(ops, tile.guides(), *plain, Wavblcurve(), s, st, curves);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), plain->approximation));
}
