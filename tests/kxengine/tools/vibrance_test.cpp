/*
 * Checks the vibrance tool against references written in double precision. A colour given as
 * lightness, hue and chroma becomes a flat Lab picture, runs through vibrancePlanes and is read
 * back for comparison with a chroma or hue worked out by formula. Further tests take the gamut
 * limit, the skin curve table and the switch in ImageOps one by one. Two fast forms are held bit
 * for bit to plain ones: the gamut limit to a loop written here, and the four-lane planes to
 * vibrancePlanesScalar. The engine must be initialised first, as the matrix comes from the profile
 * store.
 */
#include "kxengine/tools/vibrancekernel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "kxengine/colour/fastsincos.h"
#include "kxengine/colour/matrixconversions.h"
#include "kxengine/colour/munsellcorrection.h"
#include "kxengine/core/iccstore.h"
#include "kxengine/curves/diagonalcurve.h"
#include "kxengine/engine/enginestartup.h"
#include "kxengine/ops/imageops.h"
#include "kxengine/params/processingsettings.h"
#include "kxengine/params/vibrancesettings.h"
#include "labtestplanes.h"

using namespace kxengine;
using namespace labtest;

namespace {

class Vibrance : public ::testing::Test {
protected:
    static void SetUpTestSuite() { initialiseEngine(); }

    static const Matrix3x3& toRgb() { return ICCStore::instance()->xyzToRgbMatrix("sRGB"); }

