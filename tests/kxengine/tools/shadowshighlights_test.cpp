/*
 * Checks the shadows and highlights pass on Lab planes, in Lab mode and in RGB mode. For flat
 * pictures a model in double, built from a tonal mask, a tone mapping and a blend of the two,
 * predicts the value that the pixels must take. Varied pictures then test rules that need no
 * model: which colours stay untouched, how far a bad sample reaches and how odd scales count. The
 * last test holds the four-lane form to the plain one bit for bit. Pictures are changed in place,
 * so tests that compare with the input keep a copy or can compute it again.
 */
#include "kxengine/tools/shadowshighlightskernel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "kxengine/core/iccstore.h"
#include "kxengine/curves/diagonalcurve.h"
#include "kxengine/engine/enginestartup.h"
#include "kxengine/ops/imageops.h"
#include "kxengine/params/processingsettings.h"
#include "labtestplanes.h"

using namespace kxengine;
using namespace labtest;

namespace {

class ShadowsHighlights : public ::testing::Test {
protected:
    // Runs once, before any test asks ICCStore for its matrices.
    static void SetUpTestSuite() { initialiseEngine(); }

    // Calls the kernel directly with the sRGB matrices in both directions and overwrites the
    // planes of lab. The on/off switch of ImageOps is not involved here.
    static void run(LabPlanes& lab, const ShadowsHighlightsAmounts& amounts)
    {
        const ICCStore* store = ICCStore::instance();
        shadowsHighlightsPlanes(lab.L, lab.a, lab.b, lab.width, lab.height, amounts, store->rgbToXyzMatrix("sRGB"),
                                store->xyzToRgbMatrix("sRGB"));
    }
};

ShadowsHighlightsAmounts amountsOf(bool labMode, int highlights, int shadows, int highlightWidth = 70,
                                   int shadowWidth = 30)
{
    // The values fill the struct in the order of its fields, so a change of that order must be
    // followed here. The scale starts at 1, which the scale test relies on.
    return {highlights, shadows, highlightWidth, shadowWidth, 40, 1, labMode};
}

// ---- the pass on a flat picture, in double, from the stated formulas ----

// The mask of a flat picture before (and so after) smoothing.
double flatMask(double L, int tonalWidth, bool highlights)
{
    const double limit = tonalWidth * 327.68;
    if (highlights) {
        // Width 0 would divide by zero, so k falls back to 1; any lightness above 0 then exceeds
        // the limit and gets the full mask.
        const double k = limit > 0 ? 0.9 / limit : 1.0;
        // Width 70 puts the limit at 22937.6. Lightness 26000 gets 1, while 15000 gets (0.9 *
        // 15000 / 22937.6)^4, about 0.12. The mask jumps from 0.9^4 = 0.656 to 1 at the limit.
        return L > limit ? 1.0 : std::pow(L * k, 4);
    }
    // The mirror image for shadows: with width 30 the limit is 9830.4, so 5000 gets 1 and 15000
    // about 0.12. A width of 0 gives 0 for any positive lightness.
    return L <= limit ? 1.0 : std::pow(0.9 * limit / L, 4);
}

// Lightness fraction t (0..1) mapped by the pass of the given amount.
double mapped(double t, int amount, bool highlights)
{
    const double f = amount / 100.0;
    // Highlights get an exponent of at least 1 and darken, shadows its inverse and brighten.
    // Amount 50 gives exponents 2 and 0.5: highlights take 0.5 to 0.25, shadows take 0.25 to 0.5
    // before the curve.
    const double m = highlights ? std::pow(4.0, f) : 1.0 / std::pow(4.0, f);
    const double p = t > 0 ? std::pow(t, m) : 0.0;
    if (highlights) {
        return p;
    }
    const double I = std::pow(2.0, f);
    const DiagonalCurve curve({3, 0, 0, 0.125, 0.25 * std::pow(0.5, I), 0.25, 0.25, 0.375, 0.25 * std::pow(1.5, I),
                               1, 1},
                              1000);
    return curve.valueAt(p);
}

// One pass on a flat colour; a and b of a grey stay 0 in RGB mode.
Lab flatPass(Lab in, bool labMode, int amount, int tonalWidth, bool highlights)
{
    const double t = flatMask(in.L, tonalWidth, highlights);
    Lab out = in;
    if (labMode) {
        const double L = in.L + (32768.0 * mapped(in.L / 32768.0, amount, highlights) - in.L) * t;
        if (!highlights && in.L > 1) {
            // Chroma grows only once the lightness has at least doubled. Under a full mask,
            // tripled lightness gives q = 1.5 and so 1.5 times a and b. The check for in.L > 1
            // keeps the division away from zero.
            const double q = 0.5 * L / in.L;
            if (q >= 1) {
                out.a = static_cast<float>(in.a * ((1 - t) + t * q));
                out.b = static_cast<float>(in.b * ((1 - t) + t * q));
            }
        }
        out.L = static_cast<float>(L);
        return out;
    }
    // A grey of the working space has R = G = B = 65535 Y.
    const double v = 65535.0 * labtest::yOfLightness(in.L / 327.68);
    const double toned = 65535.0 * labtest::yOfLightness(100.0 * mapped(labtest::lightnessOfY(v / 65535.0) / 100.0,
                                                                          amount, highlights));
    // In RGB mode the mask blends linear channel values, not lightness as in Lab mode, so the two
    // modes differ wherever the mask is partial.
    const double result = v + (toned - v) * t;
    out.L = static_cast<float>(327.68 * labtest::lightnessOfY(result / 65535.0));
    return out;
}

} // namespace

