// The RGB stage's colour tools called directly on small planes: HSV
// adjustments, colour toning, black-and-white and film simulation. Stated
// values of each tool, its 4-lane tile form against its pixel rule, plain
// references at sample points, and the inputs that must not make NaN.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "kxengine/colour/colorlut3d.h"
#include "kxengine/colour/colorlut3dstore.h"
#include "kxengine/colour/colortableset.h"
#include "kxengine/colour/hslhsvconversions.h"
#include "kxengine/core/iccstore.h"
#include "kxengine/core/imagefloat.h"
#include "kxengine/core/vfloat8.h"
#include "kxengine/curves.h"
#include "kxengine/curves/colorgradientcurve.h"
#include "kxengine/curves/lookupcurves.h"
#include "kxengine/engine/enginestartup.h"
#include "kxengine/params/blackwhitesettings.h"
#include "kxengine/params/colortoningsettings.h"
#include "kxengine/params/filmsimulationsettings.h"
#include "kxengine/params/hsvcurvessettings.h"
#include "kxengine/pipeline/blackwhitegreylanes.h"
#include "kxengine/pipeline/blackwhitestep.h"
#include "kxengine/pipeline/colortoningstep.h"
#include "kxengine/pipeline/filmsimulationstep.h"
#include "kxengine/pipeline/hsvadjustments.h"
#include "kxengine/pipeline/rgbstagetile.h"

using namespace kxengine;

namespace {

// Runs the RGB stage's colour tools on single pixels, whole tiles and tiny pictures, and compares
// the results with stated numbers, with references written in the tests, or with the one-pixel
// form of the same tool. The comparison of forms goes through ToolTile: it is filled with seeded
// noise, copied, the pixel rule runs over the copy and the tile form over the tile, and the two
// must match bit for bit. ToningFixture, planOf and identityTable build the inputs a tool needs,
// and a plan is made from them once the test has set its values. The engine is initialised once,
// before the first test.
constexpr int kTile = rgbStageTileSize;
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// A flat curve through (x, y) points with no tangents: [1, x, y, 0, 0, ...].
std::vector<double> flatList(std::initializer_list<std::pair<double, double>> points)
{
    // The leading 1.0 is the curve's kind, and each point then takes four numbers, so {{0.1,
    // 0.05}} becomes {1, 0.1, 0.05, 0, 0}. A point left without its two tangent values would shift
    // every later one.
    std::vector<double> list{1.0};
    for (const auto& p : points) {
        list.insert(list.end(), {p.first, p.second, 0.0, 0.0});
    }
    return list;
}

// Compares representations rather than values: a NaN matches a NaN with the same bits, while −0
// and +0 differ. With == the first would fail and the second would pass, so the tile checks could
// not cover either.
bool sameBits(float a, float b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// One tile of random samples with a share of the values that test the
// special cases: out of range, a zero largest channel, grey, NaN and ±∞.
class ToolTile {
public:
    // A constructor cannot use ASSERT_TRUE, because that macro returns a value-less result from
    // the enclosing function, so a failed allocation is only recorded here.
    ToolTile() { EXPECT_TRUE(tile.allocate(3)); }

    // The same seed gives the same samples, so a failing case can be run again. Each call
    // overwrites the full square, which means values a test places by hand must be written after
    // it.
    void fill(unsigned seed)
    {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<float> inside(0.f, 65535.f);
        std::uniform_real_distribution<float> wide(-5000.f, 80000.f);
        std::uniform_int_distribution<int> kind(0, 19);
        for (int i = 0; i < kTile * kTile; ++i) {
            float* c[3] = {tile.r() + i, tile.g() + i, tile.b() + i};
            // Twelve draws in twenty give three samples inside 0 to 65535; the other eight draw
            // from the wider range. Of those, 12 to 16 are then altered to one special case each,
            // and 17 to 19 stay as drawn.
            const int k = kind(rng);
            for (float* v : c) {
                *v = k < 12 ? inside(rng) : wide(rng);
            }
            // Grey copies blue into the other two, so greys below 0 and above 65535 occur too. The
            // next case has a largest channel of 0 with negatives below it, where dividing the
            // spread of 200 by the maximum has no finite result.
            if (k == 12) {
                *c[0] = *c[1] = *c[2];
            } else if (k == 13) {
                *c[0] = 0.f, *c[1] = -200.f, *c[2] = -10.f;
            } else if (k == 14) {
                *c[1] = kNaN;
            } else if (k == 15) {
                *c[2] = kInf;
            } else if (k == 16) {
                *c[0] = 0.f;
            }
        }
    }

    // Lays the planes end to end, red first, then green, then blue, so sample i of a plane of n
    // samples is found at i, n + i and 2n + i.
    std::vector<float> copy() const
    {
        std::vector<float> v;
        for (float* p : {tile.r(), tile.g(), tile.b()}) {
            v.insert(v.end(), p, p + kTile * kTile);
        }
        return v;
    }

    // The tile form against the pixel rule on a copy, bit for bit.
    template <typename TileForm, typename PixelForm>
    void expectTileEqualsPixels(int width, int height, TileForm tileForm, PixelForm pixelForm)
    {
        // Taken before the tile form runs, as that form works in place and would destroy the input
        // the pixel rule needs.
        std::vector<float> expected = copy();
        const std::size_t n = static_cast<std::size_t>(kTile) * kTile;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                // Rows are a full kTile apart whatever the width is, matching the stride handed to
                // the tile forms.
                const std::size_t i = static_cast<std::size_t>(y) * kTile + x;
                pixelForm(expected[i], expected[n + i], expected[2 * n + i]);
            }
        }
        tileForm(tile.r(), tile.g(), tile.b(), width, height);
        const std::vector<float> got = copy();
        // The loop covers the whole square and not just width by height. Outside that window the
        // expected copy still holds the input, so a tile form that writes past its last column or
        // row fails here as well.
        for (std::size_t i = 0; i < got.size(); ++i) {
            ASSERT_TRUE(sameBits(got[i], expected[i])) << "sample " << i << ": " << got[i] << " vs " << expected[i];
        }
    }

    RgbStageTile tile;
};

class RgbColourTools : public ::testing::Test {
protected:
    // Runs once for the suite, ahead of its first test, so that the tests find the engine and its
    // colour matrices ready.
    static void SetUpTestSuite() { initialiseEngine(); }
};

} // namespace

// ---- HSV adjustments

TEST_F(RgbColourTools, HsvSliderStatedValues)
{
    HsvCurvesSettings noCurves;
    struct Case {
        const char* name;
        int slider;
        float in[3];
        float out[3];
    };
    // The largest channel stays as it is, and the two equal smaller ones become maximum × (1 − s).
    // With s = 0.9375 that is 40000 × 0.0625 = 2500; with s = 0.63125 it is 70000 × 0.36875 =
    // 25812.5; with s = 0 all three equal the maximum.
    const Case cases[] = {
        {"-100 turns a colour grey at its maximum", -100, {50000.f, 20000.f, 10000.f}, {50000.f, 50000.f, 50000.f}},
        // s = 0.5 becomes 0.5 + (1 − 0.0625 − 0.5) = 0.9375.
        {"+100 on s = 0.5", 100, {40000.f, 20000.f, 20000.f}, {40000.f, 2500.f, 2500.f}},
        {"0 and no curve: no step", 0, {40000.f, 20000.f, 20000.f}, {40000.f, 20000.f, 20000.f}},
        {"a grey pixel stays grey", 80, {30000.f, 30000.f, 30000.f}, {30000.f, 30000.f, 30000.f}},
        // s = 0.5 + (1 − 0.0625 − 0.5) × 0.3 = 0.63125, nothing clipped.
        {"above range keeps its maximum", 30, {70000.f, 35000.f, 35000.f}, {70000.f, 25812.5f, 25812.5f}},
    };
    for (const Case& c : cases) {
        const HsvAdjustment adjustment = hsvAdjustmentFor(c.slider, noCurves);
        float r = c.in[0], g = c.in[1], b = c.in[2];
        // At slider 0 without curves there is no step to run, so the pixel has to come through
        // untouched without the call.
        if (adjustment.runs()) {
            adjustHsvPixel(adjustment, r, g, b);
        }
        EXPECT_NEAR(r, c.out[0], 0.02f) << c.name;
        EXPECT_NEAR(g, c.out[1], 0.02f) << c.name;
        EXPECT_NEAR(b, c.out[2], 0.02f) << c.name;
    }
}

