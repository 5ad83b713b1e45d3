// Saturation-and-value blending tone-curve mode: the curve on the channel
// mean, carried onto the pixel in HSV. Linear values 0..65535.
#include "kxengine/curves/satandvalueblendingcurve.h"

#include <algorithm>
#include <cmath>

#include "kxengine/curves.h"
#include "kxengine/curves/tonecurverows.h"

namespace kxengine {

void blendSaturationAndValue(float lum, float newLum, float& r, float& g, float& b)
{
    const float hi = std::max(std::max(r, g), b);
    const float delta = hi - std::min(std::min(r, g), b);
    float v = hi / 65535.f;
    float s = 0.f;
    float hue = 0.f;  // sextant position 0 <= hue < 6
    if (!(delta < 0.00001f)) {
        s = delta / hi;
        if (r == hi) {
            hue = (g - b) / delta;
            if (g < b) {
                hue += 6.f;
            }
        } else if (g == hi) {
            hue = (b - r) / delta + 2.f;
        } else {
            hue = (r - g) / delta + 4.f;
        }
    }

    if (newLum > lum) {
        // With lum at 65535 the pixel is white already; move it all the way.
        const float room = 65535.f - lum;
        const float c = room > 0.f ? (newLum - lum) / room : 1.f;
        v += (1.f - v) * c;
        s *= 1.f - c;
    } else if (newLum < lum) {
        const float c = lum > 0.f ? (newLum - lum) / lum : -1.f;
        v += v * c;
    }

    int k = static_cast<int>(hue);  // hue >= 0
    float f = hue - static_cast<float>(k);
    if (k >= 6) {
        k = 0;
        f = 0.f;
    }
    const float V = 65535.f * v;
    const float p = V * (1.f - s);
    const float q = V * (1.f - s * f);
    const float t = V * (1.f - s * (1.f - f));
    switch (k) {
    case 0: r = V; g = t; b = p; break;
    case 1: r = q; g = V; b = p; break;
    case 2: r = p; g = V; b = t; break;
    case 3: r = p; g = q; b = V; break;
    case 4: r = t; g = p; b = V; break;
    default: r = V; g = p; b = q; break;
    }
}

void ToneCurve::applySaturationValueBlend(float& r, float& g, float& b) const
{
    using namespace tonecurverows;
    KX_ASSERT(lutToneCurve);
    if (allOutOfRange(r, g, b)) {
        return;
    }
    float cr = clampToRange(r);
    float cg = clampToRange(g);
    float cb = clampToRange(b);
    const float lum = (cr + cg + cb) / 3.f;
    const float newLum = lutToneCurve[lum];
    // A curve that maps the mean onto itself leaves the pixel exactly as it
    // came, unclamped.
    if (newLum == lum) {
        return;
    }
    blendSaturationAndValue(lum, newLum, cr, cg, cb);
    r = cr;
    g = cg;
    b = cb;
}

} // namespace kxengine
