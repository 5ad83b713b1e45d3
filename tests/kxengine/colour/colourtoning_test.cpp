// Colour toning of a pixel, checked in CIE Lab computed the textbook way in
// double precision: which moves of a and b each method makes, that L stays,
// and that nothing moves where nothing should.
#include "kxengine/colour/colourtoning.h"

#include <gtest/gtest.h>

#include <cmath>

#include "kxengine/colour/colortableset.h"

using namespace kxengine;

namespace {

void fillTables()
{
    // A function-local static is initialised once, on the first call, so the tables are built a
    // single time however many pixels are toned.
    static const bool filled = [] {
        ColorMath::initTables();
        return true;
    }();
    (void)filled;
}

// Linear sRGB to D50 XYZ (Bradford-adapted), and its inverse.
constexpr double toXyz[3][3] = {
    {0.4360747, 0.3850649, 0.1430804},
    {0.2225045, 0.7168786, 0.0606169},
    {0.0139322, 0.0971045, 0.7141733},
};

// Inverts toXyz by cofactors when it is constructed, so the matrix handed to the toning code
// undoes toXyz to double precision and not just to the digits of a printed inverse.
struct Inverse {
    double m[3][3];
    Inverse()
    {
        const auto& a = toXyz;
        const double det = a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
                           a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
                           a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j) {
                // Cofactor of (j, i), transposed.
                const int r0 = (j + 1) % 3, r1 = (j + 2) % 3, c0 = (i + 1) % 3, c1 = (i + 2) % 3;
                // Taking the indices cyclically puts the sign of the cofactor into the order of
                // the products. For i = 0, j = 1 this is a[2][1] × a[0][2] - a[2][2] × a[0][1],
                // already negated, so no separate sign factor is needed.
                m[i][j] = (a[r0][c0] * a[r1][c1] - a[r0][c1] * a[r1][c0]) / det;
            }
        }
    }
};
// toXyz is constexpr and therefore ready before this object is constructed during static
// initialisation.
const Inverse fromXyz;

struct Lab {
    double L, a, b;
};

// Engine units: L* × 327.68 and so on.
Lab labOfXyz(double x, double y, double z)
{
    const double eps = 216.0 / 24389.0;
    const double kappa = 24389.0 / 27.0;
    const auto f = [&](double t) { return t > eps ? std::cbrt(t) : (kappa * t + 16.0) / 116.0; };
    // X, Y and Z are divided by the D50 white, (0.9642, 1, 0.8249), on the 65535 scale. Y = 65535
    // gives fy = 1 and so L = 100 × 327.68 = 32768.
    const double fx = f(x / (0.9642 * 65535.0));
    const double fy = f(y / 65535.0);
    const double fz = f(z / (0.8249 * 65535.0));
    return {(116.0 * fy - 16.0) * 327.68, 500.0 * (fx - fy) * 327.68, 200.0 * (fy - fz) * 327.68};
}

Lab labOfRgb(double r, double g, double b)
{
    const auto& m = toXyz;
    return labOfXyz(m[0][0] * r + m[0][1] * g + m[0][2] * b, m[1][0] * r + m[1][1] * g + m[1][2] * b,
                    m[2][0] * r + m[2][1] * g + m[2][2] * b);
}

struct Rgb {
    float r, g, b;
};

// A warm mid-tone pixel, a cool shadow colour and an orange highlight.
constexpr Rgb pixel = {30000.f, 20000.f, 12000.f};
// Both colours are XYZ on the 65535 scale, the form labOfXyz() takes.
constexpr float lowXyz[3] = {8000.f, 9000.f, 20000.f};
constexpr float highXyz[3] = {30000.f, 25000.f, 8000.f};

// Arguments of one toneLabColor() call, with defaults for mode 1, one colour and method 0 at full
// strength. Each test changes only the fields it is about.
struct Call {
    float x = 0.5f;
    float lowPoint = 0.3f;
    float highPoint = 0.8f;
    int mode = 1;
    float strength = 1.f;
    int singleColour = 1;
    int method = 0;
    float balance = 0.5f;
    float secondBalance = 0.5f;
};