// Compares the float pixel rule with a separate double calculation on 2000 random in-range colours
// for each of four slider positions, two on each side of zero, as the rule has a different formula
// on each side.
TEST_F(RgbColourTools, HsvSliderMatchesADoubleReference)
{
    // The hexcone model in double, with the slider's saturation rule.
    auto reference = [](double k, double r, double g, double b, double out[3]) {
        const double mx = std::max({r, g, b}), mn = std::min({r, g, b}), d = mx - mn;
        double h = 0.0, s = 0.0;
        // A spread below 1e-5 counts as grey: hue and saturation stay 0 and the slider is skipped.
        // It also keeps the divisions by d and mx away from zero.
        if (d >= 1e-5) {
            s = d / mx;
            // Hue is counted in sixths of the circle, and red wins when channels tie for the
            // maximum. Adding 6 where green is below blue keeps it from going negative: (g − b) /
            // d = −0.25 becomes 5.75, which is 0.958 of a turn.
            h = r == mx ? (g - b) / d + (g < b ? 6.0 : 0.0) : g == mx ? (b - r) / d + 2.0 : (r - g) / d + 4.0;
            h /= 6.0;
            // A negative k scales saturation down, so s = 0.5 at k = −0.6 becomes 0.2. A positive
            // k moves s part of the way to 1 − (1 − s)⁴, which is 0.9375 for s = 0.5; at k = 1 it
            // gets there.
            s = k <= 0 ? s * (1 + k) : std::max(0.0, s + (1 - std::pow(1 - s, 4) - s) * k);
        }
        const double h6 = h * 6.0;
        const int i = static_cast<int>(h6);
        const double f = h6 - i, v = mx;
        const double p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
        // One row for each sixth of the circle, as red, green, blue. In each row one channel holds
        // the maximum v, one the minimum p, and the third rises (t) or falls (q) with the fraction
        // f.
        const double table[6][3] = {{v, t, p}, {q, v, p}, {p, v, t}, {p, q, v}, {t, p, v}, {v, p, q}};
        for (int c = 0; c < 3; ++c) {
            // The remainder sends a hue that rounds up to a full 6 back to row 0 instead of
            // reading past the table.
            out[c] = table[i % 6][c];
        }
    };
    std::mt19937 rng(17u);
    std::uniform_real_distribution<float> value(0.f, 65535.f);
    for (int slider : {-60, -5, 25, 100}) {
        const HsvAdjustment adjustment = hsvAdjustmentFor(slider, HsvCurvesSettings());
        for (int n = 0; n < 2000; ++n) {
            float r = value(rng), g = value(rng), b = value(rng);
            double expected[3];
            // Must come before adjustHsvPixel, which overwrites r, g and b. The slider's −100 to
            // 100 becomes k from −1 to 1.
            reference(slider / 100.0, r, g, b, expected);
            adjustHsvPixel(adjustment, r, g, b);
            ASSERT_NEAR(r, expected[0], 0.05) << slider;
            ASSERT_NEAR(g, expected[1], 0.05) << slider;
            ASSERT_NEAR(b, expected[2], 0.05) << slider;
        }
    }
}

// Covers the curves alone, with the slider at 0: a full turn of hue, a grey under all three
// curves, and the settings for which there must be nothing to run.
TEST_F(RgbColourTools, HsvCurves)
{
    HsvCurvesSettings curves;
    curves.Enabled = true;
    // A hue curve at 1.0 everywhere adds a whole turn: the same colour.
    curves.HueCurve = flatList({{0.1, 1.0}, {0.6, 1.0}});
    HsvAdjustment turn = hsvAdjustmentFor(0, curves);
    ASSERT_TRUE(turn.hueCurve);
    float r = 50000.f, g = 12000.f, b = 31000.f;
    adjustHsvPixel(turn, r, g, b);
    EXPECT_NEAR(r, 50000.f, 0.5f);
    EXPECT_NEAR(g, 12000.f, 0.5f);
    EXPECT_NEAR(b, 31000.f, 0.5f);

    // A grey pixel keeps hue and saturation 0 under all three curves.
    curves.SaturationCurve = flatList({{0.0, 0.9}, {0.5, 0.8}});
    // The hue, saturation and value curves are now all set, with levels far from the neutral 0.5,
    // so a grey that followed them would move by much more than the tolerance.
    curves.ValueCurve = flatList({{0.0, 0.1}, {0.5, 0.9}});
    const HsvAdjustment all = hsvAdjustmentFor(0, curves);
    ASSERT_TRUE(all.saturationCurve && all.valueCurve);
    float gr = 30000.f, gg = 30000.f, gb = 30000.f;
    adjustHsvPixel(all, gr, gg, gb);
    EXPECT_NEAR(gr, 30000.f, 0.01f);
    // The level may drift by rounding, but the three channels must stay exactly equal, or a grey
    // would pick up a faint tint.
    EXPECT_EQ(gr, gg);
    EXPECT_EQ(gg, gb);

    // Lists of kind 0 or below, and the group off, build no curve.
    HsvCurvesSettings off = curves;
    // The copy keeps Enabled true, so only the lists can switch the curves off here. The check
    // after it does the reverse: good lists with the group disabled.
    off.HueCurve = {0.0};
    off.SaturationCurve = {-1.0};
    off.ValueCurve = {};
    EXPECT_FALSE(hsvAdjustmentFor(0, off).runs());
    curves.Enabled = false;
    EXPECT_FALSE(hsvAdjustmentFor(0, curves).runs());
    // A curve lying at the neutral level everywhere is pass-through.
    curves.Enabled = true;
    curves.HueCurve = curves.SaturationCurve = curves.ValueCurve = flatList({{0.2, 0.5}, {0.7, 0.5}});
    EXPECT_FALSE(hsvAdjustmentFor(0, curves).runs());
}

// Runs the tile form against the pixel rule for a lowered, a raised and a full slider, and for a
// slider combined with a saturation curve.
TEST_F(RgbColourTools, HsvTileEqualsThePixelRule)
{
    HsvCurvesSettings curves;
    curves.Enabled = true;
    curves.SaturationCurve = flatList({{0.0, 0.9}, {0.5, 0.2}});
    const struct {
        const char* name;
        int slider;
        bool withCurves;
    } cases[] = {{"slider down", -70, false}, {"slider up", 45, false}, {"full", 100, false}, {"curves", 20, true}};
    ToolTile t;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const HsvAdjustment adjustment = hsvAdjustmentFor(c.slider, c.withCurves ? curves : HsvCurvesSettings());
        // Adding 200 keeps the seed positive, −70 giving 130, and each case gets different noise.
        t.fill(static_cast<unsigned>(c.slider + 200));
        // The window is smaller than the tile on both sides, so the margin must come out
        // unchanged.
        t.expectTileEqualsPixels(
            kTile - 3, kTile - 1,
            [&](float* r, float* g, float* b, int w, int h) { adjustHsvTile(adjustment, r, g, b, w, h, kTile); },
            [&](float& r, float& g, float& b) { adjustHsvPixel(adjustment, r, g, b); });
    }
}

