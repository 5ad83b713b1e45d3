// The appearance model against the published CIECAM02 equations, written out
// here in double precision (with the engine's cone matrix in place of CAT02),
// round trips through the inverse, and the 4-lane forms against the scalar
// forms.
#include "kxengine/colour/appearancemodel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

using namespace kxengine;

namespace {

constexpr double kPi = 3.14159265358979323846;

using Mat = double[3][3];

// Used by the worked example, which checks the reference with the standard matrix. The engine is
// compared with a reference built on kCatEngine.
const Mat kCat02 = {{0.7328, 0.4296, -0.1624}, {-0.7036, 1.6975, 0.0061}, {0.0030, 0.0136, 0.9834}};
// CAT02 with its third row passing Z through, as the engine adapts.
const Mat kCatEngine = {{1.007245, 0.011136, -0.018381}, {-0.318061, 1.314589, 0.003471}, {0.0, 0.0, 1.0}};
const Mat kHpe = {{0.38971, 0.68898, -0.07868}, {-0.22981, 1.18340, 0.04641}, {0.0, 0.0, 1.0}};

struct Vec3 {
    double v[3];
};

Vec3 apply(const Mat& m, const Vec3& x)
{
    Vec3 r{};
    for (int i = 0; i < 3; ++i) {
        r.v[i] = m[i][0] * x.v[0] + m[i][1] * x.v[1] + m[i][2] * x.v[2];
    }
    return r;
}

// Divides the adjugate by the determinant, so m must not be singular. The results are gathered in
// r before out is written.
void invert(const Mat& m, Mat& out)
{
    const double a = m[0][0], b = m[0][1], c = m[0][2];
    const double d = m[1][0], e = m[1][1], f = m[1][2];
    const double g = m[2][0], h = m[2][1], i = m[2][2];
    const double det = a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
    const double r[3][3] = {{e * i - f * h, c * h - b * i, b * f - c * e},
                            {f * g - d * i, a * i - c * g, c * d - a * f},
                            {d * h - e * g, b * g - a * h, a * e - b * d}};
    for (int p = 0; p < 3; ++p) {
        for (int q = 0; q < 3; ++q) {
            out[p][q] = r[p][q] / det;
        }
    }
}

// Inputs of one set of viewing conditions, from which the reference and the engine each derive
// their own values. The sets used here put the white's Y at 100. A dRequest other than 2 is itself
// the degree of adaptation.
struct Viewing {
    const char* name;
    double xw, yw, zw;
    double la, yb;
    double f, c, nc;
    double dRequest; // 2 = computed from F and La
};

struct RefConditions {
    double n, d, fl, nbb, z, aw, flPow025, wh;
};

// Holds results of both the reference and the engine. The engine's floats widen to double without
// change, so they can still be compared exactly. h is in degrees.
struct RefCorrelates {
    double J, C, h, Q, M, s;
};

// CIECAM02 (CIE TC 8-01; Moroney et al. 2002) with a choice of adaptation
// matrix.
class ReferenceModel {
public:
    // The order matters: compressed() reads fl, d, whiteCone and both matrices, so these are set
    // before the white is sent through it to get aw.
    ReferenceModel(const Viewing& v, const Mat& cat) : view(v)
    {
        std::memcpy(catM, cat, sizeof catM);
        Mat catInverse;
        invert(cat, catInverse);
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j) {
                // The product of kHpe and the inverse of the adaptation matrix takes an adapted
                // colour straight to the space in which it is compressed, without going back to
                // XYZ in between.
                hpeOfCat[i][j] = 0.0;
                for (int k = 0; k < 3; ++k) {
                    hpeOfCat[i][j] += kHpe[i][k] * catInverse[k][j];
                }
            }
        }
        const double la5 = 5.0 * v.la;
        const double k = 1.0 / (la5 + 1.0);
        const double k4 = k * k * k * k;
        // With la = 20, la5 is 100 and k4 about 1e-8, so the first term vanishes and fl is about
        // 0.1 * cbrt(100) = 0.464.
        rc.fl = 0.2 * k4 * la5 + 0.1 * (1.0 - k4) * (1.0 - k4) * std::cbrt(la5);
        // For yb = 20 and yw = 100 this gives n = 0.2, then nbb = 0.725 * 5^0.2 = 1.0003 and z =
        // 1.48 + 0.447 = 1.927.
        rc.n = v.yb / v.yw;
        rc.nbb = 0.725 * std::pow(1.0 / rc.n, 0.2);
        rc.z = 1.48 + std::sqrt(rc.n);
        // The exact comparison works because 2 is a marker and not a computed value. With f = 1
        // and la = 318.31 the exponential is about 0.0199, and 1 - 0.0199 / 3.6 = 0.994.
        rc.d = v.dRequest == 2.0 ? v.f * (1.0 - (1.0 / 3.6) * std::exp((-v.la - 42.0) / 92.0)) : v.dRequest;
        whiteCone = apply(catM, Vec3{{v.xw, v.yw, v.zw}});
        const Vec3 w = compressed(Vec3{{v.xw, v.yw, v.zw}});
        // 0.305 is 0.1 * (2 + 1 + 1 / 20), the share of the 0.1 that compressed() adds to each
        // response. Taking it off makes the achromatic response of black zero.
        rc.aw = (2.0 * w.v[0] + w.v[1] + w.v[2] / 20.0 - 0.305) * rc.nbb;
        rc.flPow025 = std::pow(rc.fl, 0.25);
        // This is the brightness Q that forward() gives at J = 100.
        rc.wh = (4.0 / v.c) * (rc.aw + 4.0) * rc.flPow025;
    }

    const RefConditions& conditions() const { return rc; }

    RefCorrelates forward(double X, double Y, double Z) const
    {
        const Vec3 r = compressed(Vec3{{X, Y, Z}});
        const double ra = r.v[0], ga = r.v[1], ba = r.v[2];
        // The weights of a sum to zero, as do those of b, so three equal responses give a = b = 0
        // and with them no chroma.
        const double a = ra - 12.0 * ga / 11.0 + ba / 11.0;
        const double b = (ra + ga - 2.0 * ba) / 9.0;
        double h = std::atan2(b, a) * 180.0 / kPi;
        // atan2 gives -180 to 180 degrees; negative angles are moved up so that, for example, -30
        // becomes 330.
        if (h < 0.0) {
            h += 360.0;
        }
        const double et = 0.25 * (std::cos(h * kPi / 180.0 + 2.0) + 3.8);
        const double A = (2.0 * ra + ga + ba / 20.0 - 0.305) * rc.nbb;
        // For the white A equals aw, so J is 100. A must not be negative here, because a negative
        // base with a fractional exponent gives NaN; the colours in kColours are all positive.
        const double J = 100.0 * std::pow(A / rc.aw, view.c * rc.z);
        const double Q = (4.0 / view.c) * std::sqrt(J / 100.0) * (rc.aw + 4.0) * rc.flPow025;
        const double t = (50000.0 / 13.0 * view.nc * rc.nbb * et * std::sqrt(a * a + b * b)) /
                         (ra + ga + 21.0 / 20.0 * ba);
        const double C = std::pow(t, 0.9) * std::sqrt(J / 100.0) * std::pow(1.64 - std::pow(0.29, rc.n), 0.73);
        const double M = C * rc.flPow025;
        const double s = 100.0 * std::sqrt(M / Q);
        return {J, C, h, Q, M, s};
    }

    // The published relations back from brightness and colourfulness.
    double lightnessFromBrightness(double Q) const
    {
        // Solves the formula for Q in forward() for J: u equals 4 * sqrt(J / 100), so u * u is
        // 0.16 * J and J is 6.25 * u * u.
        const double u = view.c * Q / ((rc.aw + 4.0) * rc.flPow025);
        return 6.25 * u * u;
    }
    double chromaFromColourfulness(double M) const { return M / rc.flPow025; }

