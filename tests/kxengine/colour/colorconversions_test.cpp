// Colour conversions against the standard formulas in double precision, round
// trips, and the 4-lane and row forms against the scalar forms.
#include "kxengine/colour/colorconversions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "kxengine/colour/colortableset.h"
#include "kxengine/core/iccstore.h"

using namespace kxengine;

namespace {

constexpr double kPi = 3.14159265358979323846;
// The exact CIE fractions. Their product is 216 / 27 = 8, so the linear and the cube-root piece of
// L* meet at L* = 8.
constexpr double kappaRef = 24389.0 / 27.0;
constexpr double epsilonRef = 216.0 / 24389.0;
// D50 white relative to Y = 1. The helpers multiply it by 65535 to reach engine scale.
constexpr double whiteX = 0.9642;
constexpr double whiteZ = 0.8249;

// Each test that converts from XYZ or RGB to Lab calls this first, since a test may be run alone
// or in another order. The static local is initialised once, so later calls cost nothing and do
// not rebuild the tables.
void fillTables()
{
    static const bool filled = [] {
        ColorMath::initTables();
        return true;
    }();
    (void)filled;
}

// Three plain doubles whose meaning depends on the function: RGB, XYZ, Lab, HSV or HSL, in that
// order of components. Nothing checks that a caller reads them as they were written.
struct Triple {
    double p, q, r;
};

// CIE Lab in engine units from XYZ (0..65535), the textbook way.
double fRef(double t)
{
    return t > epsilonRef ? std::cbrt(t) : (kappaRef * t + 16.0) / 116.0;
}

Triple labRef(double x, double y, double z)
{
    const double fx = fRef(x / (whiteX * 65535.0));
    const double fy = fRef(y / 65535.0);
    const double fz = fRef(z / (whiteZ * 65535.0));
    const double yr = y / 65535.0;
    const double lStar = yr > epsilonRef ? 116.0 * std::cbrt(yr) - 16.0 : kappaRef * yr;
    // One CIE unit is 327.68 engine units, so L* = 100 becomes 32768. The same factor applies to a
    // and b.
    return {lStar * 327.68, 500.0 * (fx - fy) * 327.68, 200.0 * (fy - fz) * 327.68};
}

// Inverse, with the linear piece in its 3δ²(t − 4/29) form.
double fInverseRef(double t)
{
    const double delta = 6.0 / 29.0;
    return t > delta ? t * t * t : 3.0 * delta * delta * (t - 4.0 / 29.0);
}

Triple xyzRef(double L, double a, double b)
{
    const double lStar = L / 327.68;
    const double fy = (lStar + 16.0) / 116.0;
    // Dividing by 327.68 returns a to CIE units, and 500 is the factor labRef applied to fx − fy.
    // The next line does the same for b with 200 and the opposite sign.
    const double fx = fy + a / 327.68 / 500.0;
    const double fz = fy - b / 327.68 / 200.0;
    // Y is taken straight from L* on the linear side. At L* = 8 both forms give 216/24389, so it
    // does not matter which branch owns the join.
    const double y = lStar > 8.0 ? fy * fy * fy : lStar / kappaRef;
    return {whiteX * 65535.0 * fInverseRef(fx), 65535.0 * y, whiteZ * 65535.0 * fInverseRef(fz)};
}

// Float matrix that maps RGB to (X/Xn, Y, Z/Zn), as the row conversions take.
void whiteNormalisedMatrix(const char* space, float out[3][3])
{
    const Matrix3x3& m = ICCStore::instance()->rgbToXyzMatrix(space);
    // Each matrix row is divided by its own white component, so RGB white gives about 65535 in all
    // three rows and the Lab functions need no further division by the white. Passing such a
    // matrix where plain XYZ is expected would scale X and Z wrongly.
    const double white[3] = {whiteX, 1.0, whiteZ};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            out[i][j] = static_cast<float>(m[i][j] / white[i]);
        }
    }
}

void floatMatrix(const Matrix3x3& m, float out[3][3])
{
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            out[i][j] = static_cast<float>(m[i][j]);
        }
    }
}

// Fourteen chosen colours cover black, white, the primaries, tied maxima and a near grey; 200
// random ones follow. The fixed seed repeats the same values on every run with one standard
// library, so a failure can be reproduced.
std::vector<Triple> sampleRgb()
{
    std::vector<Triple> v = {
        {0, 0, 0},         {65535, 65535, 65535}, {65535, 0, 0},     {0, 65535, 0},     {0, 0, 65535},
        {65535, 65535, 0}, {0, 65535, 65535},     {65535, 0, 65535}, {1000, 2000, 3000}, {30000, 12000, 500},
        {12, 7, 3},        {40000, 40000, 39999}, {65535, 32768, 0}, {200, 60000, 31000},
    };
    std::mt19937 rng(17);
    std::uniform_real_distribution<double> u(0.0, 65535.0);
    for (int i = 0; i < 200; ++i) {
        v.push_back({u(rng), u(rng), u(rng)});
    }
    return v;
}

// ---- HSV and HSL -----------------------------------------------------------

// The usual hexcone formulas, written independently of the engine's.
Triple hsvRef(double r, double g, double b)
{
    const double mx = std::max(r, std::max(g, b));
    const double mn = std::min(r, std::min(g, b));
    // Greys have no hue, and the divisions by d below would fail for them, so hue and saturation
    // are set to zero.
    if (mx - mn < 1e-5) {
        return {0.0, 0.0, mx};
    }
    const double d = mx - mn;
    const double rc = (mx - r) / d, gc = (mx - g) / d, bc = (mx - b) / d;
    // Red wins ties, then green. Yellow (1, 1, 0) has rc = gc = 0 and bc = 1, so the red branch
    // gives h = 1, a sixth of the circle.
    double h = r == mx ? bc - gc : (g == mx ? 2.0 + rc - bc : 4.0 + gc - rc);
    // Adding a full turn first matters because fmod keeps the sign of its argument. Magenta (1, 0,
    // 1) gives h = −1, then −1/6 + 1 = 5/6.
    h = std::fmod(h / 6.0 + 1.0, 1.0);
    return {h, d / mx, mx};
}

Triple hslRef(double r, double g, double b)
{
    const double mx = std::max(r, std::max(g, b));
    const double mn = std::min(r, std::min(g, b));
    const double l = (mx + mn) / 2.0;
    if (mx - mn < 1e-5) {
        return {0.0, 0.0, l};
    }
    // Hue is the same in both models, so only saturation is worked out here; the grey case has
    // already returned.
    const Triple hsv = hsvRef(r, g, b);
    // The divisor is the widest spread possible at this lightness. Channels from 0.2 to 0.6 give
    // 0.4 / 0.8 = 0.5, and channels from 0.4 to 0.8 give 0.4 / (2 − 1.2) = 0.5 as well. At l = 0.5
    // both divisors are 1.
    const double s = l <= 0.5 ? (mx - mn) / (mx + mn) : (mx - mn) / (2.0 - mx - mn);
    return {hsv.p, s, l};
}

