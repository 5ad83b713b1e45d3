// A graduated filter inside a spot: one of the spot's thirteen graduated-
// filter channels set up over a working area, read per pixel through
// ImageOps::graduatedFilterFactor at the area's column and row.
#pragma once

#include "kxengine/geometry/shadingcorrections.h"
#include "kxengine/local/spotworkingparameters.h"

namespace kxengine {

// The channels and where their strength (stops) and angle (degrees) come
// from. Any other number has strength 0 and angle 0.
enum SpotGradientChannel : int {
    ExposureMaskGradient = 0, // exposureMaskGradientStrength, negated
    ExposureGradient = 1,
    ShadowsHighlightsGradient = 2,
    ColorLightnessGradient = 3,
    ColorChromaGradient = 4,  // x 0.6 when positive, else x 0.15
    ColorChromaGradientPlain = 5,
    ColorHueGradient = 6,
    VibranceLightnessGradient = 7,
    VibranceChromaGradient = 8, // x 0.7 when positive, else x 0.5
    VibranceHueGradient = 9,
    LocalContrastGradient = 10, // its magnitude
    LogEncodingGradient = 11,
    CommonMaskGradient = 12, // negated
};

// Strength and angle (degrees) of a channel.
void spotGradientStrengthAndAngle(const SpotWorkingParameters& lp, int channel, float& strength, float& angle);

// Fills data for channel over the width x height area whose top left lies
// at (areaLeft, areaTop) of the picture; the fade is the spot's feather
// percent of the area's diagonal over the angle's cosine. Returns the
// transition width (pixels).
double prepareSpotGraduatedFilter(const SpotWorkingParameters& lp, GraduatedFilterData& data, int areaTop,
                                  int areaLeft, int width, int height, int channel);

} // namespace kxengine
