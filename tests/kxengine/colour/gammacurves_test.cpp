// Gamma-curve parameters, power-curve tables and output-profile decoding
// against the curve formulas in double precision.
#include "kxengine/colour/gammacurves.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "kxengine/colour/colorfastexp.h"
#include "kxengine/colour/colortableset.h"
#include "kxengine/colour/outputgamma.h"
#include "kxengine/core/engineoptions.h"
#include "kxengine/core/iccstore.h"

using namespace kxengine;

namespace {

// ---- solveGammaCurve -------------------------------------------------------------

// The encoded curve the parameters describe, on 0..1.
double curveValue(const GammaCurveParams& p, double x)
{
    // Taking the toe at the break itself also covers x = 0 when there is no break: the result is
    // slope * 0 = 0, and std::log does not see 0.
    if (x <= p.breakOverSlope) {
        return p.slope * x;
    }
    if (p.gamma == 0.0) {
        return 1.0 + p.breakPoint * std::log(x);
    }
    // The offset cancels at x = 1, so the curve ends at 1 whatever offset the solver found.
    return (1.0 + p.offset) * std::pow(x, p.gamma) - p.offset;
}

// Simpson's rule over the toe and the power part separately (the curve has a
// kink in its second derivative at the break).
double curveArea(const GammaCurveParams& p)
{
    const auto simpson = [&](double lo, double hi) {
        const int n = 20000;
        const double h = (hi - lo) / n;
        double sum = curveValue(p, lo) + curveValue(p, hi);
        for (int i = 1; i < n; ++i) {
            sum += (i % 2 ? 4.0 : 2.0) * curveValue(p, lo + i * h);
        }
        return sum * h / 3.0;
    };
    // The toe is a triangle of base t and height slope * t, so its area is exact and Simpson's
    // rule covers the rest.
    const double t = p.breakOverSlope;
    // x^gamma has an unbounded slope at 0 for gamma < 1: start just above it
    // and add the exact integral of the first piece.
    double area = t > 0.0 ? p.slope * t * t / 2.0 : 0.0;
    const double start = t > 0.0 ? t : 1e-9;
    // The closed form of the power part from 0 to the start point is used here, while a log curve,
    // with gamma 0, skips it.
    if (t <= 0.0 && p.gamma > 0.0) {
        area += (1.0 + p.offset) * std::pow(start, p.gamma + 1.0) / (p.gamma + 1.0) - p.offset * start;
    }
    return area + simpson(start, 1.0);
}

TEST(GammaCurves, KnownCurvesHaveTheirPublishedBreakPoints)
{
    struct Case {
        const char* name;
        double gamma, slope;
        double breakPoint, breakOverSlope, offset, gain;
    };
    const Case cases[] = {
        {"sRGB encode", 1 / 2.4, 12.92, 0.03929, 0.003041, 0.05501, 0.4498},
        {"Rec.709 encode", 0.45, 4.5, 0.08124, 0.01805, 0.09930, 0.5172},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GammaCurveParams p;
        ColorMath::solveGammaCurve(c.gamma, c.slope, p);
        EXPECT_EQ(p.gamma, c.gamma);
        EXPECT_EQ(p.slope, c.slope);
        // The two break fields describe one point, as encoded value and as linear input: for sRGB
        // 12.92 * 0.003041 is 0.03929.
        EXPECT_NEAR(p.breakPoint, c.breakPoint, 1e-5);
        EXPECT_NEAR(p.breakOverSlope, c.breakOverSlope, 5e-6);
        EXPECT_NEAR(p.offset, c.offset, 1e-5);
        EXPECT_NEAR(p.gain, c.gain, 1e-4);
        EXPECT_EQ(p.reserved, 0.0);
    }
    GammaCurveParams p;
    // These are the constants of recDecode below, which uses 0.0795 and 0.0954 with exponent 2.2
    // and slope 4.5.
    ColorMath::solveGammaCurve(1 / 2.2, 4.5, p);
    EXPECT_NEAR(p.breakPoint, 0.07951, 1e-5);
    EXPECT_NEAR(p.offset, 0.09542, 1e-5);
}

TEST(GammaCurves, PiecesMeetWithTheSameSlopeAndGainIsTheInverseArea)
{
    // The pairs put gamma and slope on opposite sides of 1, which is what gives a break: 2.4 with
    // 0.3 is the decoding direction, and gamma 0 selects the logarithmic curve.
    const double cases[][2] = {{1 / 2.4, 12.92}, {0.45, 4.5}, {1 / 1.8, 16.0}, {1 / 2.6, 11.0}, {2.4, 0.3},
                               {0.0, 5.0},       {0.0, 12.92}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "gamma " << c[0] << " slope " << c[1]);
        GammaCurveParams p;
        ColorMath::solveGammaCurve(c[0], c[1], p);
        const double t = p.breakOverSlope;
        // The checks below scale their step by t, so a missing break has to end the test here.
        ASSERT_GT(t, 0.0);
        EXPECT_NEAR(p.breakPoint, p.slope * t, 1e-12);
        // Value and slope of the power part at the break.
        const double h = 1e-7 * t;
        // curveValue still takes the toe at t itself, so the point is moved up by a factor of 1 +
        // 1e-12 to read the power part.
        const double value = curveValue(p, t * (1 + 1e-12));
        // In this forward difference the far point lies on the power part and the near one on the
        // toe, so a gap between the pieces would also show as a wrong slope.
        const double slope = (curveValue(p, t + h) - curveValue(p, t)) / h;
        EXPECT_NEAR(value, p.breakPoint, 1e-9);
        EXPECT_NEAR(slope / p.slope, 1.0, 1e-4);
        EXPECT_NEAR(curveValue(p, 1.0), 1.0, 1e-9);
        // The gain is 1 over the area under the curve, minus 1; the area here is integrated
        // numerically from the solved parameters.
        EXPECT_NEAR(p.gain, 1.0 / curveArea(p) - 1.0, 1e-7);
    }
}

