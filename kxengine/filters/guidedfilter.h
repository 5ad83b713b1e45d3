// Guided filter (He, Sun & Tang) of float planes: in every window the result
// is a x guide + b, fitted by least squares to the source with regularisation
// epsilon, computed with box means on a grid reduced by a subsampling factor.
//
// Common rules: any value range; source and destination may be the same
// plane and the guide may be either of them. The destination may differ in
// size from the source: the coefficient planes are interpolated over the
// destination's size and the guide is read at the destination's coordinates
// (a guide smaller than the destination is read at its nearest edge sample).
// An empty guide, source or destination leaves the destination unchanged.
// All arithmetic is single precision.
#pragma once

#include "kxengine/array2D.h"

namespace kxengine {

// The reduced grid of one call: factor, reduced size and box radius.
struct GuidedFilterGrid {
    int factor = 1;
    int width = 0;
    int height = 0;
    int boxRadius = 0;
};

// The grid for a source of width x height. A subsampling below 1 chooses:
// 1 for a radius of 1 or less or a larger side of at most 600, else the
// largest of 5 .. 1 that divides the radius. The factor is cut to the
// smaller side of the source, so the reduced grid is never empty.
GuidedFilterGrid guidedFilterGrid(int radius, int width, int height, int subsampling);

// radius in full-size pixels; an epsilon below 0 (or NaN) counts as 0, and
// where the regularised variance is 0 the slope a is taken as 0.
void guidedFilterPlane(const array2D<float>& guide, const array2D<float>& source, array2D<float>& destination,
                       int radius, float epsilon, int subsampling);

// Filters in the encoding ln(1 + (base - 1) max(v, 0)) / ln(base) and decodes
// in place; a separate guide is used as it is. base must be a finite number
// above 1, otherwise the plane is left unchanged.
void guidedFilterPlaneLog(const array2D<float>& guide, float base, array2D<float>& plane, int radius,
                          float epsilon, int subsampling);

// The same with the plane as its own guide.
void guidedFilterPlaneLogForward(float base, array2D<float>& plane, int radius, float epsilon, int subsampling);

} // namespace kxengine
