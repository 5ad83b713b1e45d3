// The noise of film grain: standard 3-D simplex noise over the improved-noise
// permutation, unscaled (the grain multiplies it by 32 per octave), in
// double precision. Values lie within about -0.03 .. 0.03; coordinates of
// 1e9 and beyond (or not a number) give 0.
#pragma once

namespace kxengine {

// The 256-entry permutation (151, 160, 137, 91, ...).
const int* filmGrainPermutation();

double simplexNoise3(double x, double y, double z);

} // namespace kxengine