private:
    Vec3 compressed(const Vec3& xyz) const
    {
        const Vec3 cone = apply(catM, xyz);
        Vec3 adapted{};
        for (int i = 0; i < 3; ++i) {
            // At d = 1 the factor is yw / whiteCone, which maps the white to yw in each channel.
            // At d = 0 it is 1 and the colour passes unchanged; values between mix the two.
            adapted.v[i] = (view.yw * rc.d / whiteCone.v[i] + 1.0 - rc.d) * cone.v[i];
        }
        Vec3 p = apply(hpeOfCat, adapted);
        for (double& x : p.v) {
            // The power is taken of the magnitude, since a negative base would give NaN, and the
            // sign is put back afterwards. The 0.1 is added after the sign, so the response to -x
            // is 0.2 minus the response to x, and zero gives 0.1.
            const double q = std::pow(rc.fl * std::fabs(x) / 100.0, 0.42);
            x = std::copysign(400.0 * q / (27.13 + q), x) + 0.1;
        }
        return p;
    }

    Viewing view;
    Mat catM;
    Mat hpeOfCat;
    Vec3 whiteCone{};
    RefConditions rc{};
};

// The engine's values for a set of viewing conditions.
struct EngineConditions {
    float xw, yw, zw, c, nc;
    float n, d, nbb, ncb, z, aw, wh, flPow025, fl, chromaTerm;

    // The white, c and nc are set from v first because the call below reads them. It fills n to fl
    // through references, and chromaTerm comes last because it is computed from that n.
    explicit EngineConditions(const Viewing& v)
        : xw(float(v.xw)), yw(float(v.yw)), zw(float(v.zw)), c(float(v.c)), nc(float(v.nc))
    {
        AppearanceModel::initViewConditions(float(v.yb), float(v.dRequest), float(v.f), float(v.la), xw, yw, zw, n, d,
                                            nbb, ncb, z, aw, wh, flPow025, fl, c);
        chromaTerm = AppearanceModel::chromaExponentTermFor(n);
    }

    RefCorrelates forward(float X, float Y, float Z) const
    {
        float J, C, h, Q, M, s;
        AppearanceModel::jchFromXyzFull(J, C, h, Q, M, s, aw, fl, wh, X, Y, Z, xw, yw, zw, c, nc, chromaTerm, nbb,
                                        ncb, flPow025, z, d);
        return {J, C, h, Q, M, s};
    }

    // Colours come back only if these are the conditions under which J, C and h were computed.
    void inverse(float J, float C, float h, float& X, float& Y, float& Z) const
    {
        AppearanceModel::xyzFromJch(X, Y, Z, J, C, h, xw, yw, zw, c, nc, chromaTerm, nbb, ncb, fl, z, d, aw);
    }
};

// Between them the sets cover full adaptation on request, a degree computed from f and la, and a
// partial degree of 0.7, each with different surround values where these matter. The names become
// part of the test names, so they must be unique and hold no spaces or punctuation.
const Viewing kViewings[] = {
    {"PerceptualCurveD50", 96.42, 100.0, 82.49, 20.0, 20.0, 1.0, 0.69, 1.0, 1.0},
    {"DaylightComputedD", 95.05, 100.0, 108.88, 318.31, 20.0, 1.0, 0.69, 1.0, 2.0},
    {"DimSurround", 96.42, 100.0, 82.49, 50.0, 18.0, 0.9, 0.59, 0.9, 2.0},
    {"DarkSurroundPartialD", 95.05, 100.0, 108.88, 4.0, 10.0, 0.8, 0.525, 0.8, 0.7},
};

