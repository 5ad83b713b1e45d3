// Calibration helpers of the raw source: the 3 × 3 inverse of colour
// matrices, the per-channel scales from white and black levels, and the
// tone hints some camera makers' profiles call for.
#pragma once

#include <lcms2.h>

namespace kxengine {

// The inverse of source by its cofactors over the determinant. False, with
// result untouched, when source is singular (or its determinant is not
// finite).
bool invert3x3(const double source[3][3], double result[3][3]);

// scale[c] = 65535 / (white[c] − black[c]) for c = 0..3, weighted by the
// pre-multipliers over their largest when the picture has colour (colours
// other than 1 and not mono; a fourth multiplier of 0 takes the second's).
// Returns the largest scale over the smallest; 0, with every scale 1, when
// a white level is not above its black level or no pre-multiplier is
// positive.
float computeChannelScales(float scale[4], const float preMultipliers[4], const float white[4],
                           const float black[4], bool mono, int colours);

// From the profile's copyright text: "Phase One" gives a = 0.55556,
// "Nikon Corporation" a = 0.5, b = −0.4, c = 1.35 (true for both);
// otherwise, or without a text, a = 0, b = 1, c = 0 and false.
bool cameraProfileToneHints(cmsHPROFILE profile, float& a, float& b, float& c);

} // namespace kxengine