    // Calls the plane function directly, past the on/off switch that ImageOps::applyVibrance
    // honours.
    static void run(LabPlanes& lab, const VibranceSettings& s, bool highlight = false)
    {
        vibrancePlanes(lab.L, lab.a, lab.b, lab.width, lab.height, s, highlight, toRgb());
    }
};

VibranceSettings amounts(int pastels, int saturated, bool avoidColorShift = false)
{
    // The amounts are percentages. The thresholds, the skin guard and the skin curve keep their
    // defaults unless a test sets them afterwards.
    VibranceSettings s;
    s.Enabled = true;
    s.Pastels = pastels;
    s.Saturated = saturated;
    s.AvoidColorShift = avoidColorShift;
    return s;
}

// ---- references in double ----

struct Lch {
    double L; // L*
    double h; // radians
    double C; // L* units
};

Lab labOf(const Lch& c)
{
    // Lab planes hold L*, a* and b* times 327.68, so an L* of 100 is stored as 32768. lchOf
    // divides by the same factor.
    return {static_cast<float>(c.L * 327.68), static_cast<float>(c.C * std::cos(c.h) * 327.68),
            static_cast<float>(c.C * std::sin(c.h) * 327.68)};
}

Lch lchOf(Lab v)
{
    return {v.L / 327.68, std::atan2(v.b, v.a), std::hypot(v.a, v.b) / 327.68};
}

// Unit-scale working RGB of an LCh colour by the CIE formulas.
void rgbOf(const Lch& c, const Matrix3x3& m, double rgb[3])
{
    const double fy = (c.L + 16.0) / 116.0;
    const double fx = fy + c.C * std::cos(c.h) / 500.0;
    const double fz = fy - c.C * std::sin(c.h) / 200.0;
    // The cube and the straight part meet at 6/29, where both give 216 / 24389, about 0.008856.
    auto inverse = [](double f) { return f > 6.0 / 29.0 ? f * f * f : (116.0 * f - 16.0) * 27.0 / 24389.0; };
    const double xyz[3] = {0.9642 * inverse(fx), labtest::yOfLightness(c.L), 0.8249 * inverse(fz)};
    for (int i = 0; i < 3; ++i) {
        rgb[i] = m[i][0] * xyz[0] + m[i][1] * xyz[1] + m[i][2] * xyz[2];
    }
}

bool inGamut(const Lch& c, const Matrix3x3& m)
{
    double rgb[3];
    rgbOf(c, m, rgb);
    // Both ends are needed: a strong chroma can push one channel below 0 while another is still
    // under 1.
    return *std::min_element(rgb, rgb + 3) >= 0.0 && *std::max_element(rgb, rgb + 3) <= 1.0;
}

double saturationOf(const Lch& c, const Matrix3x3& m)
{
    double rgb[3];
    rgbOf(c, m, rgb);
    // Saturation as 1 - min / max: a grey gives 0, and a negative channel gives more than 1. The
    // largest channel must not be 0.
    return 1.0 - *std::min_element(rgb, rgb + 3) / *std::max_element(rgb, rgb + 3);
}

// The chroma multiplier for saturation s, from the stated breakpoints, lines
// and caps, with one factor row of the table.
double multiplier(double s, const double row[9], double P, double S, int topLeft, int bottomLeft)
{
    // t is the saturation that divides pastels from saturated colours. For topLeft 75 it is 0.75 *
    // 0.93 + 0.07 = 0.7675.
    const double t = topLeft / 100.0 * 0.93 + 0.07;
    const double e = (t - 0.07) / 4, g = (1 - t) / 4;
    // Four equal steps lead from 0.07 to t and four more from t to 1. With t = 0.7675 the points
    // are 0.07, 0.244, 0.419, 0.593, 0.7675, 0.826, 0.884, 0.942 and 1.
    const double x[9] = {0.07, 0.07 + e, 0.07 + 2 * e, 0.07 + 3 * e, t, t + g, t + 2 * g, t + 3 * g, 1.0};
    double N;
    // The height at t of a straight line from P at x[3] to S at x[5]. With P = 0.1, S = 0.3 and t
    // = 0.7675 the fraction is 0.75, so mid0 is 0.25.
    const double mid0 = P + (S - P) * e / (x[5] - x[3]);
    const double beta = bottomLeft / 100.0;
    // The balance moves that height towards S when positive and towards P when negative. From
    // 0.25, a balance of 50 gives 0.25 + 0.5 * 0.05 = 0.275.
    const double mid = beta > 0 ? mid0 + beta * (S - mid0) : (beta < 0 ? mid0 + beta * (mid0 - P) : mid0);
    // Different amounts are joined by two lines around t, each with a single table factor. Equal
    // amounts need no join and take the interpolation below throughout.
    if (P != S && s > x[3] && s < t) {
        N = row[4] * (P + (s - x[3]) * (mid - P) / (t - x[3]));
    } else if (P != S && s >= t && s < x[5]) {
        N = row[5] * (mid + (s - t) * (S - mid) / (x[5] - t));
    } else {
        int i = 0;
        // Stopping at 7 keeps row[i + 1] and x[i + 1] inside their nine entries.
        while (i < 7 && s >= x[i + 1]) {
            ++i;
        }
        // Points up to t carry the pastel amount, later ones the saturated amount. For s = 0.3
        // with both amounts 0.4 and factors 1.1 and 1, gi is 0.44 and gj is 0.4, which gives N of
        // about 0.427 and a multiplier of about 1.427.
        const double gi = row[i] * (i < 5 ? P : S), gj = row[i + 1] * (i + 1 < 5 ? P : S);
        N = s <= x[0] ? row[0] * P : (s >= 1 ? row[8] * S : gi + (s - x[i]) * (gj - gi) / (x[i + 1] - x[i]));
    }
    // The caps join without a jump, as 1 + 2 = 3 and 1 + 1.8 = 2.8. The floor of 0.07 keeps a
    // strong negative amount from removing the chroma or reversing its sign.
    if (s <= t && N > 2) {
        return 3;
    }
    if (s > t && N > 1.8) {
        return 2.8;
    }
    return N <= -0.93 ? 0.07 : 1 + N;
}

// The chroma at which an LCh colour reaches saturation s, by bisection.
double chromaForSaturation(double L, double h, double s, const Matrix3x3& m)
{
    double lo = 0.0, hi = 150.0;
    // Sixty halvings shrink the interval of 150 to about 1e-16. The search relies on saturation
    // growing with chroma at a fixed lightness and hue.
    for (int i = 0; i < 60; ++i) {
        const double c = 0.5 * (lo + hi);
        (saturationOf({L, h, c}, m) < s ? lo : hi) = c;
    }
    return lo;
}

double hueDifference(double a, double b)
{
    // Brings the difference into the range from -pi to pi, so hues on either side of the wrap
    // count as close: 3.1 and -3.1 differ by about -0.083, not 6.2.
    return std::remainder(a - b, 2 * M_PI);
}

} // namespace