// Real surface colours: greys, skin, foliage, sky, saturated primaries.
const double kColours[][3] = {
    {19.01, 20.0, 21.78}, {45.0, 47.0, 40.0},   {41.2, 21.3, 1.9},   {35.76, 71.52, 11.92},
    {18.05, 7.22, 95.05}, {30.0, 25.0, 12.0},   {12.0, 18.0, 6.0},   {25.0, 28.0, 50.0},
    {70.0, 80.0, 20.0},   {55.0, 40.0, 60.0},   {3.0, 2.5, 1.0},     {0.5, 0.6, 0.8},
};

std::string viewingName(const testing::TestParamInfo<Viewing>& info) { return info.param.name; }

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Viewing. Without it a failure would print the raw bytes of the struct.
void PrintTo(const Viewing& v, std::ostream* os) { *os << v.name; }

class AppearanceConditionsTest : public testing::TestWithParam<Viewing> {};

INSTANTIATE_TEST_SUITE_P(Viewings, AppearanceConditionsTest, testing::ValuesIn(kViewings), viewingName);

// The tolerance scales with the expected value, so an expected zero would demand an exact match.
// Quantities that can come near zero are compared with an added absolute part instead.
void expectRelative(double actual, double expected, double tolerance, const char* what)
{
    EXPECT_NEAR(actual, expected, tolerance * std::fabs(expected)) << what;
}

} // namespace

// The reference itself reproduces the published worked example (standard
// CAT02; Fairchild, Color Appearance Models, CIECAM02 example).
TEST(AppearanceReference, ReproducesThePublishedWorkedExample)
{
    const Viewing v{"", 95.05, 100.0, 108.88, 318.31, 20.0, 1.0, 0.69, 1.0, 2.0};
    const ReferenceModel ref(v, kCat02);
    const RefCorrelates r = ref.forward(19.01, 20.0, 21.78);
    // The tolerances are half a unit of the last digit given, such as 0.005 for 1.17 and 0.05 for
    // 219.0.
    EXPECT_NEAR(ref.conditions().fl, 1.17, 0.005);
    EXPECT_NEAR(ref.conditions().d, 0.994, 0.0005);
    EXPECT_NEAR(r.J, 41.73, 0.005);
    EXPECT_NEAR(r.C, 0.10, 0.005);
    EXPECT_NEAR(r.h, 219.0, 0.05);
    EXPECT_NEAR(r.Q, 195.37, 0.005);
    EXPECT_NEAR(r.M, 0.11, 0.005);
    EXPECT_NEAR(r.s, 2.36, 0.005);
}

TEST_P(AppearanceConditionsTest, ViewConditionValuesMatchTheDefinitions)
{
    const Viewing& v = GetParam();
    const RefConditions ref = ReferenceModel(v, kCatEngine).conditions();
    const EngineConditions e(v);
    expectRelative(e.n, ref.n, 1e-6, "n");
    expectRelative(e.d, ref.d, 2e-6, "D");
    expectRelative(e.fl, ref.fl, 2e-6, "FL");
    expectRelative(e.nbb, ref.nbb, 2e-6, "Nbb");
    EXPECT_EQ(e.ncb, e.nbb);
    expectRelative(e.z, ref.z, 1e-6, "z");
    expectRelative(e.aw, ref.aw, 1e-5, "Aw");
    expectRelative(e.flPow025, ref.flPow025, 2e-6, "FL^0.25");
    expectRelative(e.wh, ref.wh, 1e-5, "Wh");
    expectRelative(e.chromaTerm, std::pow(1.64 - std::pow(0.29, ref.n), 0.73), 2e-6, "chroma exponent term");
}

TEST_P(AppearanceConditionsTest, BasicConditionsAgreeWithTheFullSet)
{
    const Viewing& v = GetParam();
    const EngineConditions e(v);
    float n, d, nbb, ncb, z, aw, fl;
    AppearanceModel::initViewConditionsBasic(float(v.yb), float(v.dRequest), float(v.f), float(v.la), e.xw, e.yw,
                                             e.zw, n, d, nbb, ncb, z, aw, fl);
    // Exact equality, so both functions have to arrive at the same floats, not merely close ones.
    // A change to the arithmetic of one must be made in the other.
    EXPECT_EQ(n, e.n);
    EXPECT_EQ(d, e.d);
    EXPECT_EQ(nbb, e.nbb);
    EXPECT_EQ(ncb, e.ncb);
    EXPECT_EQ(z, e.z);
    EXPECT_EQ(aw, e.aw);
    EXPECT_EQ(fl, e.fl);
}

TEST(AppearanceModel, DegreeOfAdaptationFollowsTheRequest)
{
    struct Row {
        float f, la;
    } rows[] = {{1.f, 20.f}, {0.9f, 200.f}, {0.8f, 0.5f}};
    for (const Row& r : rows) {
        const double expected = r.f * (1.0 - std::exp((-r.la - 42.0) / 92.0) / 3.6);
        EXPECT_NEAR(AppearanceModel::degreeOfAdaptation(r.f, r.la), expected, 2e-6);

        float n, d, nbb, ncb, z, aw, fl;
        AppearanceModel::initViewConditionsBasic(20.f, 1.f, r.f, r.la, 96.42f, 100.f, 82.49f, n, d, nbb, ncb, z, aw,
                                                 fl);
        EXPECT_EQ(d, 1.f) << "a request other than 2 is the degree itself";
    }
    // Very bright adapting fields: the exponential underflows and D = F.
    EXPECT_EQ(AppearanceModel::degreeOfAdaptation(0.9f, 10000.f), 0.9f);
}

