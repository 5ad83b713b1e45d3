// RGB curves of the RGB stage: one table per channel (an empty table means
// no curve for that channel), applied per channel or, in the luminance mode,
// as a change of lightness only, keeping the pixel's chroma and hue. Engine
// RGB values in the working space; Lab in engine units.
#pragma once

#include "kxengine/LUT.h"

namespace kxengine {

struct RgbCurves {
    const LUTf* red = nullptr;
    const LUTf* green = nullptr;
    const LUTf* blue = nullptr;

    // The luminance mode's working-space data.
    // RGB to (X/Xn, Y, Z/Zn) (the stage's normalisedXyzMatrix).
    float normalisedXyz[3][3] = {};
    // Y of unit red, green and blue (second row of the RGB-to-XYZ matrix),
    // and the largest of them over each.
    float luminance[3] = {};
    float weight[3] = {};
    const double (*xyzToRgb)[3] = nullptr;
    // Fit the new colour into the gamut in LCh instead of converting it.
    bool gamutClipInLch = false;
    bool highlightReconstruction = false;
};

// Fills the luminance weights from the RGB-to-XYZ matrix.
void setRgbCurveWeights(RgbCurves& curves, const double rgbToXyz[3][3]);

bool anyRgbCurve(const RgbCurves& curves);

// Per channel: a value within 0..65535 takes its table value.
void applyRgbCurvesPerChannel(const RgbCurves& curves, float& r, float& g, float& b);
// Rows of width samples, stride apart; four pixels a step, same values.
void applyRgbCurvesPerChannelTile(const RgbCurves& curves, float* r, float* g, float* b, int width, int height,
                                  int stride);

// Luminance mode; a pixel with all three channels outside 0..65535 stays.
// Needs the colour tables.
void applyRgbCurvesLuminance(const RgbCurves& curves, float& r, float& g, float& b);
void applyRgbCurvesLuminanceTile(const RgbCurves& curves, float* r, float* g, float* b, int width, int height,
                                 int stride);

} // namespace kxengine
