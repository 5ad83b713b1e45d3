// The local-contrast tool of a spot (runSpotLocalContrast, spottools.h) and
// what its "wav" method is made of: the tool's wavelet settings read from
// the spot, its level count, and the clarity copy that keeps only the
// residual (or only the details) of an image. Engine Lab units.
#pragma once

#include "kxengine/local/spotwaveletlevels.h"

namespace kxengine {

class LabPlanes;
struct LocalAdjustmentSpot;
struct SpotCurveSet;

// The tool's settings of the spot's local-contrast group (radii divided by
// scale). The record's names are in spotrecordmap.h.
SpotWaveletSettings spotWaveletSettings(const LocalAdjustmentSpot& spot, int scale);

// The six level curves of the set; with the "wav" method the five active
// flags, with "loc" none.
SpotWaveletCurves spotWaveletCurves(const SpotCurveSet& curves, bool waveletMethod);

// The levels asked for over a width x height area: the largest L in 1 .. 9
// with 2^L below min(width, height) x scale (1 when none, 10 above 1024),
// at most bottomRight + 1 and at least 1.
int spotWaveletLevelCount(int width, int height, int scale, int bottomRight);

// The clarity copy: nothing when both amounts are 0; otherwise the one that
// is 0 becomes 0.0001, executed is set, and image's L (then a and b) keeps
// only its details (a pyramid of 4 levels or fewer) or only its residual
// (5 or more). A pyramid that cannot be had leaves its plane and the later
// ones as they are.
void waveletResidualOnly(const SpotWorkingParameters& lp, float& clarityLightness, float& clarityChroma,
                         bool& executed, LabPlanes& image, int levelCount, int scale);

} // namespace kxengine