TEST_P(AppearanceConditionsTest, ForwardMatchesTheReference)
{
    const Viewing& v = GetParam();
    const ReferenceModel ref(v, kCatEngine);
    const EngineConditions e(v);
    for (const auto& col : kColours) {
        const RefCorrelates r = ref.forward(col[0], col[1], col[2]);
        const RefCorrelates got = e.forward(float(col[0]), float(col[1]), float(col[2]));
        SCOPED_TRACE(testing::Message() << "XYZ " << col[0] << ", " << col[1] << ", " << col[2]);
        expectRelative(got.J, r.J, 5e-5, "J");
        expectRelative(got.Q, r.Q, 5e-5, "Q");
        // The added 1e-4 matters for near-greys, whose chroma is close to zero and would make a
        // purely relative tolerance stricter than float arithmetic can meet.
        EXPECT_NEAR(got.C, r.C, 1e-4 * r.C + 1e-4) << "C";
        EXPECT_NEAR(got.M, r.M, 1e-4 * r.M + 1e-4) << "M";
        EXPECT_NEAR(got.s, r.s, 1e-4 * r.s + 1e-3) << "s";
        // At low chroma a and b are both close to zero, so a small rounding error turns the hue
        // angle a long way. The range check below still applies.
        if (r.C > 1.0) {
            EXPECT_NEAR(got.h, r.h, 0.01) << "h";
        }
        EXPECT_GE(got.h, 0.f);
        EXPECT_LT(got.h, 360.f);

        float J, C, h;
        // The short form takes neither wh nor the fourth root of fl, as these serve Q, M and s.
        // What it does return must equal the full form exactly.
        AppearanceModel::jchFromXyz(J, C, h, e.aw, e.fl, float(col[0]), float(col[1]), float(col[2]), e.xw, e.yw,
                                    e.zw, e.c, e.nc, e.chromaTerm, e.nbb, e.ncb, e.z, e.d);
        EXPECT_EQ(J, got.J);
        EXPECT_EQ(C, got.C);
        EXPECT_EQ(h, got.h);
    }
}

TEST_P(AppearanceConditionsTest, InverseRecoversXyzFromReferenceCorrelates)
{
    const Viewing& v = GetParam();
    const ReferenceModel ref(v, kCatEngine);
    const EngineConditions e(v);
    for (const auto& col : kColours) {
        // The inverse starts from the reference's correlates and not from the engine's own, so an
        // error made the same way in both engine directions cannot cancel out.
        const RefCorrelates r = ref.forward(col[0], col[1], col[2]);
        float X, Y, Z;
        e.inverse(float(r.J), float(r.C), float(r.h), X, Y, Z);
        SCOPED_TRACE(testing::Message() << "XYZ " << col[0] << ", " << col[1] << ", " << col[2]);
        EXPECT_NEAR(X, col[0], 3e-4 * col[0] + 2e-4);
        EXPECT_NEAR(Y, col[1], 3e-4 * col[1] + 2e-4);
        EXPECT_NEAR(Z, col[2], 3e-4 * col[2] + 2e-4);
    }
}

// XYZ to (Q, M, h), back to (J, C) by the published relations, then to XYZ.
TEST_P(AppearanceConditionsTest, BrightnessColourfulnessRoundTrip)
{
    const Viewing& v = GetParam();
    const ReferenceModel ref(v, kCatEngine);
    const EngineConditions e(v);
    for (const auto& col : kColours) {
        const RefCorrelates got = e.forward(float(col[0]), float(col[1]), float(col[2]));
        const double J = ref.lightnessFromBrightness(got.Q);
        const double C = ref.chromaFromColourfulness(got.M);
        // s is checked against the engine's own M and Q, which ties the three outputs to each
        // other and not just to the reference.
        EXPECT_NEAR(got.s, 100.0 * std::sqrt(got.M / got.Q), 1e-4 * got.s + 1e-5);
        float X, Y, Z;
        e.inverse(float(J), float(C), got.h, X, Y, Z);
        SCOPED_TRACE(testing::Message() << "XYZ " << col[0] << ", " << col[1] << ", " << col[2]);
        EXPECT_NEAR(X, col[0], 3e-4 * col[0] + 2e-4);
        EXPECT_NEAR(Y, col[1], 3e-4 * col[1] + 2e-4);
        EXPECT_NEAR(Z, col[2], 3e-4 * col[2] + 2e-4);
    }
}

// Every mix of linear sRGB primaries (inside the visible gamut) comes back.
TEST_P(AppearanceConditionsTest, RoundTripOverAGridOfColours)
{
    const EngineConditions e(GetParam());
    // Scaled so that RGB (1, 1, 1) has Y = 21.26 + 71.52 + 7.22 = 100, the Y of the white in the
    // viewing sets.
    const double toXyz[3][3] = {{41.24, 35.76, 18.05}, {21.26, 71.52, 7.22}, {1.93, 11.92, 95.05}};
    const double steps[] = {0.0, 0.002, 0.03, 0.2, 0.5, 0.9, 1.0};
    for (double r : steps) {
        for (double g : steps) {
            for (double b : steps) {
                // Black is left to BlackStaysFiniteBothWays, which leaves 7^3 - 1 = 342 colours
                // here.
                if (r + g + b == 0.0) {
                    continue;
                }
                const float x = float(toXyz[0][0] * r + toXyz[0][1] * g + toXyz[0][2] * b);
                const float y = float(toXyz[1][0] * r + toXyz[1][1] * g + toXyz[1][2] * b);
                const float z = float(toXyz[2][0] * r + toXyz[2][1] * g + toXyz[2][2] * b);
                const RefCorrelates c = e.forward(x, y, z);
                float X, Y, Z;
                e.inverse(c.J, c.C, c.h, X, Y, Z);
                SCOPED_TRACE(testing::Message() << "RGB " << r << ", " << g << ", " << b);
                EXPECT_NEAR(X, x, 5e-4 * x + 1e-3);
                EXPECT_NEAR(Y, y, 5e-4 * y + 1e-3);
                EXPECT_NEAR(Z, z, 5e-4 * z + 1e-3);
            }
        }
    }
}