TEST_F(Vibrance, ChromaGainFollowsTheBandsBreakpointsAndLines)
{
    struct Case {
        const char* what;
        double L;
        double h;
        double s; // target saturation
        int pastels;
        int saturated;
        int topLeft;
        int bottomLeft;
        double row[9]; // the table row of the colour's bands
    };
    const Case cases[] = {
        {"50-80 D pastel", 60, 1.0, 0.3, 40, 40, 75, 0, {0.3, 1.1, 1, 0.9, 0.8, 0.8, 0.8, 0.8, 0.8}},
        {"20-50 B pastel", 30, -1.0, 0.4, 40, 40, 75, 0, {0.4, 1.3, 1.2, 1.1, 1.05, 1.05, 1.05, 1, 1}},
        {"80+ F low", 85, 2.5, 0.12, 60, 60, 75, 0, {0.2, 1.4, 1.3, 1.2, 1.1, 1.1, 1.05, 1.05, 1}},
        {"below 20 A", 15, -2.0, 0.5, 30, 30, 75, 0, {0.4, 1.3, 1.2, 1.1, 1.05, 1.05, 1.1, 1.05, 1}},
        {"pastel line", 60, 1.0, 0.68, 10, 30, 75, 0, {0.3, 1.1, 1, 0.9, 0.8, 0.8, 0.8, 0.8, 0.8}},
        {"saturated line, balance up", 60, 1.0, 0.8, 10, 30, 75, 50, {0.3, 1.1, 1, 0.9, 0.8, 0.8, 0.8, 0.8, 0.8}},
        {"pastel line, balance down", 50, -2.0, 0.65, 40, 5, 75, -40, {0.3, 1.3, 1.2, 1.15, 1.1, 1.1, 1.1, 1.05, 1}},
        {"other split", 50, -2.0, 0.45, 20, 20, 30, 0, {0.3, 1.3, 1.2, 1.15, 1.1, 1.1, 1.1, 1.05, 1}},
        {"capped at 3", 50, -2.0, 0.3, 300, 300, 75, 0, {0.3, 1.3, 1.2, 1.15, 1.1, 1.1, 1.1, 1.05, 1}},
    };
    for (const Case& c : cases) {
        const double C = chromaForSaturation(c.L, c.h, c.s, toRgb());
        // A chroma of 6 or less gets no gain, so such a case would not test the table.
        ASSERT_GT(C, 6.0) << c.what;
        const Lch in{c.L, c.h, C};
        // The saturation is worked out again from the chroma found, because bisection returns a
        // value slightly to one side of the target.
        const double s = saturationOf(in, toRgb());
        const Lch expected{c.L, c.h, C * multiplier(s, c.row, c.pastels / 100.0, c.saturated / 100.0, c.topLeft,
                                                    c.bottomLeft)};
        // Outside the gamut the limit would shrink the chroma, and the result would no longer show
        // the multiplier alone.
        ASSERT_TRUE(inGamut(expected, toRgb())) << c.what << ": the case must stay in gamut";
        VibranceSettings settings = amounts(c.pastels, c.saturated);
        settings.PSThreshold.TopLeft = c.topLeft;
        settings.PSThreshold.BottomLeft = c.bottomLeft;
        auto lab = flatLab(3, 2, labOf(in));
        run(*lab, settings);
        const Lch out = lchOf(labtest::at(*lab, 2, 1));
        EXPECT_NEAR(out.C, expected.C, 2e-3 * expected.C) << c.what;
        EXPECT_NEAR(hueDifference(out.h, c.h), 0.0, 1e-4) << c.what;
        EXPECT_NEAR(out.L, c.L, 1e-3) << c.what;
    }
}