TEST_F(ShadowsHighlights, FlatPicturesTakeTheStatedValues)
{
    struct Case {
        const char* what;
        bool labMode;
        int highlights;
        int shadows;
        int highlightWidth;
        int shadowWidth;
        Lab in;
        float tolerance;
    };
    const Case cases[] = {
        {"Lab highlights 10 run with amount 7", true, 10, 0, 70, 30, {26000.f, 500.f, -300.f}, 0.1f},
        {"Lab highlights below the tonal width", true, 60, 0, 70, 30, {15000.f, 0.f, 0.f}, 0.1f},
        {"Lab highlights width 0 masks every lightness", true, 50, 0, 0, 30, {10000.f, 0.f, 0.f}, 0.1f},
        {"Lab highlights 1 run with amount 0", true, 1, 0, 70, 30, {20000.f, 100.f, 100.f}, 0.05f},
        {"Lab shadows 10 run with amount 6, chroma kept", true, 0, 10, 70, 30, {5000.f, 1000.f, -500.f}, 0.1f},
        {"Lab shadows above the tonal width", true, 0, 80, 70, 30, {15000.f, 0.f, 0.f}, 0.1f},
        {"Lab shadows that double the lightness raise the chroma", true, 0, 100, 70, 30, {1000.f, 300.f, 200.f},
         0.2f},
        {"RGB highlights", false, 50, 0, 70, 30, {28000.f, 0.f, 0.f}, 1.f},
        {"RGB shadows", false, 0, 50, 70, 30, {4000.f, 0.f, 0.f}, 1.f},
        {"RGB shadows 10", false, 0, 10, 70, 40, {9000.f, 0.f, 0.f}, 1.f},
    };
    for (const Case& c : cases) {
        auto lab = flatLab(24, 18, c.in);
        run(*lab, amountsOf(c.labMode, c.highlights, c.shadows, c.highlightWidth, c.shadowWidth));
        Lab expected = c.in;
        if (c.highlights > 0) {
            // The kernel scales the requested amount and drops the fraction: 10 becomes 7, and 1
            // becomes 0, whose exponent of 1 gives the lightness back. Highlights come first, so
            // the shadows pass below starts from their result.
            expected = flatPass(expected, c.labMode, static_cast<int>(c.highlights * 0.7), c.highlightWidth, true);
        }
        if (c.shadows > 0) {
            expected = flatPass(expected, c.labMode, static_cast<int>(c.shadows * 0.6), c.shadowWidth, false);
        }
        // The case is found by the word "raise" in its description, so rewording that text would
        // silently skip this check.
        if (std::string(c.what).find("raise") != std::string::npos) {
            ASSERT_GT(expected.a, 1.5f * c.in.a) << "the case must double the lightness";
        }
        for (int y = 0; y < lab->height; ++y) {
            for (int x = 0; x < lab->width; ++x) {
                ASSERT_NEAR(lab->L[y][x], expected.L, c.tolerance) << c.what;
                // The working space's grey is (1, 1, 1) only to the matrices'
                // precision: a few units of a and b in RGB mode.
                const float abTolerance = c.labMode ? c.tolerance + 0.01f * std::fabs(expected.a + expected.b) : 6.f;
                ASSERT_NEAR(lab->a[y][x], expected.a, abTolerance) << c.what;
                ASSERT_NEAR(lab->b[y][x], expected.b, abTolerance) << c.what;
            }
        }
    }
}