// Finite pixels must stay finite even where the hexcone division breaks down, and a pixel with a
// NaN or an infinity must be handed back as it came.
TEST_F(RgbColourTools, HsvMakesNoNaN)
{
    const HsvAdjustment adjustment = hsvAdjustmentFor(60, HsvCurvesSettings());
    const struct {
        float r, g, b;
    } pixels[] = {{0.f, -200.f, -10.f}, {kNaN, 100.f, 200.f}, {kInf, 5.f, 5.f}, {-5.f, -2.f, -9.f}};
    for (const auto& p : pixels) {
        float r = p.r, g = p.g, b = p.b;
        adjustHsvPixel(adjustment, r, g, b);
        if (std::isfinite(p.r) && std::isfinite(p.g) && std::isfinite(p.b)) {
            EXPECT_TRUE(std::isfinite(r) && std::isfinite(g) && std::isfinite(b)) << p.r << " " << p.g << " " << p.b;
        } else {
            // Compared by bits, since NaN never equals itself. The finite channels of such a pixel
            // must be left alone too, not just the bad one.
            EXPECT_TRUE(sameBits(r, p.r) && sameBits(g, p.g) && sameBits(b, p.b)) << "left as it was";
        }
    }
    // The largest channel 0 with a negative one: no finite saturation.
    float r = 0.f, g = -200.f, b = -10.f;
    // The spread is 200 and the maximum is 0, so saturation would be 200 / 0. The whole pixel is
    // then left as it is, which is stricter than the finiteness asked for in the loop.
    adjustHsvPixel(adjustment, r, g, b);
    EXPECT_EQ(r, 0.f);
    EXPECT_EQ(g, -200.f);
    EXPECT_EQ(b, -10.f);
}

// A red of exactly 0 is raised to 1% of the largest channel: with green at 30000 it becomes 300,
// as if saturation had dropped from 1 to 0.99, while the largest channel keeps its value.
TEST_F(RgbColourTools, ProPhotoPullsZeroRedOrGreenTowardGrey)
{
    float r = 0.f, g = 30000.f, b = 12000.f;
    pullZeroChannelTowardGrey(r, g, b);
    EXPECT_GT(r, 0.f);
    EXPECT_NEAR(g, 30000.f, 0.01f);
    EXPECT_NEAR(r, 30000.f * 0.01f, 0.01f);
    // Two pixels that must not be touched: one whose zero is in blue, and one with a zero red but
    // a negative blue.
    for (const auto& p : {std::array<float, 3>{12000.f, 30000.f, 0.f}, std::array<float, 3>{0.f, 30000.f, -5.f}}) {
        float pr = p[0], pg = p[1], pb = p[2];
        pullZeroChannelTowardGrey(pr, pg, pb);
        EXPECT_EQ(pr, p[0]);
        EXPECT_EQ(pg, p[1]);
        EXPECT_EQ(pb, p[2]);
    }
    ToolTile t;
    t.fill(5u);
    t.expectTileEqualsPixels(
        kTile, kTile - 7, [](float* r, float* g, float* b, int w, int h) { pullZeroChannelsTowardGreyTile(r, g, b, w, h, kTile); },
        [](float& r, float& g, float& b) { pullZeroChannelTowardGrey(r, g, b); });
}

// ---- Colour toning

namespace {

// Holds the settings, gradient, opacity curve and table a toning plan is built from. Tests change
// the settings and inputs first and call plan() afterwards. The inputs point at this object's own
// members, so a copied fixture would still refer to the members of the one it was copied from.
struct ToningFixture {
    explicit ToningFixture(const std::string& method, bool opacityInUse = true)
    {
        settings.Enabled = true;
        settings.Method = method;
        // Three hues along the lightness; an opacity that rises with it.
        colour.buildFromControlPointsRgb(flatList({{0.1, 0.05}, {0.5, 0.3}, {0.9, 0.6}}));
        // Set by the build call to tell whether a curve came out of the list; without one, the
        // tests that read the opacity would check nothing useful.
        bool built = false;
        opacity.buildFromControlPoints(flatList({{0.0, 0.2}, {1.0, 0.9}}), built);
        EXPECT_TRUE(built);
        // An identity table, entry i holding i, so it changes nothing until a test bends it. Both
        // table inputs below point at this one object, and bending it therefore affects both.
        table.allocate(65536, 0);
        for (int i = 0; i < 65536; ++i) {
            table.data[i] = static_cast<float>(i);
        }
        const ICCStore* store = ICCStore::instance();
        in = {&colour, &opacity, opacityInUse, 0.6f, 0.3f, &table, &table, store->rgbToXyzMatrix("sRGB"),
              store->xyzToRgbMatrix("sRGB")};
    }
    // Built from the settings and inputs as they stand at the call; later changes to the fixture's
    // settings need a new plan.
    ToningPlan plan() const { return toningPlanFor(settings, in); }

    ColorToningSettings settings;
    ColorGradientCurve colour;
    OpacityCurve opacity;
    LUTf table;
    ToningInputs in{};
};

} // namespace

// Strength works as (strength / 100)^0.4, so 50 gives about 0.758 and not 0.5. A negative base
// with that exponent is NaN, hence the check that −20 gives 0.
TEST_F(RgbColourTools, ToningStrengthEndpoints)
{
    EXPECT_EQ(toningStrengthFactor(0), 0.f);
    EXPECT_EQ(toningStrengthFactor(100), 1.f);
    EXPECT_NEAR(toningStrengthFactor(50), std::pow(0.5, 0.4), 1e-6);
    EXPECT_EQ(toningStrengthFactor(-20), 0.f) << "no NaN from a negative strength";
}

// The two split methods are chosen even with no opacity curve in use, whereas \"Lab\" and
// \"RGBSliders\" fall back to none without one. The region and grid methods, and an empty text,
// choose none here.
TEST_F(RgbColourTools, ToningMethodChoice)
{
    const struct {
        const char* method;
        bool opacityInUse;
        ToningMethod expected;
    } cases[] = {
        {"Splitco", false, ToningMethod::sliders},   {"Splitlr", false, ToningMethod::twoColors},
        {"Lab", true, ToningMethod::colorCurves},    {"Lab", false, ToningMethod::none},
        {"RGBSliders", true, ToningMethod::rgb},     {"RGBSliders", false, ToningMethod::none},
        {"RGBCurve", true, ToningMethod::rgb},       {"LabRegions", true, ToningMethod::none},
        {"LabGrid", true, ToningMethod::none},       {"", true, ToningMethod::none},
    };
    for (const auto& c : cases) {
        // A new fixture for each row. It lives until the end of the statement, long enough for the
        // plan to be built and its method compared.
        EXPECT_EQ(ToningFixture(c.method, c.opacityInUse).plan().method, c.expected) << c.method;
    }
}

// Of these texts just \"Two\" clears the single-colour flag and takes the x of the gradient's
// first and last points as positions; the rest leave both positions at 0. An unknown text behaves
// as \"Std\".
TEST_F(RgbColourTools, TwoColorTextPicksTheColourCurveMode)
{
    const struct {
        const char* text;
        int method;
        int single;
        bool positions;
    } cases[] = {{"Std", 0, 1, false}, {"All", 1, 1, false}, {"Separ", 2, 1, false}, {"Two", 3, 0, true},
                 {"other", 0, 1, false}};
    for (const auto& c : cases) {
        ToningFixture f("Lab");
        f.settings.TwoColor = c.text;
        const ToningPlan plan = f.plan();
        EXPECT_EQ(plan.colorMethod, c.method) << c.text;
        EXPECT_EQ(plan.singleColor, c.single) << c.text;
        EXPECT_EQ(plan.curvePosition1, c.positions ? static_cast<float>(f.colour.firstPointX) : 0.f) << c.text;
        EXPECT_EQ(plan.curvePosition2, c.positions ? static_cast<float>(f.colour.lastPointX) : 0.f) << c.text;
    }
}

