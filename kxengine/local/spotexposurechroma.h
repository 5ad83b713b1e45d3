// The chroma compensation of a spot's exposure: a and b follow the change of
// lightness, so that a brighter pixel keeps its look of saturation. Engine
// Lab units.
#pragma once

namespace kxengine {

class LabPlanes;

// The gain g of the compensation amount c (the spot's percent / 100): with
// t = 0.02 c + 1, 99 t - 99 for t <= 1, else min(max(70 t - 70, 0), 140).
float exposureChromaGain(float c);

// The factor of a and b for a lightness that went from before to after:
// 1 + g (after / before - 1), not below 0, so an unchanged lightness keeps
// its colour whatever g is. A before of 0 counts as 0.001.
float exposureChromaFactor(float g, float before, float after);

// a and b of result times the factor of each pixel, the lightness before
// from base.L and after from result.L, over the first width x height
// samples of both.
void compensateExposureChroma(float c, const LabPlanes& base, LabPlanes& result, int width, int height);

} // namespace kxengine
