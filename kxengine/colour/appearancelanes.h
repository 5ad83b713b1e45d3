// The forward (XYZ to J, C, h) and inverse (J, C, h to XYZ) appearance
// transforms written once over a lane type: float, vfloat or vfloat8, so
// every form runs the same operations and agrees bit for bit. What depends
// only on the view conditions (the white's cone responses and adaptation
// factors, the exponents and scales) is worked out once in TransformTerms,
// by the same operations the per-colour formulas would use.
// Units as in appearancemodel.h. Internal to the colour code and the
// perceptual tone curve.
#pragma once

#include "kxengine/colour/appearancesteps.h"
#include "kxengine/core/vfloat8.h"

namespace kxengine {
namespace AppearanceModel {
namespace transforms {

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

template<typename T>
KX_LANES_INLINE T lit(float v)
{
    return lanes::splat<T>(v);
}
template<>
KX_LANES_INLINE float lit<float>(float v)
{
    return v;
}

KX_LANES_INLINE float select(bool m, float a, float b) { return m ? a : b; }
template<typename V>
KX_LANES_INLINE V select(lanes::MaskOf<V> m, V a, V b)
{
    return lanes::select(m, a, b);
}

KX_LANES_INLINE float root(float x) { return sqrtf1(x); }
template<typename V>
KX_LANES_INLINE V root(V x)
{
    return lanes::root(x);
}

// The view-condition values the transforms read, with the terms derived
// from them: adaptR, G, B = Yw D / (R, G, B of the white) + 1 - D,
// jExponent = 0.5 c z, eccentricityScale = 961.53845 Nc Ncb,
// inverseCz = 1 / (c z), hundredOverFL = 100 / FL.
#define KX_APPEARANCE_TERMS(X)                                                                                      \
    X(Aw) X(FL) X(chromaTerm) X(Nbb) X(adaptR) X(adaptG) X(adaptB) X(jExponent) X(eccentricityScale) X(inverseCz)  \
        X(hundredOverFL)

template<typename T>
struct TransformTerms {
#define KX_DECLARE_TERM(name) T name;
    KX_APPEARANCE_TERMS(KX_DECLARE_TERM)
#undef KX_DECLARE_TERM
};

// inverseCz is passed in: the scalar inverse divides 1 by c z, the 4-lane
// one takes the quotient from its caller.
template<typename T>
KX_LANES_INLINE TransformTerms<T> termsOf(T Aw, T FL, T Xw, T Yw, T Zw, T c, T Nc, T chromaTerm, T Nbb, T Ncb, T z,
                                          T D, T inverseCz)
{
    const T one = lit<T>(1.f);
    TransformTerms<T> t;
    t.Aw = Aw;
    t.FL = FL;
    t.chromaTerm = chromaTerm;
    t.Nbb = Nbb;
    T rw, gw, bw;
    cat02FromXyz(Xw, Yw, Zw, rw, gw, bw);
    t.adaptR = Yw * D / rw + one - D;
    t.adaptG = Yw * D / gw + one - D;
    t.adaptB = Yw * D / bw + one - D;
    t.jExponent = lit<T>(0.5f) * c * z;
    t.eccentricityScale = lit<T>(961.53845f) * Nc * Ncb;
    t.inverseCz = inverseCz;
    t.hundredOverFL = lit<T>(100.f) / FL;
    return t;
}

// Scalar terms in every lane.
template<typename V>
KX_LANES_INLINE TransformTerms<V> splatTerms(const TransformTerms<float>& s)
{
    TransformTerms<V> t;
#define KX_SPLAT_TERM(name) t.name = lanes::splat<V>(s.name);
    KX_APPEARANCE_TERMS(KX_SPLAT_TERM)
#undef KX_SPLAT_TERM
    return t;
}

// The three cone responses of one colour share one 4-lane compression.
KX_LANES_INLINE void compressCones(float& r, float& g, float& b, float FL)
{
    const vfloat v = compressResponseLanes(vfloat{r, g, b, 1.f}, F2V(FL));
    r = v[0];
    g = v[1];
    b = v[2];
}
template<typename V>
KX_LANES_INLINE void compressCones(V& r, V& g, V& b, V FL)
{
    r = compressResponseLanes(r, FL);
    g = compressResponseLanes(g, FL);
    b = compressResponseLanes(b, FL);
}

KX_LANES_INLINE float decompress(float y, float hundredOverFL) { return decompressResponseScaled(y, hundredOverFL); }
template<typename V>
KX_LANES_INLINE V decompress(V y, V hundredOverFL)
{
    return decompressResponseLanes(y, hundredOverFL);
}

KX_LANES_INLINE void opponent(float& a, float& b, float h, float e, float t, float Nbb, float A)
{
    opponentFromHueChroma(a, b, h, e, t, Nbb, A);
}
template<typename V>
KX_LANES_INLINE void opponent(V& a, V& b, V h, V e, V t, V Nbb, V A)
{
    opponentFromHueChromaLanes(a, b, h, e, t, Nbb, A);
}

// (J / 100)^(1 / (c z)) and the chroma term's power, as one 4-lane power for
// a single colour.
KX_LANES_INLINE void inversePowers(float& jPower, float& tPower, float jBase, float tBase, float inverseCz)
{
    const vfloat v = detail::power(vfloat{jBase, tBase, 1.f, 1.f}, vfloat{inverseCz, 1.1111111f, 1.f, 1.f});
    jPower = v[0];
    tPower = v[1];
}
template<typename V>
KX_LANES_INLINE void inversePowers(V& jPower, V& tPower, V jBase, V tBase, V inverseCz)
{
    jPower = detail::power(jBase, inverseCz);
    tPower = detail::power(tBase, lanes::splat<V>(1.1111111f));
}

KX_LANES_INLINE float atan2Of(float y, float x) { return fastAtan2f(y, x); }
template<typename V>
KX_LANES_INLINE V atan2Of(V y, V x)
{
    return fastAtan2fLanes(y, x);
}
KX_LANES_INLINE float cosOf(float x) { return fastCosf(x); }
template<typename V>
KX_LANES_INLINE V cosOf(V x)
{
    return fastCosfLanes(x);
}

KX_LANES_INLINE float powerOf(float x, float y) { return detail::power(x, y); }
template<typename V>
KX_LANES_INLINE V powerOf(V x, V y)
{
    return detail::power(x, y);
}

// The adapted cone responses of a colour, before compression (negative
// responses count as 0).
template<typename T>
KX_LANES_INLINE void adaptedCones(T& ra, T& ga, T& ba, const TransformTerms<T>& k, T X, T Y, T Z)
{
    using detail::atLeastZero;
    T r, g, b;
    cat02FromXyz(X, Y, Z, r, g, b);
    const T rc = r * k.adaptR;
    const T gc = g * k.adaptG;
    const T bc = b * k.adaptB;
    hpeFromCat02(rc, gc, bc, ra, ga, ba);
    ra = atLeastZero(ra);
    ga = atLeastZero(ga);
    ba = atLeastZero(ba);
}

// From the compressed cone responses: j = sqrt(J / 100), C and the hue in
// radians (0..2 pi).
template<typename T>
KX_LANES_INLINE void correlatesOfCones(T& j, T& C, T& hr, const TransformTerms<T>& k, T ra, T ga, T ba)
{
    using detail::atLeastZero;
    const T a = ra - (lit<T>(12.f) * ga - ba) / lit<T>(11.f);
    const T bo = (ra + ga - lit<T>(2.f) * ba) * lit<T>(0.11111111f);
    const T h = atan2Of(bo, a);
    hr = select(h < lit<T>(0.f), h + lit<T>(6.2831855f), h);

    const T A = atLeastZero((lit<T>(2.f) * ra + ga + lit<T>(0.05f) * ba - lit<T>(0.305f)) * k.Nbb);
    j = powerOf(A / k.Aw, k.jExponent);

    const T e = k.eccentricityScale * (cosOf(hr + lit<T>(2.f)) + lit<T>(3.8f));
    const T t = e * root(a * a + bo * bo) / (ra + ga + lit<T>(1.05f) * ba);
    C = powerOf(t, lit<T>(0.9f)) * j * k.chromaTerm;
}

// Adapted, compressed and opponent responses down to j = sqrt(J / 100), C and
// the hue in radians (0..2 pi).
template<typename T>
KX_LANES_INLINE void forward(T& j, T& C, T& hr, const TransformTerms<T>& k, T X, T Y, T Z)
{
    T ra, ga, ba;
    adaptedCones(ra, ga, ba, k, X, Y, Z);
    compressCones(ra, ga, ba, k.FL);
    correlatesOfCones(j, C, hr, k, ra, ga, ba);
}

// A hue a hair below 0 wraps to 2 pi in float and would come out as 360.
template<typename T>
KX_LANES_INLINE T degreesOf(T hr)
{
    const T h = hr * lit<T>(180.f) / lit<T>(3.14159265f);
    return select(h >= lit<T>(360.f), h - lit<T>(360.f), h);
}

// J, C and h (degrees).
template<typename T>
KX_LANES_INLINE void jch(T& J, T& C, T& h, const TransformTerms<T>& k, T X, T Y, T Z)
{
    T j, hr;
    forward(j, C, hr, k, X, Y, Z);
    J = lit<T>(100.f) * (j * j);
    h = degreesOf(hr);
}

// The compressed cone responses of J, C and h (degrees).
template<typename T>
KX_LANES_INLINE void compressedConesOf(T& ra, T& ga, T& ba, T J, T C, T h, const TransformTerms<T>& k)
{
    using detail::atLeastZero;
    const T zero = lit<T>(0.f);

    // A lightness below black has no meaning; as black it stays finite.
    J = atLeastZero(J);
    const T e = k.eccentricityScale * (cosOf(h * lit<T>(0.017453292f) + lit<T>(2.f)) + lit<T>(3.8f));
    // C = 0 is achromatic; at J = 0 the quotient alone would be 0 / 0.
    const T tBase = select(C == zero, zero, lit<T>(10.f) * C / (root(J) * k.chromaTerm));
    T jPower, t;
    inversePowers(jPower, t, J / lit<T>(100.f), tBase, k.inverseCz);
    const T A = k.Aw * jPower;

    T a, b;
    opponent(a, b, h, e, t, k.Nbb, A);
    detail::compressedCones(ra, ga, ba, A, a, b, k.Nbb);
}

// XYZ of the expanded cone responses.
template<typename T>
KX_LANES_INLINE void xyzOfCones(T& X, T& Y, T& Z, const TransformTerms<T>& k, T ra, T ga, T ba)
{
    T xp, yp, zp;
    xyzFromHpe(ra, ga, ba, xp, yp, zp);
    T rc, gc, bc;
    cat02FromXyz(xp, yp, zp, rc, gc, bc);
    const T r = rc / k.adaptR;
    const T g = gc / k.adaptG;
    const T b2 = bc / k.adaptB;
    xyzFromCat02(r, g, b2, X, Y, Z);
}

template<typename T>
KX_LANES_INLINE void inverse(T& X, T& Y, T& Z, T J, T C, T h, const TransformTerms<T>& k)
{
    T ra, ga, ba;
    compressedConesOf(ra, ga, ba, J, C, h, k);
    ra = decompress(ra, k.hundredOverFL);
    ga = decompress(ga, k.hundredOverFL);
    ba = decompress(ba, k.hundredOverFL);
    xyzOfCones(X, Y, Z, k, ra, ga, ba);
}

#pragma GCC diagnostic pop

#undef KX_APPEARANCE_TERMS

} // namespace transforms
} // namespace AppearanceModel
} // namespace kxengine
