// Gamut fitting against a double-precision LCh → XYZ → RGB reference: colours
// inside stay as they are, colours outside end inside at their own hue, close
// to the boundary; the loop's fixed rules; and bad input stays finite.
#include "kxengine/colour/gamutfitting.h"
#include "kxengine/colour/gamutfitlanes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "kxengine/colour/colorconversions.h"
#include "kxengine/colour/colortableset.h"
#include "kxengine/core/iccstore.h"

using namespace kxengine;

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kKappa = 24389.0 / 27.0;
constexpr double kWhiteX = 0.9642;
constexpr double kWhiteZ = 0.8249;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Compares bit patterns, so 0 and -0 differ and a NaN equals the same NaN, neither of which ==
// would tell.
bool sameBits(float a, float b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

void fillTables()
{
    // The static is initialised on the first call, so the tables are filled once however often
    // this is called.
    static const bool filled = [] {
        ColorMath::initTables();
        return true;
    }();
    (void)filled;
}

struct Rgb {
    double r, g, b;
    double lo() const { return std::min(r, std::min(g, b)); }
    double hi() const { return std::max(r, std::max(g, b)); }
};

struct Xyz {
    double x, y, z;
};

// A cube above 6/29 and a straight line below; both give 216/24389 at 6/29, so the two pieces join
// without a step. It undoes fForward.
double fInverse(double t)
{
    const double delta = 6.0 / 29.0;
    return t > delta ? t * t * t : 3.0 * delta * delta * (t - 4.0 / 29.0);
}

double fForward(double t)
{
    const double eps = 216.0 / 24389.0;
    return t > eps ? std::cbrt(t) : (kKappa * t + 16.0) / 116.0;
}

// LCh (L*, plain chroma, radians) to XYZ, engine scale; scale 1 for unit.
Xyz xyzOfLch(double L, double C, double h, double scale = 65535.0)
{
    // The fit's results are turned back into colours here, in double precision. Lightness 8 gives
    // fy = 24 / 116 = 6 / 29, so darker colours use the linear piece of fInverse. A negative C
    // flips both terms, the same as turning the hue by half a circle.
    const double fy = (L + 16.0) / 116.0;
    const double fx = fy + C * std::cos(h) / 500.0;
    const double fz = fy - C * std::sin(h) / 200.0;
    return {fInverse(fx) * kWhiteX * scale, fInverse(fy) * scale, fInverse(fz) * kWhiteZ * scale};
}

// The argument type picks the direction: an Xyz takes an XYZ-to-RGB matrix and returns Rgb, and
// the overload below goes the other way.
Rgb times(const double m[3][3], const Xyz& v)
{
    return {m[0][0] * v.x + m[0][1] * v.y + m[0][2] * v.z, m[1][0] * v.x + m[1][1] * v.y + m[1][2] * v.z,
            m[2][0] * v.x + m[2][1] * v.y + m[2][2] * v.z};
}

Xyz times(const double m[3][3], const Rgb& v)
{
    return {m[0][0] * v.r + m[0][1] * v.g + m[0][2] * v.b, m[1][0] * v.r + m[1][1] * v.g + m[1][2] * v.b,
            m[2][0] * v.r + m[2][1] * v.g + m[2][2] * v.b};
}

Rgb rgbOfLch(double L, double C, double h, const double m[3][3], double scale = 65535.0)
{
    return times(m, xyzOfLch(L, C, h, scale));
}

// In range as the fit defines it: nothing below 0, and either nothing above
// the top or everything above it; tol absorbs single-precision rounding.
bool inRange(const Rgb& c, double top, double tol)
{
    // A negative tol tightens the test instead: with top 65535 and tol -2, the lowest channel must
    // be at least 2 and the highest at most 65533, which picks colours clearly inside.
    if (c.lo() < -tol) {
        return false;
    }
    return c.hi() <= top + tol || c.lo() > top - tol;
}

struct Lab {
    double L, a, b; // L*, a*, b*
};

Lab labOfXyz(const Xyz& v)
{
    // Divides by the white at engine scale, so it expects XYZ up to 65535 and not the unit scale
    // of xyzOfLch with scale 1.
    const double fx = fForward(v.x / (kWhiteX * 65535.0));
    const double fy = fForward(v.y / 65535.0);
    const double fz = fForward(v.z / (kWhiteZ * 65535.0));
    return {116.0 * fy - 16.0, 500.0 * (fx - fy), 200.0 * (fy - fz)};
}

const double (*xyzToRgb(const std::string& space))[3]
{
    return ICCStore::instance()->xyzToRgbMatrix(space);
}

const double (*rgbToXyz(const std::string& space))[3]
{
    return ICCStore::instance()->rgbToXyzMatrix(space);
}

void toFloat(const double m[3][3], float out[3][3], double scale = 1.0)
{
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            out[i][j] = static_cast<float>(m[i][j] * scale);
        }
    }
}

const std::vector<std::string> kSpaces = {"sRGB", "Adobe RGB", "ProPhoto", "WideGamut", "Rec2020", "ACESp1"};

// The four forms behind one call shape; WithHueF works at unit scale.
enum class Form { ByHue, Pair, PairNaNAngle, WithHueF, F };

// Values the chosen form does not return stay NaN, so a test that reads them by mistake fails
// instead of passing on a stale number.
struct FitResult {
    float L, C;
    Rgb rgb; // as returned, where the form returns it
    float saturation;
};