TEST(ColorConversionsHsv, MatchesHexconeFormulas)
{
    // The sample 40000, 40000, 39999 has a spread of about 1.5e-5, just above the grey limit of
    // 1e-5 in the reference, so it must still get a proper hue.
    for (const Triple& c : sampleRgb()) {
        float h, s, v;
        ColorMath::hsvFromRgb(c.p, c.q, c.r, h, s, v);
        const Triple ref = hsvRef(c.p / 65535.0, c.q / 65535.0, c.r / 65535.0);
        // A hue just below 1 and one at 0 are the same colour.
        const double dh = std::fabs(h - ref.p);
        EXPECT_LT(std::min(dh, 1.0 - dh), 1e-6) << c.p << " " << c.q << " " << c.r;
        EXPECT_NEAR(s, ref.q, 1e-6);
        EXPECT_NEAR(v, ref.r, 1e-6);

        float hu, su, vu;
        // The same colour goes in already divided by 65535, and the result is held against the
        // same reference. Hue and saturation get a tolerance ten times wider than above.
        ColorMath::hsvFromRgbUnit(c.p / 65535.0, c.q / 65535.0, c.r / 65535.0, hu, su, vu);
        const double dhu = std::fabs(hu - ref.p);
        EXPECT_LT(std::min(dhu, 1.0 - dhu), 1e-5);
        EXPECT_NEAR(su, ref.q, 1e-5);
        EXPECT_NEAR(vu, ref.r, 1e-6);
    }
}

TEST(ColorConversionsHsl, MatchesHexconeFormulas)
{
    for (const Triple& c : sampleRgb()) {
        float h, s, l;
        ColorMath::hslFromRgb(c.p, c.q, c.r, h, s, l);
        const Triple ref = hslRef(c.p / 65535.0, c.q / 65535.0, c.r / 65535.0);
        const double dh = std::fabs(h - ref.p);
        // Hue distance is measured around the circle, so 0.9999999 against 0 counts as 1e-7 and
        // not as almost 1.
        EXPECT_LT(std::min(dh, 1.0 - dh), 1e-6) << c.p << " " << c.q << " " << c.r;
        EXPECT_NEAR(s, ref.q, 1e-6);
        EXPECT_NEAR(l, ref.r, 1e-6);
    }
}

TEST(ColorConversionsHsvHsl, GreysAndTiedMaximaFollowTheFixedRules)
{
    struct Case {
        const char* name;
        float r, g, b;
        // The saturation belongs to HSV. For HSL it only serves to tell the greys from the
        // saturated cases.
        float hue, sat;
    };
    const Case cases[] = {
        {"black", 0, 0, 0, 0.f, 0.f},
        {"mid grey", 30000, 30000, 30000, 0.f, 0.f},
        {"white", 65535, 65535, 65535, 0.f, 0.f},
        {"red and green tie: yellow", 65535, 65535, 0, 1.f / 6.f, 1.f},
        {"green and blue tie: cyan", 0, 65535, 65535, 0.5f, 1.f},
        {"red and blue tie: magenta", 65535, 0, 65535, 5.f / 6.f, 1.f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        float h, s, v;
        ColorMath::hsvFromRgb(c.r, c.g, c.b, h, s, v);
        EXPECT_NEAR(h, c.hue, 1e-6);
        EXPECT_NEAR(s, c.sat, 1e-6);
        // V is the largest channel alone, so yellow and white both have V = 1.
        EXPECT_FLOAT_EQ(v, std::max(c.r, std::max(c.g, c.b)) / 65535.f);
        float hl, sl, l;
        ColorMath::hslFromRgb(c.r, c.g, c.b, hl, sl, l);
        EXPECT_NEAR(hl, c.hue, 1e-6);
        // In a grey the largest and smallest channels are equal, so lightness is the channel
        // itself. The tied colours have their HSL saturation and lightness left unchecked here.
        if (c.sat == 0.f) {
            EXPECT_EQ(sl, 0.f);
            EXPECT_FLOAT_EQ(l, c.r / 65535.f);
        }
    }
}

TEST(ColorConversionsHsvHsl, RoundTripsReturnTheColour)
{
    for (const Triple& c : sampleRgb()) {
        float h, s, v, r, g, b;
        ColorMath::hsvFromRgb(c.p, c.q, c.r, h, s, v);
        ColorMath::rgbFromHsv(h, s, v, r, g, b);
        // On a scale of 65535 this is a relative error of about 8e-7, a few rounding steps of a
        // float.
        EXPECT_NEAR(r, c.p, 0.05);
        EXPECT_NEAR(g, c.q, 0.05);
        EXPECT_NEAR(b, c.r, 0.05);

        // From here v holds the HSL lightness, although the variable is shared with HSV.
        ColorMath::hslFromRgb(c.p, c.q, c.r, h, s, v);
        ColorMath::rgbFromHsl(h, s, v, r, g, b);
        EXPECT_NEAR(r, c.p, 0.05);
        EXPECT_NEAR(g, c.q, 0.05);
        EXPECT_NEAR(b, c.r, 0.05);

        // Uses the h, s and lightness of the HSL step above, so it has to stay ahead of the next
        // call, which overwrites them with HSV values.
        ColorMath::rgbUnitFromHsl(h, s, v, r, g, b);
        EXPECT_NEAR(r, c.p / 65535.0, 1e-6);

        ColorMath::hsvFromRgbUnit(c.p / 65535.0, c.q / 65535.0, c.r / 65535.0, h, s, v);
        ColorMath::rgbUnitFromHsv(h, s, v, r, g, b);
        EXPECT_NEAR(r, c.p / 65535.0, 1e-5);
        EXPECT_NEAR(g, c.q / 65535.0, 1e-5);
        EXPECT_NEAR(b, c.r / 65535.0, 1e-5);

        int ri, gi, bi;
        ColorMath::hsvFromRgb(c.p, c.q, c.r, h, s, v);
        ColorMath::rgbIntFromHsv(h, s, v, ri, gi, bi);
        // One unit is allowed for the step to a whole number, whether by rounding or cutting off,
        // and 0.01 for float error.
        EXPECT_NEAR(ri, c.p, 1.01);
        EXPECT_NEAR(gi, c.q, 1.01);
        EXPECT_NEAR(bi, c.r, 1.01);
    }
}

TEST(ColorConversionsHsvHsl, HueOneIsHueZeroAndZeroSaturationIsGrey)
{
    float r0, g0, b0, r1, g1, b1;
    ColorMath::rgbFromHsv(0.f, 0.7f, 0.9f, r0, g0, b0);
    ColorMath::rgbFromHsv(1.f, 0.7f, 0.9f, r1, g1, b1);
    // Hue is circular, so 1 must land on the same sector and fraction as 0. Exact equality is
    // asked for, not closeness.
    EXPECT_EQ(r0, r1);
    EXPECT_EQ(g0, g1);
    EXPECT_EQ(b0, b1);
    int ri0, gi0, bi0, ri1, gi1, bi1;
    ColorMath::rgbIntFromHsv(0.f, 0.7f, 0.9f, ri0, gi0, bi0);
    ColorMath::rgbIntFromHsv(1.f, 0.7f, 0.9f, ri1, gi1, bi1);
    EXPECT_EQ(ri0, ri1);
    EXPECT_EQ(gi0, gi1);
    EXPECT_EQ(bi0, bi1);

    for (float h : {0.f, 0.3f, 0.99f}) {
        float r, g, b;
        ColorMath::rgbFromHsl(h, 0.f, 0.25f, r, g, b);
        // Without saturation each channel is the lightness, here 0.25 · 65535 = 16383.75, whatever
        // the hue.
        EXPECT_FLOAT_EQ(r, 0.25f * 65535.f);
        EXPECT_EQ(r, g);
        EXPECT_EQ(g, b);
    }
}

TEST(ColorConversionsHsvHsl, BadHuesGiveFiniteOrNaNResultsWithoutFaults)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Converting NaN, an infinity or 3e30 to int is undefined in C++, so a sector index cannot be
    // taken from such hues directly. The last value, −7.5, is an ordinary number several turns
    // below zero.
    for (float h : {nan, inf, -inf, 3e30f, -7.5f}) {
        float r, g, b;
        ColorMath::rgbFromHsv(h, 0.5f, 0.5f, r, g, b);
        int ri, gi, bi;
        ColorMath::rgbIntFromHsv(h, 0.5f, 0.5f, ri, gi, bi);
        // Only the integer channels are held to a range. The float call above has to return, but
        // its values are not compared, since NaN is an accepted result there.
        EXPECT_GE(ri, -65535);
        EXPECT_LE(ri, 65535);
    }
}