Rgb tone(const Call& c, Rgb in = pixel)
{
    fillTables();
    // None of the expected results is negative, so an output left unwritten shows up as a failure.
    Rgb out{-1.f, -1.f, -1.f};
    // Many neighbouring arguments are floats, so a swapped pair would still compile; their order
    // has to follow the declaration.
    ColorMath::toneLabColor(c.x, c.lowPoint, c.highPoint, c.mode, c.strength, c.singleColour, c.method, c.balance,
                            c.secondBalance, in.r, in.g, in.b, lowXyz[0], lowXyz[1], lowXyz[2], highXyz[0],
                            highXyz[1], highXyz[2], toXyz, fromXyz.m, &out.r, &out.g, &out.b);
    return out;
}

// Tolerances: a fraction of a Lab unit, and of one code value in RGB.
constexpr double labTolerance = 0.05 * 327.68 / 100.0;
constexpr float rgbTolerance = 1.f;

void expectLab(const Rgb& out, double L, double a, double b, const char* name)
{
    // The result is taken back to Lab by the double-precision formulas here, not by the engine's
    // tables, so an error in the tables cannot cancel itself out.
    const Lab got = labOfRgb(out.r, out.g, out.b);
    EXPECT_NEAR(got.L, L, labTolerance) << name;
    EXPECT_NEAR(got.a, a, labTolerance) << name;
    EXPECT_NEAR(got.b, b, labTolerance) << name;
}

TEST(ToneLabColor, NothingMovesWithoutAToningMove)
{
    struct Row {
        const char* name;
        Call call;
    };
    const auto make = [](int single, int method, float strength) {
        Call c;
        c.singleColour = single;
        c.method = method;
        c.strength = strength;
        return c;
    };
    // Each row runs in mode 1 but selects no move of a or b, whether through strength 0 or a
    // combination of colour count and method that has none.
    const Row rows[] = {
        {"one colour at strength 0", make(1, 0, 0.f)},
        {"one colour, unknown method", make(1, 7, 1.f)},
        {"two colours, method 0", make(0, 0, 1.f)},
        {"two colours, method 1", make(0, 1, 1.f)},
        {"two colours, method 2", make(0, 2, 1.f)},
        {"unknown colour count", make(2, 0, 1.f)},
    };
    for (const Row& row : rows) {
        const Rgb out = tone(row.call);
        // Compared with a tolerance, because a pixel in mode 1 may come back with rounding from
        // the Lab conversion.
        EXPECT_NEAR(out.r, pixel.r, rgbTolerance) << row.name;
        EXPECT_NEAR(out.g, pixel.g, rgbTolerance) << row.name;
        EXPECT_NEAR(out.b, pixel.b, rgbTolerance) << row.name;
    }
}

TEST(ToneLabColor, ModesOtherThanLabLeaveThePixel)
{
    for (int mode : {0, 2, -1}) {
        Call c;
        c.mode = mode;
        const Rgb out = tone(c);
        // Exact equality here: in any mode but 1 the input has to come out unchanged, without a
        // trip through Lab.
        EXPECT_EQ(out.r, pixel.r) << mode;
        EXPECT_EQ(out.g, pixel.g) << mode;
        EXPECT_EQ(out.b, pixel.b) << mode;
    }
}