// L and C come in by value and their copies are fitted in place, so callers can compare the result
// with what they passed. The sine and cosine are formed once in single precision, and the forms
// that take a pair get the same one.
FitResult runFit(Form form, float L, float C, float h, const std::string& space, bool allowAbove = false,
                 float factor = 0.96f)
{
    const double(*m)[3] = xyzToRgb(space);
    float fm[3][3];
    toFloat(m, fm);
    float sinH = std::sin(h), cosH = std::cos(h);
    float r = kNaN, g = kNaN, b = kNaN, s = kNaN;
    switch (form) {
    case Form::ByHue:
        ColorMath::fitLchIntoGamutByHue(h, &L, &C, &r, &g, &b, m, allowAbove, 0.15f, factor);
        break;
    case Form::Pair:
        ColorMath::fitLchIntoGamut(h, sinH, cosH, &L, &C, &r, &g, &b, m, allowAbove, 0.15f, factor);
        break;
    case Form::PairNaNAngle:
        // The angle is withheld as NaN while the pair still carries the hue.
        ColorMath::fitLchIntoGamut(kNaN, sinH, cosH, &L, &C, &r, &g, &b, m, allowAbove, 0.15f, factor);
        break;
    case Form::WithHueF:
        // This form and the next get the same float matrix, yet their ranges end at 1 and at
        // 65535, which topOf tells the tests.
        ColorMath::fitLchIntoGamutWithHueF(h, sinH, cosH, &L, &C, &s, fm, allowAbove, 0.15f, factor);
        break;
    case Form::F:
        ColorMath::fitLchIntoGamutF(sinH, cosH, &L, &C, fm, allowAbove, 0.15f, factor);
        break;
    }
    return {L, C, {r, g, b}, s};
}

bool returnsRgb(Form form)
{
    return form == Form::ByHue || form == Form::Pair || form == Form::PairNaNAngle;
}

double topOf(Form form)
{
    return form == Form::WithHueF ? 1.0 : 65535.0;
}

const std::vector<Form> kForms = {Form::ByHue, Form::Pair, Form::PairNaNAngle, Form::WithHueF, Form::F};

class GamutFitting : public ::testing::Test {
protected:
    static void SetUpTestSuite() { fillTables(); }
};

} // namespace

TEST_F(GamutFitting, ColoursInsideTheSpaceAreLeftExactlyAsTheyAre)
{
    std::mt19937 rng(7);
    // Channels stay 800 or more from both ends of the range, so rounding to float cannot put a
    // colour outside and trigger the fit.
    std::uniform_real_distribution<double> channel(800.0, 64500.0);
    for (const std::string& space : kSpaces) {
        for (int n = 0; n < 200; ++n) {
            const Rgb rgb{channel(rng), channel(rng), channel(rng)};
            const Lab lab = labOfXyz(times(rgbToXyz(space), rgb));
            const float L = static_cast<float>(lab.L);
            const float C = static_cast<float>(std::hypot(lab.a, lab.b));
            const float h = static_cast<float>(std::atan2(lab.b, lab.a));
            for (const Form form : kForms) {
                SCOPED_TRACE(space + " form " + std::to_string(static_cast<int>(form)) + " rgb " +
                             std::to_string(rgb.r) + " " + std::to_string(rgb.g) + " " + std::to_string(rgb.b));
                const FitResult f = runFit(form, L, C, h, space);
                // Equality is exact: a colour that is inside must come back as the same floats,
                // not as the result of a conversion and back.
                EXPECT_EQ(f.L, L);
                EXPECT_EQ(f.C, C);
                if (returnsRgb(form)) {
                    EXPECT_NEAR(f.rgb.r, rgb.r, 2.0);
                    EXPECT_NEAR(f.rgb.g, rgb.g, 2.0);
                    EXPECT_NEAR(f.rgb.b, rgb.b, 2.0);
                }
                if (form == Form::WithHueF) {
                    // Saturation is taken as in HSV, 1 minus lowest over highest channel, so the
                    // unit scale of this form cancels out.
                    EXPECT_NEAR(f.saturation, 1.0 - rgb.lo() / rgb.hi(), 1e-4);
                }
            }
        }
    }
}

TEST_F(GamutFitting, ColoursOutsideEndInsideAtTheirHueAndNearTheBoundary)
{
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> lightness(0.5, 99.5);
    std::uniform_real_distribution<double> chroma(0.0, 260.0);
    std::uniform_real_distribution<double> hue(-kPi, kPi);
    int outside = 0;
    for (const std::string& space : kSpaces) {
        const double(*m)[3] = xyzToRgb(space);
        for (int n = 0; n < 300; ++n) {
            const float L = static_cast<float>(lightness(rng));
            const float C = static_cast<float>(chroma(rng));
            const float h = static_cast<float>(hue(rng));
            // Colours already inside, or with all three channels above the top, are skipped: the
            // fit leaves them alone, which other tests cover.
            if (inRange(rgbOfLch(L, C, h, m), 65535.0, 1.0)) {
                continue;
            }
            ++outside;
            for (const Form form : kForms) {
                SCOPED_TRACE(space + " form " + std::to_string(static_cast<int>(form)) + " L " + std::to_string(L) +
                             " C " + std::to_string(C) + " h " + std::to_string(h));
                const double top = topOf(form);
                const FitResult f = runFit(form, L, C, h, space);
                ASSERT_TRUE(std::isfinite(f.L) && std::isfinite(f.C));
                EXPECT_LE(f.C, C);
                EXPECT_GE(f.C, 0.f);
                // The fitted colour, at the hue it was given.
                const Rgb fitted = rgbOfLch(f.L, f.C, h, m, top);
                // The tolerance is relative to the top, about 1.3 at 65535 and 0.00002 at unit
                // scale.
                EXPECT_TRUE(inRange(fitted, top, top * 2e-5))
                    << fitted.r << " " << fitted.g << " " << fitted.b;
                if (returnsRgb(form)) {
                    EXPECT_NEAR(f.rgb.r, fitted.r, 2.0);
                    EXPECT_NEAR(f.rgb.g, fitted.g, 2.0);
                    EXPECT_NEAR(f.rgb.b, fitted.b, 2.0);
                }
                // Shrinking stops at the first chroma step inside: where the
                // lightness never moved, the step before was still outside.
                if (f.L == L && f.C > 3.f) {
                    // The default factor is 0.96, so a chroma of 92.16 came from 96, and 96 must
                    // still be outside. The negative tolerance counts a colour that just touches
                    // the boundary as outside, so rounding cannot fail the check.
                    const Rgb before = rgbOfLch(L, f.C / 0.96, h, m, top);
                    EXPECT_FALSE(inRange(before, top, -top * 1e-5))
                        << before.r << " " << before.g << " " << before.b;
                }
            }
        }
    }
    // Guards against a run in which nearly all samples were skipped and nothing was tested.
    EXPECT_GT(outside, 500);
}