// Recomputes the expected tint step by step for three greys. Only the gradient's hue enters the
// result: the saturation and lightness read from it are dropped, and the pixel's own lightness is
// kept.
TEST_F(RgbColourTools, RgbToningOfAGreyPixelTakesTheGradientsHue)
{
    ToningFixture f("RGBSliders");
    const ToningPlan plan = f.plan();
    for (float v : {3000.f, 20000.f, 45000.f}) {
        float r = v, g = v, b = v;
        toneRgbTilePixel(plan, r, g, b);
        // σ = 0, so σ′ = 0.7 (1 − l); colour's hue at λ; opacity Op(500 λ).
        const float l = v / 65535.f;
        // The table is indexed by the sample on its 0 to 65535 scale and returns the encoded value
        // from 0 to 1, which places the pixel on the gradient and, times 500, on the opacity
        // curve.
        const float lambda = ColorMath::srgbEncodeUnitTable[v];
        float cr, cg, cb, hc, sc, lc;
        f.colour.colorAt(lambda, cr, cg, cb);
        ColorMath::hslFromRgb(cr, cg, cb, hc, sc, lc);
        float tr, tg, tb;
        // The darker the grey, the stronger the tint: at v = 20000, l is about 0.305 and the
        // saturation 0.7 × 0.695, about 0.486.
        ColorMath::rgbFromHsl(hc, 0.7f * (1.f - l), l, tr, tg, tb);
        const float alpha = f.opacity[500.f * lambda];
        // The opacity blends from the grey to its toned colour: 0 would leave v, 1 would give tr.
        EXPECT_NEAR(r, v + (tr - v) * alpha, 0.5f) << v;
        EXPECT_NEAR(g, v + (tg - v) * alpha, 0.5f) << v;
        EXPECT_NEAR(b, v + (tb - v) * alpha, 0.5f) << v;
        EXPECT_FALSE(r == g && g == b) << "tinted";
    }
}

namespace {

// A lightness table that lifts (power below 1) or darkens (above 1).
void bendTable(LUTf& table, double power)
{
    // Needs a table that already has 65536 entries. The ends stay at 0 and 65535 for any positive
    // power, while the middle moves: an input of half the range reads about 0.616 of it at power
    // 0.7 and about 0.330 at 1.6.
    for (int i = 0; i < 65536; ++i) {
        table.data[i] = static_cast<float>(65535.0 * std::pow(i / 65535.0, power));
    }
}

// A ramp from 0 to top over a table of its own size and clip flags.
void reshapeTable(LUTf& table, int size, unsigned flags, float top)
{
    // Allocation comes first because the entries are written into the new size. The size must be
    // at least 2, as the ramp divides by size − 1; the last entry then equals top.
    table.allocate(size, flags);
    for (int i = 0; i < size; ++i) {
        table.data[i] = top * static_cast<float>(i) / static_cast<float>(size - 1);
    }
}

// An opacity table and one gradient channel that do not share the other
// gradient tables' size and flags.
void reshapeTables(ToningFixture& f)
{
    // A lane form that read all its tables with one shared size or one shared clip rule would pass
    // with the ordinary fixture and fail with these.
    reshapeTable(f.opacity.lutCurve, 300, 0, 0.9f);
    reshapeTable(f.colour.lut3, 420, LUT_CLIP_BELOW, 50000.f);
}

// Samples the random fill rarely gives, on every eleventh pixel's channel:
// −0, subnormals of both signs, −∞, the range's ends and just past them,
// and a large negative.
void sprinkleAwkwardSamples(RgbStageTile& tile, unsigned seed)
{
    // The two nextafter values are the closest floats above 65535 and below 0, so a range test
    // that is off by a single step shows up.
    const float awkward[] = {-0.f,
                             std::numeric_limits<float>::denorm_min(),
                             -std::numeric_limits<float>::denorm_min(),
                             -kInf,
                             65535.f,
                             std::nextafter(65535.f, 1e9f),
                             std::nextafter(0.f, -1.f),
                             -1e30f};
    std::mt19937 rng(seed);
    // Covers the eight entries of the list above; an entry added there is not drawn until this
    // upper bound grows with it.
    std::uniform_int_distribution<int> pick(0, 7);
    std::uniform_int_distribution<int> channel(0, 2);
    float* planes[3] = {tile.r(), tile.g(), tile.b()};
    // 11 shares no factor with 4 or 8, so successive hits move through the lanes instead of
    // staying in one. The other two channels of the pixel keep their random values.
    for (int i = 0; i < kTile * kTile; i += 11) {
        planes[channel(rng)][i] = awkward[pick(rng)];
    }
}

} // namespace

TEST_F(RgbColourTools, ToningTileEqualsThePixelRule)
{
    // Each row alters a default fixture through tweak, which runs before the plan is built. It is
    // a plain function pointer, so the lambdas cannot capture anything and reach their data
    // through the fixture alone.
    const struct {
        const char* name;
        const char* method;
        void (*tweak)(ToningFixture&);
    } cases[] = {
        {"sliders", "Splitco",
         [](ToningFixture& f) {
             f.settings.RedLow = 30.0;
             f.settings.GreenMed = -45.0;
             f.settings.BlueHigh = 60.0;
             f.settings.RedHigh = -20.0;
         }},
        {"sliders keeping no luminance, full strength", "Splitco",
         [](ToningFixture& f) {
             f.settings.LumaMode = false;
             f.settings.Strength = 100;
             f.settings.BlueLow = -70.0;
             f.settings.RedMed = 55.0;
         }},
        {"sliders at strength 0", "Splitco",
         [](ToningFixture& f) {
             f.settings.Strength = 0;
             f.settings.GreenLow = 40.0;
         }},
        {"two colours", "Splitlr", [](ToningFixture&) {}},
        {"two colours leaning to the shadows, no luminance kept", "Splitlr",
         [](ToningFixture& f) {
             f.settings.Balance = 60;
             f.settings.LumaMode = false;
             f.settings.Strength = 100;
         }},
        {"two colours, highlights alone", "Splitlr",
         [](ToningFixture& f) {
             f.settings.ShadowsColor.BottomLeft = 0;
             f.settings.Balance = -80;
         }},
        {"colour curves", "Lab", [](ToningFixture&) {}},
        {"colour curves, all by a lifting chroma table", "Lab",
         [](ToningFixture& f) {
             f.settings.TwoColor = "All";
             // The inputs hold a pointer to this table, so bending it after construction still
             // reaches the plan.
             bendTable(f.table, 0.7);
         }},
        {"colour curves, separate darkening tables, a limit of 0", "Lab",
         [](ToningFixture& f) {
             f.settings.TwoColor = "Separ";
             bendTable(f.table, 1.6);
             f.in.saturationLimit = 0.f;
         }},
        {"colour curves, two colours", "Lab", [](ToningFixture& f) { f.settings.TwoColor = "Two"; }},
        {"colour curves, tables of other shapes", "Lab", [](ToningFixture& f) { reshapeTables(f); }},
        {"RGB method", "RGBSliders", [](ToningFixture&) {}},
        {"RGB method with a limit of 0", "RGBCurve", [](ToningFixture& f) { f.in.saturationLimit = 0.f; }},
        {"RGB method, tables of other shapes", "RGBSliders", [](ToningFixture& f) { reshapeTables(f); }},
    };
    ToolTile t;
    unsigned seed = 500;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ToningFixture f(c.method);
        c.tweak(f);
        const ToningPlan plan = f.plan();
        for (LaneWidth width : {LaneWidth::Sse, LaneWidth::Avx2}) {
            SCOPED_TRACE(width == LaneWidth::Sse ? "4 lanes" : "8 lanes");
            // The four rounds use widths from kTile down to kTile − 3, which between them leave
            // each possible remainder after groups of four. The height shrinks by two a round, and
            // every round draws new noise.
            for (int round = 0; round < 4; ++round) {
                t.fill(++seed);
                // Has to follow the fill, which would otherwise overwrite the placed samples.
                sprinkleAwkwardSamples(t.tile, seed);
                t.expectTileEqualsPixels(
                    kTile - round, kTile - 2 * round,
                    [&](float* r, float* g, float* b, int w, int h) { toneTile(plan, r, g, b, w, h, kTile, width); },
                    [&](float& r, float& g, float& b) { toneTilePixel(plan, r, g, b); });
            }
        }
    }
}

