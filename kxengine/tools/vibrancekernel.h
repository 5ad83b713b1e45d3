// Vibrance on engine Lab planes (L 0..32768, a and b × 327.68), in place:
// the chroma of pastel and of saturated colours rises by amounts of their
// own, varied by saturation, lightness band and hue band; skin hues may be
// remapped by a curve and guarded, hues kept on their Munsell lines, and
// every result is pulled back into the working space's gamut.
#pragma once

#include "kxengine/LUT.h"

namespace kxengine {

class DiagonalCurve;
struct VibranceSettings;

// Passes of the gamut limit that one pixel may take, and the chroma (L*
// units) below which the limit stops: a colour out of gamut at every chroma
// (a negative lightness) would otherwise shrink by 2 % a pass until the
// chroma underflows.
constexpr int kVibranceGamutPassLimit = 500;
constexpr float kVibranceGamutChromaFloor = 0.01f;

// The gamut limit of one colour of lightness lStar (L*, after the gamut fit),
// chroma C (L* units) and direction (cosH, sinH): C shrinks by 2 % steps
// (two per pass while a channel lies below 0 and another above 1) until the
// colour's unit-scale RGB through xyzToRgb lies within 0..1; with highlight,
// channels above 1 stand. With avoidColorShift the direction first turns
// onto the Munsell line of hue h for the chroma change from C0, and whenever
// hueChanged is set. Stops when a step no longer changes C, below
// kVibranceGamutChromaFloor, or after kVibranceGamutPassLimit passes.
// Returns the passes taken.
int vibranceGamutLimit(float lStar, float h, float& C, float C0, float& cosH, float& sinH, bool hueChanged,
                       bool avoidColorShift, bool highlight, const float xyzToRgb[3][3]);

// A 65536-entry table of the skin-hue curve: entry i = curve(i / 65535) ×
// 65535; with no curve, entry i = i.
void skinToneCurveToLut(const DiagonalCurve* curve, LUTf& table);

// L, a and b are row tables of height rows of width floats; xyzToRgb is the
// working space's XYZ-to-RGB matrix. highlight lets channels above the top
// of the range stand (highlight reconstruction). The settings' Enabled flag is
// not read; nothing changes when Pastels and Saturated are 0 and the skin
// curve is the identity. Allocation failures throw std::bad_alloc.
void vibrancePlanes(float** L, float** a, float** b, int width, int height, const VibranceSettings& settings,
                    bool highlight, const double xyzToRgb[3][3]);

// The plain form of vibrancePlanes, one pixel after another: the reference
// its four-lane form gives bit for bit.
void vibrancePlanesScalar(float** L, float** a, float** b, int width, int height,
                          const VibranceSettings& settings, bool highlight, const double xyzToRgb[3][3]);

} // namespace kxengine
