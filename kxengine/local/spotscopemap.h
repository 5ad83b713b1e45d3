// The scope weight of every pixel of an area: its colour distance to the
// spot's reference colour (L* units) through the ramp of deltaEScopeWeight,
// with the limit between the low and the high regime given by the caller.
#pragma once

namespace kxengine {

class LabPlanes;

// map: height rows of width floats, written 0 .. 1. reference: width x
// height, engine units. hue in radians, chroma and lightness in L* units.
// The low regime (limit >= sensitivity): 1 up to lower, the ramp
// ((D - upper) / (lower - upper))^exponent up to upper, then 0; the high one:
// 1 up to lowerHigh, F sensitivity + 1 - 100 F with
// F = (1 - ramp^exponent) / 20 up to upperHigh, then 0.
void buildScopeWeightMap(float** map, int width, int height, const LabPlanes& reference, float hue, float chroma,
                         float lightness, float upper, float lower, float upperHigh, float lowerHigh, float exponent,
                         float limit, int sensitivity, float balanceL, float balanceHue);

} // namespace kxengine
