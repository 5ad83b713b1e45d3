// Keep-hue tone-curve mode: the largest and smallest channel go through the
// curve and the middle one is placed between them in the same proportion, so
// the hue (the ratio (mid - lo) / (hi - lo)) is kept. Linear values 0..65535.
#include "kxengine/curves.h"

#include <algorithm>

#include "kxengine/curves/tonecurverows.h"

namespace kxengine {

namespace {

using namespace tonecurverows;

// Clamped inputs; two lookups per triple.
inline void keepHueScalar(const LUTf& lut, float& r, float& g, float& b)
{
    const float hi = std::max(std::max(r, g), b);
    const float lo = std::min(std::min(r, g), b);
    const float hiOut = lut[hi];
    if (hi == lo) {
        r = g = b = hiOut;
        return;
    }
    const float loOut = lut[lo];
    auto place = [&](float c) {
        if (c == hi) {
            return hiOut;
        }
        if (c == lo) {
            return loOut;
        }
        return loOut + (hiOut - loOut) * (c - lo) / (hi - lo);
    };
    r = place(r);
    g = place(g);
    b = place(b);
}

inline void keepHueLanes(const LUTf& lut, vfloat& r, vfloat& g, vfloat& b)
{
    const vfloat hi = vmaxf(vmaxf(r, g), b);
    const vfloat lo = vminf(vminf(r, g), b);
    const vfloat hiOut = lut[hi];
    const vfloat loOut = lut[lo];
    // hi == lo lanes divide by zero here but always take hiOut.
    const vfloat span = hiOut - loOut;
    const vfloat range = hi - lo;
    auto place = [&](vfloat c) {
        const vfloat mid = loOut + span * (c - lo) / range;
        return vself(c == hi, hiOut, vself(c == lo, loOut, mid));
    };
    r = place(r);
    g = place(g);
    b = place(b);
}

} // namespace

void ToneCurve::applyKeepingHue(float& r, float& g, float& b) const
{
    KX_ASSERT(lutToneCurve);
    if (allOutOfRange(r, g, b)) {
        return;
    }
    float cr = clampToRange(r);
    float cg = clampToRange(g);
    float cb = clampToRange(b);
    keepHueScalar(lutToneCurve, cr, cg, cb);
    r = cr;
    g = cg;
    b = cb;
}

void ToneCurve::applyKeepingHueRows(std::size_t start, std::size_t end, float* r, float* g, float* b) const
{
    checkRowPreconditions(lutToneCurve, r, g, b);
    const LUTf& lut = lutToneCurve;
    auto single = [this](float& rr, float& gg, float& bb) { applyKeepingHue(rr, gg, bb); };
    auto lanes = [&lut](vfloat& vr, vfloat& vg, vfloat& vb) {
        const vmask keep = allOutOfRange(vr, vg, vb);
        vfloat cr = clampToRange(vr);
        vfloat cg = clampToRange(vg);
        vfloat cb = clampToRange(vb);
        keepHueLanes(lut, cr, cg, cb);
        vr = vself(keep, vr, cr);
        vg = vself(keep, vg, cg);
        vb = vself(keep, vb, cb);
    };
    forEachRowPixel(start, end, r, g, b, single, lanes);
}

} // namespace kxengine