TEST(ColorConversionsHsvHsl, FourLaneFormsMatchScalarForms)
{
    const std::vector<Triple> samples = sampleRgb();
    // Only whole groups of four are used. Of the 214 samples, 53 groups take 212 and the last two
    // are left out.
    for (size_t i = 0; i + 4 <= samples.size(); i += 4) {
        vfloat r, g, b;
        for (int k = 0; k < 4; ++k) {
            r[k] = samples[i + k].p;
            g[k] = samples[i + k].q;
            b[k] = samples[i + k].r;
        }
        vfloat h, s, l;
        ColorMath::hslFromRgbVec(r, g, b, h, s, l);
        vfloat rr, gg, bb;
        ColorMath::rgbFromHslVec(h, s, l, rr, gg, bb);
        for (int k = 0; k < 4; ++k) {
            float hs, ss, ls;
            // The scalar call reads its input back from the lanes, so both forms start from the
            // same floats and not from the double samples.
            ColorMath::hslFromRgb(r[k], g[k], b[k], hs, ss, ls);
            EXPECT_NEAR(h[k], hs, 2e-6);
            EXPECT_NEAR(s[k], ss, 2e-6);
            EXPECT_NEAR(l[k], ls, 2e-7);
            float rs, gs, bs;
            // The scalar inverse gets the vector form's own h, s and l. Any difference then comes
            // from the inverse and not from the forward step.
            ColorMath::rgbFromHsl(h[k], s[k], l[k], rs, gs, bs);
            EXPECT_NEAR(rr[k], rs, 0.02);
            EXPECT_NEAR(gg[k], gs, 0.02);
            EXPECT_NEAR(bb[k], bs, 0.02);
        }
    }
    // The sweep runs from below zero to nearly twelve, so it covers arguments well outside 0 to 6
    // on both sides.
    for (float x = -5.9f; x < 11.9f; x += 0.37f) {
        const vfloat v = ColorMath::channelFromHueVec(F2V(0.2f), F2V(0.9f), F2V(x));
        // The vector form must match the scalar one bit for bit; the double form only to float
        // accuracy. One lane is enough, as F2V puts the same value in each.
        EXPECT_EQ(v[0], ColorMath::channelFromHue(0.2f, 0.9f, x)) << x;
        EXPECT_NEAR(ColorMath::channelFromHueD(0.2, 0.9, x), ColorMath::channelFromHue(0.2f, 0.9f, x), 1e-6);
    }
}

// ---- Matrix products ---------------------------------------------------------

TEST(ColorConversionsMatrix, ProductsAgreeAcrossPrecisionsAndLanes)
{
    const Matrix3x3& toXyz = ICCStore::instance()->rgbToXyzMatrix("Rec2020");
    float mf[3][3];
    floatMatrix(toXyz, mf);
    vfloat mv[3][3];
    // The same matrix now exists as doubles, as floats and as four-lane floats, one form for each
    // overload under test.
    ColorMath::splatMatrix(mf, mv);
    for (const Triple& c : sampleRgb()) {
        const double ref[3] = {
            toXyz[0][0] * c.p + toXyz[0][1] * c.q + toXyz[0][2] * c.r,
            toXyz[1][0] * c.p + toXyz[1][1] * c.q + toXyz[1][2] * c.r,
            toXyz[2][0] * c.p + toXyz[2][1] * c.q + toXyz[2][2] * c.r,
        };
        float x, y, z;
        ColorMath::xyzFromRgb(c.p, c.q, c.r, x, y, z, toXyz);
        // The absolute part, about 0.0066, covers results near zero, where a purely relative bound
        // would be too tight.
        EXPECT_NEAR(x, ref[0], 1e-7 * 65535 + 1e-6 * std::fabs(ref[0]));
        EXPECT_NEAR(y, ref[1], 1e-7 * 65535 + 1e-6 * std::fabs(ref[1]));
        EXPECT_NEAR(z, ref[2], 1e-7 * 65535 + 1e-6 * std::fabs(ref[2]));
        // The grey function returns just the first matrix row's product, so with equal arguments
        // it must equal x exactly.
        EXPECT_EQ(ColorMath::grayRgbFromXyz(c.p, c.q, c.r, toXyz), x);

        float xf, yf, zf;
        ColorMath::xyzFromRgbF(c.p, c.q, c.r, xf, yf, zf, mf);
        EXPECT_NEAR(xf, ref[0], 0.02);
        EXPECT_NEAR(zf, ref[2], 0.02);
        vfloat xv, yv, zv;
        ColorMath::xyzFromRgbVec(F2V(c.p), F2V(c.q), F2V(c.r), xv, yv, zv, mv);
        // All lanes carry the same colour, so each of the three components can be read from a
        // different lane. Equality is exact because the vector and float forms must do the same
        // arithmetic.
        EXPECT_EQ(xv[2], xf);
        EXPECT_EQ(yv[1], yf);
        EXPECT_EQ(zv[3], zf);
    }
}

