// Tone curve table: sampling a curve into 65536 linear entries, emptying it,
// and the standard (per-channel) apply over rows. Values are linear 0..65535.
#include "kxengine/curves.h"

#include <cmath>

#include "kxengine/colour/colortableset.h"
#include "kxengine/core/fastmath.h"
#include "kxengine/curves/curve.h"
#include "kxengine/curves/tonecurverows.h"

namespace kxengine {

namespace {

constexpr int kEntries = 65536;

// e^x with the table builders' convention that tiny arguments give 0.
inline float expOrZero(float x)
{
    return x <= -104.f ? 0.f : fastExpf(x);
}

} // namespace

ToneCurve::~ToneCurve() = default;

AdobeToneCurve::~AdobeToneCurve() = default;

void ToneCurve::clear()
{
    // A table viewing someone else's data must not free it.
    lutToneCurve.reset();
}

void ToneCurve::sampleCurve(const Curve& curve, float gamma)
{
    const unsigned flags = LUT_CLIP_BELOW | LUT_CLIP_ABOVE;
    // An owned table of the right size is refilled in place; a view of
    // someone else's entries is never written.
    if (lutToneCurve.getSize() == kEntries && lutToneCurve.owner && lutToneCurve.data) {
        lutToneCurve.setClip(flags);
    } else {
        lutToneCurve.allocate(kEntries, flags);
    }
    float* out = lutToneCurve.data;

    if (gamma <= 0.f || gamma == 1.f) {
        for (int i = 0; i < kEntries; ++i) {
            const float x = static_cast<float>(i) / 65535.f;
            out[i] = static_cast<float>(65535.0 * curve.valueAt(x));
        }
        return;
    }

    if (gamma == 2.4f) {
        // The curve is drawn on sRGB-encoded values.
        const LUTf& encode = ColorMath::srgbEncodeTable;
        const LUTf& decode = ColorMath::srgbDecodeTable;
        for (int i = 0; i < kEntries; ++i) {
            const double e = static_cast<double>(encode[i] / 65535.f);
            out[i] = decode[65535.0 * curve.valueAt(e)];
        }
        return;
    }

    // Gamma with a linear toe, offset 0.055. For 0 < gamma < 1 start is NaN,
    // both comparisons fail and only the power branches run.
    const double g = gamma;
    const double start = std::exp(g * std::log(-0.055 / ((1.0 / g - 1.0) * 1.055)));
    const double slope = 1.055 * std::pow(start, 1.0 / g - 1.0) - 0.055 / start;
    const float invGamma = static_cast<float>(1.0 / g);
    for (int i = 0; i < kEntries; ++i) {
        const float x = static_cast<float>(i) / 65535.f;
        const double e = x <= start ? x * slope : 1.055 * expOrZero(fastLogf(x) * invGamma) - 0.055;
        const double y = curve.valueAt(e);
        double v;
        if (y <= slope * start) {
            v = y / slope;
        } else {
            const float ratio = static_cast<float>((y + 0.055) / 1.055);
            v = expOrZero(gamma * fastLogf(ratio));
        }
        out[i] = static_cast<float>(65535.0 * v);
    }
}

void ToneCurve::applyStandardRows(std::size_t start, std::size_t end, float* r, float* g, float* b) const
{
    using namespace tonecurverows;
    checkRowPreconditions(lutToneCurve, r, g, b);
    const LUTf& lut = lutToneCurve;

    auto single = [&lut](float& rr, float& gg, float& bb) {
        if (allOutOfRange(rr, gg, bb)) {
            return;
        }
        rr = lut[rr];
        gg = lut[gg];
        bb = lut[bb];
    };
    // The scalar lookup gives entry 0 for NaN; the 4-lane one would clamp NaN
    // to the top, so NaN lanes are sent below 0 first.
    auto lanes = [&lut](vfloat& vr, vfloat& vg, vfloat& vb) {
        const vmask keep = allOutOfRange(vr, vg, vb);
        const vfloat below = F2V(-1.f);
        const vfloat nr = lut[vself(vr >= F2V(0.f), vr, below)];
        const vfloat ng = lut[vself(vg >= F2V(0.f), vg, below)];
        const vfloat nb = lut[vself(vb >= F2V(0.f), vb, below)];
        vr = vself(keep, vr, nr);
        vg = vself(keep, vg, ng);
        vb = vself(keep, vb, nb);
    };
    forEachRowPixel(start, end, r, g, b, single, lanes);
}

} // namespace kxengine
