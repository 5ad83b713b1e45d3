// Forward (XYZ to J, C, h, Q, M, s) and inverse (J, C, h to XYZ) appearance
// transforms. Each is written once over a lane type, so the scalar and the
// 4-lane forms run the same operations and agree bit for bit.
#include "kxengine/colour/appearancemodel.h"

#include <cmath>

namespace kxengine {
namespace AppearanceModel {

namespace {

using detail::atLeastZero;
using detail::power;

template<typename T>
T lit(float v);
template<>
inline float lit<float>(float v)
{
    return v;
}
template<>
inline vfloat lit<vfloat>(float v)
{
    return F2V(v);
}

inline float select(bool m, float a, float b) { return m ? a : b; }
inline vfloat select(vmask m, vfloat a, vfloat b) { return vself(m, a, b); }

inline float root(float x) { return std::sqrt(x); }
inline vfloat root(vfloat x) { return detail::squareRoot(x); }

// The three cone responses of one colour share one 4-lane compression.
inline void compressCones(float& r, float& g, float& b, float FL)
{
    const vfloat v = compressResponseVec(vfloat{r, g, b, 1.f}, F2V(FL));
    r = v[0];
    g = v[1];
    b = v[2];
}
inline void compressCones(vfloat& r, vfloat& g, vfloat& b, vfloat FL)
{
    r = compressResponseVec(r, FL);
    g = compressResponseVec(g, FL);
    b = compressResponseVec(b, FL);
}

inline float decompress(float y, float FL) { return decompressResponse(y, FL); }
inline vfloat decompress(vfloat y, vfloat FL) { return decompressResponseVec(y, FL); }

inline void opponent(float& a, float& b, float h, float e, float t, float Nbb, float A)
{
    opponentFromHueChroma(a, b, h, e, t, Nbb, A);
}
inline void opponent(vfloat& a, vfloat& b, vfloat h, vfloat e, vfloat t, vfloat Nbb, vfloat A)
{
    opponentFromHueChromaVec(a, b, h, e, t, Nbb, A);
}

// (J / 100)^(1 / (c z)) and the chroma term's power, as one 4-lane power for
// a single colour.
inline void inversePowers(float& jPower, float& tPower, float jBase, float tBase, float inverseCz)
{
    const vfloat v = power(vfloat{jBase, tBase, 1.f, 1.f}, vfloat{inverseCz, 1.1111111f, 1.f, 1.f});
    jPower = v[0];
    tPower = v[1];
}
inline void inversePowers(vfloat& jPower, vfloat& tPower, vfloat jBase, vfloat tBase, vfloat inverseCz)
{
    jPower = power(jBase, inverseCz);
    tPower = power(tBase, F2V(1.1111111f));
}

// Scalar Q = 0 becomes 0.0001; the 4-lane form raises every smaller Q.
inline float guardBrightness(float Q) { return Q == 0.f ? 0.0001f : Q; }
inline vfloat guardBrightness(vfloat Q) { return vmaxf(Q, F2V(0.0001f)); }

// Adapted, compressed and opponent responses down to j = sqrt(J / 100), C and
// the hue in radians (0..2 pi).
template<typename T>
inline void forward(T& j, T& C, T& hr, T Aw, T FL, T X, T Y, T Z, T Xw, T Yw, T Zw, T c, T Nc, T chromaTerm, T Nbb,
                    T Ncb, T z, T D)
{
    const T one = lit<T>(1.f);
    T r, g, b, rw, gw, bw;
    cat02FromXyz(X, Y, Z, r, g, b);
    cat02FromXyz(Xw, Yw, Zw, rw, gw, bw);
    const T rc = r * (Yw * D / rw + one - D);
    const T gc = g * (Yw * D / gw + one - D);
    const T bc = b * (Yw * D / bw + one - D);
    T ra, ga, ba;
    hpeFromCat02(rc, gc, bc, ra, ga, ba);
    ra = atLeastZero(ra);
    ga = atLeastZero(ga);
    ba = atLeastZero(ba);
    compressCones(ra, ga, ba, FL);

    const T a = ra - (lit<T>(12.f) * ga - ba) / lit<T>(11.f);
    const T bo = (ra + ga - lit<T>(2.f) * ba) * lit<T>(0.11111111f);
    const T h = fastAtan2f(bo, a);
    hr = select(h < lit<T>(0.f), h + lit<T>(6.2831855f), h);

    const T A = atLeastZero((lit<T>(2.f) * ra + ga + lit<T>(0.05f) * ba - lit<T>(0.305f)) * Nbb);
    j = power(A / Aw, lit<T>(0.5f) * c * z);

    const T e = lit<T>(961.53845f) * Nc * Ncb * (fastCosf(hr + lit<T>(2.f)) + lit<T>(3.8f));
    const T t = e * root(a * a + bo * bo) / (ra + ga + lit<T>(1.05f) * ba);
    C = power(t, lit<T>(0.9f)) * j * chromaTerm;
}

// A hue a hair below 0 wraps to 2 pi in float and would come out as 360.
template<typename T>
inline T degreesOf(T hr)
{
    const T h = hr * lit<T>(180.f) / lit<T>(3.14159265f);
    return select(h >= lit<T>(360.f), h - lit<T>(360.f), h);
}

template<typename T>
inline void full(T& J, T& C, T& h, T& Q, T& M, T& s, T Aw, T FL, T Wh, T X, T Y, T Z, T Xw, T Yw, T Zw, T c, T Nc,
                 T chromaTerm, T Nbb, T Ncb, T FLpow025, T z, T D)
{
    T j, hr;
    forward(j, C, hr, Aw, FL, X, Y, Z, Xw, Yw, Zw, c, Nc, chromaTerm, Nbb, Ncb, z, D);
    J = lit<T>(100.f) * (j * j);
    M = C * FLpow025;
    Q = guardBrightness(Wh * j);
    s = lit<T>(100.f) * root(M / Q);
    h = degreesOf(hr);
}

template<typename T>
inline void inverse(T& X, T& Y, T& Z, T J, T C, T h, T Xw, T Yw, T Zw, T Nc, T chromaTerm, T Nbb, T Ncb, T FL, T D,
                    T Aw, T inverseCz)
{
    const T zero = lit<T>(0.f);
    const T one = lit<T>(1.f);
    T rw, gw, bw;
    cat02FromXyz(Xw, Yw, Zw, rw, gw, bw);

    // A lightness below black has no meaning; as black it stays finite.
    J = atLeastZero(J);
    const T e = lit<T>(961.53845f) * Nc * Ncb * (fastCosf(h * lit<T>(0.017453292f) + lit<T>(2.f)) + lit<T>(3.8f));
    // C = 0 is achromatic; at J = 0 the quotient alone would be 0 / 0.
    const T tBase = select(C == zero, zero, lit<T>(10.f) * C / (root(J) * chromaTerm));
    T jPower, t;
    inversePowers(jPower, t, J / lit<T>(100.f), tBase, inverseCz);
    const T A = Aw * jPower;

    T a, b;
    opponent(a, b, h, e, t, Nbb, A);
    T ra, ga, ba;
    detail::compressedCones(ra, ga, ba, A, a, b, Nbb);
    ra = decompress(ra, FL);
    ga = decompress(ga, FL);
    ba = decompress(ba, FL);

    T xp, yp, zp;
    xyzFromHpe(ra, ga, ba, xp, yp, zp);
    T rc, gc, bc;
    cat02FromXyz(xp, yp, zp, rc, gc, bc);
    const T r = rc / (Yw * D / rw + one - D);
    const T g = gc / (Yw * D / gw + one - D);
    const T b2 = bc / (Yw * D / bw + one - D);
    xyzFromCat02(r, g, b2, X, Y, Z);
}

} // namespace

void jchFromXyzFull(float& J, float& C, float& h, float& Q, float& M, float& s, float Aw, float FL, float Wh,
                    float X, float Y, float Z, float Xw, float Yw, float Zw, float c, float Nc,
                    float chromaExponentTerm, float Nbb, float Ncb, float FLpow025, float z, float D)
{
    full<float>(J, C, h, Q, M, s, Aw, FL, Wh, X, Y, Z, Xw, Yw, Zw, c, Nc, chromaExponentTerm, Nbb, Ncb, FLpow025, z,
                D);
}

void jchFromXyzFullVec(vfloat& J, vfloat& C, vfloat& h, vfloat& Q, vfloat& M, vfloat& s, vfloat Aw, vfloat FL,
                       vfloat Wh, vfloat X, vfloat Y, vfloat Z, vfloat Xw, vfloat Yw, vfloat Zw, vfloat c,
                       vfloat Nc, vfloat chromaExponentTerm, vfloat Nbb, vfloat Ncb, vfloat FLpow025, vfloat z,
                       vfloat D)
{
    full<vfloat>(J, C, h, Q, M, s, Aw, FL, Wh, X, Y, Z, Xw, Yw, Zw, c, Nc, chromaExponentTerm, Nbb, Ncb, FLpow025,
                 z, D);
}

void jchFromXyz(float& J, float& C, float& h, float Aw, float FL, float X, float Y, float Z, float Xw, float Yw,
                float Zw, float c, float Nc, float chromaExponentTerm, float Nbb, float Ncb, float z, float D)
{
    float j, hr;
    forward<float>(j, C, hr, Aw, FL, X, Y, Z, Xw, Yw, Zw, c, Nc, chromaExponentTerm, Nbb, Ncb, z, D);
    J = 100.f * (j * j);
    h = degreesOf(hr);
}

void jchFromXyzVec(vfloat& J, vfloat& C, vfloat& h, vfloat Aw, vfloat FL, vfloat X, vfloat Y, vfloat Z, vfloat Xw,
                   vfloat Yw, vfloat Zw, vfloat c, vfloat Nc, vfloat chromaExponentTerm, vfloat Nbb, vfloat Ncb,
                   vfloat z, vfloat D)
{
    vfloat j, hr;
    forward<vfloat>(j, C, hr, Aw, FL, X, Y, Z, Xw, Yw, Zw, c, Nc, chromaExponentTerm, Nbb, Ncb, z, D);
    J = F2V(100.f) * (j * j);
    h = degreesOf(hr);
}

void xyzFromJch(float& X, float& Y, float& Z, float J, float C, float h, float Xw, float Yw, float Zw, float c,
                float Nc, float chromaExponentTerm, float Nbb, float Ncb, float FL, float z, float D, float Aw)
{
    inverse<float>(X, Y, Z, J, C, h, Xw, Yw, Zw, Nc, chromaExponentTerm, Nbb, Ncb, FL, D, Aw, 1.f / (c * z));
}

void xyzFromJchVec(vfloat& X, vfloat& Y, vfloat& Z, vfloat J, vfloat C, vfloat h, vfloat Xw, vfloat Yw, vfloat Zw,
                   vfloat Nc, vfloat chromaExponentTerm, vfloat Nbb, vfloat Ncb, vfloat FL, vfloat D, vfloat Aw,
                   vfloat inverseCz)
{
    inverse<vfloat>(X, Y, Z, J, C, h, Xw, Yw, Zw, Nc, chromaExponentTerm, Nbb, Ncb, FL, D, Aw, inverseCz);
}

} // namespace AppearanceModel
} // namespace kxengine