TEST(ColorConversionsMatrix, WorkingSpaceRoundTripsReturnTheColour)
{
    for (const char* space : {"sRGB", "ProPhoto", "Rec2020", "WideGamut"}) {
        SCOPED_TRACE(space);
        // The two directions are fetched as separate matrices, so this test also shows that they
        // are inverses of each other.
        const Matrix3x3& toXyz = ICCStore::instance()->rgbToXyzMatrix(space);
        const Matrix3x3& toRgb = ICCStore::instance()->xyzToRgbMatrix(space);
        for (const Triple& c : sampleRgb()) {
            float x, y, z, r, g, b;
            ColorMath::xyzFromRgb(c.p, c.q, c.r, x, y, z, toXyz);
            ColorMath::rgbFromXyz(x, y, z, r, g, b, toRgb);
            // The stored inverses carry 7 to 8 digits.
            EXPECT_NEAR(r, c.p, 0.1);
            EXPECT_NEAR(g, c.q, 0.1);
            EXPECT_NEAR(b, c.r, 0.1);
        }
    }
}

TEST(ColorConversionsMatrix, FixedMatricesAreTheWorkingSpaceMatrices)
{
    const Matrix3x3& srgbFromXyz = ICCStore::instance()->xyzToRgbMatrix("sRGB");
    const Matrix3x3& proPhotoToXyz = ICCStore::instance()->rgbToXyzMatrix("ProPhoto");
    const Matrix3x3& proPhotoFromXyz = ICCStore::instance()->xyzToRgbMatrix("ProPhoto");
    // The samples stand in for XYZ as well as RGB. A matrix product is linear, so any triples that
    // span the space can reveal a wrong coefficient.
    for (const Triple& c : sampleRgb()) {
        float r1, g1, b1, r2, g2, b2;
        ColorMath::srgbFromXyzD50(c.p, c.q, c.r, r1, g1, b1);
        ColorMath::rgbFromXyz(c.p, c.q, c.r, r2, g2, b2, srgbFromXyz);
        EXPECT_FLOAT_EQ(r1, r2);
        EXPECT_FLOAT_EQ(g1, g2);
        EXPECT_FLOAT_EQ(b1, b2);
        ColorMath::proPhotoFromXyz(c.p, c.q, c.r, r1, g1, b1);
        ColorMath::rgbFromXyz(c.p, c.q, c.r, r2, g2, b2, proPhotoFromXyz);
        EXPECT_FLOAT_EQ(r1, r2);
        EXPECT_FLOAT_EQ(b1, b2);
        // The r1, g1 and b1 variables now receive X, Y and Z. They are compared only with the
        // result of the general function on the same input.
        ColorMath::xyzFromProPhoto(c.p, c.q, c.r, r1, g1, b1);
        ColorMath::xyzFromRgb(c.p, c.q, c.r, r2, g2, b2, proPhotoToXyz);
        EXPECT_FLOAT_EQ(r1, r2);
        EXPECT_FLOAT_EQ(g1, g2);
    }
}

TEST(ColorConversionsMatrix, ChromaticityIsXyzOverItsSum)
{
    const Matrix3x3& toXyz = ICCStore::instance()->rgbToXyzMatrix("sRGB");
    float m[3][3];
    floatMatrix(toXyz, m);
    for (const Triple& c : sampleRgb()) {
        // Black has X + Y + Z = 0, which would make the reference 0 / 0. The darkest sample kept
        // is 12, 7, 3.
        if (c.p + c.q + c.r < 1.0) {
            continue;
        }
        double xyz[3];
        for (int i = 0; i < 3; ++i) {
            xyz[i] = toXyz[i][0] * c.p + toXyz[i][1] * c.q + toXyz[i][2] * c.r;
        }
        const double sum = xyz[0] + xyz[1] + xyz[2];
        float x, y, luminance;
        ColorMath::xyYFromRgb(c.p, c.q, c.r, x, y, luminance, m);
        EXPECT_NEAR(x, xyz[0] / sum, 1e-6);
        EXPECT_NEAR(y, xyz[1] / sum, 1e-6);
        // Luminance comes back on a scale of 0 to 1, while the RGB input and the reference sum run
        // to 65535.
        EXPECT_NEAR(luminance, xyz[1] / 65535.0, 1e-6);
    }
    // sRGB white sits at D50: x ≈ 0.3457, y ≈ 0.3585.
    float x, y, luminance;
    // The D50 white gives x = 0.9642 / 2.7891 and y = 1 / 2.7891, the sum being 0.9642 + 1 +
    // 0.8249.
    ColorMath::xyYFromRgb(65535.f, 65535.f, 65535.f, x, y, luminance, m);
    EXPECT_NEAR(x, 0.3457, 1e-4);
    EXPECT_NEAR(y, 0.3585, 1e-4);
}

// ---- Lab and XYZ -------------------------------------------------------------

std::vector<Triple> sampleXyz()
{
    std::vector<Triple> v = {
        {0, 0, 0},
        {whiteX * 65535, 65535, whiteZ * 65535},
        {1, 1, 1},
        {300, 580, 200},     // near the L* = 8 and ε joins
        {620, 581, 700},
        {40000, 20000, 5000},
        {-500, 100, -20},    // below zero: the continued linear branch
        {-3000, -1000, 400},
        {70000, 80000, 90000}, // above the tables: exact cube root
        {200000, 150000, 30},
        {65535, 65535, 65535},
    };
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> u(-2000.0, 90000.0);
    for (int i = 0; i < 300; ++i) {
        v.push_back({u(rng), u(rng), u(rng)});
    }
    return v;
}

TEST(ColorConversionsLab, LabFromXyzMatchesCieFormulas)
{
    fillTables();
    for (const Triple& c : sampleXyz()) {
        float L, a, b;
        ColorMath::labFromXyz(c.p, c.q, c.r, L, a, b);
        const Triple ref = labRef(c.p, c.q, c.r);
        EXPECT_NEAR(L, ref.p, 0.01 + 2e-6 * std::fabs(ref.p)) << c.p << " " << c.q << " " << c.r;
        // The bounds for a and b are wider than for L because an error in f is multiplied by 500
        // or 200, against 116 for lightness.
        EXPECT_NEAR(a, ref.q, 0.05 + 1e-5 * std::fabs(ref.q)) << c.p << " " << c.q << " " << c.r;
        EXPECT_NEAR(b, ref.r, 0.05 + 1e-5 * std::fabs(ref.r)) << c.p << " " << c.q << " " << c.r;
    }
}

