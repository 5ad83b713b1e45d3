// Lab conversions that are not inline; see labconversions.h.
#include "kxengine/colour/labconversions.h"

namespace kxengine {
namespace ColorMath {

void uvOffsetFromLab(float L, float a, float b, float& y, float& du, float& dv)
{
    const float lStar = static_cast<float>(L / 327.68);
    const float fy = oneOver116 * L / labScale + sixteenOver116;
    // The double literals 0.002 and 0.005 are 1/500 and 1/200, so a and b leave engine units and
    // join fy in double before rounding.
    const float fx = static_cast<float>(a * 0.002 / 327.68 + fy);
    const float fz = static_cast<float>(fy - b * 0.005 / 327.68);

    const float x = inverseF(fx) * 65535.f * d50WhiteX;
    const float z = inverseF(fz) * 65535.f * d50WhiteZ;
    // Branches on L*, as xyzFromLab does; dy stays double for both ratios below.
    const double dy = lStar > lightnessBoundary ? 65535.0 * fy * fy * fy : 65535.0 * lStar / kappa;
    y = static_cast<float>(dy);

    // The common 65535 scale cancels in the ratios: L = 32768 with a = b = 0 gives fy = 1 and
    // offsets near 0.
    const double denominator = 15.0 * dy + x + 3.0 * static_cast<double>(z);
    du = static_cast<float>(4.0 * x / denominator - d50WhiteU);
    dv = static_cast<float>(9.0 * dy / denominator - d50WhiteV);
}

} // namespace ColorMath
} // namespace kxengine
