// Gradient-domain compression of a luminance plane (Fattal, Lischinski and
// Werman 2002): the log luminance's gradients are attenuated, more where they
// are large compared with their pyramid level's mean, and the plane is
// rebuilt from them by a Poisson solve with Neumann borders.
//
// Common rules: planes are row-pointer tables of `height` rows of `width`
// floats. Every plane the functions make is their own and freed before they
// return; allocation failures throw std::bad_alloc (AllocationFailure for
// the FFTW planes and plans), which ends a render with the empty picture.
// Arithmetic is single precision where not said otherwise; logarithms and
// exponentials are the engine's fast forms (an exponent below -104 gives 0).
#pragma once

#include <vector>

#include "kxengine/array2D.h"

namespace kxengine {

class FftwFloatPlane;

// Y (samples above 0, such as the floored luminance) into L, which holds the
// compressed luminance in 0 .. 1 afterwards. Y and L may be the same plane.
// detailLevel is clamped to 0 .. 3: finer levels get no factor of their
// own. Pyramid and attenuation run on a copy reduced to 1920 pixels on the
// longer side (each side at least 1); the rest at full size. A plane
// narrower or lower than 2 samples has no gradients: L becomes 1.
void fattalToneOperator(int width, int height, const float* const* Y, float** L, float alpha, float beta,
                        float noise, int detailLevel);

// The attenuation field of input (no logarithm, no reduction) over levels
// pyramid levels, as absolute values scaled to a maximum of amount (a field
// that is 0 everywhere stays 0).
void buildFattalAttenuationMap(int width, int height, const float* const* input, float** output, float amount,
                               int levels, int detailLevel, float alpha, float beta);

// --- Steps

// Levels 1 .. count - 1 of a Gaussian pyramid over level 0: each level is
// the 1-2-1 smoothed previous level averaged over 2 x 2 blocks (an odd last
// row or column dropped), or a copy of the smoothed level once a side is 2
// or less.
std::vector<array2D<float>> buildGaussianPyramid(const float* const* level0, int width, int height, int count);

// 1-2-1 smoothing along rows, then columns; edges weigh the edge sample 3.
// destination may be source. Planes of a side of 2 or less are copied.
void smoothPlane121(const float* const* source, float** destination, int width, int height);

// Central-difference gradient magnitudes (one-sided at the borders) divided
// by 2^(k + 1); returns their mean.
float levelGradientMagnitudes(const float* const* level, float** gradient, int width, int height, int k);

// Gradient magnitudes and means of every pyramid level of level 0 (the
// levels themselves are freed on the way).
struct PyramidGradients {
    std::vector<array2D<float>> planes;
    std::vector<float> means;
};
PyramidGradients pyramidGradients(const float* const* level0, int width, int height, int levels);

// The attenuation field at the size of level 0 into out (width x height):
// from the coarsest level down, each level at or above detailLevel (and the
// coarsest) multiplies in ((max(g, 1e-4) + noise) / (mean * alpha))^(beta - 1),
// then the field is taken to the next finer level by nearest sampling and
// smoothed. A level whose mean gradient is 0 multiplies in nothing.
void buildAttenuationField(float** out, int width, int height, const PyramidGradients& gradients, int detailLevel,
                           float alpha, float beta, float noise);

// The largest of start and every sample (NaN samples are passed over),
// four samples at a time.
float largestValue(const float* const* plane, int width, int height, float start);

// -4 sin^2(j pi / (2 (n - 1))), j = 0 .. n - 1: the eigenvalues of the
// second difference with Neumann borders in the DCT-I basis. n > 1.
std::vector<double> cosineEigenvalues(int n);

// Bilinear resampling of a sw x sh plane onto dw x dh by the ratio of sizes.
void resampleBilinear(const float* const* source, int sourceWidth, int sourceHeight, float** destination,
                      int destinationWidth, int destinationHeight);

// Solves the discrete Poisson equation lap(U) = F with Neumann borders by a
// two-dimensional DCT-I (FFTW, planned once per size and kept) and shifts the
// result so its largest value is 0 (or leaves it when all are below 0). F
// and T (the transform buffer) have one size of at least 2 x 2; both are
// overwritten. result has F's size.
void solvePoissonNeumann(FftwFloatPlane& divergence, float** result, FftwFloatPlane& buffer);

} // namespace kxengine