TEST(ColorConversionsLab, XyzFromLabMatchesCieFormulas)
{
    // 2621.44 is 8 · 327.68, the join of the two lightness formulas. The list also has a lightness
    // below black, one above white, and a dark colour with very large a and b.
    const Triple labs[] = {
        {0, 0, 0},       {32768, 0, 0},       {16384, 3000, -4000}, {2621.44, 10, 10}, {2700, -500, 800},
        {100, 0, 0},     {30000, -25000, 25000}, {36000, 1000, 2000}, {-200, 40, -40},  {8000, 60000, -60000},
    };
    for (const Triple& c : labs) {
        float x, y, z;
        ColorMath::xyzFromLab(c.p, c.q, c.r, x, y, z);
        const Triple ref = xyzRef(c.p, c.q, c.r);
        EXPECT_NEAR(x, ref.p, 0.01 + 1e-5 * std::fabs(ref.p)) << c.p << " " << c.q << " " << c.r;
        EXPECT_NEAR(y, ref.q, 0.01 + 1e-5 * std::fabs(ref.q)) << c.p << " " << c.q << " " << c.r;
        EXPECT_NEAR(z, ref.r, 0.01 + 1e-5 * std::fabs(ref.r)) << c.p << " " << c.q << " " << c.r;

        // Y depends on lightness alone, so the short form must agree with the full conversion
        // whatever a and b are.
        const float yOnly = ColorMath::yFromLightness(c.p);
        EXPECT_NEAR(yOnly, y, 1e-6 * std::fabs(y) + 1e-4);
    }
}

TEST(ColorConversionsLab, BlackAndWhiteAreExact)
{
    fillTables();
    float x, y, z;
    // Zero lightness gives f = 16/116 = 4/29 for all three components, the point where the inverse
    // is zero. White gives f = 1.
    ColorMath::xyzFromLab(0.f, 0.f, 0.f, x, y, z);
    EXPECT_NEAR(x, 0.f, 1e-3);
    EXPECT_NEAR(y, 0.f, 1e-3);
    EXPECT_NEAR(z, 0.f, 1e-3);
    ColorMath::xyzFromLab(32768.f, 0.f, 0.f, x, y, z);
    EXPECT_NEAR(x, whiteX * 65535, 0.02);
    EXPECT_NEAR(y, 65535, 0.02);
    EXPECT_NEAR(z, whiteZ * 65535, 0.02);

    float L, a, b;
    ColorMath::labFromXyz(whiteX * 65535, 65535.f, whiteZ * 65535, L, a, b);
    EXPECT_NEAR(L, 32768.f, 0.01);
    EXPECT_NEAR(a, 0.f, 0.02);
    EXPECT_NEAR(b, 0.f, 0.02);
}

TEST(ColorConversionsLab, RoundTripsReturnTheColourInAndOutOfRange)
{
    fillTables();
    for (const Triple& c : sampleXyz()) {
        float L, a, b, x, y, z;
        ColorMath::labFromXyz(c.p, c.q, c.r, L, a, b);
        ColorMath::xyzFromLab(L, a, b, x, y, z);
        // The forward step may read tables while the inverse uses the formulas, so errors of both
        // add up here. The relative part serves the large values above the table range.
        EXPECT_NEAR(x, c.p, 0.02 + 2e-5 * std::fabs(c.p)) << c.p << " " << c.q << " " << c.r;
        EXPECT_NEAR(y, c.q, 0.02 + 2e-5 * std::fabs(c.q)) << c.p << " " << c.q << " " << c.r;
        EXPECT_NEAR(z, c.r, 0.02 + 2e-5 * std::fabs(c.r)) << c.p << " " << c.q << " " << c.r;
    }
}

TEST(ColorConversionsLab, LightnessBoundaryJoinsWithoutAStep)
{
    const float atEight = 8.f * 327.68f;
    // The neighbouring floats on either side, about 0.00024 away. Y rises by about 0.22 for each
    // engine unit of lightness here, so one such step changes Y by only some 5e-5.
    const float above = std::nextafter(atEight, 1e9f);
    const float below = std::nextafter(atEight, 0.f);
    float x, y0, y1, y2, z;
    ColorMath::xyzFromLab(below, 0.f, 0.f, x, y0, z);
    ColorMath::xyzFromLab(atEight, 0.f, 0.f, x, y1, z);
    ColorMath::xyzFromLab(above, 0.f, 0.f, x, y2, z);
    EXPECT_NEAR(y1, 65535.0 * 8.0 / kappaRef, 1e-3);
    // Y must not fall as lightness rises, even across the change of formula.
    EXPECT_LE(y0, y1);
    // The bound is far wider than one float step can account for, so it leaves room for rounding
    // but not for a visible jump between the formulas.
    EXPECT_NEAR(y2, y1, 2e-3);
}

TEST(ColorConversionsLab, GreyOfALightnessIsTheNeutralLabColour)
{
    // The values lie on both sides of the join at 2621.44, on it, and above white at 32768.
    for (float L : {0.f, 1000.f, 2621.44f, 2700.f, 16384.f, 32768.f, 40000.f}) {
        float x, y, z, gx, gy, gz;
        ColorMath::xyzFromLab(L, 0.f, 0.f, x, y, z);
        ColorMath::grayXyzFromLightness(L, gx, gy, gz);
        EXPECT_FLOAT_EQ(gx, x);
        EXPECT_FLOAT_EQ(gy, y);
        EXPECT_FLOAT_EQ(gz, z);
    }
}

TEST(ColorConversionsLab, NaNIsCarriedNotLookedUp)
{
    fillTables();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    float L, a, b;
    ColorMath::labFromXyz(nan, 100.f, 100.f, L, a, b);
    // X enters only a, through fx − fy, so a is where the NaN has to show. A NaN in Y, tried next,
    // must reach L.
    EXPECT_TRUE(std::isnan(a));
    ColorMath::labFromXyz(100.f, nan, 100.f, L, a, b);
    EXPECT_TRUE(std::isnan(L));
}

TEST(ColorConversionsLab, FourLaneLabToXyzMatchesScalar)
{
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> uL(-100.f, 36000.f), uAb(-40000.f, 40000.f);
    for (int i = 0; i < 100; ++i) {
        vfloat L, a, b;
        for (int k = 0; k < 4; ++k) {
            L[k] = uL(rng);
            a[k] = uAb(rng);
            b[k] = uAb(rng);
        }
        // Fixing one lane at the join also makes it likely that a single vector needs both the
        // linear and the cubic branch, so the choice has to be made lane by lane.
        L[0] = 2621.44f; // on the L* = 8 join
        vfloat x, y, z;
        ColorMath::xyzFromLabVec(L, a, b, x, y, z);
        for (int k = 0; k < 4; ++k) {
            float xs, ys, zs;
            ColorMath::xyzFromLab(L[k], a[k], b[k], xs, ys, zs);
            EXPECT_FLOAT_EQ(x[k], xs);
            EXPECT_FLOAT_EQ(y[k], ys);
            EXPECT_FLOAT_EQ(z[k], zs);
        }
    }
}

