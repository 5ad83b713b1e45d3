// Iterated median filters of a float plane: every interior sample becomes
// the exact median of a small window around it (any value range).
//
// Common rules: planes are row-pointer tables of `height` rows of at least
// `width` floats. A border as wide as the window's radius keeps its values.
// The source and destination may be the same rows. With one pass and
// distinct rows the source is only read; with two or more passes the source
// rows are worked in and hold an intermediate result afterwards (unless they
// are the destination). The work buffer (same shape) may be null: a plane is
// then allocated for the call when one is needed (std::bad_alloc when it
// cannot be). An unknown kernel, an iteration count below 1 (taken as 1 for
// the passes) and a plane no wider or higher than twice the radius filter
// nothing: the destination becomes a copy of the source.
#pragma once

namespace kxengine {

// Window codes; any other value filters nothing.
enum class MedianKernel : unsigned {
    Cross3x3 = 0,   // the sample and its 4 direct neighbours
    Square3x3 = 1,  // 9 values
    Diamond5x5 = 2, // |dx| + |dy| <= 2, 13 values
    Square5x5 = 3,  // 25 values
    Square7x7 = 4,  // 49 values
    Square9x9 = 5,  // 81 values
};

// Half-width of the window: 2, 2, 3, 4 for the codes 2 .. 5, else 1.
int medianKernelRadius(MedianKernel kernel);

void medianFilterPlane(float** source, float** destination, int width, int height, MedianKernel kernel,
                       int iterations, float** buffer);

// The same, but only samples not above bound take the median (of a window
// that may hold larger values); the others, and NaN, keep their value.
void medianFilterBelow(float** source, float** destination, float bound, int width, int height,
                       MedianKernel kernel, int iterations, float** buffer);

} // namespace kxengine