TEST_F(GamutFitting, TheLoopsFixedRules)
{
    const double(*m)[3] = xyzToRgb("sRGB");
    struct Row {
        const char* name;
        float L, C, h;
        bool allowAbove;
    };
    // Preconditions are checked against the reference, so each row tests the
    // case it names.
    const Row rows[] = {
        {"dark saturated blue lifted to the floor of its chroma", 2.f, 170.f, -1.2f, false},
        {"the same colour at hue 0 keeps its lightness", 2.f, 170.f, 0.f, false},
        {"one channel above the top with allow above", 95.f, 60.f, 1.6f, true},
        {"all three channels above the top", 104.f, 2.f, 0.5f, false},
        {"lightness above 99.999 in the high case", 100.f, 60.f, 1.6f, false}, // and 100.5, 120
    };

    {
        SCOPED_TRACE(rows[0].name);
        ASSERT_LT(rgbOfLch(2, 170, -1.2, m).lo(), 0.0);
        for (const Form form : {Form::ByHue, Form::Pair, Form::PairNaNAngle, Form::WithHueF}) {
            const FitResult f = runFit(form, rows[0].L, rows[0].C, rows[0].h, "sRGB");
            EXPECT_GT(f.C, 3.f);
            // The lightness is raised to exactly 5 and kept there while the chroma stays above 3,
            // so the colour has been lifted and not merely greyed until it fitted.
            EXPECT_EQ(f.L, 5.f);
        }
        // Blue floors are not part of the plain single-precision form.
        EXPECT_LT(runFit(Form::F, 2.f, 170.f, -1.2f, "sRGB").L, 5.f);
    }
    {
        SCOPED_TRACE(rows[1].name);
        ASSERT_LT(rgbOfLch(2, 170, 0, m).lo(), 0.0);
        for (const Form form : kForms) {
            const FitResult f = runFit(form, rows[1].L, rows[1].C, rows[1].h, "sRGB");
            EXPECT_GT(f.C, 3.f);
            // At hue 0 no floor applies, so shrinking the chroma alone must bring the colour in.
            EXPECT_EQ(f.L, 2.f);
        }
    }
    {
        SCOPED_TRACE(rows[2].name);
        const Rgb c = rgbOfLch(95, 60, 1.6, m);
        // The margins of 100 keep the case unambiguous: the highest channel is above the top, none
        // is near 0, and the lowest is below the top, so it is not the all-above case.
        ASSERT_GT(c.hi(), 65535.0 + 100.0);
        ASSERT_GT(c.lo(), 100.0);
        ASSERT_LT(c.lo(), 65535.0 - 100.0);
        for (const Form form : {Form::ByHue, Form::Pair, Form::F}) {
            const FitResult f = runFit(form, rows[2].L, rows[2].C, rows[2].h, "sRGB", true);
            EXPECT_EQ(f.L, 95.f);
            EXPECT_EQ(f.C, 60.f);
        }
        // Without the permission the same colour is fitted.
        EXPECT_LT(runFit(Form::ByHue, 95.f, 60.f, 1.6f, "sRGB", false).C, 60.f);
    }
    {
        SCOPED_TRACE(rows[3].name);
        // inRange counts a colour with all three channels above the top as fitting, so nothing may
        // move, even without allowAbove.
        ASSERT_GT(rgbOfLch(104, 2, 0.5, m).lo(), 65535.0 + 100.0);
        for (const Form form : kForms) {
            const FitResult f = runFit(form, rows[3].L, rows[3].C, rows[3].h, "sRGB");
            EXPECT_EQ(f.L, 104.f);
            EXPECT_EQ(f.C, 2.f);
        }
    }
    {
        SCOPED_TRACE(rows[4].name);
        const Rgb c = rgbOfLch(100, 60, 1.6, m);
        ASSERT_GT(c.hi(), 65535.0);
        ASSERT_LE(c.lo(), 65535.0);
        ASSERT_GE(c.lo(), 0.0);
        // The restart colour has to be out of range itself, or the comparison below would hold
        // without any chroma being shrunk.
        const Rgb reset = rgbOfLch(99.98, 60, 1.6, m);
        ASSERT_GT(reset.hi(), 65535.0);
        ASSERT_GE(reset.lo(), 0.0);
        // Every lightness above 99.999 restarts from 99.98, so they all take
        // the path of a colour that starts there.
        for (const Form form : {Form::ByHue, Form::Pair, Form::F}) {
            const FitResult start = runFit(form, 99.98f, 60.f, 1.6f, "sRGB");
            for (const float L : {100.f, 100.5f, 120.f}) {
                const FitResult f = runFit(form, L, 60.f, 1.6f, "sRGB");
                EXPECT_EQ(f.L, start.L) << L;
                EXPECT_EQ(f.C, start.C) << L;
            }
        }
    }
}

TEST_F(GamutFitting, NaNAngleIsFormedFromThePairWhenTheBlueFloorsNeedIt)
{
    // Blue, dark and very saturated: the blue floors decide the result, so an
    // angle formed from the pair must land on the same lightness.
    for (const float h : {-1.2f, -1.0f, -1.5f, 2.f}) {
        for (const float C : {60.f, 130.f, 170.f}) {
            SCOPED_TRACE(h);
            const FitResult given = runFit(Form::Pair, 1.f, C, h, "sRGB");
            // The two calls differ in the angle alone; the pair is the same, so a difference in
            // lightness can come from nowhere but the rebuilt angle.
            const FitResult formed = runFit(Form::PairNaNAngle, 1.f, C, h, "sRGB");
            EXPECT_EQ(formed.L, given.L);
            EXPECT_EQ(formed.C, given.C);
        }
    }
}