TEST_F(RgbColourTools, ToningMakesNoNaN)
{
    for (const char* method : {"RGBSliders", "Splitco", "Splitlr", "Lab"}) {
        ToningFixture f(method);
        f.settings.RedHigh = 40.0;
        f.settings.BlueLow = -30.0;
        f.in.saturationLimit = 0.f;
        const ToningPlan plan = f.plan();
        // Chosen for their arithmetic: channels that sum to 0, pure black, a negative grey, and a
        // single channel far above the range.
        const float pixels[][3] = {{-1000.f, 0.f, 1000.f}, {0.f, 0.f, 0.f}, {-5.f, -5.f, -5.f}, {90000.f, 0.f, 0.f}};
        for (const auto& p : pixels) {
            // Both forms are checked, since the whole-picture rule and the tile rule are separate
            // functions.
            for (bool whole : {false, true}) {
                float r = p[0], g = p[1], b = p[2];
                whole ? toneWholePicturePixel(plan, r, g, b) : toneTilePixel(plan, r, g, b);
                EXPECT_TRUE(std::isfinite(r) && std::isfinite(g) && std::isfinite(b))
                    << method << (whole ? " whole" : " tile") << " at " << p[0] << ", " << p[1] << ", " << p[2];
            }
        }
    }
}

// Greys near either end, 100 and 500 below and 65000 and 65535 above, must come back exactly,
// while a middle grey of 30000 is tinted and keeps its luminance to within 0.05.
TEST_F(RgbColourTools, SlidersOnTheWholePictureLeaveTheEndsOfLuminanceAlone)
{
    ToningFixture f("Splitco");
    f.settings.RedLow = 50.0;
    f.settings.GreenMed = -40.0;
    f.settings.BlueHigh = 30.0;
    const ToningPlan plan = f.plan();
    for (float v : {100.f, 500.f, 65000.f, 65535.f}) {
        float r = v, g = v, b = v;
        toneWholePicturePixel(plan, r, g, b);
        EXPECT_EQ(r, v);
        EXPECT_EQ(g, v);
        EXPECT_EQ(b, v);
    }
    float r = 30000.f, g = 30000.f, b = 30000.f;
    toneWholePicturePixel(plan, r, g, b);
    EXPECT_FALSE(r == g && g == b);
    // Luminance kept (the default).
    EXPECT_NEAR(0.299f * r + 0.587f * g + 0.114f * b, 30000.f, 0.05f);
}

// ---- Black-and-white

namespace {

// Entry i holds gain × i + offset. The tests use 0.5 and 1000, so T(0) = 1000, T(30000) = 16000
// and T(65535) = 33767.5; the expected values further down come from these three.
ToneCurve linearCurve(float gain, float offset)
{
    ToneCurve curve;
    curve.lutToneCurve.allocate(65536, LUT_CLIP_BELOW | LUT_CLIP_ABOVE);
    for (int i = 0; i < 65536; ++i) {
        curve.lutToneCurve.data[i] = gain * static_cast<float>(i) + offset;
    }
    return curve;
}

// Fixes the matrices to sRGB and passes false as the last argument, the one that keeps highlights.
// Tests that vary either call blackWhitePlanFor themselves.
BlackWhitePlan planOf(const BlackWhiteSettings& settings, const ToneCurve& before, const ToneCurve& after)
{
    const ICCStore* store = ICCStore::instance();
    return blackWhitePlanFor(settings, before, after, store->rgbToXyzMatrix("sRGB"), store->xyzToRgbMatrix("sRGB"),
                             false);
}

void fillPicture(Imagefloat& picture, float r, float g, float b)
{
    for (int y = 0; y < picture.getHeight(); ++y) {
        for (int x = 0; x < picture.getWidth(); ++x) {
            // Red grows by column and green by row, so a swapped coordinate shows up. Started at
            // 10000, 20000 and 30000, the pixel at column 2 of row 1 is 10002, 20001, 30000.
            picture.r(y)[x] = r + x;
            picture.g(y)[x] = g + y;
            picture.b(y)[x] = b;
        }
    }
}

} // namespace

TEST_F(RgbColourTools, BlackWhiteAlgorithmsAndGammas)
{
    EXPECT_EQ(blackWhiteAlgorithmOf("Desaturation"), BlackWhiteAlgorithm::desaturation);
    EXPECT_EQ(blackWhiteAlgorithmOf("LumEqualizer"), BlackWhiteAlgorithm::luminanceEqualizer);
    EXPECT_EQ(blackWhiteAlgorithmOf("ChannelMixer"), BlackWhiteAlgorithm::channelMixer);
    EXPECT_EQ(blackWhiteAlgorithmOf("Sepia"), BlackWhiteAlgorithm::desaturation) << "unknown text";
    // The scale differs on each side of zero: 100 steps down take the factor from 1 to 2, and 125
    // steps up take it from 1 to 0.
    EXPECT_EQ(blackWhiteGammaFactor(-100), 2.f);
    EXPECT_EQ(blackWhiteGammaFactor(125), 0.f);
    EXPECT_EQ(blackWhiteGammaFactor(0), 1.f);

    // "Desaturation" of pure red, and an unknown text that acts as it.
    for (const char* method : {"Desaturation", "Sepia"}) {
        BlackWhiteSettings settings;
        settings.Method = method;
        const ToneCurve none;
        const BlackWhitePlan plan = planOf(settings, none, none);
        EXPECT_FALSE(plan.gammasApply);
        ToolTile t;
        t.tile.r()[0] = 65535.f, t.tile.g()[0] = 0.f, t.tile.b()[0] = 0.f;
        // One pixel is enough: pure red weighs 0.299, giving about 19595, and the same value has
        // to be written to all three channels.
        convertToGreyTile(plan, t.tile.r(), t.tile.g(), t.tile.b(), 1, 1, kTile);
        EXPECT_FLOAT_EQ(t.tile.r()[0], 0.299f * 65535.f) << method;
        EXPECT_EQ(t.tile.g()[0], t.tile.r()[0]);
        EXPECT_EQ(t.tile.b()[0], t.tile.r()[0]);
    }
}

