// CIE Lab and XYZ (D50), engine units: XYZ 0..65535 (Y of white = 65535),
// L = L* × 327.68 (0..32768), a and b = a*, b* × 327.68. Out-of-range values
// are carried: negative XYZ follows the linear branch of CIE f continued below
// zero, XYZ above 65535 an exact cube root.
#pragma once

#include "kxengine/colour/colorconstants.h"
#include "kxengine/colour/colortableset.h"
#include "kxengine/core/fastmath.h"
#include "kxengine/core/vfloat.h"

namespace kxengine {
namespace ColorMath {

// Inverse CIE f: t³ above 6/29, (116·t − 16)/κ at or below.
inline float inverseF(float t)
{
    return t > inverseFBoundary ? t * t * t : (116.f * t - 16.f) * inverseKappaF;
}

inline vfloat inverseF(vfloat t)
{
    return vself(t > F2V(inverseFBoundary), t * t * t, (F2V(116.f) * t - F2V(16.f)) * F2V(inverseKappaF));
}

// Y follows the cube above L* = 8 and the linear branch at or below it.
inline void xyzFromLab(float L, float a, float b, float& x, float& y, float& z)
{
    const float lStar = L / labScale;
    const float fy = oneOver116 * lStar + sixteenOver116;
    const float fx = (a / labScale) * oneOver500 + fy;
    const float fz = fy - (b / labScale) * oneOver200;
    x = inverseF(fx) * 65535.f * d50WhiteX;
    z = inverseF(fz) * 65535.f * d50WhiteZ;
    y = lStar > lightnessBoundary ? fy * fy * fy * 65535.f
                                  : static_cast<float>(lStar * 65535.f / kappa);
}

// Four pixels; the linear branch divides by κ in single precision, so results
// match xyzFromLab to float rounding.
inline void xyzFromLabVec(vfloat L, vfloat a, vfloat b, vfloat& x, vfloat& y, vfloat& z)
{
    const vfloat scale = F2V(labScale);
    const vfloat c65535 = F2V(65535.f);
    const vfloat lStar = L / scale;
    const vfloat fy = F2V(oneOver116) * lStar + F2V(sixteenOver116);
    const vfloat fx = (a / scale) * F2V(oneOver500) + fy;
    const vfloat fz = fy - (b / scale) * F2V(oneOver200);
    x = inverseF(fx) * c65535 * F2V(d50WhiteX);
    z = inverseF(fz) * c65535 * F2V(d50WhiteZ);
    y = vself(lStar > F2V(lightnessBoundary), fy * fy * fy * c65535, lStar * c65535 / F2V(kappaF));
}

// Y of a lightness L (engine units).
inline float yFromLightness(float L)
{
    const float lStar = L / labScale;
    const float fy = oneOver116 * lStar + sixteenOver116;
    return lStar > lightnessBoundary ? fy * fy * fy * 65535.f : lStar * 65535.f / kappaF;
}

// XYZ of the neutral grey (a = b = 0) of lightness L.
inline void grayXyzFromLightness(float L, float& x, float& y, float& z)
{
    const float lStar = L / labScale;
    const float fy = oneOver116 * lStar + sixteenOver116;
    const float v = inverseF(fy) * 65535.f;
    x = d50WhiteX * v;
    z = d50WhiteZ * v;
    y = lStar > lightnessBoundary ? fy * fy * fy * 65535.f
                                  : static_cast<float>(lStar * 65535.f / kappa);
}

// The XYZ-to-Lab direction reads ColorMath::cubeRootTable and
// ColorMath::lightnessTable, so the colour tables must be filled
// (ColorMath::initTables) first. Within 0..65535 the tables hold the same
// functions as the other two cases, so the three join without a step.

// CIE f(v/65535) × 327.68 of a value already divided by its white component:
// below 0 the linear branch continued (double), in range the table, above it
// the exact cube root. NaN falls through to the cube root and stays NaN.
inline float cieFScaled(float v)
{
    if (v < 0.f) {
        return static_cast<float>((v * kappa / 65535.0 + 16.0) / 116.0 * 327.68);
    }
    if (v <= 65535.f) {
        return cubeRootTable[v];
    }
    return fastCbrtf(v / 65535.f) * labScale;
}

// L (engine units) from Y, by the same three cases.
inline float lightnessFromY(float y)
{
    if (y < 0.f) {
        return static_cast<float>(y * kappa / 65535.0 * 327.68);
    }
    if (y <= 65535.f) {
        return lightnessTable[y];
    }
    return (116.f * fastCbrtf(y / 65535.f) - 16.f) * labScale;
}

// Lab of X/Xn, Y, Z/Zn: the white already divided out.
inline void labFromWhiteNormalisedXyz(float xn, float y, float zn, float& L, float& a, float& b)
{
    const float fx = cieFScaled(xn);
    const float fy = cieFScaled(y);
    const float fz = cieFScaled(zn);
    L = lightnessFromY(y);
    a = 500.f * (fx - fy);
    b = 200.f * (fy - fz);
}

inline void labFromXyz(float x, float y, float z, float& L, float& a, float& b)
{
    labFromWhiteNormalisedXyz(x / d50WhiteX, y, z / d50WhiteZ, L, a, b);
}

// CIE 1976 u′v′ of a Lab colour as offsets from the D50 white: Y (0..65535)
// first, then u′ − u′n and v′ − v′n. A colour with X + 15·Y + 3·Z = 0
// (black) divides by zero.
void uvOffsetFromLab(float L, float a, float b, float& y, float& du, float& dv);

} // namespace ColorMath
} // namespace kxengine