TEST(GammaCurves, NoBreakWhenSlopeAndGammaLieOnTheSameSideOfOne)
{
    struct Case {
        const char* name;
        double gamma, slope, gain;
    };
    const Case cases[] = {
        {"gamma 2, slope 1.5", 2.0, 1.5, 2.0},          // 1/(1/3) − 1
        {"gamma 0.5, slope 0", 0.5, 0.0, 0.5},          // area of √x is 2/3
        {"log curve, slope 0.5", 0.0, 0.5, 0.0},        // flat at 1: area 1
        {"log curve, slope 0", 0.0, 0.0, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GammaCurveParams p;
        ColorMath::solveGammaCurve(c.gamma, c.slope, p);
        // Without a break the toe has no length and the offset stays 0, so the curve is the plain
        // x^gamma, or a constant 1 for gamma 0.
        EXPECT_EQ(p.breakPoint, 0.0);
        EXPECT_EQ(p.breakOverSlope, 0.0);
        EXPECT_EQ(p.offset, 0.0);
        EXPECT_NEAR(p.gain, c.gain, 1e-12);
    }
}

// ---- Power-curve tables ---------------------------------------------------------

TEST(GammaCurves, PowerTableFollowsThePowerCurve)
{
    struct Case {
        float a, b, c;
    };
    // The last row has its reference index at half the table, so entries beyond it must go on
    // rising past c: 65535 / 32768 is about 2, and 2^(1 / 0.45) about 4.67.
    const Case cases[] = {{1.f, 65535.f, 32768.f}, {2.2f, 65535.f, 65535.f}, {5.5f, 65535.f, 32768.f},
                          {0.45f, 32768.f, 1.f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.a);
        LUTf table(65536);
        ColorMath::fillPowerLut(table, c.a, c.b, c.c);
        EXPECT_EQ(table[0], 0.f);
        // The first hundred entries are checked one by one, then the rest at a stride of 97. That
        // stride misses index 65535, so the last entry is compared separately.
        for (int i = 1; i < 65536; i += (i < 100 ? 1 : 97)) {
            const double ref = c.c * std::pow(i / double(c.b), 1.0 / c.a);
            EXPECT_NEAR(table[i], ref, 2e-5 * ref) << i;
        }
        EXPECT_NEAR(table[65535], c.c * std::pow(65535.0 / c.b, 1.0 / c.a), 2e-5 * table[65535]);
    }
}

TEST(GammaCurves, ToeTableIsLinearUpToTheBreakAndAPowerAfter)
{
    // The noise-reduction set-up: toe to index 65.535, meeting the power part.
    for (float gamma : {2.6f, 4.1f, 5.5f}) {
        SCOPED_TRACE(gamma);
        const float b = 0.001f;
        // This slope makes the toe meet the power part: b^(1 / gamma) / b, about 70.2 for gamma
        // 2.6, so at i / d = 0.001 both pieces give 0.0702 * e.
        const float c = std::exp(std::log(0.001f) / gamma) / 0.001f;
        const float d = 65535.f;
        const float e = 32768.f;
        LUTf table(65536);
        ColorMath::fillGammaLutWithToe(table, gamma, b, c, d, e);
        for (int i = 0; i < 65536; i += (i < 200 ? 1 : 61)) {
            // The break index is d * b = 65.535, so entry 65 belongs to the toe and entry 66 to
            // the power part.
            const double ref = i <= double(d) * b ? double(i) * c * e / d : e * std::pow(i / double(d), 1.0 / gamma);
            EXPECT_NEAR(table[i], ref, 2e-5 * ref + 1e-6) << i;
        }
        // Both pieces pass through the break value, so the table rises across it.
        const double atBreak = 65.535 * c * e / d;
        EXPECT_LT(table[65], atBreak);
        EXPECT_GT(table[66], atBreak);
    }
}

TEST(GammaCurves, ShortOrEmptyTablesAreFilledOnlyWhereTheyHaveEntries)
{
    // The 103 entries end well short of the scale d = 65535 and are no multiple of 4, so a fill
    // that ran to full length or in whole groups of four would write past the end.
    LUTf shortTable(103);
    ColorMath::fillPowerLut(shortTable, 2.2f, 65535.f, 65535.f);
    // The second fill overwrites the first, so the reference below is the toe form; with d equal
    // to e the toe is simply i * 4.5.
    ColorMath::fillGammaLutWithToe(shortTable, 2.2f, 0.001f, 4.5f, 65535.f, 65535.f);
    for (int i = 0; i < 103; ++i) {
        const double ref = i <= 65.535 ? i * 4.5 : 65535.0 * std::pow(i / 65535.0, 1 / 2.2);
        EXPECT_NEAR(shortTable[i], ref, 2e-5 * ref + 1e-6) << i;
    }
    LUTf empty;
    ColorMath::fillPowerLut(empty, 2.2f, 65535.f, 65535.f);
    ColorMath::fillGammaLutWithToe(empty, 2.2f, 0.001f, 4.5f, 65535.f, 65535.f);
    EXPECT_EQ(empty.getSize(), 0u);
}

TEST(GammaCurves, ColourExponentialMatchesTheLibrary)
{
    for (float x : {-87.f, -50.f, -10.f, -1.f, -1e-3f, 0.f, 0.5f, 1.f, 10.f, 80.f}) {
        const double ref = std::exp(double(x));
        EXPECT_NEAR(ColorMath::fastExpf(x), ref, 1e-6 * ref) << x;
        // A lane of the vector overload has to equal the scalar exactly, not just closely, so
        // vector and scalar code can be mixed.
        EXPECT_EQ(ColorMath::fastExpf(F2V(x))[1], ColorMath::fastExpf(x));
    }
    // Far below, the result underflows through the subnormals to 0.
    EXPECT_GE(ColorMath::fastExpf(-103.f), 0.f);
    // e^-103 is about 1.9e-45, next to the smallest subnormal float of 1.4e-45, so either 0 or a
    // tiny positive value passes; e^-105 is below half of that smallest value and must be exactly
    // 0.
    EXPECT_LT(ColorMath::fastExpf(-103.f), 1e-44f);
    EXPECT_EQ(ColorMath::fastExpf(-105.f), 0.f);
    EXPECT_EQ(ColorMath::fastExpf(-1e30f), 0.f);
    EXPECT_TRUE(std::isinf(ColorMath::fastExpf(1e30f)));
    EXPECT_TRUE(std::isnan(ColorMath::fastExpf(std::numeric_limits<float>::quiet_NaN())));
}

// ---- Output-profile decoding -------------------------------------------------------

using Decode = std::function<double(double)>;

double srgbDecode(double v) { return v > 0.04045 ? std::pow((v + 0.055) / 1.055, 2.4) : v / 12.92; }
double recDecode(double v) { return v > 0.0795 ? std::pow((v + 0.0954) / 1.0954, 2.2) : v / 4.5; }
Decode powerDecode(double p)
{
    // A negative component decodes to 0 rather than NaN.
    return [p](double v) { return v < 0.0 ? 0.0 : std::pow(v, p); };
}

struct Lab {
    double L, a, b;
};

Lab labRef(const char* matrixName, const Decode& decode, double r, double g, double b)
{
    const Matrix3x3& m = ICCStore::instance()->rgbToXyzMatrix(matrixName);
    const double lin[3] = {decode(r), decode(g), decode(b)};
    double xyz[3];
    for (int i = 0; i < 3; ++i) {
        xyz[i] = m[i][0] * lin[0] + m[i][1] * lin[1] + m[i][2] * lin[2];
    }
    const double eps = 216.0 / 24389.0, kappa = 24389.0 / 27.0;
    const auto f = [&](double t) { return t > eps ? std::cbrt(t) : (kappa * t + 16.0) / 116.0; };
    const double fx = f(xyz[0] / 0.9642), fy = f(xyz[1]), fz = f(xyz[2] / 0.8249);
    // Both branches give L = 8 at eps: 116 * 6 / 29 - 16 on one side and 24389 / 27 * 216 / 24389
    // on the other.
    const double L = xyz[1] > eps ? 116.0 * std::cbrt(xyz[1]) - 16.0 : kappa * xyz[1];
    return {L, 500.0 * (fx - fy), 200.0 * (fy - fz)};
}

// The colour 0.03, 0.02, 0.01 lies entirely on the linear toes of both srgbDecode and recDecode;
// the others cover black, white, a grey and more saturated colours.
const double sampleColours[][3] = {{0, 0, 0},        {1, 1, 1},       {0.5, 0.5, 0.5}, {1, 0, 0},
                                   {0.2, 0.6, 0.9},  {0.03, 0.02, 0.01}, {0.07, 0.9, 0.3}, {0.99, 0.5, 0.01}};

void expectDecodes(const std::string& output, const std::string& working, bool useWorking, const char* matrixName,
                   const Decode& decode)
{
    for (const auto& c : sampleColours) {
        float L, a, b;
        ColorMath::labFromProfileRgb(output, working, c[0], c[1], c[2], L, a, b, useWorking);
        const Lab ref = labRef(matrixName, decode, c[0], c[1], c[2]);
        EXPECT_NEAR(L, ref.L, 1e-3) << c[0] << " " << c[1] << " " << c[2];
        EXPECT_NEAR(a, ref.a, 2e-3) << c[0] << " " << c[1] << " " << c[2];
        EXPECT_NEAR(b, ref.b, 2e-3) << c[0] << " " << c[1] << " " << c[2];
    }
}

TEST(OutputGamma, OutputProfileNamesPickMatrixAndCurve)
{
    struct Case {
        const char* name;
        const char* matrixName;
        Decode decode;
    };
    const Case cases[] = {
        {"KXv4_sRGB", "sRGB", srgbDecode},
        {"KXv2_Medium", "Adobe RGB", srgbDecode},
        {"KXv2_Large", "ProPhoto", recDecode},
        {"KXv2_Wide", "WideGamut", powerDecode(2.2)},
        {"KXv2_Rec2020", "sRGB", recDecode},
        {"ProPhoto", "ProPhoto", powerDecode(1.8)},
        {"AdobeRGB1998", "Adobe RGB", powerDecode(2.2)},
        {"BruceRGB", "sRGB", powerDecode(2.2)},
        {"", "sRGB", powerDecode(2.2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The working name here is ProPhoto, a matrix most rows do not expect, so using it in
        // place of the output name would show.
        expectDecodes(c.name, "ProPhoto", false, c.matrixName, c.decode);
    }
}

TEST(OutputGamma, WorkingProfileNamesPickMatrixAndCurveWhenAsked)
{
    struct Case {
        const char* name;
        const char* matrixName;
        Decode decode;
    };
    const Case cases[] = {
        {"sRGB", "sRGB", srgbDecode},
        {"ProPhoto", "ProPhoto", powerDecode(1.8)},
        {"Rec2020", "Rec2020", recDecode},
        {"Beta RGB", "Beta RGB", powerDecode(2.2)},
        {"no such space", "sRGB", powerDecode(2.2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectDecodes("KXv4_sRGB", c.name, true, c.matrixName, c.decode);
    }
}

TEST(OutputGamma, WhiteAndBlackOfSrgb)
{
    float L, a, b;
    ColorMath::labFromProfileRgb("KXv4_sRGB", "", 1.f, 1.f, 1.f, L, a, b, false);
    EXPECT_NEAR(L, 100.f, 1e-3);
    EXPECT_NEAR(a, 0.f, 0.05);
    EXPECT_NEAR(b, 0.f, 0.05);
    ColorMath::labFromProfileRgb("KXv4_sRGB", "", 0.f, 0.f, 0.f, L, a, b, false);
    EXPECT_EQ(L, 0.f);
    EXPECT_EQ(a, 0.f);
    EXPECT_EQ(b, 0.f);
}

TEST(OutputGamma, NegativeComponentsOfAPowerCurveDecodeToZero)
{
    for (const char* name : {"ProPhoto", "AdobeRGB1998", "KXv2_Wide", "BruceRGB"}) {
        SCOPED_TRACE(name);
        float L, a, b, L0, a0, b0;
        ColorMath::labFromProfileRgb(name, "", -0.25f, 0.5f, 0.7f, L, a, b, false);
        ColorMath::labFromProfileRgb(name, "", 0.f, 0.5f, 0.7f, L0, a0, b0, false);
        EXPECT_TRUE(std::isfinite(L) && std::isfinite(a) && std::isfinite(b));
        // Exact equality holds because both calls must hand the same three linear values, 0
        // included, to the matrix.
        EXPECT_EQ(L, L0);
        EXPECT_EQ(a, a0);
        EXPECT_EQ(b, b0);
    }
    // The sRGB and Rec curves carry a negative component on their linear toe.
    expectDecodes("KXv4_sRGB", "", false, "sRGB", srgbDecode);
    float L, a, b;
    // On the toe -0.02 decodes to -0.02 / 12.92, about -0.00155, so it still shifts a instead of
    // being cut to 0.
    ColorMath::labFromProfileRgb("KXv4_sRGB", "", -0.02f, 0.5f, 0.5f, L, a, b, false);
    const Lab ref = labRef("sRGB", srgbDecode, -0.02, 0.5, 0.5);
    EXPECT_NEAR(a, ref.a, 2e-3);
}

TEST(OutputGamma, BuiltInNamesComeFromTheEngineOptions)
{
    // engineOptions is a global pointer and renamed lives on this stack, so the old pointer has to
    // be put back before the function returns. The checks are EXPECT ones, which let the run reach
    // that line.
    EngineOptions* const saved = engineOptions;
    EngineOptions renamed;
    renamed.outputProfileSrgbV4 = "Studio sRGB";
    renamed.outputProfileLarge = "";
    engineOptions = &renamed;
    float L, a, b, Lr, ar, br;
    ColorMath::labFromProfileRgb("Studio sRGB", "", 0.2f, 0.6f, 0.9f, L, a, b, false);
    ColorMath::labFromProfileRgb("KXv4_sRGB", "", 0.2f, 0.6f, 0.9f, Lr, ar, br, false);
    EXPECT_EQ(L, Lr);
    EXPECT_EQ(a, ar);
    EXPECT_EQ(b, br);
    // An empty option name must not make the empty profile name special.
    expectDecodes("", "", false, "sRGB", powerDecode(2.2));
    // With no options the configured name is unknown, so it falls back to power 2.2, while the
    // default names still apply.
    engineOptions = nullptr;
    expectDecodes("Studio sRGB", "", false, "sRGB", powerDecode(2.2));
    expectDecodes("KXv2_Large", "", false, "ProPhoto", recDecode);
    engineOptions = saved;
}

// ---- Release ---------------------------------------------------------------------

TEST(GammaCurves, ReleaseFreesTheLinearToneCurveOnce)
{
    ColorMath::initTables();
    ASSERT_NE(ColorMath::linearToneCurve, nullptr);
    ColorMath::releaseTables();
    EXPECT_EQ(ColorMath::linearToneCurve, nullptr);
    // The second release must find the pointer already null and do nothing, so the curve is not
    // freed twice.
    ColorMath::releaseTables();
    EXPECT_EQ(ColorMath::linearToneCurve, nullptr);
    // Leave the tables as start-up does for the tests that follow.
    ColorMath::initTables();
    EXPECT_NE(ColorMath::linearToneCurve, nullptr);
}

} // namespace