// If every channel is out of range, each gets the curve's end value plus its own distance past
// that end. One channel inside the range is enough to have the others clamped instead.
TEST_F(RgbColourTools, BeforeCurvePerChannelShiftsPixelsWhollyOutOfRange)
{
    const ToneCurve before = linearCurve(0.5f, 1000.f);
    BlackWhiteSettings settings;
    const BlackWhitePlan plan = planOf(settings, before, ToneCurve());
    ToolTile t;
    // The first pixel is wholly outside: −100 gives 1000 − 100 = 900, and 70000 gives 33767.5 +
    // 4465 = 38232.5. In the second, green is inside, so −10 reads T(0) = 1000 and 70000 reads
    // T(65535) = 33767.5.
    t.tile.r()[0] = -100.f, t.tile.g()[0] = -50.f, t.tile.b()[0] = 70000.f;
    t.tile.r()[1] = -10.f, t.tile.g()[1] = 30000.f, t.tile.b()[1] = 70000.f;
    applyBeforeCurveTile(plan, t.tile.r(), t.tile.g(), t.tile.b(), 2, 1, kTile);
    const float t0 = 1000.f, tTop = 0.5f * 65535.f + 1000.f;
    EXPECT_FLOAT_EQ(t.tile.r()[0], t0 - 100.f);
    EXPECT_FLOAT_EQ(t.tile.g()[0], t0 - 50.f);
    EXPECT_FLOAT_EQ(t.tile.b()[0], tTop + 4465.f);
    EXPECT_FLOAT_EQ(t.tile.r()[1], t0);
    EXPECT_FLOAT_EQ(t.tile.g()[1], 16000.f);
    EXPECT_FLOAT_EQ(t.tile.b()[1], tTop);

    t.fill(9u);
    t.expectTileEqualsPixels(
        kTile - 1, kTile, [&](float* r, float* g, float* b, int w, int h) { applyBeforeCurveTile(plan, r, g, b, w, h, kTile); },
        [&](float& r, float& g, float& b) {
            float* row[3] = {&r, &g, &b};
            // Written as a negated range test so that a NaN counts as outside. The opposite form,
            // v < 0 or v > 65535, would be false for NaN and count it as inside.
            if (!(r >= 0.f && r <= 65535.f) && !(g >= 0.f && g <= 65535.f) && !(b >= 0.f && b <= 65535.f)) {
                for (float* v : row) {
                    before.lutToneCurve.applyExtended(*v);
                }
                return;
            }
            // The comparison with 0 comes first, and NaN fails it, so NaN reads entry 0 rather
            // than reaching the table as an index.
            for (float* v : row) {
                *v = before.lutToneCurve[*v > 0.f ? (*v < 65535.f ? *v : 65535.f) : 0.f];
            }
        });
}

TEST_F(RgbColourTools, LuminanceEqualizer)
{
    BlackWhiteSettings settings;
    settings.Method = "LumEqualizer";
    // A flat curve at the neutral level is no curve at all.
    settings.LuminanceCurve = flatList({{0.0, 0.5}, {0.5, 0.5}});
    EXPECT_EQ(planOf(settings, ToneCurve(), ToneCurve()).luminanceEqualizer, nullptr);

    // A plan without a curve can still be evaluated and serves as the baseline, so rounding in the
    // matrices is present on both sides of the comparison.
    const BlackWhitePlan plain = planOf(BlackWhiteSettings(), ToneCurve(), ToneCurve());
    settings.LuminanceCurve = flatList({{0.0, 0.9}, {0.5, 0.8}});
    const BlackWhitePlan lifted = planOf(settings, ToneCurve(), ToneCurve());
    ASSERT_NE(lifted.luminanceEqualizer, nullptr);
    // Grey pixels (C = 0, here up to the matrix rounding) are not changed by
    // it; a colour is lightened.
    EXPECT_NEAR(luminanceEqualizedGrey(lifted, 20000.f, 20000.f, 20000.f),
                luminanceEqualizedGrey(plain, 20000.f, 20000.f, 20000.f), 8.f);
    EXPECT_NEAR(luminanceEqualizedGrey(plain, 20000.f, 20000.f, 20000.f), 20000.f, 20.f);
    EXPECT_GT(luminanceEqualizedGrey(lifted, 40000.f, 8000.f, 3000.f),
              luminanceEqualizedGrey(plain, 40000.f, 8000.f, 3000.f) + 100.f);
    // One bad channel beside two ordinary ones must still give a finite grey.
    for (float v : {kNaN, -kInf}) {
        EXPECT_TRUE(std::isfinite(luminanceEqualizedGrey(lifted, v, 100.f, 100.f)));
    }
}

namespace {

// Colours that take the lane forms off their usual path: zeros of both
// signs, negatives, NaN, infinities, subnormals, huge and out-of-range
// values, greys, and saturated primaries (the gamut fit, blue hues with
// their floors, channels above the top).
const float kAwkwardColours[][3] = {
    {0.f, 0.f, 0.f},
    {-0.f, -0.f, -0.f},
    {-0.f, 0.f, 1000.f},
    {-100.f, -50.f, -10.f},
    {-1e-40f, 1e-40f, 1e-45f},
    {1e-38f, 30000.f, 1e-39f},
    {kNaN, 100.f, 100.f},
    {100.f, 100.f, kNaN},
    {kInf, 0.f, 0.f},
    {-kInf, 1000.f, 1000.f},
    {kInf, kInf, kInf},
    {1e30f, 1.f, 1.f},
    {-1e30f, 5000.f, 5000.f},
    {65535.f, 65535.f, 65535.f},
    {65535.f, 0.f, 0.f},
    {0.f, 65535.f, 0.f},
    {0.f, 0.f, 65535.f},
    {0.f, 0.f, 900.f},
    {300.f, 0.f, 65535.f},
    {65535.f, 65535.f, 0.f},
    {90000.f, 70000.f, 66000.f},
    {200000.f, 10.f, 10.f},
    {20000.f, 20000.f, 20000.f},
    {40000.f, 8000.f, 3000.f},
    {1.f, 2.f, 3.f},
    {65536.f, 65535.5f, 65534.9f},
};

// The awkward colours at the start of the tile's first rows, over its
// random samples.
void placeAwkwardColours(RgbStageTile& tile)
{
    // The 26 colours fill the start of the first row, and their second copies, shifted by 3, need
    // 29 columns of the next. With more than kTile + 3 entries the first set would run into the
    // second and be partly overwritten.
    const int count = static_cast<int>(sizeof kAwkwardColours / sizeof kAwkwardColours[0]);
    for (int i = 0; i < count; ++i) {
        tile.r()[i] = kAwkwardColours[i][0];
        tile.g()[i] = kAwkwardColours[i][1];
        tile.b()[i] = kAwkwardColours[i][2];
        // Again in the next row, shifted so each lands in another lane.
        const int j = kTile + 3 + i;
        tile.r()[j] = kAwkwardColours[i][2];
        tile.g()[j] = kAwkwardColours[i][0];
        tile.b()[j] = kAwkwardColours[i][1];
    }
}

} // namespace