TEST_F(Vibrance, MunsellCorrectionTurnsTheHueForTheChromaChange)
{
    // A green: its Munsell line bends as the chroma rises.
    const Lch in{50, 2.1, 20};
    auto lab = flatLab(2, 2, labOf(in));
    run(*lab, amounts(50, 50, true));
    const Lch out = lchOf(labtest::at(*lab, 1, 1));
    ASSERT_GT(out.C, in.C + 2);
    float correction = 0.f;
    // The correction is looked up for the chroma actually reached, so this test does not depend on
    // the size of the gain.
    ColorMath::munsellHueShift(static_cast<float>(in.L), static_cast<float>(in.h), static_cast<float>(out.C),
                               static_cast<float>(in.C), correction);
    // With a correction of 0 the next check would also pass for a hue that was never turned.
    EXPECT_NE(correction, 0.f);
    EXPECT_NEAR(hueDifference(out.h, in.h + correction), 0.0, 2e-3);
}

TEST_F(Vibrance, ZeroAmountsWithoutASkinCurveChangeNothing)
{
    const auto fill = [](int x, int y) { return Lab{x * 1200.f + 300.f, x * 900.f - 9000.f, y * 1500.f - 4000.f}; };
    auto lab = labPicture(24, 8, fill);
    run(*lab, amounts(0, 0, true));
    EXPECT_TRUE(sameBits(*lab, *labPicture(24, 8, fill)));

    const ProcessingSettings record;
    ImageOps ops(&record);
    VibranceSettings off = amounts(80, 80, true);
    off.Enabled = false;
    // The planes are used again after a run that changed nothing. The same amounts are then
    // applied with the tool enabled, which shows that the switch alone made the difference.
    ops.applyVibrance(lab.get(), off, false, "sRGB");
    EXPECT_TRUE(sameBits(*lab, *labPicture(24, 8, fill)));
    ops.applyVibrance(lab.get(), amounts(80, 80, true), false, "sRGB");
    EXPECT_FALSE(sameBits(*lab, *labPicture(24, 8, fill)));
}

TEST_F(Vibrance, GreysLowChromaAndTheChromaFloor)
{
    struct Case {
        const char* what;
        Lch in;
        int amount;
        double expectedC;
    };
    const Case cases[] = {
        {"grey stays grey", {55, 0, 0}, 80, 0.0},
        {"chroma 6 or less gets no gain", {55, 0.5, 5}, 80, 5.0},
        {"a fall never goes below 6", {55, -2.0, 10}, -100, 6.0},
    };
    for (const Case& c : cases) {
        auto lab = flatLab(2, 2, labOf(c.in));
        // The amount serves for both pastels and saturated colours, so the case does not depend on
        // which side of the split the colour falls.
        run(*lab, amounts(c.amount, c.amount));
        const Lch out = lchOf(labtest::at(*lab, 0, 0));
        EXPECT_NEAR(out.C, c.expectedC, 1e-3) << c.what;
        EXPECT_NEAR(out.L, c.in.L, 1e-3) << c.what;
    }
}

TEST_F(Vibrance, SkinCurveMovesSkinHuesEvenWithoutAGain)
{
    VibranceSettings s = amounts(0, 0);
    s.SkinTonesCurve = {1, 0, 0, 0.4, 0.6, 1, 1};
    const DiagonalCurve curve(s.SkinTonesCurve, 1000);
    struct Case {
        double h;
        double C;
    };
    int checked = 0;
    for (const Case& c : {Case{0.8, 20}, Case{0.3, 30}, Case{1.2, 70}, Case{-2.5, 20}, Case{0.8, 90}}) {
        const Lch in{60, c.h, c.C};
        double expected = c.h;
        // The curve acts on hues between -0.05 and 1.6 with a chroma below 80. The cases with hue
        // -2.5 and with chroma 90 lie outside and must keep their hue.
        if (c.h > -0.05 && c.h < 1.6 && c.C < 80) {
            // The hue is mapped to the curve's 0 to 1 and back: 0.8 enters as 0.85 / 1.65, about
            // 0.515. The colour then moves only half the way to the remapped hue.
            const double remapped = 1.65 * curve.valueAt((c.h + 0.05) / 1.65) - 0.05;
            const double halfway = 0.5 * remapped + 0.5 * c.h;
            // Between chroma 60 and 80 the shift fades out. At 70 the factor is 0.5, so half of
            // the shift remains.
            expected = c.C < 60 ? halfway : halfway + (c.h - halfway) * (c.C - 60) / 20;
        }
        // If the moved colour leaves the gamut, the limit changes its chroma and the check below
        // would not apply. The count at the end makes sure that at most one of the five cases is
        // skipped.
        if (!inGamut({60, expected, c.C}, toRgb())) {
            continue;
        }
        auto lab = flatLab(2, 1, labOf(in));
        run(*lab, s);
        const Lch out = lchOf(labtest::at(*lab, 1, 0));
        EXPECT_NEAR(hueDifference(out.h, expected), 0.0, 2e-3) << c.h << " " << c.C;
        EXPECT_NEAR(out.C, c.C, 1e-3 * c.C) << c.h << " " << c.C;
        ++checked;
    }
    EXPECT_GE(checked, 4);
}

