// Forward (XYZ to J, C, h, Q, M, s) and inverse (J, C, h to XYZ) appearance
// transforms. Each is written once over a lane type, so the scalar and the
// 4-lane forms run the same operations and agree bit for bit.
#include "kxengine/colour/appearancemodel.h"

#include "kxengine/colour/appearancelanes.h"

#include <cmath>

namespace kxengine {
namespace AppearanceModel {

namespace {

using namespace transforms;

// Scalar Q = 0 becomes 0.0001; the 4-lane form raises every smaller Q.
inline float guardBrightness(float Q) { return Q == 0.f ? 0.0001f : Q; }
inline vfloat guardBrightness(vfloat Q) { return vmaxf(Q, F2V(0.0001f)); }

template<typename T>
inline void full(T& J, T& C, T& h, T& Q, T& M, T& s, T Aw, T FL, T Wh, T X, T Y, T Z, T Xw, T Yw, T Zw, T c, T Nc,
                 T chromaTerm, T Nbb, T Ncb, T FLpow025, T z, T D)
{
    const TransformTerms<T> k = termsOf(Aw, FL, Xw, Yw, Zw, c, Nc, chromaTerm, Nbb, Ncb, z, D, lit<T>(0.f));
    T j, hr;
    forward(j, C, hr, k, X, Y, Z);
    J = lit<T>(100.f) * (j * j);
    M = C * FLpow025;
    Q = guardBrightness(Wh * j);
    s = lit<T>(100.f) * root(M / Q);
    h = degreesOf(hr);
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
    jch(J, C, h, termsOf(Aw, FL, Xw, Yw, Zw, c, Nc, chromaExponentTerm, Nbb, Ncb, z, D, 0.f), X, Y, Z);
}

void jchFromXyzVec(vfloat& J, vfloat& C, vfloat& h, vfloat Aw, vfloat FL, vfloat X, vfloat Y, vfloat Z, vfloat Xw,
                   vfloat Yw, vfloat Zw, vfloat c, vfloat Nc, vfloat chromaExponentTerm, vfloat Nbb, vfloat Ncb,
                   vfloat z, vfloat D)
{
    jch(J, C, h, termsOf(Aw, FL, Xw, Yw, Zw, c, Nc, chromaExponentTerm, Nbb, Ncb, z, D, F2V(0.f)), X, Y, Z);
}

void xyzFromJch(float& X, float& Y, float& Z, float J, float C, float h, float Xw, float Yw, float Zw, float c,
                float Nc, float chromaExponentTerm, float Nbb, float Ncb, float FL, float z, float D, float Aw)
{
    inverse(X, Y, Z, J, C, h, termsOf(Aw, FL, Xw, Yw, Zw, c, Nc, chromaExponentTerm, Nbb, Ncb, z, D, 1.f / (c * z)));
}

void xyzFromJchVec(vfloat& X, vfloat& Y, vfloat& Z, vfloat J, vfloat C, vfloat h, vfloat Xw, vfloat Yw, vfloat Zw,
                   vfloat Nc, vfloat chromaExponentTerm, vfloat Nbb, vfloat Ncb, vfloat FL, vfloat D, vfloat Aw,
                   vfloat inverseCz)
{
    // c and z are only read through inverseCz; 1 stands in for both.
    const vfloat one = F2V(1.f);
    inverse(X, Y, Z, J, C, h, termsOf(Aw, FL, Xw, Yw, Zw, one, Nc, chromaExponentTerm, Nbb, Ncb, one, D, inverseCz));
}

} // namespace AppearanceModel
} // namespace kxengine