// Compares the lane forms with the pixel rule over curves, colour spaces, the highlight setting,
// lane widths and window sizes.
TEST_F(RgbColourTools, LuminanceEqualizerTileEqualsThePixelRule)
{
    const struct {
        const char* name;
        std::vector<double> curve;
        const char* space;
        bool highlights;
    } cases[] = {
        {"lifting and lowering hues", flatList({{0.0, 0.9}, {0.3, 0.2}, {0.7, 0.6}}), "ProPhoto", false},
        {"no curve, highlights kept", {}, "ProPhoto", true},
        {"strong lift, highlights kept", flatList({{0.1, 1.0}, {0.6, 0.0}}), "ProPhoto", true},
        {"lift and drop in sRGB", flatList({{0.0, 0.8}, {0.5, 0.3}}), "sRGB", false},
        // Tangents make a long polyline: its segments are found by bucket.
        {"smooth curve in sRGB", {1, 0.05, 0.9, 0.35, 0.35, 0.4, 0.1, 0.35, 0.35, 0.75, 0.7, 0.35, 0.35}, "sRGB",
         false},
        {"no curve in sRGB, highlights kept", {}, "sRGB", true},
    };
    std::vector<LaneWidth> widths{LaneWidth::Sse};
    // The 8-lane form is tested only where the machine reports it; the 4-lane form runs in either
    // case.
    if (avx2Available()) {
        widths.push_back(LaneWidth::Avx2);
    }
    // Besides the full tile, the list has widths below one group of eight (5) and below one group
    // of four (3 and 1), so the handling of leftover columns is also tested without any full group
    // before it.
    const struct {
        int width, height;
    } sizes[] = {{kTile, kTile}, {kTile - 1, kTile - 3}, {kTile - 6, 5}, {5, 3}, {3, 2}, {1, 1}};
    ToolTile t;
    unsigned seed = 900;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BlackWhiteSettings settings;
        settings.Method = "LumEqualizer";
        settings.LuminanceCurve = c.curve;
        const ICCStore* store = ICCStore::instance();
        const BlackWhitePlan plan =
            blackWhitePlanFor(settings, ToneCurve(), ToneCurve(), store->rgbToXyzMatrix(c.space),
                              store->xyzToRgbMatrix(c.space), c.highlights);
        // An empty list must give no equalizer, and the comparisons then check the plain grey
        // conversion.
        ASSERT_EQ(plan.luminanceEqualizer != nullptr, !c.curve.empty());
        for (LaneWidth lanes : widths) {
            SCOPED_TRACE(lanes == LaneWidth::Avx2 ? "8 lanes" : "4 lanes");
            for (const auto& size : sizes) {
                SCOPED_TRACE(testing::Message() << size.width << " x " << size.height);
                t.fill(++seed);
                placeAwkwardColours(t.tile);
                // The pixel rule returns one grey, which is stored in all three channels. The
                // function reads its arguments before any of them is assigned, so the chained
                // assignment is correct.
                t.expectTileEqualsPixels(
                    size.width, size.height,
                    [&](float* r, float* g, float* b, int w, int h) {
                        luminanceEqualizedGreyTile(plan, r, g, b, w, h, kTile, lanes);
                    },
                    [&](float& r, float& g, float& b) { r = g = b = luminanceEqualizedGrey(plan, r, g, b); });
            }
        }
        // The stage's own call, with the widest lanes the machine has.
        t.fill(++seed);
        placeAwkwardColours(t.tile);
        t.expectTileEqualsPixels(
            kTile, kTile, [&](float* r, float* g, float* b, int w, int h) { convertToGreyTile(plan, r, g, b, w, h, kTile); },
            [&](float& r, float& g, float& b) { r = g = b = luminanceEqualizedGrey(plan, r, g, b); });
    }
}

TEST_F(RgbColourTools, LuminanceEqualizerReadsTheCurveAtEveryHue)
{
    // Curves of few and of many polyline segments (found by compares and by
    // bucket), one with points close together; colours whose hues sweep the
    // circle in small steps.
    const struct {
        std::vector<double> list;
        bool manySegments;
    } curves[] = {
        {flatList({{0.0, 0.9}, {0.3, 0.2}, {0.7, 0.6}}), false},
        {{1, 0.05, 0.9, 0.35, 0.35, 0.4, 0.1, 0.35, 0.35, 0.75, 0.7, 0.35, 0.35}, true},
        {{1, 0.2, 0.2, 0.5, 0.5, 0.21, 0.9, 0.5, 0.5, 0.9, 0.4, 0.1, 0.9}, true},
    };
    for (const auto& c : curves) {
        BlackWhiteSettings settings;
        settings.Method = "LumEqualizer";
        settings.LuminanceCurve = c.list;
        const BlackWhitePlan plan = planOf(settings, ToneCurve(), ToneCurve());
        ASSERT_NE(plan.luminanceEqualizer, nullptr);
        ASSERT_GT(plan.levelIndex.segments, 0);
        // Confirms that each curve reaches the search it is listed for. If the polylines became
        // coarser or finer, this would fail instead of letting one of the two searches go
        // untested.
        EXPECT_EQ(plan.levelIndex.segments > EqualizerLevelIndex::fewSegments, c.manySegments);
        ToolTile t;
        for (LaneWidth lanes : {LaneWidth::Sse, LaneWidth::Avx2}) {
            // Refilled for each lane width, because the comparison before it left the tile holding
            // greys with no hue.
            for (int i = 0; i < kTile * kTile; ++i) {
                const float angle = 6.2831853f * static_cast<float>(i) / (kTile * kTile);
                // Three cosines a third of a turn apart take the hue once round the circle over
                // the tile, with every channel between 10000 and 50000. At angle 0 the colour is
                // 50000, 20000, 20000.
                t.tile.r()[i] = 30000.f + 20000.f * std::cos(angle);
                t.tile.g()[i] = 30000.f + 20000.f * std::cos(angle - 2.0943951f);
                t.tile.b()[i] = 30000.f + 20000.f * std::cos(angle + 2.0943951f);
            }
            t.expectTileEqualsPixels(
                kTile, kTile,
                [&](float* r, float* g, float* b, int w, int h) {
                    luminanceEqualizedGreyTile(plan, r, g, b, w, h, kTile, lanes);
                },
                [&](float& r, float& g, float& b) { r = g = b = luminanceEqualizedGrey(plan, r, g, b); });
        }
    }
}

// The weights are percentages that add up to 100. Equal channels give a third each, and a channel
// with more light gets a smaller weight than one with less.
TEST_F(RgbColourTools, AutomaticMixerWeights)
{
    Imagefloat grey(20, 10);
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 20; ++x) {
            grey.r(y)[x] = grey.g(y)[x] = grey.b(y)[x] = 100.f * (x + y);
        }
    }
    float r = 0.f, g = 0.f, b = 0.f;
    automaticMixerWeights(grey, r, g, b);
    EXPECT_NEAR(r, 33.33f, 0.01f);
    EXPECT_NEAR(g, 33.33f, 0.01f);
    EXPECT_NEAR(b, 33.33f, 0.01f);

    // A picture without red: no division by its zero sum.
    Imagefloat noRed(20, 10);
    fillPicture(noRed, 0.f, 4000.f, 9000.f);
    // fillPicture adds the column number to red, so red has to be cleared again for its sum to be
    // exactly 0. The weights are then equal, although green and blue differ.
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 20; ++x) {
            noRed.r(y)[x] = 0.f;
        }
    }
    automaticMixerWeights(noRed, r, g, b);
    EXPECT_NEAR(r, 33.33f, 0.01f);
    EXPECT_NEAR(g, 33.33f, 0.01f);
    EXPECT_NEAR(b, 33.33f, 0.01f);

    // More blue than green: blue weighs less.
    Imagefloat colour(20, 10);
    fillPicture(colour, 2000.f, 4000.f, 8000.f);
    automaticMixerWeights(colour, r, g, b);
    EXPECT_NEAR(r + g + b, 100.f, 1e-3f);
    EXPECT_GT(g, b);
}

