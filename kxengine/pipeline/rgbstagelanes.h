// Lane forms of the scalar conversions the RGB stage's 4-lane tile rules
// share, each with its scalar form's operations lane by lane (the same
// bits): Lab to XYZ and back, and scalar table lookups per lane. Engine
// units. Internal to the RGB stage.
#pragma once

#include "kxengine/colour/colorconstants.h"
#include "kxengine/colour/labconversions.h"
#include "kxengine/colour/matrixconversionlanes.h"
#include "kxengine/core/vfloat.h"

namespace kxengine {
namespace rgbstage {
namespace lanes {

// The lookup of a scalar table at four positions.
template <typename Lookup>
inline vfloat perLane(vfloat x, Lookup lookup)
{
    return vfloat{lookup(x[0]), lookup(x[1]), lookup(x[2]), lookup(x[3])};
}

using ColorMath::vdouble4;

// Four doubles pass between functions badly on SSE2 (no 32-byte register),
// so they stay local: vdouble4 values are never arguments or results.
#define KX_TO_DOUBLE(x) __builtin_convertvector((x), vdouble4)
#define KX_TO_FLOAT(x) __builtin_convertvector((x), vfloat)

// ColorMath::xyzFromLab with its linear branch in double as it has it.
inline void xyzFromLabLanes(vfloat L, vfloat a, vfloat b, vfloat& x, vfloat& y, vfloat& z)
{
    using namespace ColorMath;
    const vfloat lStar = L / F2V(labScale);
    const vfloat fy = F2V(oneOver116) * lStar + F2V(sixteenOver116);
    const vfloat fx = (a / F2V(labScale)) * F2V(oneOver500) + fy;
    const vfloat fz = fy - (b / F2V(labScale)) * F2V(oneOver200);
    x = inverseF(fx) * F2V(65535.f) * F2V(d50WhiteX);
    z = inverseF(fz) * F2V(65535.f) * F2V(d50WhiteZ);
    const vfloat linear = KX_TO_FLOAT(KX_TO_DOUBLE(lStar * F2V(65535.f)) / kappa);
    y = vself(lStar > F2V(lightnessBoundary), fy * fy * fy * F2V(65535.f), linear);
}

// ColorMath::labFromXyz lane by lane (its three cases read tables).
inline void labFromXyzLanes(vfloat x, vfloat y, vfloat z, vfloat& L, vfloat& a, vfloat& b)
{
    for (int i = 0; i < 4; ++i) {
        float li, ai, bi;
        ColorMath::labFromXyz(x[i], y[i], z[i], li, ai, bi);
        L[i] = li;
        a[i] = ai;
        b[i] = bi;
    }
}

} // namespace lanes
} // namespace rgbstage
} // namespace kxengine