TEST(AppearanceModel, WhiteHasFullLightnessAndNoChroma)
{
    // This set requests full adaptation, so the white ends with nearly equal responses in the
    // three channels and almost no chroma. Its achromatic response equals aw, hence J = 100.
    const EngineConditions e(kViewings[0]);
    const RefCorrelates w = e.forward(e.xw, e.yw, e.zw);
    EXPECT_NEAR(w.J, 100.f, 1e-3);
    EXPECT_NEAR(w.C, 0.f, 0.02);
}

TEST(AppearanceModel, BlackStaysFiniteBothWays)
{
    const EngineConditions e(kViewings[0]);
    const RefCorrelates k = e.forward(0.f, 0.f, 0.f);
    EXPECT_NEAR(k.J, 0.f, 1e-3);
    EXPECT_NEAR(k.C, 0.f, 1e-3);
    EXPECT_NEAR(k.s, 0.f, 1e-3);
    EXPECT_TRUE(std::isfinite(k.h));
    // Saturation is taken from M / Q, so a Q of zero would make it zero over zero for black.
    EXPECT_GT(k.Q, 0.f);

    // The compressed responses come back as 0.1 to float rounding, which
    // expands to almost nothing.
    float X, Y, Z;
    e.inverse(0.f, 0.f, 0.f, X, Y, Z);
    EXPECT_NEAR(X, 0.f, 1e-9f);
    EXPECT_NEAR(Y, 0.f, 1e-9f);
    EXPECT_NEAR(Z, 0.f, 1e-9f);

    // Chroma without lightness and a lightness below black stay finite.
    e.inverse(0.f, 20.f, 120.f, X, Y, Z);
    // There is no true colour for this input, so finiteness is the whole requirement.
    EXPECT_TRUE(std::isfinite(X) && std::isfinite(Y) && std::isfinite(Z));
    e.inverse(-3.f, 0.f, 40.f, X, Y, Z);
    EXPECT_NEAR(Y, 0.f, 1e-9f);
}

TEST(AppearanceModel, CompressionEdgeValues)
{
    // The value that belongs to la = 20, close to 0.1 * cbrt(100).
    const float fl = 0.46415907f;
    EXPECT_EQ(AppearanceModel::compressResponse(0.f, fl), 0.1f);
    EXPECT_EQ(AppearanceModel::decompressResponse(0.1f, fl), 0.f);
    for (float x : {0.01f, 1.f, 37.f, 100.f, 640.f}) {
        SCOPED_TRACE(x);
        const float up = AppearanceModel::compressResponse(x, fl);
        // Responses are symmetric about 0.1 and not about 0, hence 0.2 - up for the negated input.
        EXPECT_NEAR(AppearanceModel::compressResponse(-x, fl), 0.2f - up, 2e-5f);
        EXPECT_NEAR(AppearanceModel::decompressResponse(up, fl), x, 2e-5f * x);
        EXPECT_NEAR(AppearanceModel::decompressResponse(0.2f - up, fl), -x, 2e-5f * x);
        const double q = std::pow(fl * x / 100.0, 0.42);
        EXPECT_NEAR(up, 400.0 * q / (q + 27.13) + 0.1, 2e-5 * up);
    }
    // Beyond +-399.99 (after the 0.1) a response decompresses like the bound.
    const float top = AppearanceModel::decompressResponse(400.09f, fl);
    // The response approaches 400 as the input grows, and undoing it divides by 400 less its
    // magnitude. Holding the magnitude at 399.99 keeps that divisor above zero; with the 0.1 the
    // bounds are 400.09 and -399.89.
    EXPECT_TRUE(std::isfinite(top));
    EXPECT_EQ(AppearanceModel::decompressResponse(1e6f, fl), top);
    EXPECT_EQ(AppearanceModel::decompressResponse(-1e6f, fl), AppearanceModel::decompressResponse(-399.89f, fl));
}

TEST(AppearanceModel, OpponentValuesKeepTheSignsOfCosAndSin)
{
    const float nbb = 1.0003f, A = 30.f;
    for (float h = 0.f; h < 360.f; h += 7.5f) {
        for (float t : {0.f, 0.05f, 1.f, 40.f, 1e4f}) {
            // 961.53845 is 50000 / 13 times the 0.25 of the hue factor, and 0.017453292 turns
            // degrees into radians.
            const float e = 961.53845f * nbb * nbb * (std::cos(h * 0.017453292f + 2.f) + 3.8f);
            float a, b;
            AppearanceModel::opponentFromHueChroma(a, b, h, e, t, nbb, A);
            SCOPED_TRACE(testing::Message() << "h " << h << ", t " << t);
            ASSERT_TRUE(std::isfinite(a) && std::isfinite(b));
            // Without chroma both values must be exactly zero, so there is no sign to compare.
            if (t == 0.f) {
                EXPECT_EQ(a, 0.f);
                EXPECT_EQ(b, 0.f);
                continue;
            }
            const double cs = std::cos(h * kPi / 180.0), sn = std::sin(h * kPi / 180.0);
            // At 90 and 270 degrees the cosine is zero but for rounding, so its sign says nothing;
            // the sine check below leaves out 0 and 180 degrees likewise.
            if (std::fabs(cs) > 1e-6) {
                EXPECT_EQ(a < 0.f, cs < 0.0) << a;
            }
            if (std::fabs(sn) > 1e-6) {
                EXPECT_EQ(b < 0.f, sn < 0.0) << b;
            }
        }
    }
    // At 90 degrees the division goes by sin, at 45 (|sin| = |cos|) by cos.
    float a, b;
    AppearanceModel::opponentFromHueChroma(a, b, 90.f, 4000.f, 10.f, nbb, A);
    EXPECT_TRUE(std::isfinite(a) && std::isfinite(b));
    // a / b has to equal cos / sin, which is zero here, so a is measured against the size of b. At
    // 45 degrees the ratio is 1 and the two agree.
    EXPECT_NEAR(a, 0.f, 1e-3f * std::fabs(b));
    AppearanceModel::opponentFromHueChroma(a, b, 45.f, 4000.f, 10.f, nbb, A);
    EXPECT_NEAR(a, b, 1e-5f * std::fabs(a));
}