// Covers weights that cancel out, weights computed automatically, and weights handed in by the
// caller. s1, s2 and s3 are passed because the call needs them; their values are not checked.
TEST_F(RgbColourTools, ChannelMixerOnTheWholePicture)
{
    BlackWhiteSettings settings;
    settings.Method = "ChannelMixer";
    const ToneCurve none;
    Imagefloat picture(6, 4);
    double s1 = 0.0, s2 = 0.0, s3 = 0.0;

    // Weights that sum to zero give a grey, not NaN.
    settings.MixerRed = settings.MixerGreen = settings.MixerBlue = 0;
    for (const char* setting : {"RGB-Rel", "RGB-Abs", "ROYGCBPM-Abs"}) {
        settings.Setting = setting;
        fillPicture(picture, 10000.f, 20000.f, 30000.f);
        float ar = -9000.f, ag = 0.f, ab = 0.f;
        mixToGreyWholePicture(planOf(settings, none, none), settings, picture, ar, ag, ab, s1, s2, s3);
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < 6; ++x) {
                ASSERT_TRUE(std::isfinite(picture.r(y)[x])) << setting;
                ASSERT_EQ(picture.r(y)[x], picture.g(y)[x]);
                ASSERT_EQ(picture.g(y)[x], picture.b(y)[x]);
            }
        }
        EXPECT_EQ(ar, -9000.f) << "not automatic: the caller's weights stay";
    }

    // Automatic: computed once, then the caller's values are used as they are.
    settings.Setting = "RGB-Rel";
    settings.AutoMixer = true;
    fillPicture(picture, 10000.f, 20000.f, 30000.f);
    // With −9000 as the first weight, the automatic mixer computes the weights and stores them in
    // the caller's variables. The brightest channel, blue, ends up with the smallest.
    float ar = -9000.f, ag = 0.f, ab = 0.f;
    mixToGreyWholePicture(planOf(settings, none, none), settings, picture, ar, ag, ab, s1, s2, s3);
    EXPECT_GT(ar, ag);
    EXPECT_GT(ag, ab);
    const float first = picture.g(1)[2];
    // The mix replaced the picture with its grey, so the colours have to be put back before the
    // second run.
    fillPicture(picture, 10000.f, 20000.f, 30000.f);
    // These are no longer the starting value, so they must be used and left as they are although
    // the mixer is still automatic. The checked pixel becomes 1000.2 + 4000.2 + 21000 = 26000.4,
    // different from the first run.
    ar = 10.f, ag = 20.f, ab = 70.f;
    mixToGreyWholePicture(planOf(settings, none, none), settings, picture, ar, ag, ab, s1, s2, s3);
    EXPECT_EQ(ar, 10.f);
    EXPECT_EQ(ab, 70.f);
    EXPECT_NE(picture.g(1)[2], first);
    // Relative weights of 10/20/70 %: the grey is their mean of the channels.
    EXPECT_NEAR(picture.g(1)[2], 0.1f * 10002.f + 0.2f * 20001.f + 0.7f * 30000.f, 0.05f);
}

TEST_F(RgbColourTools, AfterCurveModes)
{
    const ToneCurve after = linearCurve(0.5f, 1000.f);
    BlackWhiteSettings settings;
    Imagefloat picture(3, 1);
    // One pixel for each path: all channels outside, one inside so the rest are clamped, and a NaN
    // beside two channels in range. The first gives 900 for red and 38232.5 for blue, as with the
    // curve before the conversion.
    const float in[3][3] = {{-100.f, -50.f, 70000.f}, {-10.f, 30000.f, 70000.f}, {kNaN, 100.f, 100.f}};
    for (int x = 0; x < 3; ++x) {
        picture.r(0)[x] = in[x][0], picture.g(0)[x] = in[x][1], picture.b(0)[x] = in[x][2];
    }
    applyAfterCurveWholePicture(planOf(settings, ToneCurve(), after), picture);
    EXPECT_FLOAT_EQ(picture.r(0)[0], 900.f);
    EXPECT_FLOAT_EQ(picture.b(0)[0], 0.5f * 65535.f + 1000.f + 4465.f);
    EXPECT_FLOAT_EQ(picture.r(0)[1], 1000.f);
    EXPECT_FLOAT_EQ(picture.g(0)[1], 16000.f);
    EXPECT_FLOAT_EQ(picture.r(0)[2], 1000.f) << "NaN reads T(0)";
}

// ---- Film simulation

namespace {

// Builds a table that returns each colour unchanged, so whatever difference a test sees comes from
// interpolation, encoding or the change of colour space. The edge size n must be at least 2.
ColorLut3DHandle identityTable(unsigned n, const char* profile)
{
    auto table = std::make_shared<ColorLut3D>();
    // Four 16-bit samples for each of n³ cells. The resize must come before the typed pointer is
    // taken and written through.
    EXPECT_TRUE(table->samples.resize(4u * n * n * n, sizeof(std::uint16_t)));
    std::uint16_t* cells = table->samples.as<std::uint16_t>();
    for (unsigned i = 0; i < n * n * n; ++i) {
        // Red runs fastest and blue slowest. With n = 17, cell 20 has indices 3, 1, 0, because 20
        // = 3 + 1 × 17.
        const unsigned idx[3] = {i % n, (i / n) % n, i / (n * n)};
        for (int c = 0; c < 3; ++c) {
            // Spreads the indices evenly over the 16-bit range so that the last is exactly 65535.
            // With n = 17, index 3 is stored as 12288, rounded from 12287.8.
            cells[4 * i + c] = static_cast<std::uint16_t>(std::lround(idx[c] * 65535.0 / (n - 1)));
        }
        // The table darkens nothing but tints toward blue where asked.
        cells[4 * i + 3] = 0;
    }
    table->edgeSize = n;
    // Turns a sample into a position among the cells: for n = 17, 65535 maps to 16, the last
    // index.
    table->scale = static_cast<float>(n - 1) / 65535.f;
    // n − 2 is the last index that still has a neighbour above it, 15 when n is 17.
    table->maxIndex = static_cast<float>(n - 2);
    table->workingProfileName = profile;
    return table;
}

} // namespace

// A name with no loaded table and an empty name both give an inactive simulation.
TEST_F(RgbColourTools, FilmSimulationWithTheEmptyStoreChangesNothing)
{
    FilmSimulationSettings settings;
    settings.Enabled = true;
    settings.ClutFilename = "film.png";
    EXPECT_FALSE(filmSimulationFor(settings, "sRGB", ColorLut3DStore::instance()).active());
    settings.ClutFilename.clear();
    EXPECT_FALSE(filmSimulationFor(settings, "sRGB", ColorLut3DStore::instance()).active());

    ToolTile t;
    t.fill(3u);
    // A null table is also handed to the tile form directly, without asking active() first; every
    // sample, NaN included, must come back with the same bits.
    const FilmSimulation empty = filmSimulationWith(nullptr, 100, "sRGB");
    t.expectTileEqualsPixels(
        kTile, kTile, [&](float* r, float* g, float* b, int w, int h) { applyFilmSimulationTile(empty, r, g, b, w, h, kTile); },
        [](float&, float&, float&) {});
}

// Sends a few colours through an identity table and expects them back within a few units of 65535.
// The tolerance is larger where the table's space differs from the working space, since the
// colours are converted there and back.
TEST_F(RgbColourTools, FilmSimulationThroughATable)
{
    const struct {
        const char* name;
        const char* tableProfile;
        int strength;
        float tolerance;
    } cases[] = {
        {"identity in the working space", "sRGB", 100, 4.f},
        {"identity in another space", "ProPhoto", 100, 8.f},
        {"strength 0 round-trips the encoding", "ProPhoto", 0, 6.f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const FilmSimulation film = filmSimulationWith(identityTable(17, c.tableProfile), c.strength, "sRGB");
        ASSERT_TRUE(film.active());
        // Depends on the table's profile name matching the working space's, which is why the same
        // table is built under two names.
        EXPECT_EQ(film.sameSpace, std::string(c.tableProfile) == "sRGB");
        ToolTile t;
        const float pixels[][3] = {{1000.f, 20000.f, 50000.f}, {30000.f, 30000.f, 30000.f}, {60000.f, 100.f, 9000.f},
                                   {-1.f, -1.f, 70000.f},      {12.f, 65535.f, 0.f}};
        const int n = sizeof pixels / sizeof pixels[0];
        for (int i = 0; i < n; ++i) {
            t.tile.r()[i] = pixels[i][0], t.tile.g()[i] = pixels[i][1], t.tile.b()[i] = pixels[i][2];
        }
        applyFilmSimulationTile(film, t.tile.r(), t.tile.g(), t.tile.b(), n, 1, kTile);
        for (int i = 0; i < n; ++i) {
            EXPECT_NEAR(t.tile.r()[i], pixels[i][0], c.tolerance) << i;
            EXPECT_NEAR(t.tile.g()[i], pixels[i][1], c.tolerance) << i;
            EXPECT_NEAR(t.tile.b()[i], pixels[i][2], c.tolerance) << i;
        }
        // Wholly out of range: never replaced.
        EXPECT_EQ(t.tile.r()[3], -1.f);
        EXPECT_EQ(t.tile.b()[3], 70000.f);
    }
}
