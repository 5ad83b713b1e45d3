/*
 * Measures the fast logarithm, exponential, arctangent, cube root, sine and cosine against the
 * standard library, then holds the vector forms to the scalar ones. The accuracy sweeps typically
 * take a long double reference and keep the worst error in units of the last place, while zeros,
 * infinities and NaN are checked separately. The lane tests have no accuracy bound of their own:
 * they feed one input set to both forms and demand the same bits, or NaN in both. A change to the
 * results of one form therefore has to be made in the other too.
 */
#include "kxengine/core/fastmath.h"

#include "kxengine/core/vfloat8.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <vector>

using kxengine::vfloat;
using namespace kxengine;

namespace {

constexpr float kInfF = std::numeric_limits<float>::infinity();
constexpr float kNanF = std::numeric_limits<float>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
const long double kPiL = 3.141592653589793238462643383279502884L;

// Error in units of the last place of the correctly rounded result.
double ulpsF(float approx, long double exact)
{
    // exact is rounded to float only to find the spacing there; the difference itself is taken in
    // long double. Just above 1 the spacing is 2^-23, so a result off by 2.4e-7 scores about 2.
    // Below the smallest normal value floats are evenly spaced by denorm_min, which then serves as
    // the unit.
    const float r = static_cast<float>(exact);
    const float a = std::fabs(r);
    const double ulp = a >= std::numeric_limits<float>::min() ? double(std::nextafter(a, kInfF) - a)
                                                              : double(std::numeric_limits<float>::denorm_min());
    return double(std::fabs(static_cast<long double>(approx) - exact) / ulp);
}

double ulpsD(double approx, long double exact)
{
    // The same measure for double. It depends on long double having more digits than double, as
    // otherwise the reference would carry an error of similar size.
    const double r = static_cast<double>(exact);
    const double a = std::fabs(r);
    const double ulp = a >= std::numeric_limits<double>::min() ? std::nextafter(a, kInf) - a
                                                               : std::numeric_limits<double>::denorm_min();
    return double(std::fabs(static_cast<long double>(approx) - exact) / ulp);
}

std::uint32_t bitsOf(float f)
{
    std::uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

// NaN matches NaN whatever its payload; otherwise the bits decide, so 0 and −0 differ although ==
// calls them equal.
bool sameResult(float a, float b) { return (std::isnan(a) && std::isnan(b)) || bitsOf(a) == bitsOf(b); }

// Random bit patterns reach every class of float: subnormals, infinities,
// NaNs and both zeros, plus the ones listed.
std::vector<float> laneInputs()
{
    std::vector<float> v = {0.f, -0.f, 1.f, -1.f, kInfF, -kInfF, kNanF, 1e-45f, -1e-45f, 3.4028235e38f,
                            -104.f, -104.5f, 104.5f, 88.7f, 1e-20f, 5.5e-20f, 0.5f, 3.1415927f, 1e7f, 2e7f};
    // A fixed seed gives the same raw values on each run, so a reported mismatch can be repeated.
    std::mt19937 rng(1234);
    for (int i = 0; i < 40000; ++i) {
        const std::uint32_t u = rng();
        float f;
        std::memcpy(&f, &u, sizeof f);
        v.push_back(f);
    }
    std::uniform_real_distribution<float> moderate(-200.f, 200.f);
    for (int i = 0; i < 40000; ++i) {
        v.push_back(moderate(rng));
    }
    // Runs where every lane of a group is ordinary, so the lane forms take
    // their short paths: positive values over many binades (logarithm), and
    // arguments with |q| < 64 (exponential), up to the edges of both paths.
    std::uniform_real_distribution<float> binades(-60.f, 60.f);
    for (int i = 0; i < 8000; ++i) {
        v.push_back(std::exp2(binades(rng)));
    }
    std::uniform_real_distribution<float> small(-43.5f, 43.5f);
    for (int i = 0; i < 8000; ++i) {
        v.push_back(small(rng));
    }
    // Each edge adds 16 values of alternating sign and 16 that climb from just below it to about
    // 1.5 % above, so whole groups lie at the boundary and cross it. At the largest finite float
    // the factors above 1 overflow to infinity, which mixes finite and infinite lanes.
    for (float edge : {43.3f, 43.6f, 43.9f, 44.4f, 7.6e-20f, 7.7e-20f, 3.4e38f, 3.4028235e38f}) {
        for (int i = 0; i < 16; ++i) {
            v.push_back(i % 2 ? edge : -edge);
        }
        for (int i = 0; i < 16; ++i) {
            v.push_back(std::nextafter(edge, 0.f) * (1.f + 0.001f * i));
        }
    }
    // The lane tests load four values at a time, so a partial last group would be read past the
    // end.
    while (v.size() % 4) {
        v.push_back(0.f);
    }
    return v;
}

// Positive floats from the smallest subnormal to the largest finite value,
// by steps of the bit pattern so every binade (and the subnormals) is hit.
std::vector<float> sweepFloats()
{
    std::vector<float> v;
    // 0x7f800000 is the pattern of infinity, so the loop stops at finite values. A binade has 2^23
    // patterns and the step is 9973, which leaves about 841 samples in each.
    for (std::uint32_t u = 1; u < 0x7f800000u; u += 9973) {
        float f;
        std::memcpy(&f, &u, sizeof f);
        v.push_back(f);
    }
    return v;
}

void expectLanesMatchScalar(const char* name, float (*scalar)(float), vfloat (*lanes)(vfloat))
{
    const std::vector<float> in = laneInputs();
    int mismatches = 0;
    // Four inputs go through the lane form together and are compared with four scalar calls, so a
    // lane disturbed by its neighbours is caught. mismatches++ runs only for a difference; the
    // first five are printed, while the total is still counted.
    for (std::size_t i = 0; i < in.size(); i += 4) {
        const vfloat r = lanes(LVFU(&in[i]));
        for (int k = 0; k < 4; ++k) {
            const float s = scalar(in[i + k]);
            if (!sameResult(r[k], s) && mismatches++ < 5) {
                ADD_FAILURE() << name << "(" << in[i + k] << "): lanes " << r[k] << " scalar " << s;
            }
        }
    }
    EXPECT_EQ(mismatches, 0) << name;
}

} // namespace

TEST(FastExp, WithinOneUlp)
{
    double worst = 0;
    // e^x stays a normal double down to about −708.4 and finite up to about 709.78, so the spacing
    // used by ulpsD is that of normal values over the whole sweep.
    for (double x = -708.0; x < 709.78; x += 0.0731) {
        worst = std::max(worst, ulpsD(fastExp(x), std::exp(static_cast<long double>(x))));
    }
    for (double x = -1e-3; x < 1e-3; x += 1.37e-6) {
        worst = std::max(worst, ulpsD(fastExp(x), std::exp(static_cast<long double>(x))));
    }
    EXPECT_LE(worst, 1.0);
    EXPECT_LE(ulpsD(fastExp(1.0), std::exp(1.0L)), 1.0);
    // Largest arguments that still give a finite result.
    EXPECT_TRUE(std::isfinite(fastExp(709.78)));
    EXPECT_LE(ulpsD(fastExp(709.78), std::exp(static_cast<long double>(709.78))), 1.0);
}

TEST(FastExp, SpecialValues)
{
    EXPECT_EQ(fastExp(0.0), 1.0);
    EXPECT_EQ(fastExp(-kInf), 0.0);
    EXPECT_EQ(fastExp(710.0), kInf);
    EXPECT_EQ(fastExp(kInf), kInf);
    EXPECT_EQ(fastExp(1e300), kInf);
    EXPECT_EQ(fastExp(-1e300), 0.0);
    EXPECT_EQ(fastExp(-3000.0), 0.0);
    EXPECT_EQ(fastExp(-760.0), 0.0);
    EXPECT_TRUE(std::isnan(fastExp(kNan)));
    // Subnormal results keep their value.
    EXPECT_NEAR(fastExp(-740.0), std::exp(-740.0), 2 * std::numeric_limits<double>::denorm_min());
}

TEST(FastLog, WithinThreeUlp)
{
    double worst = 0;
    // Multiplying by 1.0173 rounds back to the same value for the smallest subnormals, so
    // nextafter provides the next step; without it the loop would not end.
    for (double x = 4.9406564584124654e-324; x < 1e308; x = std::max(x * 1.0173, std::nextafter(x, kInf))) {
        worst = std::max(worst, ulpsD(fastLog(x), std::log(static_cast<long double>(x))));
    }
    // Around 1 the logarithm passes through 0 and its last place becomes very small, which makes
    // this stretch the hardest for a bound in ulp.
    for (double x = 0.5; x < 2.0; x += 1.13e-4) {
        worst = std::max(worst, ulpsD(fastLog(x), std::log(static_cast<long double>(x))));
    }
    EXPECT_LE(worst, 3.0);
}

TEST(FastLog, SpecialValues)
{
    EXPECT_EQ(fastLog(1.0), 0.0);
    EXPECT_EQ(fastLog(0.0), -kInf);
    EXPECT_EQ(fastLog(-0.0), -kInf);
    EXPECT_EQ(fastLog(kInf), kInf);
    EXPECT_TRUE(std::isnan(fastLog(-1.0)));
    EXPECT_TRUE(std::isnan(fastLog(-kInf)));
    EXPECT_TRUE(std::isnan(fastLog(kNan)));
    EXPECT_NEAR(fastLog(4.9406564584124654e-324), -744.4400719213812, 1e-9);
    EXPECT_LE(ulpsD(fastLog(1.7976931348623157e308), std::log(static_cast<long double>(1.7976931348623157e308))), 3.0);
}

TEST(FastLogf, WithinThreeUlp)
{
    double worst = 0;
    for (float x : sweepFloats()) {
        worst = std::max(worst, ulpsF(fastLogf(x), std::log(static_cast<long double>(x))));
    }
    for (float x = 0.5f; x < 2.f; x += 1.3e-5f) {
        worst = std::max(worst, ulpsF(fastLogf(x), std::log(static_cast<long double>(x))));
    }
    EXPECT_LE(worst, 3.0);
}

TEST(FastLogf, SpecialValues)
{
    EXPECT_EQ(fastLogf(1.f), 0.f);
    EXPECT_EQ(fastLogf(0.f), -kInfF);
    EXPECT_EQ(fastLogf(-0.f), -kInfF);
    EXPECT_EQ(fastLogf(kInfF), kInfF);
    EXPECT_TRUE(std::isnan(fastLogf(-1.f)));
    EXPECT_TRUE(std::isnan(fastLogf(-kInfF)));
    EXPECT_TRUE(std::isnan(fastLogf(kNanF)));
}

TEST(FastExpf, WithinTwoUlp)
{
    double worst = 0;
    for (float x = -87.3f; x < 88.72f; x += 0.00371f) {
        worst = std::max(worst, ulpsF(fastExpf(x), std::exp(static_cast<long double>(x))));
    }
    EXPECT_LE(worst, 2.0);
    // Subnormal results: within one step of the smallest subnormal.
    for (float x = -103.9f; x < -87.4f; x += 0.0113f) {
        // Both values are multiples of denorm_min, so a tolerance of 1.5 lets them differ by one
        // step but not by two.
        EXPECT_NEAR(fastExpf(x), float(std::exp(double(x))), 1.5 * std::numeric_limits<float>::denorm_min()) << x;
    }
}

TEST(FastExpf, SpecialValues)
{
    EXPECT_EQ(fastExpf(0.f), 1.f);
    for (float x : {-104.5f, -150.f, -1e30f, -kInfF}) {
        EXPECT_EQ(fastExpf(x), 0.f) << x;
    }
    for (float x : {88.8f, 104.5f, 1e30f, kInfF}) {
        EXPECT_EQ(fastExpf(x), kInfF) << x;
    }
    EXPECT_TRUE(std::isfinite(fastExpf(88.7f)));
    EXPECT_TRUE(std::isnan(fastExpf(kNanF)));
    // A power through log and exp, as the gamma kernels use it: 0 stays 0.
    EXPECT_EQ(fastExpf(2.4f * fastLogf(0.f)), 0.f);
    EXPECT_NEAR(fastExpf(2.f * fastLogf(3.f)), 9.f, 9.f * 3e-7f);
}

TEST(FastAtan2f, WithinThreeUlpInEveryQuadrant)
{
    std::mt19937 rng(99);
    std::uniform_real_distribution<float> angle(-3.14159f, 3.14159f);
    std::uniform_real_distribution<float> scale(-30.f, 30.f);
    double worst = 0;
    for (int i = 0; i < 100000; ++i) {
        const float a = angle(rng);
        const float r = std::exp2(scale(rng));
        // y and x are rounded to float here, so the reference is taken from them and not from a,
        // whose angle they no longer match exactly.
        const float y = r * std::sin(a), x = r * std::cos(a);
        const long double exact = std::atan2(static_cast<long double>(y), static_cast<long double>(x));
        worst = std::max(worst, ulpsF(fastAtan2f(y, x), exact));
    }
    EXPECT_LE(worst, 3.0);
    EXPECT_LE(ulpsF(fastAtan2f(1.f, 1.f), kPiL / 4), 3.0);
}

TEST(FastAtan2f, ZerosInfinitiesAndNan)
{
    struct Case {
        float y, x;
    };
    const Case cases[] = {{0.f, -1.f},     {-0.f, -1.f},    {1.f, 0.f},      {-1.f, 0.f},     {1.f, -0.f},
                          {0.f, 0.f},      {-0.f, 0.f},     {0.f, -0.f},     {-0.f, -0.f},    {0.f, 5.f},
                          {kInfF, -kInfF}, {kInfF, kInfF},  {-kInfF, kInfF}, {-kInfF, -kInfF}, {kInfF, 2.f},
                          {-kInfF, -2.f},  {3.f, kInfF},    {3.f, -kInfF},   {-3.f, -kInfF},  {-3.f, kInfF}};
    for (const Case& c : cases) {
        const float expected = std::atan2(c.y, c.x);
        const float got = fastAtan2f(c.y, c.x);
        // The sign is tested apart because the difference of 0 and −0 is 0. It matters at the cut
        // too: y = 0 with x = −1 gives π, y = −0 gives −π.
        EXPECT_EQ(std::signbit(got), std::signbit(expected)) << c.y << ", " << c.x;
        EXPECT_LE(ulpsF(got, expected), 1.0) << c.y << ", " << c.x << ": " << got << " vs " << expected;
    }
    EXPECT_TRUE(std::isnan(fastAtan2f(1.f, kNanF)));
    EXPECT_TRUE(std::isnan(fastAtan2f(kNanF, 1.f)));
    EXPECT_TRUE(std::isnan(fastAtan2f(kNanF, kNanF)));
}

TEST(FastCbrtf, WithinThreeUlpWithTheSign)
{
    double worst = 0;
    for (float x : sweepFloats()) {
        worst = std::max(worst, ulpsF(fastCbrtf(x), std::cbrt(static_cast<long double>(x))));
        worst = std::max(worst, ulpsF(fastCbrtf(-x), -std::cbrt(static_cast<long double>(x))));
    }
    EXPECT_LE(worst, 3.0);
    EXPECT_LE(ulpsF(fastCbrtf(-8.f), -2.0L), 1.0);
    EXPECT_LE(ulpsF(fastCbrtf(27.f), 3.0L), 1.0);
}

TEST(FastCbrtf, FixedPoints)
{
    EXPECT_EQ(bitsOf(fastCbrtf(0.f)), bitsOf(0.f));
    EXPECT_EQ(bitsOf(fastCbrtf(-0.f)), bitsOf(-0.f));
    EXPECT_EQ(fastCbrtf(kInfF), kInfF);
    EXPECT_EQ(fastCbrtf(-kInfF), -kInfF);
    EXPECT_TRUE(std::isnan(fastCbrtf(kNanF)));
}

TEST(FastSinCosf, AccurateOverTheWorkingRange)
{
    double worstSin = 0, worstCos = 0;
    for (float x = -1e5f; x < 1e5f; x += 0.731f) {
        // An absolute error is used because sine and cosine pass through 0 again and again, where
        // a bound in ulp would shrink with the result.
        worstSin = std::max(worstSin, double(std::fabs(fastSinf(x) - std::sin(static_cast<long double>(x)))));
        worstCos = std::max(worstCos, double(std::fabs(fastCosf(x) - std::cos(static_cast<long double>(x)))));
    }
    EXPECT_LE(worstSin, 2.5e-7);
    EXPECT_LE(worstCos, 2.5e-7);
    // Small angles keep their relative precision.
    double worstSmall = 0;
    // Below 0.7 the cosine is well away from 0 and the sine shrinks with x, so errors can be
    // counted in ulp. Growing x by a factor covers the small magnitudes evenly.
    for (float x = 1e-30f; x < 0.7f; x *= 1.0131f) {
        worstSmall = std::max(worstSmall, ulpsF(fastSinf(x), std::sin(static_cast<long double>(x))));
        worstSmall = std::max(worstSmall, ulpsF(fastCosf(x), std::cos(static_cast<long double>(x))));
    }
    EXPECT_LE(worstSmall, 3.0);
}

TEST(FastSinCosf, Identities)
{
    for (float x = -50.f; x < 50.f; x += 0.0137f) {
        const float s = fastSinf(x), c = fastCosf(x);
        EXPECT_NEAR(s * s + c * c, 1.f, 1e-6f) << x;
        EXPECT_NEAR(fastSinf(-x), -s, 1e-7f) << x;
    }
}

TEST(FastSinCosf, UnreducibleAnglesGiveNan)
{
    // Beyond some bound between 1.3e7 and 1.4e7 the answer is NaN, not a wrong number; the last
    // check shows that 1.3e7 is still inside.
    for (float x : {kInfF, -kInfF, kNanF, 1.4e7f, -3e20f}) {
        EXPECT_TRUE(std::isnan(fastSinf(x))) << x;
        EXPECT_TRUE(std::isnan(fastCosf(x))) << x;
    }
    EXPECT_FALSE(std::isnan(fastSinf(1.3e7f)));
}

TEST(FastMathLanes, EveryFourLaneFormEqualsItsScalarForm)
{
    // The name is passed twice: the parameter types pick the float overload for the first and the
    // vfloat overload for the second.
    expectLanesMatchScalar("fastLogf", fastLogf, fastLogf);
    expectLanesMatchScalar("fastExpf", fastExpf, fastExpf);
    expectLanesMatchScalar("fastCbrtf", fastCbrtf, fastCbrtf);
    expectLanesMatchScalar("fastSinf", fastSinf, fastSinf);
    expectLanesMatchScalar("fastCosf", fastCosf, fastCosf);
}

TEST(FastMathLanes, FourLaneAtan2EqualsScalar)
{
    const std::vector<float> a = laneInputs();
    // The reversed copy pairs values from opposite ends of the list, so zeros, NaN and infinities
    // from the start meet the edge values from its end.
    std::vector<float> b(a.rbegin(), a.rend());
    int mismatches = 0;
    for (std::size_t i = 0; i < a.size(); i += 4) {
        const vfloat r = fastAtan2f(LVFU(&a[i]), LVFU(&b[i]));
        for (int k = 0; k < 4; ++k) {
            const float s = fastAtan2f(a[i + k], b[i + k]);
            if (!sameResult(r[k], s) && mismatches++ < 5) {
                ADD_FAILURE() << "fastAtan2f(" << a[i + k] << ", " << b[i + k] << "): " << r[k] << " vs " << s;
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
}

#if KX_LANES_AVX2
namespace {

// The last entry is the number of forms and sizes the arrays; the names and want lists below have
// to follow the same order.
enum WideForm { kLog, kExp, kSin, kCos, kAtan2, kWideForms };

// The 16-lane forms (two AVX2 vectors), as the lane kernels run them. Their
// helpers are inlined into AVX2 code, so no call passes a wide vector; the
// compiler's note on that comes at the end of the file, so it stays off.
#pragma GCC diagnostic ignored "-Wpsabi"
KX_AVX2 void wideForms(const float* a, const float* b, std::size_t n, std::vector<float> (&out)[kWideForms])
{
    // A rest of fewer than 16 values would be left out, so the caller pads its inputs first.
    for (std::size_t i = 0; i + 16 <= n; i += 16) {
        const vfloat16 x = lanes::loadUnaligned<vfloat16>(a + i);
        const vfloat16 y = lanes::loadUnaligned<vfloat16>(b + i);
        lanes::storeUnaligned(&out[kLog][i], fastLogfLanes(x));
        lanes::storeUnaligned(&out[kExp][i], fastExpfLanes(x));
        lanes::storeUnaligned(&out[kSin][i], fastSinfLanes(x));
        lanes::storeUnaligned(&out[kCos][i], fastCosfLanes(x));
        lanes::storeUnaligned(&out[kAtan2][i], fastAtan2fLanes(x, y));
    }
}

} // namespace

TEST(FastMathLanes, SixteenLaneFormsEqualTheScalarForms)
{
    // This comes before the call of wideForms, whose AVX2 instructions would stop the program on a
    // processor without them.
    if (!avx2Available()) {
        GTEST_SKIP() << "no AVX2 on this processor";
    }
    std::vector<float> a = laneInputs();
    // laneInputs returns 96,276 values, four more than a multiple of 16, so 12 ones are added. b
    // is reversed afterwards and gets the same length.
    while (a.size() % 16) {
        a.push_back(1.f);
    }
    const std::vector<float> b(a.rbegin(), a.rend());
    std::vector<float> out[kWideForms];
    for (std::vector<float>& o : out) {
        // The stores write through pointers and do not grow a vector, so the space has to exist
        // beforehand.
        o.assign(a.size(), 0.f);
    }
    wideForms(a.data(), b.data(), a.size(), out);
    const char* names[kWideForms] = {"fastLogf", "fastExpf", "fastSinf", "fastCosf", "fastAtan2f"};
    int mismatches = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const float want[kWideForms] = {fastLogf(a[i]), fastExpf(a[i]), fastSinf(a[i]), fastCosf(a[i]),
                                        fastAtan2f(a[i], b[i])};
        for (int f = 0; f < kWideForms; ++f) {
            if (!sameResult(out[f][i], want[f]) && mismatches++ < 5) {
                ADD_FAILURE() << names[f] << "(" << a[i] << ", " << b[i] << "): lanes " << out[f][i] << " scalar "
                              << want[f];
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
}
#endif