TEST_F(ShadowsHighlights, LabShadowsKeepTheChromaWhereTheLightnessLessThanDoubles)
{
    const auto fill = [](int x, int y) { return Lab{x * 400.f + y * 40.f + 300.f, 800.f - x * 20.f, y * 30.f - 200.f}; };
    auto lab = labPicture(60, 20, fill);
    run(*lab, amountsOf(true, 0, 70));
    int kept = 0, raised = 0;
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 60; ++x) {
            const Lab in = fill(x, y);
            // Below twice the input the chroma factor stays under 1 and is not applied, so a and b
            // must be exactly the input and not merely close.
            if (lab->L[y][x] < 2.f * in.L) {
                ASSERT_EQ(lab->a[y][x], in.a) << x << "," << y;
                ASSERT_EQ(lab->b[y][x], in.b) << x << "," << y;
                ++kept;
            } else if (std::fabs(lab->a[y][x]) > std::fabs(in.a)) {
                ++raised;
            }
        }
    }
    // Both counts must be positive, or the picture would have reached only one side of the
    // doubling rule.
    EXPECT_GT(kept, 0);
    EXPECT_GT(raised, 0);
}

TEST_F(ShadowsHighlights, BothPassesInTurn)
{
    const Lab in{20000.f, 0.f, 0.f};
    auto lab = flatLab(16, 16, in);
    run(*lab, amountsOf(true, 40, 40, 50, 70));
    // Amounts 40 and 40 run as 28 and 24. The highlights pass takes 20000 to about 15800, and the
    // shadows pass starts from there.
    const Lab expected = flatPass(flatPass(in, true, 28, 50, true), true, 24, 70, false);
    EXPECT_NEAR(lab->L[7][9], expected.L, 0.1f);
}

TEST_F(ShadowsHighlights, ShadowsBrightenTheDarkSideMoreThanTheBright)
{
    for (const bool labMode : {true, false}) {
        auto lab = labPicture(64, 32, [](int x, int) { return Lab{x < 32 ? 3000.f : 25000.f, 0.f, 0.f}; });
        run(*lab, amountsOf(labMode, 0, 60));
        // Both samples lie well away from the step at column 32, where smoothing could mix the two
        // halves. At 25000 the shadows mask is only about 0.016, hence the small limit for the
        // bright side.
        EXPECT_GT(lab->L[16][4] - 3000.f, 500.f) << labMode;
        EXPECT_LT(std::fabs(lab->L[16][60] - 25000.f), 100.f) << labMode;
    }
}

TEST_F(ShadowsHighlights, NothingHappensWithoutAPositiveAmount)
{
    auto original = labPicture(20, 12, [](int x, int y) { return Lab{x * 1500.f + y, y * 90.f - 400.f, x * 50.f}; });
    const ProcessingSettings record;
    ImageOps ops(&record);
    struct Case {
        bool enabled;
        int highlights;
        int shadows;
    };
    for (const Case& c : {Case{false, 50, 50}, Case{true, 0, 0}, Case{true, -20, -30}}) {
        auto lab = labPicture(20, 12, [&](int x, int y) { return labtest::at(*original, x, y); });
        // This goes through ImageOps because the enabled switch belongs to that entry. Zero and
        // negative amounts must leave each bit alone even when the switch is on.
        ops.applyShadowsHighlights(lab.get(), c.enabled, false, c.highlights, c.shadows, 40, 1, 70, 30);
        EXPECT_TRUE(sameBits(*lab, *original)) << c.enabled << " " << c.highlights << " " << c.shadows;
    }
}

TEST_F(ShadowsHighlights, LightnessOutsideTheScaleIsNeverChanged)
{
    const auto fill = [](int x, int y) {
        // Out-of-range pixels, at 40000 or -100, are scattered among ordinary ones that both
        // passes work on, so they must hold their value while their neighbours are processed.
        if ((x + y) % 7 == 0) {
            return Lab{(x % 2) ? 40000.f : -100.f, 1234.f, -567.f};
        }
        return Lab{x * 900.f + 100.f, 300.f, 200.f};
    };
    for (const bool labMode : {true, false}) {
        auto lab = labPicture(30, 10, fill);
        run(*lab, amountsOf(labMode, 60, 60));
        for (int y = 0; y < lab->height; ++y) {
            for (int x = 0; x < lab->width; ++x) {
                if ((x + y) % 7 == 0) {
                    const Lab expected = fill(x, y);
                    ASSERT_EQ(lab->L[y][x], expected.L) << labMode << " " << x << "," << y;
                    ASSERT_EQ(lab->a[y][x], expected.a);
                    ASSERT_EQ(lab->b[y][x], expected.b);
                }
            }
        }
    }
}

