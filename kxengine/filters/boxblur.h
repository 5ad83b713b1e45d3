// Box blur of float planes: every sample becomes the mean of a (2r + 1)-wide
// square window around it, the window cut at the plane's edges and the mean
// taken over the samples that remain. Constant work per sample whatever r.
//
// Common rules: source and destination have the same size and may be the
// same plane; rows are given as row-pointer tables (the strided forms take
// one contiguous buffer, row i at i * width). The radius is cut to
// min(radius, width - 1, height - 1); a radius of 0 or less copies. Planes of
// any size of at least 1 x 1 are handled; an empty plane or null rows do
// nothing. The means are float values updated incrementally, so they differ
// from an exact summation only within float precision.
#pragma once

namespace kxengine {

void boxAveragePlane(const float* const* src, float** dst, int radius, int width, int height);

// Mean of the absolute values; radius 0 gives the absolute values.
void boxAverageAbsPlane(const float* const* src, float** dst, int radius, int width, int height);

void boxAveragePlaneStrided(const float* src, float* dst, int radius, int width, int height);
void boxAverageAbsPlaneStrided(const float* src, float* dst, int radius, int width, int height);

} // namespace kxengine
