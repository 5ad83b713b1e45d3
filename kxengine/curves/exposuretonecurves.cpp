// The render's exposure tone curves: exposure and highlight compression,
// black point and shadow compression, brightness and contrast (defined on
// sRGB-encoded values), and the two user tone curves.
#include "kxengine/curves/exposuretonecurves.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "kxengine/colour/colortableset.h"
#include "kxengine/core/fastmath.h"
#include "kxengine/curves/diagonalcurve.h"
#include "kxengine/curves/exposuretables.h"

namespace kxengine {

namespace {

using namespace exposuretables;

constexpr double kSliderEpsilon = 0.00001;

bool isSet(double slider)
{
    return slider > kSliderEpsilon || slider < -kSliderEpsilon;
}

// The brightness polygon. The second point is held at x = 1 for strong
// negative brightness so the points stay ascending.
std::vector<double> brightnessCurvePoints(double brightness)
{
    double x1, y1, x2, y2;
    if (brightness > 0) {
        x1 = 0.1;
        y1 = 0.1 + brightness / 150.0;
        x2 = 0.7;
        y2 = std::min(1.0, 0.7 + brightness / 300.0);
    } else {
        x1 = std::max(0.0, 0.1 - brightness / 150.0);
        y1 = 0.1;
        x2 = std::min(1.0, 0.7 - brightness / 300.0);
        y2 = 0.7;
    }
    return {static_cast<double>(DiagonalCurveKind::Nurbs), 0.0, 0.0, x1, y1, x2, y2, 1.0, 1.0};
}

// The value after highlight and shadow tables for linear input i.
inline float exposedThroughShadows(int i, const LUTf& highlightCurve, const LUTf& shadowCurve)
{
    const float v = static_cast<float>(i) * highlightCurve.data[i];
    return v * shadowCurve[v];
}

// base linearly interpolated at w: entry 0 below 0 (and for NaN), the last
// entry above 65534.
inline float interpolateBase(const float* base, float w)
{
    if (!(w >= 0.f)) {
        return base[0];
    }
    if (w > 65534.f) {
        return base[kEntries - 1];
    }
    const int j = static_cast<int>(w);
    return base[j] + (w - static_cast<float>(j)) * (base[j + 1] - base[j]);
}

// sRGB-style decode, 65535 * dec(x), with the builder's constants; four at
// a time, the 4-lane fast functions matching their scalar forms bit for bit.
inline vfloat decodeToLinear(vfloat x)
{
    const vfloat lin = x / F2V(12.923217f);
    const vfloat pw = fastExpf(F2V(2.4f) * fastLogf((x + F2V(0.055f)) / F2V(1.055f)));
    return F2V(65535.f) * vself(x <= F2V(0.03928573f), lin, pw);
}

} // namespace

void buildExposureToneCurves(double ecomp, double black, double hlcompr, double hlcomprthresh, double shcompr,
                             double brightness, double contrast, const std::vector<double>& curvePoints1,
                             const std::vector<double>& curvePoints2, const LUTu& histogram, LUTf& highlightCurve,
                             LUTf& shadowCurve, LUTf& toneCurve, LUTu& preCurveHistogram, ToneCurve& customCurve1,
                             ToneCurve& customCurve2, int skip)
{
    if (preCurveHistogram.data) {
        preCurveHistogram.clear();
    }
    const float a = exposureMultiplier(ecomp);
    const int polylineSize = polylineSizeFor(skip);

    std::optional<DiagonalCurve> brightnessCurve;
    if (isSet(brightness)) {
        brightnessCurve.emplace(brightnessCurvePoints(brightness), polylineSize);
    }

    fillHighlightCurve(highlightCurve, a, ecomp, hlcompr, hlcomprthresh);
    fillShadowCurve(shadowCurve, black, shcompr);

    // The encoded working curve lives in toneCurve's storage until it is
    // decoded at the end, so a render allocates no table of its own.
    if (toneCurve.getSize() != static_cast<unsigned>(kEntries) || !toneCurve.data) {
        toneCurve.allocate(kEntries, toneCurve.getClip());
    }
    float* base = toneCurve.data;
    const float* encoded = ColorMath::srgbEncodeUnitTable.data;
    if (brightnessCurve) {
        for (int i = 0; i < kEntries; ++i) {
            const double y = brightnessCurve->valueAt(encoded[i]);
            base[i] = static_cast<float>(std::min(std::max(y, 0.0), 1.0));
        }
    } else {
        std::copy(encoded, encoded + kEntries, base);
    }

    const int histogramBins = static_cast<int>(std::min<std::uint32_t>(histogram.getSize(), kEntries));
    if (isSet(contrast)) {
        double weighted = 0.0;
        double count = 0.0;
        for (int i = 0; i < histogramBins; ++i) {
            const unsigned h = histogram.data[i];
            if (h == 0) {
                continue;
            }
            const float w = exposedThroughShadows(i, highlightCurve, shadowCurve);
            const int j = static_cast<int>(w > 0.f ? std::min(w, 65535.f) : 0.f);
            weighted += static_cast<double>(h) * base[j];
            count += h;
        }
        // Without counts there is no mean to turn the contrast around.
        if (count > 0.0) {
            const float mean = static_cast<float>(weighted / count);
            const DiagonalCurve contrastCurve(contrastCurvePoints(mean, contrast), polylineSize);
            for (int i = 0; i < kEntries; ++i) {
                base[i] = static_cast<float>(contrastCurve.valueAt(base[i]));
            }
        }
    }

    const bool histogramOn = preCurveHistogram.getSize() > 0;
    bool histogramWanted = false;
    fillUserToneCurve(curvePoints2, customCurve2, polylineSize, histogramOn, histogramWanted);
    fillUserToneCurve(curvePoints1, customCurve1, polylineSize, histogramOn, histogramWanted);

    if (histogramWanted) {
        const int lastBin = static_cast<int>(preCurveHistogram.getSize()) - 1;
        for (int i = 0; i < histogramBins; ++i) {
            const unsigned h = histogram.data[i];
            if (h == 0) {
                continue;
            }
            const float x = interpolateBase(base, exposedThroughShadows(i, highlightCurve, shadowCurve));
            const float bin = 255.f * x;
            const int k = bin > 0.f ? static_cast<int>(std::min(bin, static_cast<float>(lastBin))) : 0;
            preCurveHistogram.data[k] += h;
        }
    }

    float* out = toneCurve.data;
    for (int i = 0; i < kEntries; i += 4) {
        STVFU(out + i, decodeToLinear(LVFU(base + i)));
    }
}

} // namespace kxengine
