// Rebuilding a lightness plane from its thresholded Laplacian: keep only the
// strong local differences, solve the Poisson equation in the cosine domain
// and match the result to the input's mean and deviation. Also the tone
// curve of colour and light on an ordered RGB triple.
//
// Common rules: planes are contiguous row-major floats of width x height
// (row y starts at y x width), engine lightness units; results are clamped
// to 0 .. 32767. A false return means a plane was missing, or a transform
// buffer or plan could not be had; the output is then untouched and the
// caller skips its step. Nothing here aborts, and the transform plans come
// from the process-wide cache (core/fftwplans.h).
#pragma once

#include <vector>

#include "kxengine/LUT.h"

namespace kxengine {

// out = sum over the existing 4-neighbours n of in - in[n], each term only
// where its magnitude is above threshold. in and out must differ.
bool laplacianThreshold(float* out, const float* in, int width, int height, float threshold);

// cos(i pi / n) for i = 0 .. n - 1.
std::vector<float> cosineTable(int n);

// Coefficient (x, y) times (0.5 norm) / (2 - cos(x pi / width) - cos(y pi /
// height)); the mean coefficient (0, 0) becomes 0.
void dividePoissonSpectrum(float* coefficients, int width, int height, double norm);

// Mean and deviation of count values (double sums); both 0 for no value.
void meanAndDeviation(const float* values, int count, double& mean, double& deviation);

// values = values (mix k) + (mr - k m) offsetFactor mix + reference (1 - mix)
// with k = dr / d from the means and deviations of values (m, d) and of the
// reference (mr, dr); mix = offsetFactor = 1 gives the reference's mean and
// deviation. A flat plane (d = 0) takes k = 1: it is shifted to the
// reference's mean.
bool matchMeanAndDeviation(float* values, const float* reference, int count, float mix, float offsetFactor);

// What poissonReconstruct writes.
enum class PoissonView : int {
    Result = 0,        // the reconstruction, matched to the input when asked
    Laplacian = 1,     // the thresholded Laplacian
    Spectrum = 2,      // its cosine transform
    Divided = 3,       // the transform after the Poisson division
    Unnormalised = 4,  // the reconstruction, never matched
};

// The reconstruction of in from its Laplacian at threshold, times multiplier.
// With mixByColourDistance the spectrum of a second Laplacian (threshold 0.4
// x) takes the place of the main one where colourDistance^4.5 is small.
bool poissonReconstruct(const float* in, float* out, int width, int height, float threshold, float multiplier,
                        const float* colourDistance, PoissonView view, bool mixByColourDistance, bool normalise);

// The reconstruction of in, matched to reference's mean and deviation by mix.
bool poissonReconstructPlain(const float* reference, const float* in, float* out, int width, int height,
                             float threshold, float mix);

// Tone curve on a triple ordered largest >= middle >= smallest: the ends
// through the table, the middle kept at its place between them (all three
// take the table's value when the ends are equal).
void toneCurveOnOrderedTriple(float& largest, float& middle, float& smallest, const LUTf& table);

} // namespace kxengine
