// Weighted tone-curve mode: each channel goes through the curve and carries
// the other two along proportionally; the three estimates of every channel
// are blended 1/2 (its own) and 1/4 + 1/4. Linear values 0..65535.
#include "kxengine/curves.h"

#include "kxengine/curves/tonecurverows.h"

namespace kxengine {

namespace {

using namespace tonecurverows;

// Where c lands when a moves to a2, scaled towards 0 below a and towards
// 65535 above it: c + (a2 - a) c / a, or c + (a2 - a) (65535 - c) / (65535 - a).
// The two quotients of a channel serve both other channels, so a triple
// costs six divisions; a lane or triple whose denominator is 0 never
// selects its quotient.
struct CrossScale {
    float a, a2, down, up;
};

struct CrossScaleLanes {
    vfloat a, a2, down, up;
};

inline CrossScale crossScale(float a, float a2)
{
    const float d = a2 - a;
    return {a, a2, a > 0.f ? d / a : 0.f, a < kTop ? d / (kTop - a) : 0.f};
}

inline CrossScaleLanes crossScale(vfloat a, vfloat a2)
{
    const vfloat d = a2 - a;
    return {a, a2, d / a, d / (F2V(kTop) - a)};
}

inline float crossEstimate(const CrossScale& s, float c)
{
    if (c == s.a) {
        return s.a2;
    }
    return c < s.a ? c + c * s.down : c + (kTop - c) * s.up;
}

inline vfloat crossEstimate(const CrossScaleLanes& s, vfloat c)
{
    const vfloat below = c + c * s.down;
    const vfloat above = c + (F2V(kTop) - c) * s.up;
    return vself(c == s.a, s.a2, vself(c < s.a, below, above));
}

template <typename V, typename Lookup>
inline void weightedKernel(V& r, V& g, V& b, Lookup lookup)
{
    const V r1 = lookup(r);
    const auto fromR = crossScale(r, r1);
    const V g1 = crossEstimate(fromR, g);
    const V b1 = crossEstimate(fromR, b);
    const V g2 = lookup(g);
    const auto fromG = crossScale(g, g2);
    const V r2 = crossEstimate(fromG, r);
    const V b2 = crossEstimate(fromG, b);
    const V b3 = lookup(b);
    const auto fromB = crossScale(b, b3);
    const V r3 = crossEstimate(fromB, r);
    const V g3 = crossEstimate(fromB, g);
    const float half = 0.5f;
    const float quarter = 0.25f;
    r = clampToRange(half * r1 + quarter * r2 + quarter * r3);
    g = clampToRange(quarter * g1 + half * g2 + quarter * g3);
    b = clampToRange(quarter * b1 + quarter * b2 + half * b3);
}

} // namespace

void ToneCurve::applyWeighted(float& r, float& g, float& b) const
{
    KX_ASSERT(lutToneCurve);
    if (allOutOfRange(r, g, b)) {
        return;
    }
    float cr = clampToRange(r);
    float cg = clampToRange(g);
    float cb = clampToRange(b);
    const LUTf& lut = lutToneCurve;
    weightedKernel(cr, cg, cb, [&lut](float x) { return lut[x]; });
    r = cr;
    g = cg;
    b = cb;
}

void ToneCurve::applyWeightedRows(std::size_t start, std::size_t end, float* r, float* g, float* b) const
{
    checkRowPreconditions(lutToneCurve, r, g, b);
    const LUTf& lut = lutToneCurve;
    auto single = [this](float& rr, float& gg, float& bb) { applyWeighted(rr, gg, bb); };
    auto lanes = [&lut](vfloat& vr, vfloat& vg, vfloat& vb) {
        const vmask keep = allOutOfRange(vr, vg, vb);
        vfloat cr = clampToRange(vr);
        vfloat cg = clampToRange(vg);
        vfloat cb = clampToRange(vb);
        weightedKernel(cr, cg, cb, [&lut](vfloat x) { return lut[x]; });
        vr = vself(keep, vr, cr);
        vg = vself(keep, vg, cg);
        vb = vself(keep, vb, cb);
    };
    forEachRowPixel(start, end, r, g, b, single, lanes);
}

} // namespace kxengine
