// Luminance tone-curve mode: the curve is applied to the luminance and the
// three channels are scaled by the same factor, keeping the chromaticity.
// Linear values 0..65535; fixed sRGB/Rec.709 weights whatever the space.
#include "kxengine/curves.h"

#include "kxengine/curves/tonecurverows.h"

namespace kxengine {

void ToneCurve::applyLuminance(float& r, float& g, float& b) const
{
    using namespace tonecurverows;
    KX_ASSERT(lutToneCurve);
    if (allOutOfRange(r, g, b)) {
        return;
    }
    const float cr = clampToRange(r);
    const float cg = clampToRange(g);
    const float cb = clampToRange(b);
    float y = 0.2126729f * cr + 0.7151521f * cg + 0.072175f * cb;
    const float newY = lutToneCurve[y];
    // Black stays black: 0 times any factor.
    if (y == 0.f) {
        y = 0.00001f;
    }
    const float k = newY / y;
    r = clampToRange(cr * k);
    g = clampToRange(cg * k);
    b = clampToRange(cb * k);
}

} // namespace kxengine
