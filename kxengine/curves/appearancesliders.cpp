// Slider functions of the appearance stage: the strength easing of its curve
// modes and the 32768-entry lightness table built from a brightness and a
// contrast slider (values 0..32767 in and out).
#include "kxengine/colour/appearancemodel.h"

#include <algorithm>
#include <vector>

#include "kxengine/curves/diagonalcurve.h"

namespace kxengine {
namespace AppearanceModel {

namespace {

constexpr int kTableSize = 32768;
constexpr int kPolylineSize = 1000;

// A NURBS curve through (0, 0), two inner handles and (1, 1). The handle
// values are single-precision numbers stored as doubles.
DiagonalCurve nurbsThrough(float x1, float y1, float x2, float y2)
{
    const std::vector<double> points = {
        static_cast<double>(DiagonalCurveKind::Nurbs), 0.0, 0.0, x1, y1, x2, y2, 1.0, 1.0,
    };
    return DiagonalCurve(points, kPolylineSize);
}

} // namespace

void applyStrengthCurve(float a, float b, float& result, float ceiling)
{
    const float s = a / 100.f;
    if (a > 0.f) {
        if (b >= 1.f) {
            result = b;
            return;
        }
        const float w = 1.f - b;
        float r = s * (1.f - w * w * w * w) + (1.f - s) * b;
        if (r > ceiling) {
            r = std::max(b, ceiling);
        }
        result = r;
    } else if (a < 0.f) {
        result = b * (1.f + s);
    } else {
        result = b;
    }
}

void buildLightnessCurve(float brightness, float contrast, const LUTu& histogram, LUTf& outCurve)
{
    if (outCurve.getSize() == 0) {
        outCurve.allocate(kTableSize, 0);
    }
    LUTf& t = outCurve;

    if (brightness > 0.00001f || brightness < -0.00001f) {
        const float toeLow = 0.1f;
        const float shoulderLow = 0.7f;
        const DiagonalCurve curve =
            brightness > 0.f
                ? nurbsThrough(toeLow, toeLow + brightness / 150.f, shoulderLow,
                               std::min(1.f, shoulderLow + brightness / 300.f))
                : nurbsThrough(toeLow - brightness / 150.f, toeLow, std::min(1.f, shoulderLow - brightness / 300.f),
                               shoulderLow);
        for (int i = 0; i < kTableSize; ++i) {
            const float x = static_cast<float>(i) / 32767.f;
            const float v = static_cast<float>(curve.valueAt(x));
            // NaN fails both tests and becomes 0.
            t[i] = v > 0.f ? (v < 1.f ? v : 1.f) : 0.f;
        }
    } else {
        for (int i = 0; i < kTableSize; ++i) {
            t[i] = static_cast<float>(i) / 32767.f;
        }
    }

    if (contrast > 0.00001f || contrast < -0.00001f) {
        float weighted = 0.f;
        float count = 0.f;
        if (histogram.getSize() != 0) {
            for (int i = 0; i < kTableSize; ++i) {
                const float n = static_cast<float>(histogram[i]);
                weighted += t[i] * n;
                count += n;
            }
        }
        // An empty histogram has no mean to pivot on; the contrast is left out.
        if (count > 0.f) {
            const float mean = weighted / count;
            const float k1 = 0.6f - contrast / 250.f;
            const float k2 = 0.6f + contrast / 250.f;
            const DiagonalCurve curve = nurbsThrough(mean - mean * k1, mean - mean * k2, mean + (1.f - mean) * k1,
                                                     mean + (1.f - mean) * k2);
            for (int i = 0; i < kTableSize; ++i) {
                t[i] = static_cast<float>(curve.valueAt(t[i]));
            }
        }
    }

    for (int i = 0; i < kTableSize; ++i) {
        t[i] *= 32767.f;
    }
}

} // namespace AppearanceModel
} // namespace kxengine
