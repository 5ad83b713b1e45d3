// Saturation-and-value blending tone-curve mode: the curve on the channel
// mean, carried onto the pixel in HSV. Linear values 0..65535. The row form
// takes four pixels at a time through the same operations, every branch of
// the single-pixel form evaluated and chosen lane by lane, so both agree to
// the bit.
#include "kxengine/curves/satandvalueblendingcurve.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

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

namespace {

// blendSaturationAndValue on four pixels, clamped and with their mean lum.
void blendSaturationAndValueLanes(vfloat lum, vfloat newLum, vfloat& r, vfloat& g, vfloat& b)
{
    const vfloat zero = F2V(0.f);
    const vfloat one = F2V(1.f);
    const vfloat top = F2V(65535.f);
    // The inputs are clamped, never NaN nor -0: these agree with std::max
    // and std::min.
    const vfloat hi = vmaxf(vmaxf(r, g), b);
    const vfloat delta = hi - vminf(vminf(r, g), b);
    vfloat v = hi / top;

    const vmask chromatic = ~(delta < F2V(0.00001f));
    vfloat s = vself(chromatic, delta / hi, zero);
    const vmask redTop = r == hi;
    const vmask greenTop = ~redTop & (g == hi);
    const vfloat redHue = vself(g < b, (g - b) / delta + F2V(6.f), (g - b) / delta);
    const vfloat greenHue = (b - r) / delta + F2V(2.f);
    const vfloat blueHue = (r - g) / delta + F2V(4.f);
    const vfloat hue = vself(chromatic, vself(redTop, redHue, vself(greenTop, greenHue, blueHue)), zero);

    const vmask brighter = newLum > lum;
    const vmask darker = newLum < lum;
    const vfloat room = top - lum;
    const vfloat up = vself(room > zero, (newLum - lum) / room, one);
    const vfloat down = vself(lum > zero, (newLum - lum) / lum, F2V(-1.f));
    v = vself(brighter, v + (one - v) * up, vself(darker, v + v * down, v));
    s = vself(brighter, s * (one - up), s);

    vint k = vtruncatef(hue);
    vfloat f = hue - vconvertf(k);
    const vmask wrapped = k >= I2V(6);
    k = vselfi(wrapped, I2V(0), k);
    f = vself(wrapped, zero, f);
    const vfloat V = top * v;
    const vfloat p = V * (one - s);
    const vfloat q = V * (one - s * f);
    const vfloat t = V * (one - s * (one - f));
    const auto sextant = [&k](int n) { return k == I2V(n); };
    // Sextants 0..4 by number, everything else (5) as the last.
    r = vself(sextant(0) | sextant(5), V, vself(sextant(1), q, vself(sextant(4), t, p)));
    g = vself(sextant(0), t, vself(sextant(1) | sextant(2), V, vself(sextant(3), q, p)));
    b = vself(sextant(0) | sextant(1), p, vself(sextant(2), t, vself(sextant(5), q, V)));
    // k is 0..5 here; a lane of none of them would be the single form's
    // default (5): r = V, g = p, b = q.
    const vmask other = ~(sextant(0) | sextant(1) | sextant(2) | sextant(3) | sextant(4) | sextant(5));
    r = vself(other, V, r);
    g = vself(other, p, g);
    b = vself(other, q, b);
}

} // namespace

void ToneCurve::applySaturationValueBlendRows(std::size_t start, std::size_t end, float* r, float* g,
                                              float* b) const
{
    using namespace tonecurverows;
    if (start >= end) {
        return;
    }
    KX_ASSERT(lutToneCurve);
    const auto single = [this](float& pr, float& pg, float& pb) { applySaturationValueBlend(pr, pg, pb); };
    // The lanes need the three rows equally aligned.
    if (reinterpret_cast<std::uintptr_t>(r) % 16 != reinterpret_cast<std::uintptr_t>(g) % 16 ||
        reinterpret_cast<std::uintptr_t>(g) % 16 != reinterpret_cast<std::uintptr_t>(b) % 16) {
        for (std::size_t i = start; i < end; ++i) {
            single(r[i], g[i], b[i]);
        }
        return;
    }
    const auto lanes = [this](vfloat& vr, vfloat& vg, vfloat& vb) {
        const vmask kept = allOutOfRange(vr, vg, vb);
        vfloat cr = clampToRange(vr);
        vfloat cg = clampToRange(vg);
        vfloat cb = clampToRange(vb);
        const vfloat lum = (cr + cg + cb) / F2V(3.f);
        // The scalar lookup per lane: the 4-lane one treats the top entry
        // differently.
        vfloat newLum;
        for (int l = 0; l < 4; ++l) {
            newLum[l] = lutToneCurve[lum[l]];
        }
        const vmask unchanged = kept | (newLum == lum);
        blendSaturationAndValueLanes(lum, newLum, cr, cg, cb);
        vr = vself(unchanged, vr, cr);
        vg = vself(unchanged, vg, cg);
        vb = vself(unchanged, vb, cb);
    };
    forEachRowPixel(start, end, r, g, b, single, lanes);
}

} // namespace kxengine
