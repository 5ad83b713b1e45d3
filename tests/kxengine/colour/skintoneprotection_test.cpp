// Skin-tone protection: the stated factors, first-match rule tables written
// out flat as references for the banded classifiers, and the invariants of
// the appearance-model change factor and the hue-curve position.
#include "kxengine/colour/skintoneprotection.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace kxengine;

namespace {

// Kept in double because the walk round the circle below subtracts 2π in double and narrows to
// float only at the call.
constexpr double kPi = 3.14159265358979323846;
// A comparison with NaN is false, so a NaN input falls through range tests written as "above low
// and below high". The tests use it to check that such input ends in the no-match case.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
// Put into an in/out factor before a call. -7 is exactly representable in float and lies outside
// the range of real factors, so finding it unchanged afterwards shows that the engine left the
// argument alone.
constexpr float kUntouched = -7.f; // a factor no rule ever writes

// ---- labHueToUnitHue -----------------------------------------------------------

TEST(LabHueToUnitHue, Landmarks)
{
    struct Row {
        const char* name;
        float h;
        double expected;
        double tolerance;
    };
    // The position does not start at hue 0. Red sits at 0.93, the value climbs to almost 1 just
    // before hue 0.6 and restarts at 0 there. The two rows near plus and minus pi must both give
    // 0.42, because they are the same hue reached from opposite sides.
    const Row rows[] = {
        {"red", 0.f, 0.93, 1e-12},
        {"wrap point", 0.6f, 0.0, 1e-6},
        {"green", 2.f, 0.25, 2e-3},
        {"just inside plus pi", 3.14158f, 0.42, 2e-3},
        {"just inside minus pi", -3.14158f, 0.42, 2e-3},
        {"minus 2.3", -2.3f, 0.58, 1e-3},
        {"minus 0.9", -0.9f, 0.75, 1e-3},
    };
    for (const Row& r : rows) {
        EXPECT_NEAR(ColorMath::labHueToUnitHue(r.h), r.expected, r.tolerance) << r.name;
    }
    // The other side of the wrap: 0.59 has to be close to 1 while 0.6 gives 0. The strict upper
    // bound keeps the position inside the half-open range from 0 to 1.
    const double below = ColorMath::labHueToUnitHue(0.59f);
    EXPECT_LT(below, 1.0);
    EXPECT_GT(below, 0.99);
}

// Pi narrowed to float rounds up to about 3.14159274, slightly more than the double value. A hue
// range check against the double constant would reject it and return 0, so the end bands have to
// include the float value.
TEST(LabHueToUnitHue, ExactPiBelongsToTheEndBands)
{
    const float pi = static_cast<float>(kPi);
    // The two end bands use different lines that nearly meet at the seam: 0.1489·pi - 0.04785 is
    // about 0.41993, and -0.23419·pi + 1.1557 is about 0.41997. The tight tolerance shows which
    // line was used, and the looser checks that follow show that the seam closes.
    EXPECT_NEAR(ColorMath::labHueToUnitHue(pi), 0.1489 * pi - 0.04785, 1e-12);
    EXPECT_NEAR(ColorMath::labHueToUnitHue(-pi), 0.23419 * -pi + 1.1557, 1e-12);
    EXPECT_NEAR(ColorMath::labHueToUnitHue(pi), 0.42, 2e-3);
    EXPECT_NEAR(ColorMath::labHueToUnitHue(-pi), 0.42, 2e-3);
}

// Hues beyond plus or minus pi are not wrapped back into the circle; 3.2 is already out of range.
// The result is exactly 0, which is also the position at the wrap point, so a caller cannot
// recognise a missing hue from the result alone.
TEST(LabHueToUnitHue, NoHueGivesZero)
{
    for (float h : {kNaN, 3.2f, -3.2f, 100.f, std::numeric_limits<float>::infinity()}) {
        EXPECT_EQ(ColorMath::labHueToUnitHue(h), 0.0) << h;
    }
}

// Walking once round the circle from the wrap point, the position climbs
// from 0 to 1 without a jump.
TEST(LabHueToUnitHue, ClimbsSteadilyRoundTheCircle)
{
    const double twoPi = 2.0 * kPi;
    double previous = ColorMath::labHueToUnitHue(0.6f);
    const int steps = 20000;
    // Each step is about 0.000314 rad. The loop ends one step short of a full turn, because step
    // 20000 would land on the wrap point again, where the position drops back to 0 and the
    // climbing check would fail.
    for (int i = 1; i < steps; ++i) {
        double a = 0.6 + twoPi * i / steps;
        // Brings the angle back into the range the function accepts; without this, everything past
        // pi would return 0.
        if (a > kPi) {
            a -= twoPi;
        }
        const double p = ColorMath::labHueToUnitHue(static_cast<float>(a));
        ASSERT_GE(p, 0.0);
        ASSERT_LE(p, 1.0);
        // The small allowance absorbs rounding from narrowing the angle to float. The upper limit
        // of 2e-3 is forty times the mean step of 1/20000, so bands may differ in slope but a gap
        // between two bands shows up as a jump.
        ASSERT_GE(p, previous - 1e-6) << "at " << a;
        ASSERT_LT(p - previous, 2e-3) << "at " << a;
        previous = p;
    }
    EXPECT_GT(previous, 0.999);
}

// ---- skinProtectScaleForHue -------------------------------------------------------

// v as the callers hold it: the old value in output units.
float scaleForHue(float J, float H, float c, float d, float limit, float width, int mode, float sk, float v,
                  float outputScale = 1.f)
{
    // The engine rewrites v in place. Taking it by value here leaves the caller's number alone and
    // lets the result be used directly in an expectation. The output scale comes before v in the
    // engine's argument list but last in this helper, so that it can default to 1.
    ColorMath::skinProtectScaleForHue(J, H, c, d, limit, width, mode, sk, outputScale, v);
    return v;
}

TEST(SkinProtectScaleForHue, OutsideSkinHuesTakesTheNewValueScaled)
{
    // The skin hues run from 0 up to but excluding 95, and from above 355 to 360. Both 95 and 355
    // themselves count as outside, as do angles beyond the circle and NaN.
    for (float H : {95.f, 200.f, 300.f, 355.f, -1.f, 361.f, kNaN}) {
        for (int mode : {0, 1}) {
            // The old value and the protection settings must have no influence here: the result is
            // c times the scale, 80·0.25 = 20. The next line repeats this with full skin share and
            // an old value of a million, giving 3·2 = 6.
            EXPECT_FLOAT_EQ(scaleForHue(50.f, H, 80.f, 20.f, 55.f, 30.f, mode, 0.f, 1.f, 0.25f), 20.f) << H;
            EXPECT_FLOAT_EQ(scaleForHue(10.f, H, 3.f, 90.f, 0.f, 0.f, mode, 100.f, 1e6f, 2.f), 6.f) << H;
        }
    }
}

// Protection limits increases of chroma, not reductions. With c/d = 0.75 the old values 10, 60 and
// 100 lie below the limit of 55, on the ramp from 55 to 85 and above it, and all three are simply
// scaled, to 7.5, 45 and 75. The comparison is exact, so the expectation divides c by d before
// multiplying.
TEST(SkinProtectScaleForHue, DecreasesPassUnprotected)
{
    const float c = 30.f;
    const float d = 40.f;
    for (float H = 0.f; H < 95.f; H += 0.5f) {
        for (float v : {10.f, 60.f, 100.f}) {
            EXPECT_EQ(scaleForHue(50.f, H, c, d, 55.f, 30.f, 0, 0.f, v), v * (c / d)) << H << " " << v;
        }
    }
    for (float H = 355.5f; H <= 360.f; H += 0.5f) {
        EXPECT_EQ(scaleForHue(50.f, H, c, d, 55.f, 30.f, 1, 0.f, 10.f), 10.f * (c / d)) << H;
    }
}

// A skin share of 100 gives a factor of 0.999001 rather than 1, so the increase is not quite
// complete: 20 becomes about 39.98 instead of 40. The value lies below the limit, where protection
// would otherwise act in full.
TEST(SkinProtectScaleForHue, FullSkinShareKeepsNearlyAllOfAnIncrease)
{
    const float r = 2.f;
    const float v = 20.f; // below the limit
    const float got = scaleForHue(50.f, 40.f, 2.f * 10.f, 10.f, 55.f, 30.f, 0, 100.f, v);
    EXPECT_NEAR(got, v * (1.f + 0.999001f * (r - 1.f)), 1e-4f);
}

// With no skin share, an increase is blocked below the limit and allowed in full from limit plus
// width upwards. For r = 1.5 the value 20 stays 20, 85 becomes 127.5, and 70 in the middle of the
// ramp becomes 70·1.25 = 87.5.
TEST(SkinProtectScaleForHue, ZeroSkinShareProtectsWeakColoursFully)
{
    const float r = 1.5f;
    const float limit = 55.f;
    const float width = 30.f;
    const float H = 40.f; // inside the band
    EXPECT_EQ(scaleForHue(50.f, H, 15.f, 10.f, limit, width, 0, 0.f, 20.f), 20.f);
    EXPECT_FLOAT_EQ(scaleForHue(50.f, H, 15.f, 10.f, limit, width, 0, 0.f, limit + width), (limit + width) * r);
    EXPECT_FLOAT_EQ(scaleForHue(50.f, H, 15.f, 10.f, limit, width, 0, 0.f, 200.f), 200.f * r);
    // Halfway up the ramp, halfway between no change and the full change.
    EXPECT_FLOAT_EQ(scaleForHue(50.f, H, 15.f, 10.f, limit, width, 0, 0.f, limit + width / 2),
                    (limit + width / 2) * (1.f + r) / 2.f);
}

// The band edge is defined on q, a linear function of the hue: 0.022093022·8.6 - 0.04 is 0.15, the
// lower end of the band. At 8.5 degrees q is about 0.14779, which is already in the margin.
TEST(SkinProtectScaleForHue, BandStartsAtEightPointSixDegrees)
{
    const float r = 3.f;
    const float v = 10.f;
    // In the band with no skin share the factor is 1.
    EXPECT_EQ(scaleForHue(50.f, 8.6f, 30.f, 10.f, 55.f, 30.f, 0, 0.f, v), v);
    // Just below, the margin ramp has left the floor: kOut = 1 − (q + 0.15)/0.3.
    const double q = 0.022093022 * 8.5 - 0.04;
    // The margin is 0.3 wide in q and fades from 0 at the band edge to 1 at its outer end. Here
    // kOut is about 0.00736, so with r = 3 the value 10 becomes about 10.147. That is small, but
    // enough to prove that 8.5 lies outside the band.
    const double kOut = 1.0 - (q - 0.15 + 0.3) / 0.3;
    const float got = scaleForHue(50.f, 8.5f, 30.f, 10.f, 55.f, 30.f, 0, 0.f, v);
    EXPECT_GT(got, v);
    EXPECT_NEAR(got, v * (kOut * (r - 1.0) + 1.0), 1e-4);
}

// In mode 1 the limit follows the lightness J: 40 for dark colours, up to a plateau of 55 and back
// down to 40 for light ones, with 47.5 halfway on either side. Each row checks one value just
// below the expected limit and one in the middle of the ramp above it.
TEST(SkinProtectScaleForHue, LightnessDependentLimit)
{
    struct Row {
        const char* name;
        float J;
        float limit;
    };
    const Row rows[] = {
        {"dark", 10.f, 40.f},     {"rising", 19.f, 47.5f}, {"plateau", 40.f, 55.f},
        {"falling", 65.f, 47.5f}, {"light", 80.f, 40.f},
    };
    const float width = 30.f;
    const float r = 2.f;
    for (const Row& row : rows) {
        // The limit passed in is ignored in mode 1.
        const float below = row.limit - 0.5f;
        // If 999 were used as the limit, this check would still pass but the one at mid would
        // fail, since mid would come back unchanged. For the dark row mid is 55 and has to become
        // 82.5.
        EXPECT_EQ(scaleForHue(row.J, 40.f, 20.f, 10.f, 999.f, width, 1, 0.f, below), below) << row.name;
        const float mid = row.limit + width / 2;
        EXPECT_NEAR(scaleForHue(row.J, 40.f, 20.f, 10.f, 999.f, width, 1, 0.f, mid), mid * (1.f + r) / 2.f, 1e-3f)
            << row.name;
    }
}

TEST(SkinProtectScaleForHue, UpperMarginFadesToTheFullChange)
{
    // With v holding the old value, the full change lands on c·scale, the
    // same as just outside the skin hues.
    const float c = 40.f;
    const float d = 20.f;
    const float scale = 0.5f;
    // The old value is already in output units, so the factor c/d turns d·scale into c·scale: 10·2
    // = 20 here. If v were passed unscaled, the results on the two sides of the hue limit would
    // differ by the scale and leave a visible edge between neighbouring hues.
    const float v = d * scale;
    const float inside = scaleForHue(50.f, 94.99f, c, d, 55.f, 30.f, 0, 0.f, v, scale);
    const float outside = scaleForHue(50.f, 95.f, c, d, 55.f, 30.f, 0, 0.f, v, scale);
    EXPECT_FLOAT_EQ(outside, c * scale);
    EXPECT_NEAR(inside, outside, 0.01f);
    const float lower = scaleForHue(50.f, 355.01f, c, d, 55.f, 30.f, 0, 0.f, v, scale);
    EXPECT_NEAR(lower, c * scale, 0.01f);
}

// Hue is circular, but the skin range is described in two pieces, one starting at 0 and one ending
// at 360. Both ends have to give the same protection, or reds on either side of the seam would be
// treated differently. The unprotected result would be 10·3 = 30.
TEST(SkinProtectScaleForHue, ZeroDegreesIsTheSameHueAsThreeSixty)
{
    for (float sk : {0.f, 50.f}) {
        const float at0 = scaleForHue(50.f, 0.f, 30.f, 10.f, 55.f, 30.f, 0, sk, 10.f);
        const float at360 = scaleForHue(50.f, 360.f, 30.f, 10.f, 55.f, 30.f, 0, sk, 10.f);
        EXPECT_NEAR(at0, at360, 1e-3f);
        EXPECT_LT(at0, 30.f); // protected, not the plain new value
    }
}

// With an old value of 0 the ratio c/d cannot be formed, and scaling v would keep it at 0 or give
// NaN. The new value is used directly instead: 12·0.5 = 6, and 0 when both are zero.
TEST(SkinProtectScaleForHue, ZeroOldValueGivesTheNewValue)
{
    for (float H : {5.f, 40.f, 80.f, 358.f}) {
        EXPECT_FLOAT_EQ(scaleForHue(50.f, H, 12.f, 0.f, 55.f, 30.f, 1, 0.f, 0.f, 0.5f), 6.f) << H;
        EXPECT_EQ(scaleForHue(50.f, H, 0.f, 0.f, 55.f, 30.f, 1, 0.f, 0.f), 0.f) << H;
    }
}

// ---- skinProtectRamp and skinProtectBlend -------------------------------------------

TEST(SkinProtectRamp, MarginsRunFromTheBandFactorToOne)
{
    struct Row {
        const char* name;
        float q;
        float kOut;
    };
    // sk = 50: kIn = 50/100.1.
    const float kIn = 50.f / 100.1f;
    // The band covers q from 0.15 to 1.3 and each margin is 0.3 wide, so the margin centres are
    // 1.45 and 0. There the outer factor is halfway between kIn and 1: (1 + 0.4995)/2 is about
    // 0.74975. Inside the band and beyond the margins the outer factor is not written, whereas the
    // band factor is set in every row.
    const Row rows[] = {
        {"upper edge of band", 1.3f, kIn},
        {"upper margin middle", 1.45f, (1.f + kIn) / 2},
        {"lower margin middle", 0.f, (1.f + kIn) / 2},
        {"inside band", 0.7f, kUntouched},
        {"beyond upper margin", 1.7f, kUntouched},
        {"beyond lower margin", -0.2f, kUntouched},
    };
    for (const Row& row : rows) {
        float in = 0.999001f;
        float out = kUntouched;
        ColorMath::skinProtectRamp(50.f, 2.f, 0.f, row.q, 0.3f, in, out);
        EXPECT_FLOAT_EQ(in, kIn) << row.name;
        EXPECT_NEAR(out, row.kOut, 1e-5f) << row.name;
    }

    float in = 0.5f;
    float out = 0.25f;
    // A skin share this close to 100 changes neither factor, although q = 1.4 lies in the upper
    // margin. Callers therefore have to initialise both arguments before the call.
    ColorMath::skinProtectRamp(99.9999f, 2.f, 0.f, 1.4f, 0.3f, in, out);
    EXPECT_EQ(in, 0.5f);
    EXPECT_EQ(out, 0.25f);
    // A change at or below the threshold keeps kIn.
    ColorMath::skinProtectRamp(10.f, 1.f, 1.f, 0.7f, 0.3f, in, out);
    EXPECT_EQ(in, 0.5f);
}

// A margin of zero has to be treated as having no margins, since the fade divides by the margin
// width. The hues tried are the two band edges and two points that a normal margin would cover.
TEST(SkinProtectRamp, ZeroMarginHasNoMargins)
{
    for (float q : {0.15f, 1.3f, 0.1f, 1.35f}) {
        float in = 0.9f;
        float out = kUntouched;
        ColorMath::skinProtectRamp(20.f, 2.f, 0.f, q, 0.f, in, out);
        EXPECT_EQ(out, kUntouched) << q;
    }
}

TEST(SkinProtectBlend, Zones)
{
    struct Row {
        const char* name;
        float q;
        float v;
        float width;
        float expected;
    };
    // limit 10, kIn 0.2, kOut 0.6, margin 0.3, r 3.
    const Row rows[] = {
        {"band weak", 0.5f, 5.f, 20.f, 0.2f},
        {"band ramp middle", 0.5f, 20.f, 20.f, (0.2f + 3.f) / 2},
        {"band strong", 0.5f, 30.f, 20.f, kUntouched},
        {"margin weak", 1.4f, 5.f, 20.f, 0.6f},
        {"lower margin ramp start", 0.f, 10.f, 20.f, 0.6f},
        {"outside", 1.7f, 5.f, 20.f, kUntouched},
        {"NaN hue", kNaN, 5.f, 20.f, kUntouched},
        {"zero width above limit", 0.5f, 10.f, 0.f, kUntouched},
    };
    for (const Row& row : rows) {
        float factor = kUntouched;
        ColorMath::skinProtectBlend(row.q, row.v, 10.f, 0.2f, row.width, 0.6f, 0.3f, 3.f, factor);
        EXPECT_NEAR(factor, row.expected, 1e-5f) << row.name;
    }
}

// ---- skinToneChromaFactor ------------------------------------------------------------

struct Rule {
    // A plain function pointer, which a lambda converts to only if it captures nothing. Each rule
    // therefore carries its bounds as literals.
    bool (*match)(float L, float H, float C);
    float factor;
};

// The classification as a flat list tried in order.
const std::vector<Rule>& fixedRules()
{
    // The ranges overlap, so the order is part of the specification. L 88, H 1, C 20 satisfies the
    // first rule (0.3) as well as the later rules for L from 85 to 92 (0.4 and 0.6), and has to
    // yield 0.3. Moving a broad fall-back above a narrow rule would hide the narrow one.
    static const std::vector<Rule> rules = {
        {[](float L, float H, float C) { return L >= 85 && H > 0.72999996f && H < 1.2299999f && C > 8 && C < 22; }, 0.3f},
        {[](float L, float H, float C) { return L >= 92 && H > 0.8f && H < 1.65f && C > 7 && C < 15; }, 0.4f},
        {[](float L, float H, float C) { return L >= 92 && H > 0.8f && H < 1.65f && C >= 15 && C < 18; }, 0.6f},
        {[](float L, float H, float C) { return L >= 92 && H > -0.1f && H <= 0.8f && C > 7 && C < 18; }, 0.6f},
        {[](float L, float H, float C) { return L >= 85 && L < 92 && H > 0.7f && H < 1.4f && C > 7 && C < 34; }, 0.4f},
        {[](float L, float H, float C) { return L >= 85 && L < 92 && H > 0.f && H < 1.65f && C > 7 && C < 43; }, 0.6f},
        {[](float L, float H, float C) { return L >= 70 && L < 85 && H > 0.4f && H < 1.29f && C > 8 && C < 50; }, 0.3f},
        {[](float L, float H, float C) { return L >= 52 && L < 70 && H > 0.3f && H < 1.37f && C > 11 && C < 47; }, 0.3f},
        {[](float L, float H, float C) { return L >= 35 && L < 52 && H > 0.3f && H < 1.27f && C > 13 && C < 44; }, 0.3f},
        {[](float L, float H, float C) { return L >= 20 && L < 35 && H > 0.3f && H < 1.22f && C > 7 && C < 40; }, 0.3f},
        {[](float L, float H, float C) { return L > 10 && L < 20 && H > -0.2f && H < 1.05f && C > 8 && C < 28; }, 0.3f},
        {[](float L, float H, float C) { return L <= 10 && H > -0.18f && H < 1.f && C > 8 && C < 28; }, 0.3f},
        {[](float L, float H, float C) { return L >= 20 && L < 85 && H > -0.18f && H < 1.5f && C > 7 && C < 56; }, 0.4f},
        {[](float L, float H, float C) { return L >= 20 && L < 85 && H > -0.18f && H < 1.5f && C >= 56 && C < 63; }, 0.6f},
        {[](float L, float H, float C) { return L >= 20 && L < 85 && H >= 1.5f && H < 1.65f && C > 7 && C < 63; }, 0.6f},
        {[](float L, float H, float C) { return L < 20 && H > -0.18f && H < 1.f && C > 7 && C < 40; }, 0.4f},
        {[](float L, float H, float C) { return L < 20 && H > -0.18f && H < 1.f && C >= 40 && C < 50; }, 0.6f},
        {[](float L, float H, float C) { return L < 20 && H >= 1.f && H < 1.6f && C > 7 && C < 50; }, 0.6f},
    };
    return rules;
}

float firstMatch(const std::vector<Rule>& rules, float L, float H, float C)
{
    for (const Rule& r : rules) {
        if (r.match(L, H, C)) {
            return r.factor;
        }
    }
    return kUntouched;
}

// Every bound with its neighbouring floats, plus a regular grid.
std::vector<float> hueSamples(std::vector<float> bounds)
{
    std::vector<float> hs;
    // A strict and an inclusive bound differ at a single float, so the bound and its two immediate
    // neighbours are what expose a wrong comparison. The grid, from -0.4 to 2.0 in steps of 0.02,
    // covers the interiors between bounds.
    for (float b : bounds) {
        hs.push_back(b);
        hs.push_back(std::nextafter(b, 10.f));
        hs.push_back(std::nextafter(b, -10.f));
    }
    for (int i = -20; i <= 100; ++i) {
        hs.push_back(i * 0.02f);
    }
    return hs;
}

float chromaFactor(float L, float H, float C)
{
    // The classifier writes the factor only when a rule matches, so it is preset here to tell "no
    // match" apart from a real factor.
    float f = kUntouched;
    ColorMath::skinToneChromaFactor(L, H, C, f);
    return f;
}

TEST(SkinToneChromaFactor, StatedValues)
{
    struct Row {
        const char* name;
        float L, H, C;
        float expected;
    };
    // Several rows sit next to each other on purpose. 0.72999996f is the float just below 0.73f:
    // at that hue the strict first rule fails and the 0.4 rule takes over, while one float higher
    // the first rule gives 0.3.
    const Row rows[] = {
        {"light skin", 90.f, 1.f, 20.f, 0.3f},
        {"light, more chroma", 90.f, 1.f, 30.f, 0.4f},
        {"light, yellowish", 90.f, 1.5f, 40.f, 0.6f},
        {"very light, weak", 95.f, 1.f, 5.f, kUntouched},
        {"first row lower bound is exclusive", 88.f, 0.72999996f, 15.f, 0.4f},
        {"just above it", 88.f, 0.73f, 15.f, 0.3f},
        {"mid-tone fall-back", 60.f, 1.45f, 20.f, 0.4f},
        {"mid-tone strong fall-back", 60.f, 1.45f, 60.f, 0.6f},
        {"mid-tone yellow fall-back", 60.f, 1.55f, 30.f, 0.6f},
        {"dark yellow", 15.f, 1.2f, 30.f, 0.6f},
        {"very dark, strong", 5.f, 0.5f, 45.f, 0.6f},
        {"very dark skin", 5.f, 0.5f, 20.f, 0.3f},
        {"blue", 60.f, -1.5f, 30.f, kUntouched},
        {"no chroma", 60.f, 1.f, 0.f, kUntouched},
        {"NaN lightness", kNaN, 1.f, 20.f, kUntouched},
        {"NaN hue", 60.f, kNaN, 20.f, kUntouched},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(chromaFactor(r.L, r.H, r.C), r.expected) << r.name;
    }
}

TEST(SkinToneChromaFactor, MatchesTheRuleListEverywhere)
{
    // These are the hue bounds that occur in fixedRules. A bound added to that table has to be
    // added here too, or its exact edge would be tested only if the grid happened to hit it.
    const std::vector<float> hs = hueSamples(
        {-0.2f, -0.18f, -0.1f, 0.f, 0.3f, 0.4f, 0.7f, 0.72999996f, 0.8f, 1.f, 1.05f, 1.22f, 1.2299999f, 1.27f, 1.29f,
         1.37f, 1.4f, 1.5f, 1.6f, 1.65f});
    std::vector<float> ls;
    for (int l = -2; l <= 102; ++l) {
        ls.push_back(static_cast<float>(l));
    }
    // Whole numbers cannot show whether a lightness band ends just before its bound, so the float
    // below each of these four is added.
    for (float b : {10.f, 20.f, 85.f, 92.f}) {
        ls.push_back(std::nextafter(b, 0.f));
    }
    const auto& rules = fixedRules();
    int mismatches = 0;
    for (float L : ls) {
        for (float H : hs) {
            for (int c = 0; c <= 70; ++c) {
                const float C = static_cast<float>(c);
                const float want = firstMatch(rules, L, H, C);
                const float got = chromaFactor(L, H, C);
                // The counter is incremented only on a difference, because the right side of the
                // && is skipped otherwise. Roughly 1.4 million points are compared, so only the
                // first ten differences are printed while all of them are counted for the final
                // check.
                if (want != got && ++mismatches <= 10) {
                    ADD_FAILURE() << "L " << L << " H " << H << " C " << C << ": " << got << " want " << want;
                }
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
}

// ---- skinToneChromaFactorTuned ---------------------------------------------------------

struct Bounds {
    float b1, b2, b3;
};

// The zone rules as a flat first-match list, bounds in single precision.
float tunedReference(float L, float H, float C, Bounds bd, float a, float b, float d)
{
    // The sums below are written term by term and in float because the comparison with the engine
    // is exact. Simplifying b1 + 0.07f - 0.2f to b1 - 0.13f, or using double, could move a bound
    // by one float and cause mismatches at the sampled edges.
    const float b1 = bd.b1, b2 = bd.b2, b3 = bd.b3;
    const auto in = [H](float lo, float hi) { return H > lo && H < hi; };
    const float lo = b1 + 0.07f - 0.2f;
    struct R {
        bool hit;
        float f;
    };
    // All conditions are evaluated up front, which is harmless since they have no side effects;
    // the loop then takes the first hit. The shape follows fixedRules with bounds that move with
    // b1, b2 and b3, but L = 10 belongs to the band from 10 to 20 here, not to the darkest one.
    const R rows[] = {
        {L >= 85 && in(0.53f + b2 - 0.05f, b3 + 0.05f) && C > 8 && C < 22, a},
        {L >= 92 && in(b2 + 0.4f, b3) && C > 7 && C < 15, b},
        {L >= 92 && in(b2 + 0.4f, b3) && H > b1 && C >= 15 && C < 18, d},
        {L >= 92 && in(b1, b3) && H <= b2 + 0.4f && C > 7 && C < 18, d},
        {L >= 85 && L < 92 && in(b2 + 0.4f, b3 - 0.3f) && C > 7 && C < 34, b},
        {L >= 85 && L < 92 && in(b1 + 0.05f, b3) && C > 7 && C < 43, d},
        {L >= 70 && L < 85 && in(b2 + 0.15f, b3 - 0.2f + 0.25f) && C > 8 && C < 50, a},
        {L >= 52 && L < 70 && in(b2, b3 + 0.1f) && C > 11 && C < 47, a},
        {L >= 35 && L < 52 && in(b2, b3 + 0.02f) && C > 13 && C < 44, a},
        {L >= 20 && L < 35 && in(b2, b3 + 0.02f) && C > 7 && C < 40, a},
        {L >= 10 && L < 20 && in(b2 - 0.25f - 0.2f, b3 - 0.3f + 0.1f) && C > 8 && C < 28, a},
        {L < 10 && in(b2 - 0.2f - 0.2f, b3 - 0.3f + 0.1f) && C > 8 && C < 28, a},
        {L >= 20 && L < 85 && in(lo, b3 - 0.2f) && C > 7 && C < 56, b},
        {L >= 20 && L < 85 && in(lo, b3 - 0.2f) && C >= 56 && C < 63, d},
        {L >= 20 && L < 85 && in(lo, b3) && H >= b3 - 0.2f && C > 7 && C < 63, d},
        {L < 20 && in(lo, b3 - 0.2f) && C > 7 && C < 40, b},
        {L < 20 && in(lo, b3 - 0.2f) && C >= 40 && C < 50, d},
        {L < 20 && in(lo, b3 - 0.1f) && H >= b3 - 0.2f && C > 7 && C < 50, d},
    };
    for (const R& r : rows) {
        if (r.hit) {
            return r.f;
        }
    }
    return kUntouched;
}

float tuned(float L, float H, float C, float s, bool damp, float b1, float b2, float b3, float b4, int mode,
            float start = kUntouched)
{
    // The start value matters because the engine may multiply the factor it is given instead of
    // replacing it. Tests of the damping therefore start from 1, the others from the untouched
    // marker.
    float f = start;
    ColorMath::skinToneChromaFactorTuned(L, H, C, s, f, damp, b1, b2, b3, b4, mode);
    return f;
}

TEST(SkinToneChromaFactorTuned, ZoneRulesMatchTheRuleList)
{
    const Bounds sets[] = {{-0.05f, 0.25f, 1.2f}, {0.1f, 0.4f, 1.5f}, {-0.25f, 0.f, 0.9f}};
    const float s = 40.f;
    // The three weights protect less and less. With s = 40 they are 60/100.1 = 0.599, 76/100.1 =
    // 0.759 and 84/100.1 = 0.839. This strength is also below the level at which weak chroma is
    // damped, so passing true for damp does not disturb the comparison.
    const float a = (100.f - s) / 100.1f;
    const float b = (100.f - 0.6f * s) / 100.1f;
    const float d = (100.f - 0.4f * s) / 100.1f;
    int mismatches = 0;
    for (const Bounds& bd : sets) {
        const std::vector<float> hs = hueSamples({bd.b1, bd.b2, bd.b3, bd.b1 + 0.05f, bd.b2 + 0.4f, bd.b3 - 0.2f,
                                                  bd.b3 - 0.1f, bd.b3 + 0.02f, bd.b3 + 0.05f, bd.b3 + 0.1f});
        for (int l = -1; l <= 101; ++l) {
            const float L = static_cast<float>(l);
            for (float H : hs) {
                for (int c = 0; c <= 66; ++c) {
                    const float C = static_cast<float>(c);
                    // Bounds this narrow run the zone rules whatever the mode.
                    const float want = tunedReference(L, H, C, bd, a, b, d);
                    const float got = tuned(L, H, C, s, true, bd.b1, bd.b2, bd.b3, 1.9f, 1);
                    if (want != got && ++mismatches <= 10) {
                        ADD_FAILURE() << "L " << L << " H " << H << " C " << C << ": " << got << " want " << want;
                    }
                }
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
}

TEST(SkinToneChromaFactorTuned, HueTrapezoidInModeOne)
{
    // In this mode the factor depends on hue alone: it falls from 1 at b1 to a at b2, stays there
    // up to b3 and rises back to 1 at b4. With s = 50, a is about 0.4995 and the middle of either
    // side is about 0.74975. The outer ends are exclusive, so b1 and b4 themselves leave the
    // factor untouched.
    const float b1 = -0.5f, b2 = 0.2f, b3 = 1.f, b4 = 1.5f;
    const float s = 50.f;
    const float a = (100.f - s) / 100.1f;
    struct Row {
        const char* name;
        float H;
        float expected;
    };
    const Row rows[] = {
        {"band start", b2, a},
        {"band middle", 0.6f, a},
        {"band end", b3, a},
        {"rising side middle", (b1 + b2) / 2, (1.f + a) / 2},
        {"falling side middle", (b3 + b4) / 2, (1.f + a) / 2},
        {"just above b1", std::nextafter(b1, 0.f), 1.f},
        {"just below b4", std::nextafter(b4, 0.f), 1.f},
        {"at b1", b1, kUntouched},
        {"at b4", b4, kUntouched},
        {"below", -1.f, kUntouched},
        {"above", 2.f, kUntouched},
        {"NaN", kNaN, kUntouched},
    };
    for (const Row& r : rows) {
        // Lightness, chroma and damping play no part here.
        EXPECT_NEAR(tuned(50.f, r.H, 10.f, s, true, b1, b2, b3, b4, 1), r.expected, 1e-5f) << r.name;
        EXPECT_NEAR(tuned(95.f, r.H, 200.f, s, false, b1, b2, b3, b4, 1), r.expected, 1e-5f) << r.name;
    }
    // Wide bounds with another mode: nothing at all.
    EXPECT_EQ(tuned(50.f, 0.6f, 20.f, s, true, b1, b2, b3, b4, 2), kUntouched);
}

// Above a strength of 85, colours of weak chroma get a further reduction multiplied onto whatever
// factor is present. At s = 90 it is 0.666, so the matched case gives 0.0999·0.666, about 0.0665,
// and the unmatched case turns the starting 1 into 0.666.
TEST(SkinToneChromaFactorTuned, StrongProtectionDampsWeakChroma)
{
    const float b1 = -0.05f, b2 = 0.25f, b3 = 1.2f, b4 = 1.7f;
    const float s = 90.f;
    const float a = (100.f - s) / 100.1f;
    EXPECT_NEAR(a, 0.0999f, 1e-4f);
    // L 90, H 1 and C 10 sit in the first zone.
    EXPECT_NEAR(tuned(90.f, 1.f, 10.f, s, true, b1, b2, b3, b4, 0, 1.f), a * 0.666f, 1e-5f);
    EXPECT_NEAR(tuned(90.f, 1.f, 10.f, s, false, b1, b2, b3, b4, 0, 1.f), a, 1e-6f);
    // Matched or not, weak chroma is damped.
    EXPECT_NEAR(tuned(50.f, -2.f, 10.f, s, true, b1, b2, b3, b4, 0, 1.f), 0.666f, 1e-5f);
    // Strong chroma, or s at most 85, is not.
    EXPECT_EQ(tuned(50.f, -2.f, 25.f, s, true, b1, b2, b3, b4, 0, 1.f), 1.f);
    EXPECT_EQ(tuned(50.f, -2.f, 10.f, 85.f, true, b1, b2, b3, b4, 0, 1.f), 1.f);
    // Full strength removes the change entirely.
    EXPECT_NEAR(tuned(50.f, -2.f, 10.f, 100.f, true, b1, b2, b3, b4, 0, 1.f), 0.f, 1e-5f);
}

TEST(SkinToneChromaFactorTuned, ZeroStrengthWeights)
{
    // s = 0: every zone weight is 100/100.1, just short of 1.
    EXPECT_FLOAT_EQ(tuned(60.f, 0.7f, 20.f, 0.f, true, -0.05f, 0.25f, 1.2f, 1.7f, 0), 100.f / 100.1f);
}

} // namespace
