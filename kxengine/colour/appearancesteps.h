// The building blocks of the colour-appearance transforms: the four matrix
// steps, response compression and its inverse, and the two steps of the
// inverse that rebuild the compressed cone responses from A, h and t.
// Scalar and lane forms are written alike, operation for operation, so all
// give the same bits; the ...Lanes templates serve 4 and 8 lanes, the Vec
// names are their 4-lane forms. Units as in appearancemodel.h.
#pragma once

#include <cmath>

#include "kxengine/core/fastmath.h"
#include "kxengine/core/vfloat.h"
#include "kxengine/core/vfloat8.h"

namespace kxengine {
namespace AppearanceModel {

// The lane templates also serve 8 lanes; they are always inlined into AVX2
// code there, so no call passes a wide vector.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

namespace detail {

// x^y for x >= 0 through the fast logarithm and exponential. An exponent
// argument of -104 or less counts as 0, so 0^y = 0 for y > 0.
inline float power(float x, float y)
{
    const float e = y * fastLogf(x);
    return e <= -104.f ? 0.f : fastExpf(e);
}

template<typename V>
KX_LANES_INLINE V power(V x, V y)
{
    const V e = y * fastLogfLanes(x);
    return lanes::select(e <= -104.f, lanes::splat<V>(0.f), fastExpfLanes(e));
}

// Lane by lane, correctly rounded like std::sqrt, without the library's
// error-number path for negative lanes.
template<typename V>
KX_LANES_INLINE V squareRoot(V x)
{
    return lanes::root(x);
}

inline bool signBit(float x) { return fastmath_detail::floatBits(x) >> 31; }
template<typename V>
KX_LANES_INLINE lanes::MaskOf<V> signBit(V x)
{
    return (lanes::bitsOf(x) >> 31) != 0;
}

inline float absolute(float x) { return fastmath_detail::absBits(x); }

// max(x, 0) with NaN giving 0, as the lane select does.
inline float atLeastZero(float x) { return x > 0.f ? x : 0.f; }
template<typename V>
KX_LANES_INLINE V atLeastZero(V x)
{
    return lanes::larger(x, lanes::splat<V>(0.f));
}

// min(max(x, lo), hi) in the order of vclampf, so NaN gives hi in both forms.
inline float clampLikeLanes(float x, float lo, float hi)
{
    const float m = x < hi ? x : hi;
    return lo > m ? lo : m;
}

} // namespace detail

// Matrix steps. The cone space is CAT02 with its third row replaced by
// (0, 0, 1), so Z passes through; the Hunt-Pointer-Estevez step is built on it.
template<typename T>
inline void cat02FromXyz(T x, T y, T z, T& r, T& g, T& b)
{
    r = 1.007245f * x + 0.011136f * y - 0.018381f * z;
    g = -0.318061f * x + 1.314589f * y + 0.003471f * z;
    b = z;
}

template<typename T>
inline void xyzFromCat02(T r, T g, T b, T& x, T& y, T& z)
{
    x = 0.9901585f * r - 0.00838772f * g + 0.018229216f * b;
    y = 0.23956598f * r + 0.75866467f * g + 0.001770137f * b;
    z = b;
}

template<typename T>
inline void hpeFromCat02(T r, T g, T b, T& rh, T& gh, T& bh)
{
    rh = 0.55093086f * r + 0.519436f * g - 0.0703563f * b;
    gh = 0.055954058f * r + 0.89973134f * g + 0.044315524f * b;
    bh = b;
}

template<typename T>
inline void xyzFromHpe(T rh, T gh, T bh, T& x, T& y, T& z)
{
    x = 1.910197f * rh - 1.112124f * gh + 0.201908f * bh;
    y = 0.37095f * rh + 0.629054f * gh - 0.000008f * bh;
    z = bh;
}

inline void cat02FromXyzVec(vfloat x, vfloat y, vfloat z, vfloat& r, vfloat& g, vfloat& b)
{
    cat02FromXyz<vfloat>(x, y, z, r, g, b);
}
inline void xyzFromCat02Vec(vfloat r, vfloat g, vfloat b, vfloat& x, vfloat& y, vfloat& z)
{
    xyzFromCat02<vfloat>(r, g, b, x, y, z);
}
inline void hpeFromCat02Vec(vfloat r, vfloat g, vfloat b, vfloat& rh, vfloat& gh, vfloat& bh)
{
    hpeFromCat02<vfloat>(r, g, b, rh, gh, bh);
}
inline void xyzFromHpeVec(vfloat rh, vfloat gh, vfloat bh, vfloat& x, vfloat& y, vfloat& z)
{
    xyzFromHpe<vfloat>(rh, gh, bh, x, y, z);
}

// Post-adaptation compression: sign(x) * 400 q / (q + 27.13) + 0.1 with
// q = (FL |x| / 100)^0.42. x = 0 gives 0.1 (the power of 0 is 0).
inline float compressResponse(float x, float FL)
{
    const float p = FL * detail::absolute(x) / 100.f;
    const float q = detail::power(p, 0.42f);
    const float v = 400.f * q / (q + 27.13f);
    return (x < 0.f ? -v : v) + 0.1f;
}

template<typename V>
KX_LANES_INLINE V compressResponseLanes(V x, V FL)
{
    const V p = FL * lanes::absolute(x) / 100.f;
    const V q = detail::power(p, lanes::splat<V>(0.42f));
    const V v = 400.f * q / (q + 27.13f);
    return lanes::select(x < 0.f, -v, v) + 0.1f;
}

inline vfloat compressResponseVec(vfloat x, vfloat FL) { return compressResponseLanes(x, FL); }

// Inverse of compressResponse. The response less 0.1 is held within ±399.99,
// where the expansion is still finite; 0.1 gives 0.
// The same with 100 / FL given, as callers of many colours work it out once.
inline float decompressResponseScaled(float y, float hundredOverFL)
{
    const float u = detail::clampLikeLanes(y - 0.1f, -399.99f, 399.99f);
    const float au = detail::absolute(u);
    const float v = hundredOverFL * detail::power(27.13f * au / (400.f - au), 2.3809524f);
    return fastmath_detail::copySignBit(v, u);
}

inline float decompressResponse(float y, float FL) { return decompressResponseScaled(y, 100.f / FL); }

template<typename V>
KX_LANES_INLINE V decompressResponseLanes(V y, V hundredOverFL)
{
    const V u = lanes::larger(lanes::splat<V>(-399.99f), lanes::smaller(y - 0.1f, lanes::splat<V>(399.99f)));
    const V au = lanes::absolute(u);
    const V v = hundredOverFL * detail::power(27.13f * au / (400.f - au), lanes::splat<V>(2.3809524f));
    return fastmath_detail::copySignBit(v, u);
}

inline vfloat decompressResponseVec(vfloat y, vfloat FL) { return decompressResponseLanes(y, F2V(100.f) / FL); }

// Opponent values a, b of the inverse from the hue h (degrees), the
// eccentricity term e, the chroma term t and A. Divides by whichever of sin h
// and cos h is larger in magnitude, so neither 90° nor 0° divides by zero. A
// divisor that would flip sign or come near zero is replaced by 2 * (sin or
// cos), so a keeps the sign of cos h and b that of sin h. A divisor that is
// not a number (t = 0 with e = 0) is replaced the same way.
inline void opponentFromHueChroma(float& a, float& b, float h, float e, float t, float Nbb, float A)
{
    const float hr = h * 3.14159265f / 180.f;
    const float sn = fastSinf(hr);
    const float cs = fastCosf(hr);
    const bool swap = detail::absolute(sn) > detail::absolute(cs);
    const float big = swap ? sn : cs;
    const float small = swap ? cs : sn;
    const float k1 = swap ? cs / sn : 1.f;
    const float k2 = swap ? 1.f : sn / cs;
    float div = e / (t * big) + 0.4782705f * k1 + 4.6956587f * k2;
    if (detail::signBit(div) != detail::signBit(big) || !(detail::absolute(div) > 2.f * detail::absolute(big))) {
        div = 2.f * big;
    }
    const float p = (A / Nbb + 0.305f) * 0.32787f * 3.05f / div;
    const float q = p * small / big;
    a = swap ? q : p;
    b = swap ? p : q;
}

template<typename V>
KX_LANES_INLINE void opponentFromHueChromaLanes(V& a, V& b, V h, V e, V t, V Nbb, V A)
{
    typedef lanes::MaskOf<V> M;
    const V hr = h * 3.14159265f / 180.f;
    const V sn = fastSinfLanes(hr);
    const V cs = fastCosfLanes(hr);
    const M swap = lanes::absolute(sn) > lanes::absolute(cs);
    const V big = lanes::select(swap, sn, cs);
    const V small = lanes::select(swap, cs, sn);
    const V one = lanes::splat<V>(1.f);
    // cs / sn where swapped, sn / cs elsewhere: one division for both.
    const V ratio = small / big;
    const V k1 = lanes::select(swap, ratio, one);
    const V k2 = lanes::select(swap, one, ratio);
    V div = e / (t * big) + 0.4782705f * k1 + 4.6956587f * k2;
    const M replace =
        (detail::signBit(div) != detail::signBit(big)) | ~(lanes::absolute(div) > 2.f * lanes::absolute(big));
    div = lanes::select(replace, 2.f * big, div);
    const V p = (A / Nbb + 0.305f) * 0.32787f * 3.05f / div;
    const V q = p * small / big;
    a = lanes::select(swap, q, p);
    b = lanes::select(swap, p, q);
}

inline void opponentFromHueChromaVec(vfloat& a, vfloat& b, vfloat h, vfloat e, vfloat t, vfloat Nbb, vfloat A)
{
    opponentFromHueChromaLanes(a, b, h, e, t, Nbb, A);
}

namespace detail {

template<typename T>
inline void compressedCones(T& ra, T& ga, T& ba, T A, T a, T b, T Nbb)
{
    const T p2 = (A / Nbb + 0.305f) * 0.32787f;
    ra = p2 + 0.32145f * a + 0.20527f * b;
    ga = p2 - 0.63507f * a - 0.18603f * b;
    ba = p2 - 0.15681f * a - 4.49038f * b;
}

} // namespace detail

// Compressed cone responses from A and the opponent values.
inline void compressedConesFromAchromatic(float& ra, float& ga, float& ba, float A, float a, float b, float Nbb)
{
    detail::compressedCones<float>(ra, ga, ba, A, a, b, Nbb);
}

inline void compressedConesFromAchromaticVec(vfloat& ra, vfloat& ga, vfloat& ba, vfloat A, vfloat a, vfloat b,
                                             vfloat Nbb)
{
    detail::compressedCones<vfloat>(ra, ga, ba, A, a, b, Nbb);
}

#pragma GCC diagnostic pop

} // namespace AppearanceModel
} // namespace kxengine