// ---- u′v′ ---------------------------------------------------------------------

TEST(ColorConversionsUv, OffsetsMatchTheChromaticityOfTheColour)
{
    const Triple labs[] = {{16384, 3000, -4000}, {30000, -8000, 9000}, {2000, 500, 500}, {25000, 0, 12000}};
    for (const Triple& c : labs) {
        float y, du, dv;
        ColorMath::uvOffsetFromLab(c.p, c.q, c.r, y, du, dv);
        const Triple xyz = xyzRef(c.p, c.q, c.r);
        // Denominator of the CIE 1976 coordinates, u′ = 4X / d and v′ = 9Y / d. The scale of 65535
        // cancels, so dn can use the white with Y = 1.
        const double d = xyz.p + 15.0 * xyz.q + 3.0 * xyz.r;
        const double dn = whiteX + 15.0 + 3.0 * whiteZ;
        // The function returns the distance from the white point, which lies at about u′ = 0.2092
        // and v′ = 0.4881.
        EXPECT_NEAR(du, 4.0 * xyz.p / d - 4.0 * whiteX / dn, 2e-6);
        EXPECT_NEAR(dv, 9.0 * xyz.q / d - 9.0 / dn, 2e-6);
        EXPECT_NEAR(y, xyz.q, 0.01 + 1e-5 * xyz.q);
    }
}

TEST(ColorConversionsUv, NeutralColoursSitOnTheWhitePoint)
{
    // Lightness 0 is left out, since X, Y and Z are then all zero and the quotients become 0 / 0.
    // The smallest value, 10, is only about 0.03 in L*.
    for (float L : {10.f, 500.f, 2621.44f, 2700.f, 16384.f, 32768.f, 50000.f}) {
        float y, du, dv, x, yRef, z;
        ColorMath::uvOffsetFromLab(L, 0.f, 0.f, y, du, dv);
        ColorMath::xyzFromLab(L, 0.f, 0.f, x, yRef, z);
        EXPECT_NEAR(du, 0.f, 2e-6) << L;
        EXPECT_NEAR(dv, 0.f, 2e-6) << L;
        EXPECT_NEAR(y, yRef, 1e-5 * yRef + 1e-4) << L;
    }
}

// ---- LCh and sine/cosine -------------------------------------------------------

TEST(ColorConversionsLch, ChromaAndHueMatchHypotAndAtan2)
{
    struct Case {
        const char* name;
        float a, b;
        double hue;
    };
    // The hue runs from −π to π. On the negative a axis with b = +0 it must be +π, and at the
    // origin it is zero.
    const Case edges[] = {
        {"origin", 0.f, 0.f, 0.0},
        {"negative a axis", -1.f, 0.f, kPi},
        {"negative b axis", 0.f, -1.f, -kPi / 2},
        {"positive b axis", 0.f, 5.f, kPi / 2},
        {"third quadrant", -3000.f, -3000.f, -3 * kPi / 4},
    };
    for (const Case& c : edges) {
        SCOPED_TRACE(c.name);
        float C, h;
        ColorMath::chromaHueFromAb(c.a, c.b, C, h);
        EXPECT_NEAR(h, c.hue, 1e-6);
        // Chroma is returned in CIE units: b = 5 in engine units gives 5 / 327.68 ≈ 0.0153.
        EXPECT_NEAR(C, std::hypot(c.a, c.b) / 327.68, 1e-6);
    }
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> u(-40000.f, 40000.f);
    for (int i = 0; i < 500; ++i) {
        const float a = u(rng), b = u(rng);
        float C, h;
        ColorMath::chromaHueFromAb(a, b, C, h);
        EXPECT_NEAR(C, std::hypot(double(a), double(b)) / 327.68, 1e-6 * C + 1e-6);
        EXPECT_NEAR(h, std::atan2(double(b), double(a)), 1e-6);
        float a2, b2;
        ColorMath::abFromChromaHue(C, h, a2, b2);
        // The error is set against the full range of 40000, which gives 0.08 engine units, because
        // a small a beside a large b inherits the error of the whole chroma.
        EXPECT_NEAR(a2, a, 2e-6 * 40000);
        EXPECT_NEAR(b2, b, 2e-6 * 40000);

        // This pair keeps chroma in engine units. It overwrites C and h, so the scaled inverse has
        // to be checked before it.
        ColorMath::chromaHueFromAbUnscaled(a, b, C, h);
        EXPECT_NEAR(C, std::hypot(double(a), double(b)), 1e-6 * C);
        ColorMath::abFromChromaHueUnscaled(C, h, a2, b2);
        EXPECT_NEAR(a2, a, 2e-6 * 40000);
    }
}

TEST(ColorConversionsLch, SineAndCosineMatchTheLibraryAndEachOtherAcrossLanes)
{
    for (float x = -60.f; x < 60.f; x += 0.0137f) {
        float s, c;
        ColorMath::fastSinCosf(x, s, c);
        // The allowed error grows with the argument, from 4e-7 at zero to about 2.4e-5 at 60.
        EXPECT_NEAR(s, std::sin(double(x)), 4e-7 + 4e-7 * std::fabs(x)) << x;
        EXPECT_NEAR(c, std::cos(double(x)), 4e-7 + 4e-7 * std::fabs(x)) << x;
        vfloat vs, vc;
        // The four lanes hold different angles, so each must find its own quadrant. Lanes 0 and 1
        // are compared exactly with the scalar results for x and −x.
        ColorMath::fastSinCosf(vfloat{x, -x, x * 0.5f, 0.f}, vs, vc);
        EXPECT_EQ(vs[0], s);
        EXPECT_EQ(vc[0], c);
        float s2, c2;
        ColorMath::fastSinCosf(-x, s2, c2);
        EXPECT_EQ(vs[1], s2);
        EXPECT_EQ(vc[1], c2);
    }
    for (float bad : {std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                      std::numeric_limits<float>::quiet_NaN()}) {
        // No angle can be derived from these inputs, so both outputs must be NaN, in the scalar
        // form and in the vector lanes alike.
        float s, c;
        ColorMath::fastSinCosf(bad, s, c);
        EXPECT_TRUE(std::isnan(s));
        EXPECT_TRUE(std::isnan(c));
        vfloat vs, vc;
        ColorMath::fastSinCosf(F2V(bad), vs, vc);
        EXPECT_TRUE(std::isnan(vs[2]));
        EXPECT_TRUE(std::isnan(vc[2]));
    }
}

