// Saturation-and-value blending tone-curve mode: the curve is applied to the
// mean of the channels, and the pixel is moved in HSV towards white (value up,
// saturation down) or towards black (value down) by that change.
// ToneCurve::applySaturationValueBlend is the mode; this is its colour step.
#pragma once

namespace kxengine {

// r, g, b clamped to 0..65535 with mean lum; newLum is the curve at lum.
// Writes the moved triple. A white triple brightened stays white and a black
// one darkened stays black (their denominators 65535 - lum and lum are 0).
void blendSaturationAndValue(float lum, float newLum, float& r, float& g, float& b);

} // namespace kxengine
