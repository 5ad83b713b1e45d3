// Gaussian blur of one float plane with standard deviation sigma in pixels.
// One entry point picks the method from sigma: a copy below 0.25, a fixed
// 3 x 3 kernel below 0.6, the recursive Gaussian of Young and van Vliet in
// single precision below 25 and in double precision from 25 on, 5 x 5 and
// 7 x 7 kernels for small sigma in the combined modes, and on request three
// to six repeated box blurs.
//
// Common rules: planes are row-pointer tables of `height` rows of `width`
// floats, all of one size. Every path is defined for planes of any size of at
// least 1 x 1; empty planes or null rows do nothing. The recursive passes
// treat the plane as continued beyond each edge by its edge samples. The
// filters keep no state: calls on distinct planes may run concurrently.
#pragma once

namespace kxengine {

enum class GaussianFilterMode : int {
    Plain = 0,    // D = G
    Multiply = 1, // D = D * G
    Divide = 2,   // D = Q / G, guarded against small G
};

// Blurs src into dst (G). In place (src == dst) works in the plain and divide
// modes; the multiply mode needs distinct planes and its recursive path
// leaves src holding its row-wise blur. divisor (Q) is read only in the
// divide mode, which writes nothing without it. The box approximation, a
// sigma below 0.25, the in-place 3 x 3 path and sigma 25 or more write the
// plain result whatever the mode. A mode other than the three writes nothing
// where it matters (0.25 <= sigma < 25). A sigma that is NaN or infinite
// copies, like a sigma below 0.25.
void gaussianFilterPlane(float** src, float** dst, int width, int height, double sigma,
                         bool boxApproximation = false, GaussianFilterMode mode = GaussianFilterMode::Plain,
                         const float* const* divisor = nullptr);

// Young-van Vliet coefficients for sigma (0.6 or more): feedback a1..a3, gain
// B (B + a1 + a2 + a3 = 1) and the unscaled Triggs-Sdika boundary matrix M.
void computeRecursiveGaussianCoefficients(double sigma, double& a1, double& a2, double& a3, double& B,
                                          double (&M)[3][3]);

// Single-precision recursive pass along every row; src may equal dst.
void recursiveGaussianHorizontal(const float* const* src, float** dst, int width, int height, float sigma);

// Single-precision recursive pass down every column of src, multiplied into
// dst: D = D * (column blur of S).
void recursiveGaussianVerticalCombine(const float* const* src, float** dst, int width, int height, float sigma);

// Double-precision recursive pass down every column, stored as float; src
// may equal dst.
void recursiveGaussianVertical(const float* const* src, float** dst, int width, int height, double sigma);

// Normalised circular kernels, row-major (centre at 12 and 24): weights
// exp(-(i^2 + j^2) / (2 sigma^2)) inside radius 2.52 and 3.45, 0 outside.
void gaussianKernel5x5(float sigma, float (&kernel)[25]);
void gaussianKernel7x7(float sigma, float (&kernel)[49]);

} // namespace kxengine