TEST_F(Vibrance, SkinTableHoldsTheCurveOrTheIndex)
{
    LUTf table;
    skinToneCurveToLut(nullptr, table);
    ASSERT_EQ(table.getSize(), 65536u);
    // Without a curve each entry is its own index, so a lookup returns the hue position unchanged.
    for (const int i : {0, 1, 32768, 65535}) {
        EXPECT_EQ(table[i], static_cast<float>(i));
    }
    const DiagonalCurve curve({1, 0, 0, 0.3, 0.7, 1, 1}, 1000);
    skinToneCurveToLut(&curve, table);
    for (const int i : {0, 9000, 30000, 65535}) {
        EXPECT_NEAR(table[i], curve.valueAt(i / 65535.0) * 65535.0, 0.01) << i;
    }
}

TEST_F(Vibrance, GamutLimitStopsAsTheRulesSay)
{
    float toRgbF[3][3];
    ColorMath::toSinglePrecision(toRgb(), toRgbF);
    struct Case {
        const char* what;
        float L;
        float h;
        float C;
        bool highlight;
        bool expectKept;
    };
    const Case cases[] = {
        {"in gamut: one pass, kept", 50, 1.0f, 20, false, true},
        {"every channel above 1 keeps its chroma", 104, 1.0f, 2, false, true},
        {"with highlight, channels above 1 stand", 96, -2.0f, 40, true, true},
        {"out of gamut shrinks until inside", 50, 1.0f, 120, false, false},
    };
    for (const Case& c : cases) {
        float C = c.C, cosH = std::cos(c.h), sinH = std::sin(c.h);
        // C, cosH and sinH are passed in to be updated, while c.C goes in separately as the
        // starting chroma for the Munsell lookup.
        const int passes = vibranceGamutLimit(c.L, c.h, C, c.C, cosH, sinH, false, false, c.highlight, toRgbF);
        EXPECT_LT(passes, kVibranceGamutPassLimit) << c.what;
        if (c.expectKept) {
            EXPECT_EQ(C, c.C) << c.what;
            EXPECT_EQ(passes, 1) << c.what;
        } else {
            EXPECT_LT(C, c.C) << c.what;
            EXPECT_TRUE(inGamut({c.L, c.h, C}, toRgb())) << c.what;
            // One step of 0.98 back is still outside, so the chroma was not shrunk further than
            // needed.
            EXPECT_FALSE(inGamut({c.L, c.h, C / 0.98f}, toRgb())) << c.what;
        }
    }
}

