// Gamut clipping in CIE 1976 u′v′ at constant luminance: the chromaticity
// moves along the straight line from the D50 white onto the first face of the
// working space's RGB cube. XYZ engine units (0..65535, D50). See
// gamutfitting.h.
#include "kxengine/colour/gamutfitting.h"

#include <cmath>

#include "kxengine/colour/colorconstants.h"
#include "kxengine/colour/labconversions.h"

namespace kxengine {
namespace ColorMath {

namespace {

// Along the line u′(t) = u′n + t·du, v′(t) = v′n + t·dv the colour of
// luminance Y is Y·V(t)/(4·v′(t)) with V = (9u′, 4v′, 12 − 3u′ − 20v′). That
// maps the line to a straight line in XYZ, so the first face it crosses
// (smallest t in (0, 1)) is where it leaves the convex cube; 1 when it never
// leaves.
float uvClipScale(float Y, float du, float dv, const double m[3][3])
{
    const double un = d50WhiteU;
    const double vn = d50WhiteV;
    const double v0[3] = {9.0 * un, 4.0 * vn, 12.0 - 3.0 * un - 20.0 * vn};
    const double dV[3] = {9.0 * du, 4.0 * dv, -3.0 * du - 20.0 * dv};
    const double y = Y;

    float scale = 1.f;
    for (int k = 0; k < 3; ++k) {
        const int i = (k + 1) % 3;
        const int j = (k + 2) % 3;
        // The face of channel k is spanned by the other two primaries (the
        // matrix columns); its normal is their cross product.
        const double pi[3] = {m[0][i], m[1][i], m[2][i]};
        const double pj[3] = {m[0][j], m[1][j], m[2][j]};
        const double n[3] = {pi[1] * pj[2] - pi[2] * pj[1], pi[2] * pj[0] - pi[0] * pj[2],
                             pi[0] * pj[1] - pi[1] * pj[0]};
        const double nPk = n[0] * m[0][k] + n[1] * m[1][k] + n[2] * m[2][k];
        const double nV0 = n[0] * v0[0] + n[1] * v0[1] + n[2] * v0[2];
        const double ndV = n[0] * dV[0] + n[1] * dV[1] + n[2] * dV[2];
        for (const double level : {0.0, 65535.0}) {
            const double face = 4.0 * level * nPk;
            // A face parallel to the line gives 0/0 or ±inf; neither passes
            // the test below.
            const float t = static_cast<float>((face * vn - y * nV0) / (y * ndV - face * dv));
            if (t > 0.f && t < scale) {
                scale = t;
            }
        }
    }
    return scale;
}

// XYZ of the chromaticity (u′, v′) at luminance Y.
inline void xzFromUv(float u, float v, float Y, float& X, float& Z)
{
    X = 9.f * u * Y / (4.f * v);
    Z = (12.f - 3.f * u - 20.f * v) * Y / (4.f * v);
}

inline void whiteOfLuminance(float Y, float& X, float& Z)
{
    xzFromUv(static_cast<float>(d50WhiteU), static_cast<float>(d50WhiteV), Y, X, Z);
}

// X and Z of the clipped chromaticity at luminance Y. Needs no X or Z of
// the colour itself, so offsets with v′ ≤ 0 (no XYZ) still clip along their
// direction; only a line that never meets a face lands on the white.
void clippedXz(float Y, float du, float dv, float scale, float& X, float& Z)
{
    const float u = static_cast<float>(d50WhiteU + scale * du);
    const float v = static_cast<float>(d50WhiteV + scale * dv);
    if (v > 0.f && std::isfinite(u) && std::isfinite(v)) {
        xzFromUv(u, v, Y, X, Z);
    } else {
        whiteOfLuminance(Y, X, Z);
    }
}

} // namespace

void clipUvIntoGamut(float* X, float Y, float* Z, const double rgbToXyz[3][3])
{
    if (!std::isfinite(Y)) {
        *X = 0.f;
        *Z = 0.f;
        return;
    }
    // At Y = 0 every point of the line but its end is black, and the end
    // itself has no defined chromaticity scale: black is the only answer.
    if (Y == 0.f) {
        *X = 0.f;
        *Z = 0.f;
        return;
    }
    const float d = 15.f * Y + *X + 3.f * *Z;
    if (!(d != 0.f) || !std::isfinite(d)) {
        whiteOfLuminance(Y, *X, *Z);
        return;
    }
    const float du = static_cast<float>(4.f * *X / d - d50WhiteU);
    const float dv = static_cast<float>(9.f * Y / d - d50WhiteV);
    if (!(std::isfinite(du) && std::isfinite(dv))) {
        whiteOfLuminance(Y, *X, *Z);
        return;
    }
    const float scale = uvClipScale(Y, du, dv, rgbToXyz);
    if (scale != 1.f) {
        clippedXz(Y, du, dv, scale, *X, *Z);
    }
}

void fitLabIntoGamutUv(float Y, float du, float dv, float* L, float* a, float* b, const double rgbToXyz[3][3])
{
    if (!std::isfinite(Y)) {
        *L = *a = *b = 0.f;
        return;
    }
    // The clip works on real X and Z, against the cube of the real
    // primaries; the white is divided out only for Lab below.
    float X = 0.f, Z = 0.f;
    if (Y != 0.f) {
        clippedXz(Y, du, dv, uvClipScale(Y, du, dv, rgbToXyz), X, Z);
    }
    labFromXyz(X, Y, Z, *L, *a, *b);
}

} // namespace ColorMath
} // namespace kxengine