TEST_F(ShadowsHighlights, NonFiniteLightnessSpreadsNowhere)
{
    const auto fill = [](int x, int y) { return Lab{x * 700.f + y * 300.f + 50.f, 200.f, -100.f}; };
    for (const float special : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        for (const bool labMode : {true, false}) {
            auto poked = labPicture(40, 30, fill);
            auto zero = labPicture(40, 30, fill);
            poked->L[15][20] = special;
            // The twin picture has 0 where the other has the special value. Equal results
            // everywhere else mean that a non-finite sample counts as lightness 0 for its
            // neighbours.
            zero->L[15][20] = 0.f;
            run(*poked, amountsOf(labMode, 50, 50));
            run(*zero, amountsOf(labMode, 50, 50));
            for (int y = 0; y < 30; ++y) {
                for (int x = 0; x < 40; ++x) {
                    if (x == 20 && y == 15) {
                        continue;
                    }
                    ASSERT_EQ(poked->L[y][x], zero->L[y][x]) << labMode << " " << x << "," << y;
                    ASSERT_EQ(poked->a[y][x], zero->a[y][x]);
                }
            }
            // The poked pixel was left out of the comparison: NaN must still be NaN there, and
            // infinity must not have turned into NaN.
            EXPECT_EQ(std::isnan(poked->L[15][20]), std::isnan(special));
        }
    }
}

TEST_F(ShadowsHighlights, ScaleBelowOneCountsAsOne)
{
    const auto fill = [](int x, int y) { return Lab{(x * 37 + y * 91) % 300 * 100.f, 50.f, 20.f}; };
    auto one = labPicture(48, 40, fill);
    ShadowsHighlightsAmounts amounts = amountsOf(false, 40, 40);
    amounts.radius = 2;
    // The reference run uses scale 1 from amountsOf; the loop changes nothing but the scale, so
    // any difference in bits comes from it.
    run(*one, amounts);
    for (const int scale : {0, -3}) {
        auto other = labPicture(48, 40, fill);
        amounts.scale = scale;
        run(*other, amounts);
        EXPECT_TRUE(sameBits(*other, *one)) << scale;
    }
}

// The four-lane form against the plain one, bit for bit: both modes, each
// pass alone and both, tonal widths of 0, on awkward colours (non-finite
// samples, lightness outside the scale, channels at the ends of the tone
// table); the width leaves a tail of fewer than four pixels.
TEST_F(ShadowsHighlights, FourLanesGiveThePlainFormsBits)
{
    const ICCStore* store = ICCStore::instance();
    struct Case {
        const char* what;
        ShadowsHighlightsAmounts amounts;
    };
    const Case cases[] = {
        {"RGB, both passes", amountsOf(false, 60, 54, 70, 40)},
        {"RGB, highlights", amountsOf(false, 100, 0, 0, 30)},
        {"RGB, shadows", amountsOf(false, 0, 100, 70, 0)},
        {"Lab, both passes", amountsOf(true, 60, 54, 70, 40)},
        {"Lab, shadows with zero width", amountsOf(true, 0, 90, 70, 0)},
        {"Lab, highlights with zero width", amountsOf(true, 80, 0, 0, 30)},
    };
    for (const Case& k : cases) {
        // 37 is nine groups of four and one pixel over, while 64 divides evenly and has no tail.
        for (const int width : {37, 64}) {
            const auto original = awkwardColours(width, 45, static_cast<unsigned>(width + k.amounts.shadows));
            LabPlanes lanes(*original);
            LabPlanes plain(*original);
            shadowsHighlightsPlanes(lanes.L, lanes.a, lanes.b, width, lanes.height, k.amounts,
                                    store->rgbToXyzMatrix("sRGB"), store->xyzToRgbMatrix("sRGB"));
            shadowsHighlightsPlanesScalar(plain.L, plain.a, plain.b, width, plain.height, k.amounts,
                                          store->rgbToXyzMatrix("sRGB"), store->xyzToRgbMatrix("sRGB"));
            // Agreement between the two forms would mean little if the pass had changed nothing,
            // so the plain result must differ from the input.
            EXPECT_FALSE(sameBits(plain, *original)) << k.what;
            for (int y = 0; y < plain.height; ++y) {
                for (int x = 0; x < width; ++x) {
                    const Lab p = at(plain, x, y), q = at(lanes, x, y), o = at(*original, x, y);
                    // Bytes are compared because a NaN never equals itself as a float, and because
                    // 0 and -0 would pass as equal.
                    ASSERT_EQ(std::memcmp(&p, &q, sizeof p), 0)
                        << k.what << " at " << x << "," << y << ": in " << o.L << " " << o.a << " " << o.b
                        << ", plain " << p.L << " " << p.a << " " << p.b << ", lanes " << q.L << " " << q.a << " "
                        << q.b;
                }
            }
        }
    }
}
