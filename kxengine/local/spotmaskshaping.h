// Two shaping steps of the spot mask builder that work on the finished mask
// planes: the wavelet-level contrast of the mask lightness and the hue
// rotation of the mask colour. Engine units; the mask is width x height.
#pragma once

#include "kxengine/local/spotmaskbuilder.h"

namespace kxengine {

// Whether a curve read at 0 .. 499 leaves its neutral 0.5 anywhere.
bool spotCurveLeavesNeutral(const SpotMaskCurve& curve);

// The mask lightness through the wavelet curve level by level. False when
// the pyramid cannot be had (the lightness is then unchanged).
bool applyMaskWaveletLevels(float* lightness, int width, int height, int scale, int filterLength,
                            const SpotMaskRequest& request);

// Turns the hue of every mask colour by (0.5 - curve) 1.5 radians, the
// curve read at the hue's place on the curve axis.
void rotateMaskHue(LabPlanes& mask, const SpotMaskCurve& hueRotationCurve);

} // namespace kxengine
