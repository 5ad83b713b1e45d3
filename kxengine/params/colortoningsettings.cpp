// Colour-toning curve builders: the colour and opacity point lists of each
// toning method, sampled into the run's colour gradient and opacity curve.
#include "kxengine/params/colortoningsettings.h"

#include <algorithm>

#include "kxengine/colour/hslhsvconversions.h"
#include "kxengine/curves/colorgradientcurve.h"
#include "kxengine/curves/lookupcurves.h"

namespace kxengine {

namespace {

constexpr double kTangent = 0.35;

// Strength and hue of one zone of the three-zone toning, from its sliders.
struct ToningZone {
    float strength = 0.f;
    float hue = 0.f;
};

ToningZone toningZone(double red, double green, double blue)
{
    const float channels[3] = {static_cast<float>(red) / 100.f, static_cast<float>(green) / 100.f,
                               static_cast<float>(blue) / 100.f};
    const float max = std::max(channels[0], std::max(channels[1], channels[2]));
    const float min = std::min(channels[0], std::min(channels[1], channels[2]));
    const float range = max - min;

    ToningZone zone;
    float triple[3] = {1.f, 1.f, 1.f};
    if (range > 0.005f) {
        zone.strength = range / 2.f;
        // Only the first channel at the maximum counts as the maximum, so
        // (50, 50, 0) tones red rather than yellow.
        bool maxTaken = false;
        for (int c = 0; c < 3; ++c) {
            if (channels[c] == max) {
                triple[c] = maxTaken ? 0.f : 1.f;
                maxTaken = true;
            } else {
                triple[c] = (channels[c] - min) / range;
            }
        }
    }
    // The hue does not depend on scale: a 0..1 triple is fine for a function
    // that expects engine units, and spans far enough not to read as grey.
    float s = 0.f;
    float l = 0.f;
    ColorMath::hslFromRgb(triple[0], triple[1], triple[2], zone.hue, s, l);
    return zone;
}

} // namespace

void ColorToningSettings::buildSplitLists(std::vector<double>& colorPoints, std::vector<double>& opacityPoints) const
{
    const int shadowsSaturation = ShadowsColor.BottomLeft;
    const int highlightsSaturation = HighlightsColor.BottomLeft;
    if (shadowsSaturation == 0 && highlightsSaturation == 0) {
        colorPoints.assign(1, 0.0);
        opacityPoints.assign(1, 0.0);
        return;
    }
    const double shift = Balance * 0.12 / 100.0;
    const double shadowsX = 0.26 + shift;
    const double highlightsX = 0.64 + shift;
    colorPoints = {1.0,
                   shadowsX, ShadowsColor.TopLeft / 360.0, kTangent, kTangent,
                   highlightsX, HighlightsColor.TopLeft / 360.0, kTangent, kTangent};
    opacityPoints = {1.0,
                     shadowsX, shadowsSaturation / 100.0, kTangent, kTangent,
                     highlightsX, highlightsSaturation / 100.0, kTangent, kTangent};
}

void ColorToningSettings::buildThreeZoneLists(std::vector<double>& colorPoints,
                                              std::vector<double>& opacityPoints) const
{
    if (RedLow == 0.0 && GreenLow == 0.0 && BlueLow == 0.0 && RedMed == 0.0 && GreenMed == 0.0 && BlueMed == 0.0
        && RedHigh == 0.0 && GreenHigh == 0.0 && BlueHigh == 0.0) {
        colorPoints.assign(1, 0.0);
        opacityPoints.assign(1, 0.0);
        return;
    }
    const ToningZone shadows = toningZone(RedLow, GreenLow, BlueLow);
    const ToningZone midtones = toningZone(RedMed, GreenMed, BlueMed);
    const ToningZone highlights = toningZone(RedHigh, GreenHigh, BlueHigh);
    const bool hasMidtones = midtones.strength != 0.f;

    // A zone without colour takes a neighbour's hue, so that the gradient
    // does not swing through an arbitrary hue on its way to zero opacity.
    const float shadowsHue = shadows.strength != 0.f ? shadows.hue : hasMidtones ? midtones.hue : highlights.hue;
    const float highlightsHue = highlights.strength != 0.f ? highlights.hue : hasMidtones ? midtones.hue : shadows.hue;

    colorPoints.clear();
    colorPoints.reserve(13);
    colorPoints.insert(colorPoints.end(), {1.0, 0.1, shadowsHue, kTangent, kTangent});
    if (hasMidtones) {
        colorPoints.insert(colorPoints.end(), {0.4, midtones.hue, kTangent, kTangent});
    }
    colorPoints.insert(colorPoints.end(), {0.7, highlightsHue, kTangent, kTangent});

    opacityPoints = {1.0,
                     0.1, shadows.strength, kTangent, kTangent,
                     0.4, midtones.strength, kTangent, kTangent,
                     0.7, highlights.strength, kTangent, kTangent};
}

void ColorToningSettings::buildCurves(ColorGradientCurve& colorCurve, kxengine::OpacityCurve& opacityCurve,
                                      const double workingMatrix[3][3], bool& opacityInUse) const
{
    std::vector<double> builtColor;
    std::vector<double> builtOpacity;
    const std::vector<double>* colorPoints = &ColorCurve;
    const std::vector<double>* opacityPoints = &OpacityCurve;
    if (Method == "RGBSliders" || Method == "Splitlr") {
        buildSplitLists(builtColor, builtOpacity);
        colorPoints = &builtColor;
        opacityPoints = &builtOpacity;
    } else if (Method == "Splitco") {
        buildThreeZoneLists(builtColor, builtOpacity);
        colorPoints = &builtColor;
        opacityPoints = &builtOpacity;
    }

    if (Method == "Lab") {
        const bool twoColours = TwoColor == "Separ" || TwoColor == "All" || TwoColor == "Two";
        colorCurve.buildFromControlPointsXyz(*colorPoints, workingMatrix, twoColours ? 0.9f : 0.8f, 0.5f);
    } else if (Method == "Splitlr" || Method == "Splitco") {
        colorCurve.buildFromControlPointsXyz(*colorPoints, workingMatrix, 0.8f, 0.5f);
    } else if (Method.compare(0, 3, "RGB") == 0) {
        colorCurve.buildFromControlPointsRgb(*colorPoints);
    } else {
        return;
    }

    opacityCurve.buildFromControlPoints(*opacityPoints, opacityInUse);
}

} // namespace kxengine