// The gamut limit as the rules state it: the Munsell correction looked up and
// the direction turned on every pass, no limits on the passes.
void plainGamutLimit(float lStar, float h, float& C, float C0, float& cosH, float& sinH, bool hueChanged,
                     bool avoidColorShift, bool highlight, const float m[3][3])
{
    const float fy = 0.00862069f * lStar + 0.13793103f;
    const float Y = lStar > 8.f ? fy * fy * fy : lStar / 903.2963f;
    auto F = [](float f) { return f > 0.20689656f ? f * f * f : (116.f * f - 16.f) * 0.0011070565f; };
    // The smallest normal float cannot equal a normal starting chroma, so the first pass is not
    // mistaken for a standstill.
    float previous = 1.1754944e-38f;
    for (;;) {
        if (avoidColorShift) {
            float correction = 0.f;
            ColorMath::munsellHueShift(lStar, h, C, C0, correction);
            if (correction != 0.f || hueChanged) {
                // The correction is added to the original hue on each pass, so corrections do not
                // pile up as the chroma shrinks.
                ColorMath::fastSinCosf(h + correction, sinH, cosH);
            }
            hueChanged = false;
        }
        // Ends the loop once multiplying by 0.98 no longer changes the chroma, as at 0. The check
        // comes after the turn, so the direction returned belongs to the final chroma.
        if (C == previous) {
            return;
        }
        const float X = 0.9642f * F(fy + cosH * C * 0.002f);
        const float Z = 0.8249f * F(fy - sinH * C * 0.005f);
        float r, g, b;
        ColorMath::rgbFromXyzF(X, Y, Z, r, g, b, m);
        const float lo = std::min(r, std::min(g, b));
        const float hi = std::max(r, std::max(g, b));
        const float tested = C;
        bool mayStop = true;
        if (lo < 0.f) {
            // Without highlight the pass goes on to the upper test and may shrink again, by 0.98 *
            // 0.98 = 0.9604 in total. With highlight it starts the next pass at once.
            C *= 0.98f;
            if (highlight) {
                previous = tested;
                continue;
            }
            mayStop = false;
        } else if (highlight) {
            return;
        }
        // When even the smallest channel is above 1 the colour is left as it is, since less chroma
        // would not bring it under 1.
        if (hi > 1.f && lo <= 1.f) {
            C *= 0.98f;
            previous = tested;
            continue;
        }
        if (mayStop) {
            return;
        }
        previous = tested;
    }
}

TEST_F(Vibrance, GamutLimitGivesThePlainLoopsBits)
{
    float toRgbF[3][3];
    ColorMath::toSinglePrecision(toRgb(), toRgbF);
    std::mt19937 rng(21);
    std::uniform_real_distribution<float> lightness(1.f, 99.f), hue(-3.14f, 3.14f), chroma(0.f, 130.f);
    int shrunk = 0;
    for (int i = 0; i < 20000; ++i) {
        const float L = lightness(rng), h = hue(rng), C0 = chroma(rng);
        const float start = C0 * (1.f + (i % 5) * 0.2f);
        // The periods 3, 7, 11 and the 5 of the starting gain share no factor, so all their
        // combinations turn up within 1155 rounds.
        const bool avoid = i % 3 != 0, highlight = i % 7 == 0, changed = i % 11 == 0;
        float C = start, cosH = std::cos(h), sinH = std::sin(h);
        float plainC = start, plainCos = cosH, plainSin = sinH;
        vibranceGamutLimit(L, h, C, C0, cosH, sinH, changed, avoid, highlight, toRgbF);
        plainGamutLimit(L, h, plainC, C0, plainCos, plainSin, changed, avoid, highlight, toRgbF);
        ASSERT_EQ(C, plainC) << L << " " << h << " " << C0 << " " << start;
        ASSERT_EQ(cosH, plainCos) << L << " " << h << " " << C0 << " " << start;
        ASSERT_EQ(sinH, plainSin) << L << " " << h << " " << C0 << " " << start;
        shrunk += C < start;
    }
    // Enough colours must really shrink, or the comparison would mostly cover the single-pass
    // case.
    EXPECT_GT(shrunk, 2000);
}

