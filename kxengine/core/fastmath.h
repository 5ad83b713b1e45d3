// Fast elementary functions for pixel loops: polynomial approximations with
// explicit range reduction, in place of the C library. Each lane form (4 or
// 8 lanes: the ...Lanes templates, with vfloat overloads of the scalar
// names) repeats the operations of its scalar form lane by lane, so all give
// bit-identical results; special values are chosen by selects, not branches.
#pragma once

#include <cstdint>
#include <cstring>
#include <limits>

#include "kxengine/core/vfloat.h"
#include "kxengine/core/vfloat8.h"

namespace kxengine {

// The lane templates also serve 8 lanes; they are always inlined into AVX2
// code there, so no call passes a wide vector.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

namespace fastmath_detail {

inline std::uint32_t floatBits(float f)
{
    std::uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}
inline float bitsFloat(std::uint32_t u)
{
    float f;
    std::memcpy(&f, &u, sizeof f);
    return f;
}
inline std::uint64_t doubleBits(double d)
{
    std::uint64_t u;
    std::memcpy(&u, &d, sizeof u);
    return u;
}
inline double bitsDouble(std::uint64_t u)
{
    double d;
    std::memcpy(&d, &u, sizeof d);
    return d;
}

// 2^e from exponent bits; e must lie in the normal range.
inline float pow2f(int e) { return bitsFloat(static_cast<std::uint32_t>(e + 127) << 23); }
inline double pow2d(int e) { return bitsDouble(static_cast<std::uint64_t>(e + 1023) << 52); }
template<typename I>
KX_LANES_INLINE lanes::FloatsOf<I> pow2f(I e)
{
    return lanes::fromBits((e + 127) << 23);
}

// floor(log2 |x|) + 1 for a normal x, from the exponent field.
inline int exponentOf(float x) { return static_cast<int>((floatBits(x) >> 23) & 0xff) - 126; }
inline int exponentOf(double x) { return static_cast<int>((doubleBits(x) >> 52) & 0x7ff) - 1022; }
template<typename V>
KX_LANES_INLINE lanes::MaskOf<V> exponentOf(V x)
{
    return ((lanes::bitsOf(x) >> 23) & 0xff) - 126;
}

inline float copySignBit(float r, float s)
{
    return bitsFloat(floatBits(r) ^ (floatBits(s) & 0x80000000u));
}
template<typename V>
KX_LANES_INLINE V copySignBit(V r, V s)
{
    return lanes::fromBits(lanes::bitsOf(r) ^ (lanes::bitsOf(s) & INT32_MIN));
}

inline float absBits(float x) { return bitsFloat(floatBits(x) & 0x7fffffffu); }

// Round to nearest, halves to even, for |y| <= 2^22: adding 1.5 * 2^23 leaves
// no fraction bits. Same operation in both forms, no library call.
inline float roundNearest(float y) { return (y + 12582912.f) - 12582912.f; }
template<typename V>
KX_LANES_INLINE V roundNearest(V y)
{
    return (y + 12582912.f) - 12582912.f;
}

// Bounds that keep an argument inside the exponent-bit range; a NaN becomes hi.
inline float boundArg(float x, float lo, float hi)
{
    const float a = x < hi ? x : hi;
    return a > lo ? a : lo;
}
template<typename V>
KX_LANES_INLINE V boundArg(V x, float lo, float hi)
{
    return lanes::larger(lanes::smaller(x, lanes::splat<V>(hi)), lanes::splat<V>(lo));
}

constexpr float kPiF = 3.14159265f;
constexpr float kHalfPiF = 1.57079633f;
constexpr float kQuarterPiF = 0.785398163f;

} // namespace fastmath_detail

// e^x within one ulp. Arguments beyond ±1000 short-cut to 0 and +inf (the
// exact results there already underflow or overflow), which keeps the
// exponent bits in range; NaN gives NaN.
inline double fastExp(double x)
{
    using namespace fastmath_detail;
    if (x != x) {
        return x;
    }
    if (x < -1000.0) {
        return 0.0;
    }
    if (x > 1000.0) {
        return std::numeric_limits<double>::infinity();
    }
    const double d = x * 1.4426950408889634;
    const int q = static_cast<int>(d < 0 ? d - 0.5 : d + 0.5);
    const double s = (x + q * -0.693147180559663) + q * -2.8235290563031577e-13;
    double u = 2.088606211072837e-09;
    u = u * s + 2.5111293089287652e-08;
    u = u * s + 2.7557391123490047e-07;
    u = u * s + 2.7557236291192883e-06;
    u = u * s + 2.4801587159235473e-05;
    u = u * s + 0.0001984126989605092;
    u = u * s + 0.001388888888897745;
    u = u * s + 0.008333333333316527;
    u = u * s + 0.041666666666666505;
    u = u * s + 0.16666666666666685;
    u = u * s + 0.5;
    const double r = s * s * u + s + 1.0;
    // Two factors so no intermediate power overflows; r goes first so that
    // only the final product can round into the subnormal or infinite range.
    const int c = q / 512;
    const double p = pow2d(128 * c);
    return r * pow2d(q - 512 * c) * p * p * p * p;
}

// Natural logarithm within three ulp: 0 gives -inf, +inf gives +inf, negative
// and NaN give NaN. Subnormal inputs are scaled by 2^300 first.
inline double fastLog(double x)
{
    using namespace fastmath_detail;
    const bool tiny = 0.7071 * x < 4.9090934652977266e-91; // 2^-300
    const double xs = tiny ? x * 2.037035976334486e90 : x;
    const int e = exponentOf(0.7071 * xs);
    const int h = e >> 1;
    const double m = xs * pow2d(-h) * pow2d(h - e);
    const int b = tiny ? e - 300 : e;
    const double t = (m - 1.0) / (m + 1.0);
    const double t2 = t * t;
    double p = 0.1481970551779351;
    p = p * t2 + 0.15310817802044258;
    p = p * t2 + 0.18183733952154968;
    p = p * t2 + 0.22222194152736702;
    p = p * t2 + 0.28571428803013454;
    p = p * t2 + 0.39999999998994196;
    p = p * t2 + 0.6666666666666855;
    p = p * t2 + 2.0;
    double r = b * 0.6931471805599453 + p * t;
    r = x > 1.7976931348623157e308 ? std::numeric_limits<double>::infinity() : r;
    r = x == 0.0 ? -std::numeric_limits<double>::infinity() : r;
    r = x < 0.0 ? std::numeric_limits<double>::quiet_NaN() : r;
    return r;
}

// Natural logarithm in single precision within three ulp; special values as
// fastLog. Inputs below 2^-64 are scaled by 2^64 first.
inline float fastLogf(float x)
{
    using namespace fastmath_detail;
    const bool tiny = 0.7071f * x < 5.42101086e-20f; // 2^-64
    const float xs = tiny ? x * 1.84467441e19f : x;
    const int e = exponentOf(0.7071f * xs);
    const int h = e >> 1;
    const float m = xs * pow2f(-h) * pow2f(h - e);
    const int b = tiny ? e - 64 : e;
    const float t = (m - 1.f) / (m + 1.f);
    const float t2 = t * t;
    float p = 0.23715997f;
    p = p * t2 + 0.285279f;
    p = p * t2 + 0.40000552f;
    p = p * t2 + 0.66666657f;
    p = p * t2 + 2.f;
    float r = static_cast<float>(b) * 0.6931472f + p * t;
    r = x > 3.40282347e38f ? std::numeric_limits<float>::infinity() : r;
    r = x == 0.f ? -std::numeric_limits<float>::infinity() : r;
    r = x < 0.f ? std::numeric_limits<float>::quiet_NaN() : r;
    return r;
}

namespace fastmath_detail {

// b ln 2 + ln m for the reduced m (0.7071 .. 1.4142) and exponent b.
template<typename V>
KX_LANES_INLINE V logOfReduced(V m, lanes::MaskOf<V> b)
{
    const V t = (m - 1.f) / (m + 1.f);
    const V t2 = t * t;
    V p = lanes::splat<V>(0.23715997f);
    p = p * t2 + 0.285279f;
    p = p * t2 + 0.40000552f;
    p = p * t2 + 0.66666657f;
    p = p * t2 + 2.f;
    return lanes::floatsOf(b) * 0.6931472f + p * t;
}

} // namespace fastmath_detail

template<typename V>
KX_LANES_INLINE V fastLogfLanes(V x)
{
    using namespace fastmath_detail;
    typedef lanes::MaskOf<V> I;
    const V scaled = 0.7071f * x;
    const I tiny = scaled < 5.42101086e-20f;
    // Every lane normal and finite (NaN fails the second test): no scaling
    // and no special value, and x 2^-e, a normal number, is x with e taken
    // off its exponent bits, as the two exact power-of-two products give.
    if (!lanes::anyLane(tiny | ~(x <= 3.40282347e38f))) {
        const I e = exponentOf(scaled);
        return logOfReduced(lanes::fromBits(lanes::bitsOf(x) - (e << 23)), e);
    }
    const V xs = lanes::select(tiny, x * 1.84467441e19f, x);
    const I e = exponentOf(0.7071f * xs);
    const I h = e >> 1;
    const V m = xs * pow2f(-h) * pow2f(h - e);
    const I b = e - (tiny & 64);
    V r = logOfReduced(m, b);
    r = lanes::select(x > 3.40282347e38f, lanes::splat<V>(std::numeric_limits<float>::infinity()), r);
    r = lanes::select(x == 0.f, lanes::splat<V>(-std::numeric_limits<float>::infinity()), r);
    r = lanes::select(x < 0.f, lanes::splat<V>(std::numeric_limits<float>::quiet_NaN()), r);
    return r;
}

inline vfloat fastLogf(vfloat x) { return fastLogfLanes(x); }

// e^x in single precision. Below -104 the result is 0 and above 104 +inf in
// both forms (the true values underflow or overflow there); NaN gives NaN.
inline float fastExpf(float x)
{
    using namespace fastmath_detail;
    const float qf = roundNearest(boundArg(x, -104.f, 104.f) * 1.442695f);
    const int q = static_cast<int>(qf);
    const float s = x - qf * 0.69314575f - qf * 1.4286068e-6f;
    const float r =
        1.f + s * (1.f + s * (0.49999985f + s * (0.16666552f + s * (0.041671082f + s * (0.008365969f + s * 0.0013632465f)))));
    const int c = q / 64;
    const float p = pow2f(16 * c);
    float v = r * pow2f(q - 64 * c) * p * p * p * p;
    v = x < -104.f ? 0.f : v;
    v = x > 104.f ? std::numeric_limits<float>::infinity() : v;
    return v;
}

template<typename V>
KX_LANES_INLINE V fastExpfLanes(V x)
{
    using namespace fastmath_detail;
    typedef lanes::MaskOf<V> I;
    const V qf = roundNearest(boundArg(x, -104.f, 104.f) * 1.442695f);
    const I q = lanes::truncated(qf);
    const V s = x - qf * 0.69314575f - qf * 1.4286068e-6f;
    const V r =
        1.f + s * (1.f + s * (0.49999985f + s * (0.16666552f + s * (0.041671082f + s * (0.008365969f + s * 0.0013632465f)))));
    // With |q| < 64 in every lane, q / 64 is 0, the four factors below are
    // exactly 1 and no bound applies (|x| < 44): r 2^q is the same value.
    if (!lanes::anyLane(lanes::absolute(qf) > 63.f)) {
        return r * pow2f(q);
    }
    // q / 64 rounded toward zero, as the scalar division.
    const I c = (q + ((q >> 31) & 63)) >> 6;
    const V p = pow2f(c << 4);
    V v = r * pow2f(q - (c << 6)) * p * p * p * p;
    v = lanes::select(x < -104.f, lanes::splat<V>(0.f), v);
    v = lanes::select(x > 104.f, lanes::splat<V>(std::numeric_limits<float>::infinity()), v);
    return v;
}

inline vfloat fastExpf(vfloat x) { return fastExpfLanes(x); }

// Angle of (x, y) in radians, -pi .. pi, within three ulp; the usual atan2
// conventions for zeros and infinities, NaN in either argument gives NaN.
inline float fastAtan2f(float y, float x)
{
    using namespace fastmath_detail;
    const float ay = absBits(y);
    const bool negX = x < 0.f;
    const float ax = negX ? -x : x;
    const bool swap = ay > ax;
    const float num = swap ? -ax : ay;
    const float den = swap ? ay : ax;
    const float q = (negX ? -2.f : 0.f) + (swap ? 1.f : 0.f);
    const float s = num / den;
    const float t = s * s;
    float u = 0.0028236390f;
    u = u * t + -0.015956903f;
    u = u * t + 0.042504989f;
    u = u * t + -0.074890092f;
    u = u * t + 0.10634793f;
    u = u * t + -0.14202736f;
    u = u * t + 0.19992696f;
    u = u * t + -0.33333102f;
    float r = s + s * t * u + q * kHalfPiF;
    r = copySignBit(r, x);
    const bool infX = absBits(x) == std::numeric_limits<float>::infinity();
    const bool infY = absBits(y) == std::numeric_limits<float>::infinity();
    const float signX = copySignBit(1.f, x);
    r = infX ? kHalfPiF - signX * kHalfPiF : r;
    r = x == 0.f ? kHalfPiF : r;
    r = infY ? kHalfPiF - (infX ? signX * kQuarterPiF : 0.f) : r;
    r = y == 0.f ? (signX < 0.f ? kPiF : 0.f) : r;
    r = copySignBit(r, y);
    return (x != x || y != y) ? std::numeric_limits<float>::quiet_NaN() : r;
}

template<typename V>
KX_LANES_INLINE V fastAtan2fLanes(V y, V x)
{
    using namespace fastmath_detail;
    typedef lanes::MaskOf<V> I;
    const V zero = lanes::splat<V>(0.f);
    const V ay = lanes::absolute(y);
    const I negX = x < zero;
    const V ax = lanes::select(negX, -x, x);
    const I swap = ay > ax;
    const V num = lanes::select(swap, -ax, ay);
    const V den = lanes::select(swap, ay, ax);
    const V q = lanes::select(negX, lanes::splat<V>(-2.f), zero) + lanes::select(swap, lanes::splat<V>(1.f), zero);
    const V s = num / den;
    const V t = s * s;
    V u = lanes::splat<V>(0.0028236390f);
    u = u * t + -0.015956903f;
    u = u * t + 0.042504989f;
    u = u * t + -0.074890092f;
    u = u * t + 0.10634793f;
    u = u * t + -0.14202736f;
    u = u * t + 0.19992696f;
    u = u * t + -0.33333102f;
    V r = s + s * t * u + q * kHalfPiF;
    r = copySignBit(r, x);
    const V inf = lanes::splat<V>(std::numeric_limits<float>::infinity());
    const I infX = lanes::absolute(x) == inf;
    const I infY = lanes::absolute(y) == inf;
    const V signX = copySignBit(lanes::splat<V>(1.f), x);
    const V halfPi = lanes::splat<V>(kHalfPiF);
    r = lanes::select(infX, halfPi - signX * halfPi, r);
    r = lanes::select(x == zero, halfPi, r);
    r = lanes::select(infY, halfPi - lanes::select(infX, signX * kQuarterPiF, zero), r);
    r = lanes::select(y == zero, lanes::select(signX < zero, lanes::splat<V>(kPiF), zero), r);
    r = copySignBit(r, y);
    return lanes::select((x != x) | (y != y), lanes::splat<V>(std::numeric_limits<float>::quiet_NaN()), r);
}

inline vfloat fastAtan2f(vfloat y, vfloat x) { return fastAtan2fLanes(y, x); }

// Cube root with the sign of x, about 1 ulp; zero, infinities and NaN map to
// themselves.
inline float fastCbrtf(float x)
{
    using namespace fastmath_detail;
    const float ax = absBits(x);
    const bool tiny = ax < 5.42101086e-20f;
    const int e = exponentOf(tiny ? ax * 1.84467441e19f : ax) - (tiny ? 64 : 0);
    const int h = e >> 1;
    const float a = ax * pow2f(-h) * pow2f(h - e);
    const int q = e + 6144;
    const int k = q % 3;
    const float f = k == 0 ? 1.f : (k == 1 ? 1.2599211f : 1.587401f);
    float y = -0.60156447f;
    y = y * a + 2.8208892f;
    y = y * a - 5.532182f;
    y = y * a + 5.8982625f;
    y = y * a - 3.8095417f;
    y = y * a + 2.2241256f;
    const float w = a * y * y;
    const float r = (w - (y * w - 1.f) * (w * 0.6666667f)) * f * pow2f(q / 3 - 2048);
    return copySignBit(r, x);
}

inline vfloat fastCbrtf(vfloat x)
{
    using namespace fastmath_detail;
    const vfloat ax = vabsf(x);
    const vmask tiny = ax < F2V(5.42101086e-20f);
    const vint e = exponentOf(vself(tiny, ax * F2V(1.84467441e19f), ax)) - (tiny & I2V(64));
    const vint h = e >> 1;
    const vfloat a = ax * pow2f(-h) * pow2f(h - e);
    const vint q = e + I2V(6144);
    // q / 3 by multiply and shift, exact for the q that occur (< 2^16).
    const vint third = (q * I2V(43691)) >> 17;
    const vint k = q - third * I2V(3);
    const vfloat f = vself(k == I2V(0), F2V(1.f), vself(k == I2V(1), F2V(1.2599211f), F2V(1.587401f)));
    vfloat y = F2V(-0.60156447f);
    y = y * a + F2V(2.8208892f);
    y = y * a - F2V(5.532182f);
    y = y * a + F2V(5.8982625f);
    y = y * a - F2V(3.8095417f);
    y = y * a + F2V(2.2241256f);
    const vfloat w = a * y * y;
    const vfloat r = (w - (y * w - F2V(1.f)) * (w * F2V(0.6666667f))) * f * pow2f(third - I2V(2048));
    return copySignBit(r, x);
}

namespace fastmath_detail {

// Beyond |x| = 2^22 pi the reduction has no precision left; such angles (and
// infinities) give NaN rather than a meaningless value.
constexpr float kMaxTurns = 4194304.f;

inline float sinCosPoly(float d, float s)
{
    float u = 2.608316e-6f;
    u = u * s - 1.981069e-4f;
    u = u * s + 8.333079e-3f;
    u = u * s - 0.1666666f;
    return d + d * s * u;
}
template<typename V>
KX_LANES_INLINE V sinCosPoly(V d, V s)
{
    V u = lanes::splat<V>(2.608316e-6f);
    u = u * s - 1.981069e-4f;
    u = u * s + 8.333079e-3f;
    u = u * s - 0.1666666f;
    return d + d * s * u;
}

} // namespace fastmath_detail

// Sine of an angle in radians, about 3 ulp for |x| up to about 1e5.
inline float fastSinf(float x)
{
    using namespace fastmath_detail;
    const float y = x * 0.31830987f;
    const float qf = roundNearest(boundArg(y, -kMaxTurns, kMaxTurns));
    const int q = static_cast<int>(qf);
    float d = x - qf * 3.140625f;
    d = d - qf * 0.0009651184f;
    d = d - qf * 2.5331974e-6f;
    d = d - qf * 1.9841873e-9f;
    const float s = d * d;
    d = (q & 1) ? -d : d;
    const float r = sinCosPoly(d, s);
    return absBits(y) <= kMaxTurns ? r : std::numeric_limits<float>::quiet_NaN();
}

template<typename V>
KX_LANES_INLINE V fastSinfLanes(V x)
{
    using namespace fastmath_detail;
    typedef lanes::MaskOf<V> I;
    const V y = x * 0.31830987f;
    const V qf = roundNearest(boundArg(y, -kMaxTurns, kMaxTurns));
    const I q = lanes::truncated(qf);
    V d = x - qf * 3.140625f;
    d = d - qf * 0.0009651184f;
    d = d - qf * 2.5331974e-6f;
    d = d - qf * 1.9841873e-9f;
    const V s = d * d;
    d = lanes::select((q & 1) != 0, -d, d);
    const V r = sinCosPoly(d, s);
    return lanes::select(lanes::absolute(y) <= kMaxTurns, r, lanes::splat<V>(std::numeric_limits<float>::quiet_NaN()));
}

inline vfloat fastSinf(vfloat x) { return fastSinfLanes(x); }

// Cosine of an angle in radians; reduced by odd multiples of pi/2.
inline float fastCosf(float x)
{
    using namespace fastmath_detail;
    const float y = x * 0.31830987f - 0.5f;
    const float qf = 1.f + 2.f * roundNearest(boundArg(y, -kMaxTurns, kMaxTurns));
    const int q = static_cast<int>(qf);
    float d = x - qf * 1.5703125f;
    d = d - qf * 0.0004825592f;
    d = d - qf * 1.2665987e-6f;
    d = d - qf * 9.920936e-10f;
    const float s = d * d;
    d = (q & 2) == 0 ? -d : d;
    const float r = sinCosPoly(d, s);
    return absBits(y) <= kMaxTurns ? r : std::numeric_limits<float>::quiet_NaN();
}

template<typename V>
KX_LANES_INLINE V fastCosfLanes(V x)
{
    using namespace fastmath_detail;
    typedef lanes::MaskOf<V> I;
    const V y = x * 0.31830987f - 0.5f;
    const V qf = 1.f + 2.f * roundNearest(boundArg(y, -kMaxTurns, kMaxTurns));
    const I q = lanes::truncated(qf);
    V d = x - qf * 1.5703125f;
    d = d - qf * 0.0004825592f;
    d = d - qf * 1.2665987e-6f;
    d = d - qf * 9.920936e-10f;
    const V s = d * d;
    d = lanes::select((q & 2) == 0, -d, d);
    const V r = sinCosPoly(d, s);
    return lanes::select(lanes::absolute(y) <= kMaxTurns, r, lanes::splat<V>(std::numeric_limits<float>::quiet_NaN()));
}

inline vfloat fastCosf(vfloat x) { return fastCosfLanes(x); }

#pragma GCC diagnostic pop

} // namespace kxengine