TEST(ToneLabColor, OneColourMovesTowardIt)
{
    const Lab p = labOfRgb(pixel.r, pixel.g, pixel.b);
    const Lab h = labOfXyz(highXyz[0], highXyz[1], highXyz[2]);
    struct Row {
        const char* name;
        int method;
        float strength, balance, secondBalance;
        double shareA, shareB;
    };
    // The shares are the parts of the way from the pixel to the colour. Method 0 uses the strength
    // alone and ignores both balances; method 1 uses strength × balance, 0.8 × 0.5 = 0.4, for a
    // and b alike; method 2 gives a the first balance and b the second.
    const Row rows[] = {
        {"method 0, full", 0, 1.f, 0.2f, 0.9f, 1.0, 1.0},
        {"method 0, half", 0, 0.5f, 0.2f, 0.9f, 0.5, 0.5},
        {"method 1", 1, 0.8f, 0.5f, 0.9f, 0.4, 0.4},
        {"method 2", 2, 1.f, 0.25f, 0.75f, 0.25, 0.75},
    };
    for (const Row& row : rows) {
        Call c;
        c.method = row.method;
        c.strength = row.strength;
        c.balance = row.balance;
        c.secondBalance = row.secondBalance;
        const Rgb out = tone(c);
        expectLab(out, p.L, p.a + (h.a - p.a) * row.shareA, p.b + (h.b - p.b) * row.shareB, row.name);
    }
}

// Two colours: first toward the highlight by fHigh, then toward the shadow by
// fLow × strength, with the weights as the lightness places them.
TEST(ToneLabColor, TwoColoursFollowTheirWeights)
{
    const Lab p = labOfRgb(pixel.r, pixel.g, pixel.b);
    const Lab lo = labOfXyz(lowXyz[0], lowXyz[1], lowXyz[2]);
    const Lab hi = labOfXyz(highXyz[0], highXyz[1], highXyz[2]);
    const double balance = 0.6;
    const double strength = 0.8;
    struct Row {
        const char* name;
        float x, lowPoint, highPoint;
        double fLow, fHigh;
    };
    // fLow rises from black to the full balance at the low point, then falls to 0 at white: for x
    // = 0.65 it is 0.6 × 0.35 / 0.7 = 0.3. fHigh is balance × x / highPoint below the high point
    // and the balance at white. Black is a case of its own, with 1 - balance = 0.4 and not 0.
    const Row rows[] = {
        {"at the low point", 0.3f, 0.3f, 0.8f, balance, balance * 0.3 / 0.8},
        {"below the low point", 0.15f, 0.3f, 0.8f, balance * 0.5, balance * 0.15 / 0.8},
        {"between", 0.65f, 0.3f, 0.8f, balance * 0.5, balance * 0.65 / 0.8},
        {"white", 1.f, 0.3f, 0.8f, 0.0, balance},
        {"black", 0.f, 0.3f, 0.8f, 0.0, 1.0 - balance},
        {"low point 0, black", 0.f, 0.f, 0.8f, balance, 1.0 - balance},
        {"low point 0, mid", 0.5f, 0.f, 0.8f, balance * 0.5, balance * 0.5 / 0.8},
    };
    for (const Row& row : rows) {
        Call c;
        c.x = row.x;
        c.lowPoint = row.lowPoint;
        c.highPoint = row.highPoint;
        c.singleColour = 0;
        c.method = 3;
        c.balance = static_cast<float>(balance);
        c.strength = static_cast<float>(strength);
        const Rgb out = tone(c);
        // With a low point of 0, x / lowPoint at black would be 0 / 0, so this stops on a NaN
        // before the Lab comparison.
        ASSERT_TRUE(std::isfinite(out.r) && std::isfinite(out.g) && std::isfinite(out.b)) << row.name;
        // The second move starts from the result of the first, so the order matters. At the low
        // point fHigh is 0.225 and fLow × strength is 0.48, which leaves 0.775 × 0.52 = 0.403 of
        // the pixel, 0.117 of the highlight and 0.48 of the shadow colour. The strength scales
        // only the second move.
        const double aS = p.a + (hi.a - p.a) * row.fHigh;
        const double bS = p.b + (hi.b - p.b) * row.fHigh;
        expectLab(out, p.L, aS + (lo.a - aS) * row.fLow * strength, bS + (lo.b - bS) * row.fLow * strength,
                  row.name);
    }
}

} // namespace
