// Mean and spread of one square tile of a float plane, the statistics the
// automatic contrast threshold uses to find a flat tile. Any value range;
// the tile must lie inside the plane. Sums in single precision.
#pragma once

namespace kxengine {

// Mean of the size x size samples from row top and column left.
float meanOfTile(const float* const* plane, int top, int left, int size);

// Sum of (v - mean)^2 over the same samples divided by size^2 x mean: the
// variance relative to the mean, so one bound serves dark and bright tiles.
float varianceOfTile(const float* const* plane, int top, int left, int size, float mean);

} // namespace kxengine
