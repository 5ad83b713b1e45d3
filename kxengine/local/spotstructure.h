// Structure (edge strength) of a spot's area: the Sobel gradient magnitude
// of a lightness plane, and the smoothed structure map that colour and light
// and exposure weight their merges by. Engine lightness units (0 .. 32768);
// magnitudes are capped at 32767.
#pragma once

#include "kxengine/array2D.h"

namespace kxengine {

class LabPlanes;

// out and in: width x height row tables (they may not be the same plane).
// With sigma > 0 the input is first blurred with sigma max(0.5, sigma / 2).
// The first and last row and column of out are 0; every inner sample is
// sqrt(gx^2 + gy^2) of the 3 x 3 Sobel kernels, at most 32767.
void sobelGradientMagnitude(float** out, const float* const* in, int width, int height, float sigma);

// out (width x height) = the gradient magnitude of source's lightness,
// blurred with sigma 20 / scale and guided-filtered by the source's
// luminance with radius (25 div scale) (1.2 strength + 10) and epsilon 0.001.
void buildStructureMap(int width, int height, const LabPlanes& source, float sigma, float strength,
                       array2D<float>& out, int scale);

} // namespace kxengine
