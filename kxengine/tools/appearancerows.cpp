// Row transforms of the colour-appearance stage.
#include "kxengine/tools/appearancerows.h"

#include <cmath>

#include "kxengine/colour/appearancemodel.h"
#include "kxengine/colour/gamutfitting.h"
#include "kxengine/colour/labconversions.h"
#include "kxengine/core/vfloat.h"

namespace kxengine {

namespace {

// XYZ 0 … 65535 of the engine against the model's 0 … 100.
constexpr float kModelScale = 655.35f;
constexpr float kLab = 327.68f;

float finiteOrZero(float v) { return std::isfinite(v) ? v : 0.f; }

// Lab of model XYZ, fitted when asked, written to the row.
void storeLab(const AppearanceGamut& gamut, float X, float Y, float Z, float& outL, float& outA, float& outB)
{
    float L, a, b;
    ColorMath::labFromXyz(X * kModelScale, Y * kModelScale, Z * kModelScale, L, a, b);
    if (gamut.fit) {
        float lStar = L / kLab;
        float chroma = std::sqrt(a * a + b * b) / kLab;
        float sinH = 0.f;
        float cosH = 1.f;
        if (chroma != 0.f) {
            sinH = b / (chroma * kLab);
            cosH = a / (chroma * kLab);
        }
        ColorMath::fitLchIntoGamutF(sinH, cosH, &lStar, &chroma, gamut.xyzToWorking, gamut.highlight, 0.15f, 0.96f);
        L = kLab * lStar;
        a = kLab * chroma * cosH;
        b = kLab * chroma * sinH;
    }
    outL = finiteOrZero(L);
    outA = finiteOrZero(a);
    outB = finiteOrZero(b);
}

// The last pixels of a row go through the 4-lane forms too, padded with
// black, so that every pixel of a row gets the same arithmetic.
vfloat loadLanes(const float* p, int n)
{
    vfloat v = F2V(0.f);
    for (int i = 0; i < n; ++i) {
        v[i] = p[i];
    }
    return v;
}

void storeLanes(float* p, vfloat v, int n)
{
    for (int i = 0; i < n; ++i) {
        p[i] = v[i];
    }
}

} // namespace

void correlatesFromLabRow(const AppearanceScene& s, const float* L, const float* a, const float* b, int count,
                          float* J, float* C, float* h, float* Q, float* M, float* sat)
{
    const vfloat scale = F2V(kModelScale);
    for (int x = 0; x < count; x += 4) {
        const int n = count - x < 4 ? count - x : 4;
        vfloat X, Y, Z;
        ColorMath::xyzFromLabVec(loadLanes(L + x, n), loadLanes(a + x, n), loadLanes(b + x, n), X, Y, Z);
        vfloat j, c, hue, q, m, sv;
        AppearanceModel::jchFromXyzFullVec(j, c, hue, q, m, sv, F2V(s.Aw), F2V(s.FL), F2V(s.Wh), X / scale,
                                           Y / scale, Z / scale, F2V(s.Xw), F2V(s.Yw), F2V(s.Zw), F2V(s.c),
                                           F2V(s.F), F2V(s.chromaTerm), F2V(s.Nbb), F2V(s.Ncb), F2V(s.FLpow025),
                                           F2V(s.z), F2V(s.D));
        storeLanes(J + x, j, n);
        storeLanes(C + x, c, n);
        storeLanes(h + x, hue, n);
        storeLanes(Q + x, q, n);
        storeLanes(M + x, m, n);
        storeLanes(sat + x, sv, n);
    }
}

void labFromCorrelatesRow(const AppearanceViewing& v, const AppearanceGamut& gamut, const float* J, const float* C,
                          const float* h, int count, float* L, float* a, float* b)
{
    for (int x = 0; x < count; x += 4) {
        const int n = count - x < 4 ? count - x : 4;
        vfloat X, Y, Z;
        AppearanceModel::xyzFromJchVec(X, Y, Z, loadLanes(J + x, n), loadLanes(C + x, n), loadLanes(h + x, n),
                                       F2V(v.Xw), F2V(v.Yw), F2V(v.Zw), F2V(v.F), F2V(v.chromaTerm), F2V(v.Nbb),
                                       F2V(v.Ncb), F2V(v.FL), F2V(v.D), F2V(v.Aw), F2V(v.inverseCz));
        for (int i = 0; i < n; ++i) {
            storeLab(gamut, X[i], Y[i], Z[i], L[x + i], a[x + i], b[x + i]);
        }
    }
}

} // namespace kxengine