TEST(ColorConversionsLch, RowFormMatchesScalarInPlaceAndForAnyCount)
{
    std::mt19937 rng(23);
    std::uniform_real_distribution<float> u(-30000.f, 30000.f);
    // Zero, fewer than four, exactly four, and whole groups with a remainder: each way a row can
    // split into groups of four and single elements.
    for (int count : {0, 1, 3, 4, 7, 13}) {
        std::vector<float> a(count), b(count), C(count), h(count);
        for (int i = 0; i < count; ++i) {
            a[i] = u(rng);
            b[i] = u(rng);
        }
        // Puts the negative a axis into the row, the case where the hue must be +π, when there is
        // an element 1 to hold it.
        if (count > 2) {
            a[1] = -1.f;
            b[1] = 0.f;
        }
        ColorMath::chromaHueRowFromAbRow(a.data(), b.data(), C.data(), h.data(), count);
        // Copies are needed because the next call writes chroma over a and hue over b, while the
        // comparison below still needs the original input.
        std::vector<float> ia = a, ib = b;
        ColorMath::chromaHueRowFromAbRow(ia.data(), ib.data(), ia.data(), ib.data(), count);
        for (int i = 0; i < count; ++i) {
            float Cs, hs;
            ColorMath::chromaHueFromAb(a[i], b[i], Cs, hs);
            EXPECT_EQ(C[i], Cs);
            EXPECT_EQ(h[i], hs);
            // If a chroma were stored before its hue had been computed, the hue would come from
            // the wrong a, and the line after this would fail.
            EXPECT_EQ(ia[i], Cs);
            EXPECT_EQ(ib[i], hs);
        }
    }
}

// ---- Row conversions -------------------------------------------------------------

struct Rows {
    std::vector<float> r, g, b;
};

// The count is also the seed, so rows of one length hold the same values with and without the
// outliers, apart from the replaced samples.
Rows sampleRows(int count, bool outOfRange)
{
    std::mt19937 rng(count);
    std::uniform_real_distribution<float> u(0.f, 65535.f);
    Rows rows{std::vector<float>(count), std::vector<float>(count), std::vector<float>(count)};
    for (int i = 0; i < count; ++i) {
        rows.r[i] = u(rng);
        rows.g[i] = u(rng);
        rows.b[i] = u(rng);
    }
    // The test on count keeps index 5 valid; shorter rows stay in range even when outliers are
    // asked for. With six samples, index 5 is also the last, so that pixel gets both the green and
    // the blue outlier.
    if (outOfRange && count > 5) {
        rows.r[1] = -2000.f;    // one group of four leaves the table path
        rows.g[5] = 90000.f;
        rows.b[count - 1] = 120000.f;
    }
    return rows;
}

TEST(ColorConversionsRows, LabRowMatchesCieFormulas)
{
    fillTables();
    float m[3][3];
    whiteNormalisedMatrix("sRGB", m);
    const Matrix3x3& toXyz = ICCStore::instance()->rgbToXyzMatrix("sRGB");
    // 103 is 25 groups of four and three single pixels, and the last of these carries an outlier.
    const int count = 103;
    const Rows rows = sampleRows(count, true);
    std::vector<float> L(count), a(count), b(count);
    ColorMath::labRowFromRgbRow(rows.r.data(), rows.g.data(), rows.b.data(), L.data(), a.data(), b.data(), m, count);
    for (int i = 0; i < count; ++i) {
        const double r = rows.r[i], g = rows.g[i], bl = rows.b[i];
        // The reference uses the plain matrix because labRef divides by the white itself; the row
        // function gets that division through m.
        const Triple ref = labRef(toXyz[0][0] * r + toXyz[0][1] * g + toXyz[0][2] * bl,
                                  toXyz[1][0] * r + toXyz[1][1] * g + toXyz[1][2] * bl,
                                  toXyz[2][0] * r + toXyz[2][1] * g + toXyz[2][2] * bl);
        EXPECT_NEAR(L[i], ref.p, 0.02 + 2e-6 * std::fabs(ref.p)) << i;
        EXPECT_NEAR(a[i], ref.q, 0.1 + 1e-5 * std::fabs(ref.q)) << i;
        EXPECT_NEAR(b[i], ref.r, 0.1 + 1e-5 * std::fabs(ref.r)) << i;
    }
}

TEST(ColorConversionsRows, ResultsDoNotDependOnPositionCountOrAliasing)
{
    fillTables();
    float m[3][3];
    whiteNormalisedMatrix("ProPhoto", m);
    for (bool outOfRange : {false, true}) {
        for (int count : {1, 4, 6, 9, 16, 23}) {
            SCOPED_TRACE(count);
            const Rows rows = sampleRows(count, outOfRange);
            std::vector<float> L(count), a(count), b(count), Lonly(count);
            ColorMath::labRowFromRgbRow(rows.r.data(), rows.g.data(), rows.b.data(), L.data(), a.data(), b.data(), m,
                                        count);
            ColorMath::lightnessRowFromRgbRow(rows.r.data(), rows.g.data(), rows.b.data(), Lonly.data(), m, count);

            // Fresh copies again, so that the in-place call cannot disturb the input of the
            // one-pixel calls below.
            Rows inPlace = rows;
            ColorMath::labRowFromRgbRow(inPlace.r.data(), inPlace.g.data(), inPlace.b.data(), inPlace.r.data(),
                                        inPlace.g.data(), inPlace.b.data(), m, count);
            for (int i = 0; i < count; ++i) {
                // Each pixel alone goes through the one-at-a-time path.
                float Ls, as, bs;
                ColorMath::labRowFromRgbRow(&rows.r[i], &rows.g[i], &rows.b[i], &Ls, &as, &bs, m, 1);
                // Exact equality ties the paths together: a pixel must not change with its place
                // in a row or with its neighbours, even if one of them is out of range. Changing
                // the arithmetic of only one path can break this.
                EXPECT_EQ(L[i], Ls) << i;
                EXPECT_EQ(a[i], as) << i;
                EXPECT_EQ(b[i], bs) << i;
                EXPECT_EQ(Lonly[i], Ls) << i;
                EXPECT_EQ(inPlace.r[i], Ls) << i;
                EXPECT_EQ(inPlace.g[i], as) << i;
                EXPECT_EQ(inPlace.b[i], bs) << i;
            }
        }
    }
}