namespace {

// The generator is passed by reference, so successive calls continue one sequence and give
// different arrays. The fixed seeds in the tests make a failure repeatable.
std::vector<float> randomValues(std::mt19937& rng, std::size_t count, float lo, float hi)
{
    std::uniform_real_distribution<float> d(lo, hi);
    std::vector<float> v(count);
    for (float& x : v) {
        x = d(rng);
    }
    return v;
}

// Equal bits, or both not a number.
void expectSameFloat(float a, float b, const char* what, int lane)
{
    // A NaN is unequal to itself, so EXPECT_EQ alone would reject a matching pair.
    if (std::isnan(a) || std::isnan(b)) {
        EXPECT_TRUE(std::isnan(a) && std::isnan(b)) << what << " lane " << lane;
    } else {
        EXPECT_EQ(a, b) << what << " lane " << lane;
    }
}

} // namespace

TEST_P(AppearanceConditionsTest, FourLaneFormsMatchTheScalarForms)
{
    const EngineConditions e(GetParam());
    std::mt19937 rng(7);
    // Must stay a multiple of 4, because the loop loads four values at each i.
    const std::size_t n = 400;
    // The range reaches below zero, so negative inputs, and any NaN they lead to, are compared as
    // well as real colours.
    std::vector<float> xs = randomValues(rng, n, -5.f, 120.f);
    std::vector<float> ys = randomValues(rng, n, -5.f, 120.f);
    std::vector<float> zs = randomValues(rng, n, -5.f, 120.f);
    // Black, white and a tiny colour among them.
    xs[0] = ys[0] = zs[0] = 0.f;
    // These sit in the same group of four as black and an ordinary random colour, so a special
    // case in one lane must not disturb its neighbours.
    xs[1] = e.xw, ys[1] = e.yw, zs[1] = e.zw;
    xs[2] = 1e-6f, ys[2] = 2e-6f, zs[2] = 1e-6f;
    // The vector inverse takes 1 / (c * z) ready made, where the scalar one takes c and z.
    const vfloat vAw = F2V(e.aw), vFl = F2V(e.fl), vWh = F2V(e.wh), vXw = F2V(e.xw), vYw = F2V(e.yw),
                 vZw = F2V(e.zw), vC = F2V(e.c), vNc = F2V(e.nc), vTerm = F2V(e.chromaTerm), vNbb = F2V(e.nbb),
                 vNcb = F2V(e.ncb), vFl4 = F2V(e.flPow025), vZ = F2V(e.z), vD = F2V(e.d),
                 vInvCz = F2V(1.f / (e.c * e.z));
    for (std::size_t i = 0; i < n; i += 4) {
        const vfloat X = LVFU(&xs[i]), Y = LVFU(&ys[i]), Z = LVFU(&zs[i]);
        vfloat J, C, h, Q, M, s;
        AppearanceModel::jchFromXyzFullVec(J, C, h, Q, M, s, vAw, vFl, vWh, X, Y, Z, vXw, vYw, vZw, vC, vNc, vTerm,
                                           vNbb, vNcb, vFl4, vZ, vD);
        vfloat J2, C2, h2;
        AppearanceModel::jchFromXyzVec(J2, C2, h2, vAw, vFl, X, Y, Z, vXw, vYw, vZw, vC, vNc, vTerm, vNbb, vNcb, vZ,
                                       vD);
        vfloat Xb, Yb, Zb;
        AppearanceModel::xyzFromJchVec(Xb, Yb, Zb, J, C, h, vXw, vYw, vZw, vNc, vTerm, vNbb, vNcb, vFl, vD, vAw,
                                       vInvCz);
        for (int l = 0; l < 4; ++l) {
            const RefCorrelates r = e.forward(xs[i + l], ys[i + l], zs[i + l]);
            expectSameFloat(J[l], r.J, "J", l);
            expectSameFloat(C[l], r.C, "C", l);
            expectSameFloat(h[l], r.h, "h", l);
            expectSameFloat(M[l], r.M, "M", l);
            // The 4-lane form raises a tiny positive Q, which changes s too, so lanes in that
            // range are skipped here and covered by the test of tiny brightness. A negative or NaN
            // Q fails both conditions and is skipped as well.
            if (r.Q >= 0.0001f || r.Q == 0.f) {
                expectSameFloat(Q[l], r.Q, "Q", l);
                expectSameFloat(s[l], r.s, "s", l);
            }
            expectSameFloat(J2[l], r.J, "J (short form)", l);
            expectSameFloat(C2[l], r.C, "C (short form)", l);
            expectSameFloat(h2[l], r.h, "h (short form)", l);
            float X1, Y1, Z1;
            // The scalar inverse is given the lane's own J, C and h, so a difference found here
            // comes from the inverse and not from the forward step.
            e.inverse(J[l], C[l], h[l], X1, Y1, Z1);
            expectSameFloat(Xb[l], X1, "X", l);
            expectSameFloat(Yb[l], Y1, "Y", l);
            expectSameFloat(Zb[l], Z1, "Z", l);
        }
    }
}

