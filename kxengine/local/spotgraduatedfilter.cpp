// Graduated filters of a spot over a working area.
#include "kxengine/local/spotgraduatedfilter.h"

#include <cmath>

namespace kxengine {

namespace {

// Turns one of a spot's gradient channels into a graduated filter line over a working area. The
// channel number first selects a strength and angle from the spot's parameters. The spot's centre
// is then expressed as a fraction of the area, and both go with the feather to
// prepareGraduatedFilterLine, which fills the caller's data. The fractions are held to 0 .. 1, so
// a centre outside the area gives a line through its nearest edge.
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
        // A chroma strength of 2 becomes 1.2, while -2 becomes only -0.3; 0 takes the second
        // factor and stays 0.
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
        // Both outputs are written here too, because prepareSpotGraduatedFilter passes in
        // uninitialised locals.
        strength = 0.f;
        angle = 0.f;
        return;
    }
}

double prepareSpotGraduatedFilter(const SpotWorkingParameters& lp, GraduatedFilterData& data, int areaTop,
                                  int areaLeft, int width, int height, int channel)
{
    float strength;
    float angle;
    spotGradientStrengthAndAngle(lp, channel, strength, angle);
    // The line through the spot's centre, kept inside the area.
    const double cx = width > 0 ? unitFraction((lp.xc - areaLeft) / static_cast<double>(width)) : 0.0;
    // With yc 250, areaTop 100 and height 300 the fraction is 0.5; yc 50 gives -50 / 300, held at
    // 0. The test for an empty area avoids 0 / 0, a NaN that would pass unitFraction's comparisons
    // unchanged.
    const double cy = height > 0 ? unitFraction((lp.yc - areaTop) / static_cast<double>(height)) : 0.0;
    prepareGraduatedFilterLine(width, height, cx, cy, angle, strength, lp.feather * 0.01, data);
    return data.span;
}

} // namespace kxengine