TEST_F(Vibrance, GamutLimitOfAColourOutOfGamutAtEveryChromaEnds)
{
    // A negative lightness has a negative grey: no chroma brings it inside.
    float toRgbF[3][3];
    ColorMath::toSinglePrecision(toRgb(), toRgbF);
    float C = 50.f, cosH = 1.f, sinH = 0.f;
    int passes = vibranceGamutLimit(-5.f, 0.f, C, 50.f, cosH, sinH, false, true, false, toRgbF);
    EXPECT_LT(passes, kVibranceGamutPassLimit);
    EXPECT_LT(C, kVibranceGamutChromaFloor);
    // The loop gives up below the floor without going on to 0, so the chroma stays positive.
    EXPECT_GT(C, 0.f);
    // A huge chroma reaches the pass limit before the floor.
    C = 1e6f;
    passes = vibranceGamutLimit(-5.f, 0.f, C, 1e6f, cosH, sinH, false, true, true, toRgbF);
    EXPECT_EQ(passes, kVibranceGamutPassLimit);
    EXPECT_TRUE(std::isfinite(C));
    // At 0.98 a pass it takes about 342 passes to fall to a thousandth, so the pass limit still
    // leaves room for a strong reduction.
    EXPECT_LT(C, 1e6f * 0.001f);
}

// The four-lane form against the plain one, bit for bit, for every kind of
// setting: the amounts alike and apart, both thresholds, the skin guard, the
// skin curve, with and without the Munsell correction and highlight
// reconstruction. The width leaves a tail of fewer than four pixels.
TEST_F(Vibrance, FourLanesGiveThePlainFormsBits)
{
    struct Case {
        const char* what;
        int pastels, saturated, topLeft, bottomLeft;
        bool protectSkins, avoidColorShift, skinCurve, highlight;
    };
    const Case cases[] = {
        {"a preset's amounts", 30, 30, 0, 75, false, true, false, false},
        {"negative amounts", -45, -45, 0, 75, false, true, false, false},
        {"amounts apart with both thresholds", 80, -20, 40, 50, false, true, false, false},
        {"negative balance", 20, 90, 60, -70, false, false, false, false},
        {"skin guard", 60, 60, 0, 75, true, true, false, false},
        {"skin curve without a gain", 0, 0, 0, 75, false, true, true, false},
        {"skin curve, no Munsell correction", 50, 10, 20, 0, true, false, true, false},
        {"highlight reconstruction", 70, 70, 0, 75, false, true, true, true},
        {"highlight, no Munsell correction", 100, 100, 100, 100, false, false, false, true},
    };
    for (const Case& k : cases) {
        VibranceSettings s = amounts(k.pastels, k.saturated, k.avoidColorShift);
        s.PSThreshold.TopLeft = k.topLeft;
        s.PSThreshold.BottomLeft = k.bottomLeft;
        s.ProtectSkins = k.protectSkins;
        if (k.skinCurve) {
            s.SkinTonesCurve = {static_cast<double>(DiagonalCurveKind::CubicSpline), 0.0, 0.0, 0.3, 0.45, 1.0, 1.0};
        }
        // The seed depends on the case, so cases do not all share one picture. A negative product
        // wraps in the cast to unsigned, which is well defined. A width of 37 is nine groups of
        // four and one pixel over.
        const auto original = awkwardColours(37, 120, static_cast<unsigned>(k.pastels * 31 + k.topLeft));
        LabPlanes lanes(*original);
        LabPlanes plain(*original);
        vibrancePlanes(lanes.L, lanes.a, lanes.b, lanes.width, lanes.height, s, k.highlight, toRgb());
        vibrancePlanesScalar(plain.L, plain.a, plain.b, plain.width, plain.height, s, k.highlight, toRgb());
        // Both forms would agree trivially if the settings did nothing, so the plain result must
        // differ from the input.
        EXPECT_FALSE(sameBits(plain, *original)) << k.what;
        for (int y = 0; y < plain.height; ++y) {
            for (int x = 0; x < plain.width; ++x) {
                const Lab p = at(plain, x, y), q = at(lanes, x, y), o = at(*original, x, y);
                // The bytes of the three floats are compared, so a NaN or a signed zero must match
                // as well.
                ASSERT_EQ(std::memcmp(&p, &q, sizeof p), 0)
                    << k.what << " at " << x << "," << y << ": in " << o.L << " " << o.a << " " << o.b << ", plain "
                    << p.L << " " << p.a << " " << p.b << ", lanes " << q.L << " " << q.a << " " << q.b;
            }
        }
    }
}