TEST(AppearanceModel, FourLaneStepsMatchTheScalarSteps)
{
    std::mt19937 rng(11);
    // The arrays are plain numbers fed to several functions in different roles, not colours.
    // Reaching +-500 takes decompression past its bound of 399.99 on both sides.
    const std::vector<float> x = randomValues(rng, 64, -500.f, 500.f);
    const std::vector<float> y = randomValues(rng, 64, -500.f, 500.f);
    const std::vector<float> h = randomValues(rng, 64, 0.f, 360.f);
    const std::vector<float> t = randomValues(rng, 64, 0.f, 200.f);
    // These and the 4000 below are repeated as literals in the scalar calls and have to be changed
    // together with them.
    const vfloat fl = F2V(0.7f), nbb = F2V(1.0003f);
    for (std::size_t i = 0; i < x.size(); i += 4) {
        const vfloat vx = LVFU(&x[i]), vy = LVFU(&y[i]), vh = LVFU(&h[i]), vt = LVFU(&t[i]);
        const vfloat comp = AppearanceModel::compressResponseVec(vx, fl);
        const vfloat decomp = AppearanceModel::decompressResponseVec(vx, fl);
        vfloat a, b, ra, ga, ba, m0, m1, m2;
        AppearanceModel::opponentFromHueChromaVec(a, b, vh, F2V(4000.f), vt, nbb, vy);
        AppearanceModel::compressedConesFromAchromaticVec(ra, ga, ba, vy, vx, vh, nbb);
        AppearanceModel::xyzFromHpeVec(vx, vy, vh, m0, m1, m2);
        for (int l = 0; l < 4; ++l) {
            const std::size_t k = i + l;
            expectSameFloat(comp[l], AppearanceModel::compressResponse(x[k], 0.7f), "compress", l);
            expectSameFloat(decomp[l], AppearanceModel::decompressResponse(x[k], 0.7f), "decompress", l);
            float sa, sb, sr, sg, sbb, s0, s1, s2;
            AppearanceModel::opponentFromHueChroma(sa, sb, h[k], 4000.f, t[k], 1.0003f, y[k]);
            expectSameFloat(a[l], sa, "a", l);
            expectSameFloat(b[l], sb, "b", l);
            AppearanceModel::compressedConesFromAchromatic(sr, sg, sbb, y[k], x[k], h[k], 1.0003f);
            expectSameFloat(ra[l], sr, "R'a", l);
            expectSameFloat(ba[l], sbb, "B'a", l);
            AppearanceModel::xyzFromHpe(x[k], y[k], h[k], s0, s1, s2);
            expectSameFloat(m0[l], s0, "X", l);
            expectSameFloat(m1[l], s1, "Y", l);
        }
    }
}

// Only the 4-lane form raises a tiny positive Q to 0.0001.
TEST(AppearanceModel, TinyBrightnessIsGuardedOnlyInTheFourLaneForm)
{
    const EngineConditions e(kViewings[0]);
    const float wh = 1e-6f; // scales Q far below 0.0001
    float J, C, h, Q, M, s;
    AppearanceModel::jchFromXyzFull(J, C, h, Q, M, s, e.aw, e.fl, wh, 30.f, 20.f, 10.f, e.xw, e.yw, e.zw, e.c, e.nc,
                                    e.chromaTerm, e.nbb, e.ncb, e.flPow025, e.z, e.d);
    // Asserted first, because the comparison with the 4-lane form has a point only while Q lies
    // between zero and 0.0001.
    ASSERT_GT(Q, 0.f);
    ASSERT_LT(Q, 0.0001f);
    EXPECT_NEAR(s, 100.0 * std::sqrt(double(M) / Q), 1e-4 * s);

    vfloat vJ, vC, vh, vQ, vM, vs;
    AppearanceModel::jchFromXyzFullVec(vJ, vC, vh, vQ, vM, vs, F2V(e.aw), F2V(e.fl), F2V(wh), F2V(30.f), F2V(20.f),
                                       F2V(10.f), F2V(e.xw), F2V(e.yw), F2V(e.zw), F2V(e.c), F2V(e.nc),
                                       F2V(e.chromaTerm), F2V(e.nbb), F2V(e.ncb), F2V(e.flPow025), F2V(e.z), F2V(e.d));
    EXPECT_EQ(vQ[0], 0.0001f);
    // s must be computed from the raised Q, so it comes out smaller than the scalar s for the same
    // M.
    EXPECT_NEAR(vs[0], 100.0 * std::sqrt(double(M) / 0.0001), 1e-4 * vs[0]);
}