TEST_F(GamutFitting, HugeChromaCostsNoMoreThanTheCeiling)
{
    // A chroma beyond the ceiling is cut to it on its first failing pass, so
    // it follows the ceiling's own path and cannot take thousands of passes.
    const float ceiling = ColorMath::kFitChromaCeiling;
    for (const Form form : kForms) {
        const FitResult reference = runFit(form, 50.f, ceiling, 0.7f, "sRGB");
        for (const float C : {1e6f, 1e30f, std::numeric_limits<float>::max(), kInf}) {
            SCOPED_TRACE(C);
            const FitResult f = runFit(form, 50.f, C, 0.7f, "sRGB");
            EXPECT_EQ(f.L, reference.L);
            EXPECT_EQ(f.C, reference.C);
        }
    }
    // Negative infinity is a chroma on the opposite hue; it ends inside too.
    const FitResult negative = runFit(Form::ByHue, 50.f, -kInf, 0.7f, "sRGB");
    ASSERT_TRUE(std::isfinite(negative.L) && std::isfinite(negative.C));
    // The negative chroma is passed on unchanged with hue 0.7, since xyzOfLch reads it as the
    // opposite hue.
    EXPECT_TRUE(inRange(rgbOfLch(negative.L, negative.C, 0.7, xyzToRgb("sRGB")), 65535.0, 2.0));
}

TEST_F(GamutFitting, BadInputEndsFiniteAndInside)
{
    const double(*m)[3] = xyzToRgb("sRGB");
    struct Row {
        const char* name;
        float L, C, h, factor;
    };
    // A factor of 1 leaves the chroma where it is and a NaN one would turn it into NaN, so the fit
    // cannot rely on multiplying by it and must still end inside.
    const Row rows[] = {
        {"NaN lightness", kNaN, 40.f, 0.5f, 0.96f},
        {"NaN chroma", 50.f, kNaN, 0.5f, 0.96f},
        {"NaN hue", 50.f, 200.f, kNaN, 0.96f},
        {"infinite hue", 50.f, 200.f, kInf, 0.96f},
        {"infinite lightness", kInf, 200.f, 0.5f, 0.96f},
        {"huge finite lightness", 1e30f, 200.f, 0.5f, 0.96f},
        {"chroma factor 1 never shrinks", 50.f, 200.f, 0.5f, 1.f},
        {"NaN chroma factor", 50.f, 200.f, 0.5f, kNaN},
        {"negative chroma factor", 50.f, 200.f, 0.5f, -0.5f},
        {"very negative lightness", -1e30f, 100.f, -1.2f, 0.96f},
    };
    for (const Row& row : rows) {
        for (const Form form : kForms) {
            SCOPED_TRACE(std::string(row.name) + " form " + std::to_string(static_cast<int>(form)));
            const FitResult f = runFit(form, row.L, row.C, row.h, "sRGB", false, row.factor);
            ASSERT_TRUE(std::isfinite(f.L));
            ASSERT_TRUE(std::isfinite(f.C));
            if (returnsRgb(form)) {
                EXPECT_TRUE(std::isfinite(f.rgb.r) && std::isfinite(f.rgb.g) && std::isfinite(f.rgb.b));
            }
            if (form == Form::WithHueF) {
                EXPECT_TRUE(std::isfinite(f.saturation));
            }
            // A non-finite hue means no hue at all: the colour is a grey.
            const double h = std::isfinite(row.h) ? row.h : 0.0;
            const double top = topOf(form);
            // Without a usable hue the reference colour cannot be formed, so zero chroma is
            // checked instead.
            if (std::isfinite(row.h)) {
                EXPECT_TRUE(inRange(rgbOfLch(f.L, f.C, h, m, top), top, top * 2e-5));
            } else {
                EXPECT_EQ(f.C, 0.f);
            }
        }
    }
}

TEST_F(GamutFitting, BlackStaysBlack)
{
    for (const Form form : kForms) {
        SCOPED_TRACE(static_cast<int>(form));
        const FitResult f = runFit(form, 0.f, 0.f, 0.f, "sRGB");
        EXPECT_EQ(f.L, 0.f);
        EXPECT_EQ(f.C, 0.f);
        if (returnsRgb(form)) {
            EXPECT_EQ(f.rgb.r, 0.0);
            EXPECT_EQ(f.rgb.g, 0.0);
            EXPECT_EQ(f.rgb.b, 0.0);
        }
        if (form == Form::WithHueF) {
            // Black makes lowest over highest 0 / 0, so the saturation has to come out as 0 and
            // not as NaN.
            EXPECT_EQ(f.saturation, 0.f);
        }
    }
}

