// The exposure tool of a spot (its entry is runSpotExposure in spottools.h):
// the choice it makes before the Laplacian rebuild of the lightness.
#pragma once

#include <string>

namespace kxengine {

// The median kernel code (MedianKernel) run before the Laplacian rebuild for
// a median mode ("med" or "medhi"), black level and linear boost, or -1 for
// none: only with a mode, black below -100 and a boost above 0.01. With
// e = black - 2000 linear (times 0.4 for "med"): 3 below -18000, 2 below
// -15000, 1 below -10000, else 0.
int exposureMedianKernel(const std::string& mode, int black, float linear);

} // namespace kxengine
