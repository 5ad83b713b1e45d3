// Dynamic-range compression of a wavelet residual (the coarsest
// approximation plane, engine lightness units): a power law driven by a
// strength, its normalised form, and the edge-preserving tone mapping of
// the residual. Planes are contiguous width x height floats; all in place.
#pragma once

namespace kxengine {

struct WaveletLevelSettings;

// The contrast curve of a residual around its mean lightness mean01 (0..1):
// a NURBS curve through (0, 0), (v - (0.6 - U) v, v - (0.6 + U) v),
// ((0.6 - U)(1 - v) + v, (0.6 + U)(1 - v) + v) and (1, 1), applied to every
// sample as curve(clamp(v / 32768, 0, 1)) * 32768. U > 0 steepens the tones
// around the mean, U < 0 flattens them.
void applyMeanContrastCurve(float* const* rows, int width, int height, double mean01, double U);

// The exponent g of strength s: below 1 compresses, above 1 expands; for
// s <= 0 (or NaN) it follows the expansion base c. A strength that leaves
// no real exponent (2.694 and above) gives 1.
float powerCompressionExponent(float base, float strength);

// v <- v^g, sign kept for negative samples, 0 stays 0.
void compressPlaneByPower(float* plane, int width, int height, float base, float strength);

// The power law at the residual strength of settings, applied to v * gamma
// / normaliser and scaled back. A normaliser or gamma of 0 leaves the plane.
void compressResidualByPower(float* residual, const WaveletLevelSettings& settings, int width, int height,
                             float normaliser);

// Edge-preserving tone mapping of residual / maximum with the residual
// strength as compression; iterations 0 takes 15 x edge stopping. A maximum
// or gamma of 0 leaves the plane.
void toneMapResidualEdgePreserving(float* residual, int iterations, int skip, const WaveletLevelSettings& settings,
                                   int width, int height, float maximum);

} // namespace kxengine
