// Exposure tables of one local-adjustment spot: highlight and shadow tables as
// for the whole picture, a gamma 2.2 tone curve, and brightness and contrast
// on the spot's lightness table (0..32767 in and out).
#include <algorithm>
#include <cmath>

#include "kxengine/colour/colortableset.h"
#include "kxengine/core/fastmath.h"
#include "kxengine/curves/diagonalcurve.h"
#include "kxengine/curves/exposuretables.h"
#include "kxengine/curves/exposuretonecurves.h"

namespace kxengine {

namespace {

using namespace exposuretables;

constexpr int kLightnessEntries = 32768;

bool isSet(double slider)
{
    return slider > 0.00001 || slider < -0.00001;
}

// The first element is the curve kind, then come x, y pairs from (0, 0) to (1, 1). Brightening
// lifts two points at fixed x: 100 gives b = 25 and the points (0.2, 0.3) and (0.6, 0.725).
// Darkening moves two points right at fixed y: -60 gives (0.5, 0.1) and (0.9, 0.7), and x2 reaches
// its cap of 1 at -90.
std::vector<double> spotBrightnessPoints(double brightness)
{
    double x1, y1, x2, y2;
    if (brightness > 0) {
        const double b = 0.25 * brightness;
        x1 = 0.2;
        y1 = 0.2 + b / 250.0;
        x2 = 0.6;
        y2 = std::min(1.0, 0.6 + b / 200.0);
    } else {
        x1 = 0.1 - brightness / 150.0;
        y1 = 0.1;
        x2 = std::min(1.0, 0.7 - brightness / 300.0);
        y2 = 0.7;
    }
    return {static_cast<double>(DiagonalCurveKind::Nurbs), 0.0, 0.0, x1, y1, x2, y2, 1.0, 1.0};
}

void fillSpotLightness(double brightness, double contrast, LUTf& lightnessCurve, float avg, int polylineSize)
{
    if (!lightnessCurve.data || lightnessCurve.getSize() == 0) {
        return;
    }
    float* out = lightnessCurve.data;
    const int n = static_cast<int>(std::min<std::uint32_t>(lightnessCurve.getSize(), kLightnessEntries));

    if (isSet(brightness)) {
        const DiagonalCurve curve(spotBrightnessPoints(brightness), polylineSize);
        for (int i = 0; i < n; ++i) {
            out[i] = static_cast<float>(curve.valueAt(i / 32767.0));
        }
    } else {
        for (int i = 0; i < n; ++i) {
            out[i] = static_cast<float>(i / 32767.0);
        }
    }

    if (isSet(contrast)) {
        // Only entries 0..n - 1 hold this render's values; avg = 1 (index
        // 32768) reads the top one.
        const float position = avg * 32768.f;
        // The clamp comes before the cast, so a large avg cannot overflow the int, and a negative
        // or NaN avg gives 0. With a full table, avg = 0.5 reads entry 16384.
        const int index = position > 0.f ? static_cast<int>(std::min(position, static_cast<float>(n - 1))) : 0;
        // out[index] is read after brightness and before the loop below overwrites it, so contrast
        // works from the brightened lightness.
        const DiagonalCurve curve(contrastCurvePoints(out[index], contrast), polylineSize);
        for (int i = 0; i < n; ++i) {
            out[i] = static_cast<float>(curve.valueAt(out[i]));
        }
    }

    // Both curves work on 0..1, so the scaling has to wait until they are done.
    for (int i = 0; i < n; ++i) {
        out[i] *= 32767.f;
    }
    // These two entries lie above the scaled range and hold their own index whatever the sliders
    // did.
    lightnessCurve[32768] = 32768.f;
    lightnessCurve[32769] = 32769.f;
}

// 65535 * the gamma 2.2 decode (slope 4.6693664, offset 0.0954), four at a
// time.
inline vfloat gamma22ToLinear(vfloat x)
{
    const vfloat lin = x / F2V(4.6693664f);
    const vfloat pw = fastExpf(F2V(2.22f) * fastLogf((x + F2V(0.0954f)) / F2V(1.0954f)));
    // Both pieces are computed for all four lanes and the select picks one per lane. They meet at
    // 0.07819672, where each gives about 0.01675 before scaling, so the table has no step there;
    // changing one constant alone would open one.
    return F2V(65535.f) * vself(x <= F2V(0.07819672f), lin, pw);
}

} // namespace

void buildSpotToneCurves(double ecomp, double black, double hlcompr, double hlcomprthresh, double shcompr,
                         double brightness, double contrast, const LUTu& /*histogram*/, LUTf& highlightCurve,
                         LUTf& shadowCurve, LUTf& toneCurve, LUTf& lightnessCurve, float avg, int skip)
{
    const float a = exposureMultiplier(ecomp);
    const int polylineSize = polylineSizeFor(skip);

    fillSpotLightness(brightness, contrast, lightnessCurve, avg, polylineSize);
    fillHighlightCurve(highlightCurve, a, ecomp, hlcompr, hlcomprthresh);
    fillShadowCurve(shadowCurve, black, shcompr);

    // A table of the right size is refilled in place, and a reallocated one keeps its clip flags.
    if (toneCurve.getSize() != static_cast<unsigned>(kEntries) || !toneCurve.data) {
        toneCurve.allocate(kEntries, toneCurve.getClip());
    }
    float* out = toneCurve.data;
    const float* encoded = ColorMath::gamma22EncodeTable.data;
    // There is no scalar tail, so kEntries must stay a multiple of four.
    for (int i = 0; i < kEntries; i += 4) {
        vfloat x = LVFU(encoded + i) / F2V(65536.f);
        if (i == 0) {
            x[0] = std::min(std::max(x[0], 0.f), 1.f);
        }
        STVFU(out + i, gamma22ToLinear(x));
    }
}

} // namespace kxengine
