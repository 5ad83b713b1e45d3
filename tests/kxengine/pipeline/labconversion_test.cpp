// Working RGB ↔ Lab against double-precision CIE formulas, round trips, and
// the four-pixel path against the row tail.

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kxengine/colour/colortableset.h"
#include "kxengine/core/iccstore.h"
#include "kxengine/core/imagefloat.h"
#include "kxengine/core/labplanes.h"
#include "kxengine/ops/imageops.h"

using namespace kxengine;

namespace {

// Also carries Lab values in the reference functions: r holds L, g holds a and b holds b.
struct Rgb {
    double r, g, b;
};

// The two pieces meet at t = 216/24389: the cube root gives 6/29, and the line gives (8 + 16) /
// 116 = 6/29 as well.
double cieF(double t)
{
    const double eps = 216.0 / 24389.0, kappa = 24389.0 / 27.0;
    return t > eps ? std::cbrt(t) : (kappa * t + 16.0) / 116.0;
}

// Undoes cieF. The boundary is therefore 6/29, the value of f at the joint, and not the boundary
// in t.
double cieFInverse(double f)
{
    const double kappa = 24389.0 / 27.0;
    return f > 6.0 / 29.0 ? f * f * f : (116.0 * f - 16.0) / kappa;
}

// Working RGB (engine units) to L, a, b (engine units), all in double.
Rgb referenceLab(const Rgb& c, const Matrix3x3& m)
{
    // The matrix is indexed by row, then column, and the rows give X, Y and Z. Dividing by 65535
    // puts white at Y = 1, the scale cieF expects.
    const double x = (m[0][0] * c.r + m[0][1] * c.g + m[0][2] * c.b) / 65535.0;
    const double y = (m[1][0] * c.r + m[1][1] * c.g + m[1][2] * c.b) / 65535.0;
    const double z = (m[2][0] * c.r + m[2][1] * c.g + m[2][2] * c.b) / 65535.0;
    // X and Z are divided by the D50 white point. Y needs no division because its white is 1.
    const double fx = cieF(x / 0.9642), fy = cieF(y), fz = cieF(z / 0.8249);
    // One unit of L* is 327.68 engine units. For white all three f values are 1, so L is 100 ×
    // 327.68 = 32768 and a and b are 0.
    return {(116.0 * fy - 16.0) * 327.68, 500.0 * (fx - fy) * 327.68, 200.0 * (fy - fz) * 327.68};
}

// Takes the XYZ to RGB matrix, the opposite direction to the one referenceLab takes. For L = 32768
// and a = b = 0, fy is (100 + 16) / 116 = 1, so the result is the white of the working space.
Rgb referenceRgb(const Rgb& lab, const Matrix3x3& m)
{
    const double fy = (lab.r / 327.68 + 16.0) / 116.0;
    const double fx = fy + lab.g / 327.68 / 500.0;
    const double fz = fy - lab.b / 327.68 / 200.0;
    const double x = 65535.0 * 0.9642 * cieFInverse(fx);
    const double y = 65535.0 * cieFInverse(fy);
    const double z = 65535.0 * 0.8249 * cieFInverse(fz);
    return {m[0][0] * x + m[0][1] * y + m[0][2] * z, m[1][0] * x + m[1][1] * y + m[1][2] * z,
            m[2][0] * x + m[2][1] * y + m[2][2] * z};
}

struct NamedRgb {
    const char* name;
    Rgb value;
};

// Inside, at the ends of and outside the nominal range.
const std::vector<NamedRgb> samples = {
    {"black", {0, 0, 0}},
    {"white", {65535, 65535, 65535}},
    {"mid grey", {18000, 18000, 18000}},
    {"deep shadow", {40, 25, 60}},
    {"saturated red", {60000, 2000, 1500}},
    {"saturated blue", {1000, 3000, 50000}},
    {"negative green", {20000, -3000, 15000}},
    {"above white", {90000, 80000, 70000}},
};

class LabConversion : public ::testing::Test {
protected:
    // The conversions read tables that have to be filled first; once for the whole suite is
    // enough.
    static void SetUpTestSuite() { ColorMath::initTables(); }
    // There is no settings record here. The tests pass the working space as an argument, so
    // neither conversion may depend on the settings pointer.
    ImageOps ops{nullptr};
};

// Puts the samples into a single row, sample i at column i, so a column index is also a sample
// index.
std::unique_ptr<Imagefloat> imageOf(const std::vector<NamedRgb>& values)
{
    auto image = std::make_unique<Imagefloat>(static_cast<int>(values.size()), 1);
    for (std::size_t i = 0; i < values.size(); ++i) {
        image->r(0, int(i)) = float(values[i].value.r);
        image->g(0, int(i)) = float(values[i].value.g);
        image->b(0, int(i)) = float(values[i].value.b);
    }
    return image;
}

} // namespace

