// Small numeric helpers of the spot tools: blend formulas of colour and
// light, the grey-base solver of log encoding, a clamped table lookup and
// four sines and cosines at once. Plain functions of their arguments.
#pragma once

#include "kxengine/LUT.h"

namespace kxengine {

// With e = 2b: a (e + (d - e) a) when d - c >= e, else
// 2a (d - b) + (e - d) sqrt(clamp(a, 0, 2)).
float softLightBlend(float a, float b, float c, float d);

// b^(2^(1 - 2a)): 1 when the exponent underflows, 0 for b = 0.
float softLightPowBlend(float a, float b);

// Moves b by the pivot c's side of a: c + (b - a) c / a when a > c, else
// c + (b - a) (65535 - c) / (65535 - a). Where that would divide by 0 (a at
// 0 or 65535) b is returned unchanged.
float rescaleAroundPivot(float a, float b, float c);

// The root x > 1 of x^s - 1 - t x + t = 0 by bracketing from just above 1
// (so roots in (1, 2) are found) and up to 100 bisection steps; 0 when the
// bracket runs away to infinity or the steps do not settle.
float solveGreyBase(float s, float t);

// table at x by the table's interpolation and clip rules, within 0 .. 32767.
float lutValueClamped(float x, const LUTf& table);

// Sines and cosines of four angles (radians), by the engine's fast forms.
void fastSinCos4(const float angles[4], float sines[4], float cosines[4]);

} // namespace kxengine
