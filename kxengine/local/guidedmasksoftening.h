// Softening of a spot mask plane (0 .. 100) by a guided filter steered by
// the picture's lightness, with radius and regularisation following one
// softness value.
#pragma once

#include "kxengine/array2D.h"

namespace kxengine {

class LabPlanes;

// mask (width x height) is normalised from its minimum m0 to 100 into
// 0 .. 1, filtered with radius int((0.8 softness + radiusOffset) / scale)
// and an epsilon running from epsLow at softness 10 to epsHigh at 100
// (subsampling 4), and scaled back. A mask whose minimum is 100 or more
// (nothing to normalise) is left unchanged.
void softenSpotMaskGuided(const LabPlanes& image, array2D<float>& mask, float softness, int height, int width,
                          double epsHigh, double epsLow, float radiusOffset, int scale);

} // namespace kxengine