TEST_F(LabConversion, RgbToLabMatchesDoubleFormulaForEveryWorkingSpace)
{
    for (const std::string& space : ICCStore::instance()->workingSpaceNames()) {
        // The reference uses the matrix the store returns, so this test checks the conversion
        // arithmetic and not the matrix entries.
        const Matrix3x3& m = ICCStore::instance()->rgbToXyzMatrix(space);
        std::unique_ptr<Imagefloat> owned = imageOf(samples);
    Imagefloat& image = *owned;
        LabPlanes lab(image.getWidth(), 1);
        ops.rgbToLab(&image, &lab, space);
        for (std::size_t i = 0; i < samples.size(); ++i) {
            SCOPED_TRACE(space + " / " + samples[i].name);
            const Rgb ref = referenceLab(samples[i].value, m);
            // Within 0.005 L* (table interpolation and float rounding).
            EXPECT_NEAR(lab.L[0][i], ref.r, 1.6);
            // 3.0 units are about 0.009 in a* or b*. These get more room than L because
            // differences of f are scaled by 500 and 200, against 116 for L.
            EXPECT_NEAR(lab.a[0][i], ref.g, 3.0);
            EXPECT_NEAR(lab.b[0][i], ref.b, 3.0);
        }
    }
}

TEST_F(LabConversion, LabToRgbMatchesDoubleFormula)
{
    // The linear part of the curve ends at L* = 8, or 2621.44 units, so 1500 and 2000 fall below
    // it and 16000 above. 40000 is brighter than white and −500 darker than black; both must
    // follow the formula without a clamp.
    const std::vector<Rgb> labs = {{0, 0, 0},           {32768, 0, 0},     {16000, 8000, -9000},
                                   {1500, 300, -200},   {2000, -5000, 4000}, {30000, 20000, 25000},
                                   {40000, 0, 0},       {-500, 0, 0}};
    for (const char* space : {"sRGB", "ProPhoto", "Rec2020"}) {
        const Matrix3x3& m = ICCStore::instance()->xyzToRgbMatrix(space);
        LabPlanes lab(int(labs.size()), 1);
        for (std::size_t i = 0; i < labs.size(); ++i) {
            lab.L[0][i] = float(labs[i].r);
            lab.a[0][i] = float(labs[i].g);
            lab.b[0][i] = float(labs[i].b);
        }
        Imagefloat image(int(labs.size()), 1);
        ops.labToRgb(&lab, &image, space);
        for (std::size_t i = 0; i < labs.size(); ++i) {
            SCOPED_TRACE(std::string(space) + " / sample " + std::to_string(i));
            const Rgb ref = referenceRgb(labs[i], m);
            // The tolerance grows with all three channels, since each output mixes X, Y and Z and
            // can lose digits by cancellation. For white the sum is 196605, which allows 0.05 +
            // 3.93 = 3.98 units.
            const double tol = 0.05 + 2e-5 * (std::fabs(ref.r) + std::fabs(ref.g) + std::fabs(ref.b));
            EXPECT_NEAR(image.r(0, int(i)), ref.r, tol);
            EXPECT_NEAR(image.g(0, int(i)), ref.g, tol);
            EXPECT_NEAR(image.b(0, int(i)), ref.b, tol);
        }
    }
}

TEST_F(LabConversion, RoundTripReturnsTheRgbValues)
{
    // Width 11: two four-pixel groups and a three-pixel tail per row.
    Imagefloat image(11, 7);
    unsigned state = 99;
    for (int y = 0; y < 7; ++y) {
        for (int x = 0; x < 11; ++x) {
            state = state * 1103515245u + 12345u;
            // The channels take different bits of one state, so they differ within a pixel. The
            // remainder keeps them in 0 to 65535.
            image.r(y, x) = float((state >> 4) % 65536u);
            image.g(y, x) = float((state >> 9) % 65536u);
            image.b(y, x) = float((state >> 14) % 65536u);
        }
    }
    for (const char* space : {"sRGB", "ProPhoto", "WideGamut"}) {
        LabPlanes lab(11, 7);
        Imagefloat back(11, 7);
        ops.rgbToLab(&image, &lab, space);
        ops.labToRgb(&lab, &back, space);
        for (int y = 0; y < 7; ++y) {
            for (int x = 0; x < 11; ++x) {
                SCOPED_TRACE(std::string(space) + " at " + std::to_string(x) + "," + std::to_string(y));
                // Member pointers let one loop check all channels, which requires r, g and b to
                // have the same type.
                for (auto channel : {&Imagefloat::r, &Imagefloat::g, &Imagefloat::b}) {
                    const float in = (image.*channel)(y, x);
                    // The fixed part covers dark values and the relative part the bright ones:
                    // 65535 may be off by about 13.6.
                    EXPECT_NEAR((back.*channel)(y, x), in, 0.5f + 2e-4f * in);
                }
            }
        }
    }
}

