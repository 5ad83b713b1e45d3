// Graduated filters of a spot over a working area.
#include "kxengine/local/spotgraduatedfilter.h"

#include <cmath>
#include <utility>

namespace kxengine {

namespace {

constexpr double kPi = 3.14159265358979323846;

double unitFraction(double v) { return v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v); }

} // namespace

void spotGradientStrengthAndAngle(const SpotWorkingParameters& lp, int channel, float& strength, float& angle)
{
    switch (channel) {
    case ExposureMaskGradient:
        strength = -lp.exposureMaskGradientStrength;
        angle = lp.exposureMaskGradientAngle;
        return;
    case ExposureGradient:
        strength = lp.exposureGradientStrength;
        angle = lp.exposureGradientAngle;
        return;
    case ShadowsHighlightsGradient:
        strength = lp.shadowsHighlightsGradientStrength;
        angle = lp.shadowsHighlightsGradientAngle;
        return;
    case ColorLightnessGradient:
        strength = lp.colorGradientLightness;
        angle = lp.colorGradientAngle;
        return;
    case ColorChromaGradient:
        strength = lp.colorGradientChroma * (lp.colorGradientChroma > 0.f ? 0.6f : 0.15f);
        angle = lp.colorGradientAngle;
        return;
    case ColorChromaGradientPlain:
        strength = lp.colorGradientChroma;
        angle = lp.colorGradientAngle;
        return;
    case ColorHueGradient:
        strength = lp.colorGradientHue;
        angle = lp.colorGradientAngle;
        return;
    case VibranceLightnessGradient:
        strength = lp.vibranceGradientLightness;
        angle = lp.vibranceGradientAngle;
        return;
    case VibranceChromaGradient:
        strength = lp.vibranceGradientChroma * (lp.vibranceGradientChroma > 0.f ? 0.7f : 0.5f);
        angle = lp.vibranceGradientAngle;
        return;
    case VibranceHueGradient:
        strength = lp.vibranceGradientHue;
        angle = lp.vibranceGradientAngle;
        return;
    case LocalContrastGradient:
        strength = std::fabs(lp.waveletGradientStrength);
        angle = lp.waveletGradientAngle;
        return;
    case LogEncodingGradient:
        strength = lp.logGradientStrength;
        angle = lp.logGradientAngle;
        return;
    case CommonMaskGradient:
        strength = -lp.commonMaskGradientStrength;
        angle = lp.commonMaskGradientAngle;
        return;
    default:
        strength = 0.f;
        angle = 0.f;
        return;
    }
}

double prepareSpotGraduatedFilter(const SpotWorkingParameters& lp, GraduatedFilterData& data, int areaTop,
                                  int areaLeft, int width, int height, int channel)
{
    float strength;
    float angleDegrees;
    spotGradientStrengthAndAngle(lp, channel, strength, angleDegrees);
    double angle = angleDegrees / 180.0 * kPi;

    double cx = width > 0 ? unitFraction((lp.xc - areaLeft) / static_cast<double>(width)) : 0.0;
    double cy = height > 0 ? unitFraction((lp.yc - areaTop) / static_cast<double>(height)) : 0.0;

    data = GraduatedFilterData();
    data.height = height;
    angle = std::fmod(angle, 2.0 * kPi);
    if (angle < 0.0) {
        angle += 2.0 * kPi;
    }
    if (std::fabs(std::cos(angle)) < 0.707) {
        // Closer to vertical: work on the transposed area.
        data.transposed = true;
        angle += kPi / 2.0;
        const double oldCx = cx;
        cx = 1.0 - cy;
        cy = oldCx;
    }
    angle = std::fmod(angle, 2.0 * kPi);
    if (angle > kPi / 2.0 && angle < kPi) {
        data.brightTop = true;
        angle += kPi;
    } else if (angle >= kPi && angle < kPi * 1.5) {
        data.brightTop = true;
        angle -= kPi;
    }
    double tangent;
    double cosine;
    if (std::fabs(angle) < 0.001 || std::fabs(angle - 2.0 * kPi) < 0.001) {
        data.angleIsZero = true;
        tangent = 0.0;
        cosine = 1.0;
    } else {
        tangent = std::tan(angle);
        cosine = std::cos(angle);
    }
    int w = width;
    int h = height;
    if (data.transposed) {
        data.brightTop = !data.brightTop;
        std::swap(w, h);
    }
    const double scale = 1.0 / std::pow(2.0, static_cast<double>(strength));
    data.scale = static_cast<float>(scale);
    data.topMultiplier = data.brightTop ? 1.f : data.scale;
    data.bottomMultiplier = data.brightTop ? data.scale : 1.f;
    data.tanAngle = static_cast<float>(tangent);
    data.xCentre = static_cast<float>(cx * w);
    data.yCentre = static_cast<float>(cy * h);
    const double span = lp.feather * 0.01 / cosine * std::sqrt(static_cast<double>(w) * w + static_cast<double>(h) * h);
    data.span = static_cast<float>(span);
    data.spanInverse = span != 0.0 ? static_cast<float>(1.0 / span) : 0.f;
    data.topEdge = static_cast<float>(data.yCentre - span / 2.0);
    if (!(h > 0 && span >= 1.0 / h)) {
        data.span = 0.f;
        data.spanInverse = 0.f;
    }
    return data.span;
}

} // namespace kxengine
