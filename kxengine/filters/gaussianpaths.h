// The methods behind gaussianFilterPlane, one file each: the small kernels
// and the recursive passes. Internal to the filters.
#pragma once

#include "kxengine/filters/gaussianblur.h"

namespace kxengine {
namespace gaussian_detail {

// What the single-precision column pass stores for each blurred value G.
enum class ColumnOutput {
    Plain,    // D = G
    Multiply, // D = D * G
    Divide,   // D = Q / G when G > 0, else Q; then negative or NaN -> 0
};

void recursiveColumnsFloat(const float* const* src, float** dst, const float* const* divisor, int width,
                           int height, float sigma, ColumnOutput output);

void recursiveRowsDouble(const float* const* src, float** dst, int width, int height, double sigma);

// 3 x 3 with distinct planes, in the plain, multiply or divide mode.
void gaussian3x3(const float* const* src, float** dst, int width, int height, double sigma, GaussianFilterMode mode,
                 const float* const* divisor);

// Separable 3 x 3 in place; the same result as gaussian3x3 in the plain mode
// within float precision.
void gaussian3x3InPlace(float** plane, int width, int height, double sigma);

// 5 x 5 (sevenBySeven false) or 7 x 7 kernel in the multiply or divide mode.
void gaussianCircularKernel(const float* const* src, float** dst, int width, int height, float sigma,
                            bool sevenBySeven, GaussianFilterMode mode, const float* const* divisor);

} // namespace gaussian_detail
} // namespace kxengine