TEST_F(LabConversion, UnknownWorkingSpaceConvertsAsSrgb)
{
    std::unique_ptr<Imagefloat> owned = imageOf(samples);
    Imagefloat& image = *owned;
    LabPlanes known(image.getWidth(), 1), unknown(image.getWidth(), 1);
    ops.rgbToLab(&image, &known, "sRGB");
    ops.rgbToLab(&image, &unknown, "no such space");
    Imagefloat backKnown(image.getWidth(), 1), backUnknown(image.getWidth(), 1);
    ops.labToRgb(&known, &backKnown, "sRGB");
    // Both return conversions start from the same Lab planes, so a difference could only come from
    // how labToRgb resolves the name.
    ops.labToRgb(&known, &backUnknown, "no such space");
    for (int i = 0; i < image.getWidth(); ++i) {
        // The fallback has to select the very same matrix, so the results are compared exactly.
        EXPECT_EQ(known.L[0][i], unknown.L[0][i]);
        EXPECT_EQ(known.a[0][i], unknown.a[0][i]);
        EXPECT_EQ(known.b[0][i], unknown.b[0][i]);
        EXPECT_EQ(backKnown.r(0, i), backUnknown.r(0, i));
        EXPECT_EQ(backKnown.g(0, i), backUnknown.g(0, i));
        EXPECT_EQ(backKnown.b(0, i), backUnknown.b(0, i));
    }
}

TEST_F(LabConversion, FourPixelPathEqualsRowTail)
{
    // The same Lab values at x (four-pixel path) and x + 4 (tail) of a
    // 6-pixel row; the tail also covers both Y branches.
    const float values[2][3] = {{20000.f, 9000.f, -7000.f}, {1200.f, -400.f, 900.f}};
    LabPlanes lab(6, 1);
    for (int x = 0; x < 6; ++x) {
        // The row becomes values 0, 1, 0, 0, 0, 1. Columns 0 and 1 thus match columns 4 and 5, and
        // columns 2 and 3 only fill the group.
        const float* v = values[x % 4 < 2 ? x % 4 : 0];
        lab.L[0][x] = v[0];
        lab.a[0][x] = v[1];
        lab.b[0][x] = v[2];
    }
    Imagefloat image(6, 1);
    ops.labToRgb(&lab, &image, "ProPhoto");
    for (int x = 0; x < 2; ++x) {
        // The two paths may round differently in the last digits. The fixed 1e-3 keeps the limit
        // usable for channels near zero.
        EXPECT_NEAR(image.r(0, x), image.r(0, x + 4), 1e-5f * std::fabs(image.r(0, x)) + 1e-3f);
        EXPECT_NEAR(image.g(0, x), image.g(0, x + 4), 1e-5f * std::fabs(image.g(0, x)) + 1e-3f);
        EXPECT_NEAR(image.b(0, x), image.b(0, x + 4), 1e-5f * std::fabs(image.b(0, x)) + 1e-3f);
    }
}

TEST_F(LabConversion, OutOfRangeValuesAreNotClamped)
{
    std::unique_ptr<Imagefloat> owned = imageOf({{"negative", {-2000, 5000, 5000}}, {"above", {120000, 120000, 120000}}});
    Imagefloat& image = *owned;
    // Two pixels do not fill a group of four, so the way back to RGB runs through the row tail.
    LabPlanes lab(2, 1);
    ops.rgbToLab(&image, &lab, "sRGB");
    EXPECT_GT(lab.L[0][1], 32768.f);
    Imagefloat back(2, 1);
    ops.labToRgb(&lab, &back, "sRGB");
    // The bounds lie well outside the nominal range but short of the inputs −2000 and 120000: they
    // prove that nothing was clamped, while the round trip test checks accuracy.
    EXPECT_LT(back.r(0, 0), -1500.f);
    EXPECT_GT(back.g(0, 1), 100000.f);
}