// Two routes to the same Lab value: the white divided out in the matrix beforehand, or inside
// labFromXyz afterwards. Rounding happens at different points, so the results are compared with a
// tolerance.
TEST(ColorConversionsRows, LabRowIsLabFromXyzOfTheProduct)
{
    fillTables();
    const Matrix3x3& toXyz = ICCStore::instance()->rgbToXyzMatrix("Adobe RGB");
    float plain[3][3], normalised[3][3];
    floatMatrix(toXyz, plain);
    whiteNormalisedMatrix("Adobe RGB", normalised);
    const Rows rows = sampleRows(40, true);
    std::vector<float> L(40), a(40), b(40);
    ColorMath::labRowFromRgbRow(rows.r.data(), rows.g.data(), rows.b.data(), L.data(), a.data(), b.data(),
                                normalised, 40);
    for (int i = 0; i < 40; ++i) {
        float x, y, z, Ls, as, bs;
        ColorMath::xyzFromRgbF(rows.r[i], rows.g[i], rows.b[i], x, y, z, plain);
        ColorMath::labFromXyz(x, y, z, Ls, as, bs);
        EXPECT_NEAR(L[i], Ls, 0.01);
        EXPECT_NEAR(a[i], as, 0.1);
        EXPECT_NEAR(b[i], bs, 0.1);
    }
}

TEST(ColorConversionsRows, BadSamplesStayInsideTheTables)
{
    fillTables();
    float m[3][3];
    whiteNormalisedMatrix("sRGB", m);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // The first group of four holds only extreme values. The second mixes ordinary pixels with a
    // NaN, to show that one bad lane does not spoil the others.
    std::vector<float> r = {nan, inf, -inf, 1e30f, 100.f, 200.f, 300.f, nan};
    std::vector<float> g = r, b = r;
    std::vector<float> L(8), a(8), bo(8);
    ColorMath::labRowFromRgbRow(r.data(), g.data(), b.data(), L.data(), a.data(), bo.data(), m, 8);
    // This overwrites L, so the checks below read the lightness row. The Lab row call before it
    // only has to finish.
    ColorMath::lightnessRowFromRgbRow(r.data(), g.data(), b.data(), L.data(), m, 8);
    EXPECT_TRUE(std::isnan(L[0]));
    EXPECT_TRUE(std::isnan(L[7]));
    // Pixel 4 shares its group with the NaN in pixel 7 and must still come out finite.
    EXPECT_TRUE(std::isfinite(L[4]));
    // Non-positive counts convert nothing.
    ColorMath::labRowFromRgbRow(r.data(), g.data(), b.data(), L.data(), a.data(), bo.data(), m, -5);
    ColorMath::rgbRowFromLabRowScaledChroma(r.data(), g.data(), b.data(), L.data(), a.data(), bo.data(), m, 0.f, 1.f,
                                            1.f, 0);
}

TEST(ColorConversionsRows, LabToRgbRowInvertsTheRgbToLabRow)
{
    fillTables();
    float toLab[3][3], toRgb[3][3];
    // Only the forward matrix is divided by the white. The matrix back to RGB is the plain one, so
    // the Lab to RGB row has to multiply the white back in itself.
    whiteNormalisedMatrix("sRGB", toLab);
    floatMatrix(ICCStore::instance()->xyzToRgbMatrix("sRGB"), toRgb);
    for (int count : {5, 32, 37}) {
        const Rows rows = sampleRows(count, true);
        std::vector<float> L(count), a(count), b(count), R(count), G(count), B(count);
        ColorMath::labRowFromRgbRow(rows.r.data(), rows.g.data(), rows.b.data(), L.data(), a.data(), b.data(), toLab,
                                    count);
        // The largest float as threshold switches the scaling off. The factors of zero act as an
        // alarm: a pixel scaled by mistake would turn grey and fail.
        ColorMath::rgbRowFromLabRowScaledChroma(L.data(), a.data(), b.data(), R.data(), G.data(), B.data(), toRgb,
                                                std::numeric_limits<float>::max(), 0.f, 0.f, count);
        for (int i = 0; i < count; ++i) {
            EXPECT_NEAR(R[i], rows.r[i], 0.1 + 2e-5 * std::fabs(rows.r[i])) << i;
            EXPECT_NEAR(G[i], rows.g[i], 0.1 + 2e-5 * std::fabs(rows.g[i])) << i;
            EXPECT_NEAR(B[i], rows.b[i], 0.1 + 2e-5 * std::fabs(rows.b[i])) << i;
        }
    }
}

TEST(ColorConversionsRows, ChromaIsScaledOnlyStrictlyAboveTheThreshold)
{
    float toRgb[3][3];
    floatMatrix(ICCStore::instance()->xyzToRgbMatrix("sRGB"), toRgb);
    // The square of 3000. This and the sums below stay under 2^24, so they are whole numbers a
    // float holds exactly and equality is truly tested.
    const float threshold = 9000000.f;
    // a² + b² equal to, below and above the threshold, in both paths.
    std::vector<float> L = {20000, 20000, 20000, 20000, 20000, 20000, 20000};
    // a² + b² is 9,000,000, 2,000,000, 12,500,000 and 9,000,000 for the first four samples. The
    // last three repeat the first three, so that they also run outside a full group of four.
    std::vector<float> a = {3000, 1000, 2500, 0, 3000, 1000, 2500};
    std::vector<float> b = {0, 1000, 2500, 3000, 0, 1000, 2500};
    const int count = static_cast<int>(L.size());
    std::vector<float> R(count), G(count), B(count);
    ColorMath::rgbRowFromLabRowScaledChroma(L.data(), a.data(), b.data(), R.data(), G.data(), B.data(), toRgb,
                                            threshold, 0.5f, 2.f, count);
    for (int i = 0; i < count; ++i) {
        const bool scaled = threshold < a[i] * a[i] + b[i] * b[i];
        // Only the third and the seventh sample are scaled: 2500, 2500 becomes 1250, 5000. The two
        // factors differ, so swapping them would show.
        const float as = scaled ? a[i] * 0.5f : a[i];
        const float bs = scaled ? b[i] * 2.f : b[i];
        const Triple xyz = xyzRef(L[i], as, bs);
        float r, g, bl;
        // The expected colour goes from Lab to XYZ in double precision and uses the engine only
        // for the final matrix product.
        ColorMath::rgbFromXyzF(xyz.p, xyz.q, xyz.r, r, g, bl, toRgb);
        EXPECT_NEAR(R[i], r, 0.05 + 1e-5 * std::fabs(r)) << i;
        EXPECT_NEAR(G[i], g, 0.05 + 1e-5 * std::fabs(g)) << i;
        EXPECT_NEAR(B[i], bl, 0.05 + 1e-5 * std::fabs(bl)) << i;
    }
    EXPECT_FALSE(threshold < a[0] * a[0] + b[0] * b[0]); // the first sample sits on the threshold
}

} // namespace