TEST_F(GamutFitting, DegenerateMatrixStillEnds)
{
    // A space whose grey axis lies outside the range can never be reached;
    // the pass cap ends the loop with finite values.
    const double negative[3][3] = {{-1, 0, 0}, {0, -1, 0}, {0, 0, -1}};
    float L = 50.f, C = 80.f, r, g, b;
    ColorMath::fitLchIntoGamutByHue(0.3f, &L, &C, &r, &g, &b, negative, false, 0.15f, 0.96f);
    EXPECT_TRUE(std::isfinite(L) && std::isfinite(C) && std::isfinite(r) && std::isfinite(g) && std::isfinite(b));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Red is NaN for each colour here, and ordering comparisons with NaN are false, so a range
    // test written as comparisons can be misled either way; the output must still be finite.
    const double broken[3][3] = {{nan, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    // The first call changed L and C in place, so they are set again.
    L = 50.f;
    C = 80.f;
    ColorMath::fitLchIntoGamutByHue(0.3f, &L, &C, &r, &g, &b, broken, false, 0.15f, 0.96f);
    EXPECT_TRUE(std::isfinite(L) && std::isfinite(C) && std::isfinite(r) && std::isfinite(g) && std::isfinite(b));
}

TEST_F(GamutFitting, QueueFitEqualsTheScalarFitColourByColour)
{
    // A grid of lightness, chroma and hue (blue hues among them), then the
    // arguments the scalar form first changes: NaN, infinite, huge,
    // negative and subnormal values, a NaN angle and a broken pair.
    std::vector<float> h, sinH, cosH, L, C;
    // Keeps the five arrays in step; the sine and cosine are given separately from the angle so a
    // row can make them disagree.
    const auto add = [&](float l, float c, float angle, float s, float co) {
        L.push_back(l);
        C.push_back(c);
        h.push_back(angle);
        sinH.push_back(s);
        cosH.push_back(co);
    };
    // -0 is among the values because sameBits would show a lost sign, and 99.995 and 100.5 lie on
    // either side of the 99.999 above which the lightness restarts.
    for (float l : {-5.f, -0.f, 0.05f, 5.f, 8.f, 30.f, 60.f, 95.f, 99.995f, 100.5f, 150.f}) {
        for (float c : {0.f, 2.f, 3.5f, 40.f, 95.f, 130.f, 170.f, 300.f, 5000.f}) {
            for (int k = 0; k < 24; ++k) {
                // Steps of 15 degrees, shifted by 0.01 so that no angle falls on an axis, where a
                // sine or cosine is 0 or 1.
                const float angle = static_cast<float>(-kPi + 2.0 * kPi * k / 24.0) + 0.01f;
                add(l, c, angle, std::sin(angle), std::cos(angle));
            }
            add(l, c, -1.2f, std::sin(-1.2f), std::cos(-1.2f));
        }
    }
    const float s = std::sin(-1.2f), co = std::cos(-1.2f);
    add(kNaN, 40.f, -1.2f, s, co);
    add(50.f, kNaN, -1.2f, s, co);
    add(50.f, kInf, -1.2f, s, co);
    add(50.f, -kInf, -1.2f, s, co);
    add(50.f, -80.f, -1.2f, s, co);
    add(1e7f, 40.f, -1.2f, s, co);
    add(-kInf, 40.f, -1.2f, s, co);
    add(20.f, 1e-42f, -1.2f, s, co);
    add(20.f, 130.f, kNaN, s, co);
    add(20.f, 130.f, -1.2f, kInf, co);
    add(20.f, 130.f, -1.2f, kNaN, kNaN);
    // This comes to 11 * 9 * 25 + 11 = 2486 colours, which leaves a remainder of 2 with four lanes
    // and 6 with eight; three fewer leaves 3 in both cases.
    const int count = static_cast<int>(L.size());

    struct Rule {
        float lStep, factor;
    };
    // The rules include a NaN step and a factor above 1, which would grow the chroma; the queue
    // has to treat them as the scalar form does.
    const Rule rules[] = {{0.15f, 0.96f}, {kNaN, 0.96f}, {0.15f, 1.5f}, {0.5f, 0.8f}};
    std::vector<LaneWidth> widths{LaneWidth::Sse};
    // Eight-lane code can run only where the processor has AVX2, so that width is added after
    // asking.
    if (avx2Available()) {
        widths.push_back(LaneWidth::Avx2);
    }
    for (const std::string& space : {std::string("sRGB"), std::string("ProPhoto")}) {
        for (bool allowAbove : {false, true}) {
            for (const Rule& rule : rules) {
                for (LaneWidth lanes : widths) {
                    // All of them, and a count that leaves lanes empty at the end.
                    for (int n : {count, count - 3, 5}) {
                        SCOPED_TRACE(testing::Message() << space << " above " << allowAbove << " step " << rule.lStep
                                                        << " factor " << rule.factor << " lanes "
                                                        << (lanes == LaneWidth::Avx2 ? 8 : 4) << " count " << n);
                        // The outputs start at -1, so an entry the queue did not write shows up
                        // against the scalar result.
                        std::vector<float> fittedL(n, -1.f), fittedC(n, -1.f);
                        ColorMath::fitLchIntoGamutQueue(h.data(), sinH.data(), cosH.data(), L.data(), C.data(), n,
                                                        fittedL.data(), fittedC.data(), xyzToRgb(space), allowAbove,
                                                        rule.lStep, rule.factor, lanes);
                        for (int i = 0; i < n; ++i) {
                            // The scalar form fits in place, so it gets copies and the shared
                            // inputs stay intact for the next width.
                            float l = L[i], c = C[i], r, g, b;
                            ColorMath::fitLchIntoGamut(h[i], sinH[i], cosH[i], &l, &c, &r, &g, &b, xyzToRgb(space),
                                                       allowAbove, rule.lStep, rule.factor);
                            // Bits are compared because the queue has to reproduce the scalar
                            // result, not come close to it. The first mismatch ends the test,
                            // which keeps thousands of failures out of the log.
                            ASSERT_TRUE(sameBits(fittedL[i], l) && sameBits(fittedC[i], c))
                                << "colour " << i << " (" << L[i] << ", " << C[i] << ", " << h[i] << "): " << fittedL[i]
                                << ", " << fittedC[i] << " vs " << l << ", " << c;
                        }
                    }
                }
            }
        }
    }

    // A matrix no colour fits: every colour reaches the pass cap.
    const double negative[3][3] = {{-1, 0, 0}, {0, -1, 0}, {0, 0, -1}};
    std::vector<float> fittedL(count), fittedC(count);
    ColorMath::fitLchIntoGamutQueue(h.data(), sinH.data(), cosH.data(), L.data(), C.data(), 40, fittedL.data(),
                                    fittedC.data(), negative, false, 0.15f, 0.96f, LaneWidth::Avx2);
    for (int i = 0; i < 40; ++i) {
        float l = L[i], c = C[i], r, g, b;
        ColorMath::fitLchIntoGamut(h[i], sinH[i], cosH[i], &l, &c, &r, &g, &b, negative, false, 0.15f, 0.96f);
        EXPECT_TRUE(sameBits(fittedL[i], l) && sameBits(fittedC[i], c)) << "colour " << i;
    }
}

// ---- u′v′ ----

namespace {

struct Uv {
    double u, v;
};

Uv uvOf(const Xyz& c)
{
    // For black the denominator is 0 and the result NaN, so callers pass colours with some
    // luminance.
    const double d = c.x + 15.0 * c.y + 3.0 * c.z;
    return {4.0 * c.x / d, 9.0 * c.y / d};
}

// The chromaticity of the white 0.9642, 1, 0.8249: the denominator is 18.4389, 4 * 0.9642 over it
// is 0.20917 and 9 over it 0.48810.
const double kUn = 0.20916649545741062;
const double kVn = 0.4880985325627915;

// XYZ of chromaticity (u′, v′) at luminance y.
Xyz xyzOfUv(double u, double v, double y)
{
    // Solves uvOf for X and Z at a given Y; v is a divisor and has to be above 0, which the caller
    // below ensures by drawing it from 0.05 up.
    return {9.0 * u * y / (4.0 * v), y, (12.0 - 3.0 * u - 20.0 * v) * y / (4.0 * v)};
}

} // namespace

TEST_F(GamutFitting, UvClipLeavesColoursInsideUntouched)
{
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> channel(100.0, 65400.0);
    for (const std::string& space : kSpaces) {
        for (int n = 0; n < 100; ++n) {
            const Xyz c = times(rgbToXyz(space), Rgb{channel(rng), channel(rng), channel(rng)});
            float X = static_cast<float>(c.x), Z = static_cast<float>(c.z);
            const float x0 = X, z0 = Z;
            // Y goes in by value: the clip changes X and Z and keeps the luminance.
            ColorMath::clipUvIntoGamut(&X, static_cast<float>(c.y), &Z, rgbToXyz(space));
            EXPECT_EQ(X, x0);
            EXPECT_EQ(Z, z0);
        }
    }
}

TEST_F(GamutFitting, UvClipPutsColoursOutsideOnTheCubeTowardTheWhite)
{
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> u(0.0, 0.6);
    std::uniform_real_distribution<double> v(0.05, 0.6);
    std::uniform_real_distribution<double> luminance(50.0, 60000.0);
    int outside = 0;
    for (const std::string& space : kSpaces) {
        const double(*toRgb)[3] = xyzToRgb(space);
        for (int n = 0; n < 300; ++n) {
            const double y = luminance(rng);
            const Xyz c = xyzOfUv(u(rng), v(rng), y);
            if (inRange(times(toRgb, c), 65535.0, 0.0)) {
                continue;
            }
            ++outside;
            float X = static_cast<float>(c.x), Z = static_cast<float>(c.z);
            ColorMath::clipUvIntoGamut(&X, static_cast<float>(y), &Z, rgbToXyz(space));
            const Xyz out{X, static_cast<float>(y), Z};
            const Rgb rgb = times(toRgb, out);
            SCOPED_TRACE(space);
            EXPECT_TRUE(inRange(rgb, 65535.0, 2.0)) << rgb.r << " " << rgb.g << " " << rgb.b;
            // On a face of the cube, not somewhere inside it.
            EXPECT_TRUE(std::fabs(rgb.lo()) < 2.0 || std::fabs(rgb.hi() - 65535.0) < 2.0)
                << rgb.r << " " << rgb.g << " " << rgb.b;
            // On the segment from the white to the colour.
            const Uv a = uvOf(c), b = uvOf(out);
            const double du = a.u - kUn, dv = a.v - kVn;
            const double eu = b.u - kUn, ev = b.v - kVn;
            // The cross product vanishes when both offsets lie on one line through the white; the
            // dot product then rules out the opposite side and the last check a move outward.
            // Together they place the result on the segment.
            EXPECT_NEAR(du * ev - dv * eu, 0.0, 1e-5 * std::hypot(du, dv));
            EXPECT_GT(du * eu + dv * ev, 0.0);
            EXPECT_LE(std::hypot(eu, ev), std::hypot(du, dv) * (1 + 1e-6));
        }
    }
    EXPECT_GT(outside, 500);
}

TEST_F(GamutFitting, UvClipOfDegenerateColoursIsFinite)
{
    const double(*m)[3] = rgbToXyz("sRGB");
    struct Row {
        const char* name;
        float X, Y, Z;
        float wantX, wantZ; // NaN: any finite value
    };
    // X of the white per unit of Y, 0.9642, so a row with Y = 100 that falls back to the white
    // expects 96.42.
    const float whiteX = static_cast<float>(9.0 * kUn / (4.0 * kVn));
    // The zero-denominator row works out as -1500 + 15 * 100 + 3 * 0 = 0, so its chromaticity is
    // undefined and it is moved to the white, like the rows with a NaN X or an infinite Z. Without
    // a usable luminance the answer is black.
    const Row rows[] = {
        {"black", 0.f, 0.f, 0.f, 0.f, 0.f},
        {"no luminance but some X", 1000.f, 0.f, 0.f, 0.f, 0.f},
        {"zero denominator", -1500.f, 100.f, 0.f, 100.f * whiteX, kNaN},
        {"NaN X", kNaN, 100.f, 20.f, 100.f * whiteX, kNaN},
        {"NaN Y", 100.f, kNaN, 20.f, 0.f, 0.f},
        {"infinite Z", 100.f, 100.f, kInf, 100.f * whiteX, kNaN},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        float X = row.X, Z = row.Z;
        ColorMath::clipUvIntoGamut(&X, row.Y, &Z, m);
        EXPECT_TRUE(std::isfinite(X) && std::isfinite(Z));
        if (!std::isnan(row.wantX)) {
            EXPECT_NEAR(X, row.wantX, 1e-3);
        }
        if (!std::isnan(row.wantZ)) {
            EXPECT_NEAR(Z, row.wantZ, 1e-3);
        }
    }
}

TEST_F(GamutFitting, LabThroughUvEndsInsideWithItsLuminanceAndDirection)
{
    std::mt19937 rng(13);
    std::uniform_real_distribution<double> lightness(5.0, 95.0);
    std::uniform_real_distribution<double> chroma(0.0, 200.0);
    std::uniform_real_distribution<double> hue(-kPi, kPi);
    for (const std::string& space : kSpaces) {
        const double(*toRgb)[3] = xyzToRgb(space);
        for (int n = 0; n < 200; ++n) {
            const double L = lightness(rng), C = chroma(rng), h = hue(rng);
            // 327.68 units make one L*, a* or b*, so L* = 100 is 32768.
            const float labA = static_cast<float>(C * std::cos(h) * 327.68);
            const float labB = static_cast<float>(C * std::sin(h) * 327.68);
            float y, du, dv;
            // The two calls form one path: Lab to luminance and offsets from the white, then
            // clipped and turned back to Lab. The values in between go over unchanged.
            ColorMath::uvOffsetFromLab(static_cast<float>(L * 327.68), labA, labB, y, du, dv);
            float outL, outA, outB;
            ColorMath::fitLabIntoGamutUv(y, du, dv, &outL, &outA, &outB, rgbToXyz(space));
            SCOPED_TRACE(space + " L " + std::to_string(L) + " C " + std::to_string(C) + " h " + std::to_string(h));
            ASSERT_TRUE(std::isfinite(outL) && std::isfinite(outA) && std::isfinite(outB));

            const Xyz in = xyzOfLch(L, C, h);
            const Xyz out = xyzOfLch(outL / 327.68, std::hypot(outA, outB) / 327.68, std::atan2(outB, outA));
            EXPECT_NEAR(outL / 327.68, L, 0.01);
            EXPECT_TRUE(inRange(times(toRgb, out), 65535.0, 3.0));
            // The margin of -2 takes colours clearly inside; those at the edge go on to the weaker
            // checks, which hold for them as well.
            if (inRange(times(toRgb, in), 65535.0, -2.0)) {
                // Inside: only the round trip's rounding.
                EXPECT_NEAR(outA, labA, 2.0);
                EXPECT_NEAR(outB, labB, 2.0);
                continue;
            }
            const Uv a = uvOf(in), b = uvOf(out);
            const double du0 = a.u - kUn, dv0 = a.v - kVn;
            const double du1 = b.u - kUn, dv1 = b.v - kVn;
            // Same direction from the white, unless clipped right onto it.
            const double n0 = std::hypot(du0, dv0), n1 = std::hypot(du1, dv1);
            // A result almost on the white has no direction worth comparing, and the division by
            // n1 would magnify rounding.
            if (n1 > 1e-5) {
                // This is the cosine of the angle between the offsets, so 0.001 allows about 2.6
                // degrees.
                EXPECT_NEAR((du0 * du1 + dv0 * dv1) / (n0 * n1), 1.0, 1e-3);
            }
            EXPECT_LE(n1, n0 * (1 + 1e-4));
        }
    }
}

TEST_F(GamutFitting, LabThroughUvOfBlackAndBadOffsets)
{
    const double(*m)[3] = rgbToXyz("sRGB");
    struct Row {
        const char* name;
        float Y, du, dv;
        bool grey;
    };
    // Adding -kVn to the white's v' gives 0, and v' is the divisor on the way back to XYZ, so
    // these rows would divide by 0 or change sign.
    const Row rows[] = {
        {"black", 0.f, 0.f, 0.f, true},
        {"black with offsets", 0.f, 0.1f, -0.2f, true},
        {"v' at zero", 1000.f, 0.f, static_cast<float>(-kVn), false},
        {"v' below zero", 1000.f, 0.1f, -0.9f, false},
        {"NaN offset", 1000.f, kNaN, 0.f, true},
        {"NaN luminance", kNaN, 0.f, 0.f, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Starting from NaN, an output that was not written fails the finite check.
        float L = kNaN, a = kNaN, b = kNaN;
        ColorMath::fitLabIntoGamutUv(row.Y, row.du, row.dv, &L, &a, &b, m);
        ASSERT_TRUE(std::isfinite(L) && std::isfinite(a) && std::isfinite(b));
        if (row.grey) {
            EXPECT_NEAR(a, 0.f, 0.5f);
            EXPECT_NEAR(b, 0.f, 0.5f);
        } else {
            // A chromaticity off toward v′ = 0 lands on the cube's face.
            const Rgb rgb = times(xyzToRgb("sRGB"), xyzOfLch(L / 327.68, std::hypot(a, b) / 327.68, std::atan2(b, a)));
            EXPECT_TRUE(inRange(rgb, 65535.0, 3.0)) << rgb.r << " " << rgb.g << " " << rgb.b;
            // A lowest channel near 0 shows that the colour was clipped at the boundary and not
            // simply turned grey.
            EXPECT_LT(std::fabs(rgb.lo()), 3.0);
        }
    }
}

// ---- Lab rows and the LCh blend ----

TEST_F(GamutFitting, LabRowFitsEachColourAndKeepsItsHue)
{
    const double(*m)[3] = xyzToRgb("sRGB");
    std::mt19937 rng(17);
    std::uniform_real_distribution<double> lightness(1.0, 99.0);
    std::uniform_real_distribution<double> chroma(0.0, 180.0);
    std::uniform_real_distribution<double> hue(-kPi, kPi);
    // Longer than one scratch block and not a multiple of four.
    const int count = 601;
    std::vector<float> L(count), a(count), b(count);
    for (int i = 0; i < count; ++i) {
        // Every seventh colour is a grey, whose hue is undefined; the row must give back exactly 0
        // for its a and b.
        const double c = i % 7 == 0 ? 0.0 : chroma(rng), h = hue(rng);
        L[i] = static_cast<float>(lightness(rng) * 327.68);
        a[i] = static_cast<float>(c * std::cos(h) * 327.68);
        b[i] = static_cast<float>(c * std::sin(h) * 327.68);
    }
    // The row is corrected in place, so copies are kept for the reference.
    const std::vector<float> L0 = L, a0 = a, b0 = b;
    ColorMath::correctLabRowHueAndGamut(L.data(), a.data(), b.data(), count, false, false, false, true, m);
    int changed = 0;
    for (int i = 0; i < count; ++i) {
        SCOPED_TRACE(i);
        const double c0 = std::hypot(a0[i], b0[i]);
        const double c1 = std::hypot(a[i], b[i]);
        const Rgb before = rgbOfLch(L0[i] / 327.68, c0 / 327.68, std::atan2(b0[i], a0[i]), m);
        const Rgb after = rgbOfLch(L[i] / 327.68, c1 / 327.68, std::atan2(b[i], a[i]), m);
        EXPECT_TRUE(inRange(after, 65535.0, 2.0));
        if (c0 == 0.0) {
            EXPECT_EQ(a[i], 0.f);
            EXPECT_EQ(b[i], 0.f);
        } else if (c1 > 1.0) {
            // Below a chroma of one unit, 1 / 327.68 of a b* step, the angle is mostly rounding,
            // so the hue is compared above that.
            EXPECT_NEAR(std::atan2(b[i], a[i]), std::atan2(b0[i], a0[i]), 1e-4);
        }
        if (inRange(before, 65535.0, -1.0)) {
            EXPECT_NEAR(L[i], L0[i], 0.01);
            EXPECT_NEAR(a[i], a0[i], 0.05);
            EXPECT_NEAR(b[i], b0[i], 0.05);
        } else {
            ++changed;
        }
    }
    EXPECT_GT(changed, 100);
}

TEST_F(GamutFitting, LabRowWithoutFitLeavesColoursForMunsell)
{
    // Without the fit the chroma does not change, so no Munsell line asks for
    // a turn either.
    const double(*m)[3] = xyzToRgb("sRGB");
    std::vector<float> L{20000.f, 10000.f, 30000.f, 5000.f, 15000.f};
    std::vector<float> a{8000.f, -3000.f, 0.f, 12000.f, 500.f};
    std::vector<float> b{3000.f, -9000.f, 0.f, -2000.f, 20000.f};
    const auto L0 = L, a0 = a, b0 = b;
    // The fit flag that the row test above sets is off here and the first flag is on, so the row
    // may differ from its input by rounding and nothing more.
    ColorMath::correctLabRowHueAndGamut(L.data(), a.data(), b.data(), 5, true, false, false, false, m);
    for (int i = 0; i < 5; ++i) {
        EXPECT_NEAR(L[i], L0[i], 1e-3);
        EXPECT_NEAR(a[i], a0[i], 0.05);
        EXPECT_NEAR(b[i], b0[i], 0.05);
    }
}

TEST_F(GamutFitting, LchBlendEndsAndTakesTheShorterHueArc)
{
    const double(*toXyz)[3] = rgbToXyz("sRGB");
    const double(*toRgb)[3] = xyzToRgb("sRGB");
    // The mask selects the blended parts; with all three set, weight 0 must give the first colour
    // and 1 the second.
    const int all = ColorMath::kBlendLightness | ColorMath::kBlendChroma | ColorMath::kBlendHue;
    const Rgb c1{30000, 12000, 5000}, c2{4000, 9000, 40000};
    float r, g, b;
    ColorMath::interpolateRgbInLch(0.f, c1.r, c1.g, c1.b, c2.r, c2.g, c2.b, all, &r, &g, &b, toXyz, toRgb);
    EXPECT_NEAR(r, c1.r, 5.0);
    EXPECT_NEAR(g, c1.g, 5.0);
    EXPECT_NEAR(b, c1.b, 5.0);
    ColorMath::interpolateRgbInLch(1.f, c1.r, c1.g, c1.b, c2.r, c2.g, c2.b, all, &r, &g, &b, toXyz, toRgb);
    EXPECT_NEAR(r, c2.r, 5.0);
    EXPECT_NEAR(g, c2.g, 5.0);
    EXPECT_NEAR(b, c2.b, 5.0);

    // Two colours on either side of the negative a axis (hues near ±π): the
    // blend stays near π instead of swinging through the positive a side.
    const double h1 = 3.0, h2 = -3.0;
    const Rgb p = rgbOfLch(50, 20, h1, toRgb), q = rgbOfLch(50, 20, h2, toRgb);
    ASSERT_TRUE(inRange(p, 65535.0, 0.0) && inRange(q, 65535.0, 0.0));
    for (const float w : {0.25f, 0.5f, 0.75f}) {
        ColorMath::interpolateRgbInLch(w, p.r, p.g, p.b, q.r, q.g, q.b, all, &r, &g, &b, toXyz, toRgb);
        const Rgb out{r, g, b};
        EXPECT_TRUE(inRange(out, 65535.0, 2.0));
        const Lab lab = labOfXyz(times(toXyz, out));
        // The absolute value accepts either sign, because hues just past pi read as negative; 2.9
        // leaves a margin below the 3.0 of the end colours.
        EXPECT_GT(std::fabs(std::atan2(lab.b, lab.a)), 2.9) << w;
        EXPECT_NEAR(lab.L, 50.0, 0.1);
    }
}
