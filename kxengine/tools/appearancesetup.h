// The scene and viewing choices of the colour-appearance stage that come
// from texts and from the picture: surround factors, the forward white, the
// picture's weighted lightness (for the automatic background Yb and the
// curve histograms) and Yb by mean lightness. L* units 0 … 100, Yb percent.
#pragma once

#include <string>

#include "kxengine/LUT.h"

namespace kxengine {

class LabPlanes;

// CIECAM02 surround: the exponent c and the factor F (also Nc).
struct SurroundFactors {
    float c;
    float F;
};

// "Average", "Dim", "Dark", "ExtremelyDark". An unknown scene text would
// give c = F = 0, which the model divides by: it takes the "Average"
// factors. An unknown viewing text gives (1, 1).
SurroundFactors sceneSurround(const std::string& text);
SurroundFactors viewingSurround(const std::string& text);

// The weight of a lightness L* in the stage's luminance measure: 1 for the
// darkest tones, 0.7 … 0.97 above.
float appearanceLightnessWeight(float lStar);

// The scene background Yb (percent) the automatic choice gives a mean
// weighted lightness (L*): 3 below 15 up to 90 from 90 on.
float automaticSceneYb(float meanLightness);

// Counts every pixel's weighted lightness L·w (engine units) into lightness
// (32768 bins, when it has storage) and √(L·w / 32768) · 32768 into
// brightness (likewise); both are cleared first. Returns the mean of L·w in
// L* units (0 for an empty picture).
float measureAppearanceLightness(const LabPlanes& lab, LUTu& lightness, LUTu& brightness);

} // namespace kxengine