TEST(AppearanceModel, StrengthCurveCases)
{
    // With a = 50 and b = 0.5 the result 0.71875 lies halfway between 0.5 and 1 - 0.5^4 = 0.9375.
    // With a = -50 and b = 0.8 it is 0.8 * (1 - 0.5) = 0.4.
    struct Row {
        const char* name;
        float a, b, ceiling, expected;
    } rows[] = {
        {"positive amount eases towards one", 50.f, 0.5f, 1.5f, 0.71875f},
        {"negative amount scales down", -50.f, 0.8f, 1.5f, 0.4f},
        {"value at or above one is kept", 100.f, 1.2f, 0.5f, 1.2f},
        {"eased value is held at the ceiling", 100.f, 0.9f, 0.95f, 0.95f},
        {"ceiling below the value keeps the value", 100.f, 0.9f, 0.5f, 0.9f},
        {"zero amount changes nothing", 0.f, 0.3f, 1.5f, 0.3f},
        {"amount not a number changes nothing", std::nanf(""), 0.3f, 1.5f, 0.3f},
    };
    for (const Row& r : rows) {
        // No row expects -1, so a call that left out unwritten would fail.
        float out = -1.f;
        AppearanceModel::applyStrengthCurve(r.a, r.b, out, r.ceiling);
        EXPECT_NEAR(out, r.expected, 1e-6f) << r.name;
    }
}

TEST(AppearanceModel, LightnessCurveIdentityWithoutSliders)
{
    LUTf table(32768, 0);
    LUTu histogram(32768, 0, true);
    // The contrast is not quite zero here, yet the table must remain the identity.
    AppearanceModel::buildLightnessCurve(0.f, 0.000005f, histogram, table);
    for (int i = 0; i < 32768; i += 97) {
        // The allowance grows in steps with i, as i / 1000 is an integer division: 0.002 at the
        // start and 0.002 * 33 = 0.066 from 32000 on.
        EXPECT_NEAR(table[i], float(i), 2e-3f * (1 + i / 1000)) << i;
    }
    // Checked separately, since steps of 97 end at 32689 and miss the last entry.
    EXPECT_NEAR(table[32767], 32767.f, 0.01f);
}

TEST(AppearanceModel, LightnessCurveBrightnessAndContrastShapes)
{
    LUTu histogram(32768, 0, true);
    // Equal counts from 8000 to 23999 put the mean at 15999.5, the pivot that the contrast checks
    // below rely on.
    for (int i = 8000; i < 24000; ++i) {
        histogram[i] = 3;
    }
    // Passed in without a size, so the function has to size the table itself; dark is passed in
    // already sized.
    LUTf bright;
    AppearanceModel::buildLightnessCurve(40.f, 0.f, histogram, bright);
    ASSERT_EQ(bright.getSize(), 32768u);
    LUTf dark(32768, 0);
    AppearanceModel::buildLightnessCurve(-40.f, 0.f, histogram, dark);
    // A brightness curve that fell anywhere would swap the order of two tones, so both directions
    // must rise or stay level throughout.
    for (int i = 1; i < 32768; ++i) {
        ASSERT_GE(bright[i], bright[i - 1]) << i;
        ASSERT_GE(dark[i], dark[i - 1]) << i;
    }
    EXPECT_GT(bright[16384], 16384.f + 500.f);
    EXPECT_LT(dark[16384], 16384.f - 500.f);
    EXPECT_GE(bright[0], 0.f);
    EXPECT_LE(bright[32767], 32767.f);

    // Contrast pivots on the histogram's mean (here the middle): the darker
    // side goes down, the lighter side up.
    LUTf contrast(32768, 0);
    AppearanceModel::buildLightnessCurve(0.f, 50.f, histogram, contrast);
    EXPECT_LT(contrast[8000], 8000.f - 200.f);
    EXPECT_GT(contrast[24000], 24000.f + 200.f);
    // The pivot may shift a little, but by far less than the range of the curve.
    EXPECT_NEAR(contrast[16000], 16000.f, 300.f);
}

TEST(AppearanceModel, LightnessContrastWithoutCountsIsLeftOut)
{
    // With no counts there is no mean to pivot on, and dividing by their sum would give NaN. The
    // contrast of 60 must then have no effect.
    LUTu empty(32768, 0, true);
    LUTf table(32768, 0);
    AppearanceModel::buildLightnessCurve(0.f, 60.f, empty, table);
    // A histogram without any entries must behave like one filled with zeros, and the unsized
    // table must come out the same.
    LUTu none;
    LUTf other;
    AppearanceModel::buildLightnessCurve(0.f, 60.f, none, other);
    for (int i = 0; i < 32768; i += 211) {
        ASSERT_TRUE(std::isfinite(table[i]));
        EXPECT_NEAR(table[i], float(i), 0.01f + 1e-6f * i);
        EXPECT_EQ(other[i], table[i]);
    }
}

// Reds whose b is a rounding error below 0: the hue angle wraps to 2 pi in
// float, and must still come out below 360 degrees.
TEST(AppearanceModel, HueJustBelowZeroWrapsToZero)
{
    const EngineConditions e(kViewings[0]);
    const float reds[][3] = {{4.4f, 2.f, 1.76965463f}, {11.f, 5.f, 4.42354059f}, {13.2000008f, 6.f, 5.30807257f}};
    for (const auto& p : reds) {
        const RefCorrelates c = e.forward(p[0], p[1], p[2]);
        EXPECT_GE(c.h, 0.f);
        // Floats near 2 pi are about 4.8e-7 apart, so an angle such as -1e-7 plus 2 pi rounds to 2
        // pi itself and would read as 360 degrees.
        EXPECT_LT(c.h, 360.f);
        vfloat J, C, h;
        AppearanceModel::jchFromXyzVec(J, C, h, F2V(e.aw), F2V(e.fl), F2V(p[0]), F2V(p[1]), F2V(p[2]), F2V(e.xw),
                                       F2V(e.yw), F2V(e.zw), F2V(e.c), F2V(e.nc), F2V(e.chromaTerm), F2V(e.nbb),
                                       F2V(e.ncb), F2V(e.z), F2V(e.d));
        // The wrap must happen in the 4-lane form too, with the same resulting hue.
        EXPECT_EQ(h[0], c.h);
    }
}
