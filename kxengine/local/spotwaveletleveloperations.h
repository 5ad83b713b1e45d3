// The level operations of a spot's wavelet tool, steered by curves whose
// abscissa is the level index (level i reads its curve at 55.5 i): a blur of
// the levels, a compression of the levels steered by the work image's
// lightness, a dynamic-range compression of the levels, and a gain of every
// level by a curve and by magnitude bands of its coefficients.
//
// Common rules: all work in place on the detail planes (directions 1, 2, 3)
// of levels first .. count - 1 of a pyramid whose level 0 is decimated, so
// that level sample (x, y) sits at work-image sample (2x, 2y); coefficients
// and lightness in engine units. Levels outside the pyramid are not visited.
// Each visit of a level weighs the change by the level's response table
// (waveletlevelstatistics.h), read at |c| x its factor.
#pragma once

namespace kxengine {

class LocwavCurve;
class WaveletPyramid;
struct SpotWorkingParameters;

// One level curve of the spot's wavelet tool with its use flag.
struct SpotLevelCurve {
    const LocwavCurve* curve = nullptr;
    bool used = false;

    // Non-empty with its use flag set.
    bool present() const;
    // Present, and some value at 0, 1, ..., 499 differs from neutral.
    bool differsFrom(float neutral) const;
    // The table at x (0 .. 500, clipped at the ends); only when present.
    float at(float x) const;
    float atLevel(int level) const { return at(55.5f * static_cast<float>(level)); }
};

enum class SpotLevelOperation : int {
    Blur = 1,         // blurCurve, radius, chroma factor
    Compression = 2,  // compressionCurve, spread, delta
    DynamicRange = 3, // dynamicRangeCurve, threshold
};

// The three curves of processSpotWaveletLevel.
struct SpotLevelOperationCurves {
    SpotLevelCurve blur;
    SpotLevelCurve compression;
    SpotLevelCurve dynamicRange;
};

// Runs one kind on levels first .. count - 1, only when that kind's curve is
// present. lightness: the work image's L rows (read by kind 2 only). lp
// supplies the spreads of the thresholds of kinds 1 and 3
// (waveletBlurSigma, waveletCompressSigma). Arguments a kind does not use
// are not read.
//   Blur: sigma = curve x 0.25 radius chromaFactor per level; each
//   coefficient moves towards its blurred value.
//   Compression: c x q^p, q = 1 + (E - 0.5) phi response, E the curve at
//   6 L*, phi 0.3 (directions 1, 2) or -0.6 (3), p 7 -+ int(delta) below
//   and above the middle level (count / 2), 7 at it.
//   DynamicRange: each coefficient moves towards its value through
//   compressLevelCoefficients, with C = exp(-G), a = max(G, 0) from
//   G = curve - 0.75 (times 2.6666 below 0, 4 above).
void processSpotWaveletLevel(const SpotWorkingParameters& lp, const float* const* lightness, WaveletPyramid& pyramid,
                             int first, int count, const SpotLevelOperationCurves& curves, float blurRadius,
                             SpotLevelOperation kind, float chromaFactor, float compressionThreshold,
                             float compressionSpread, float compressionDelta);

// The exponent p of kind Compression at level of count levels.
int spotCompressionExponent(int level, int count, float delta);

// The piecewise power law of kind DynamicRange on every value of a width x
// height plane: v >= 0 becomes (v + d)^(1 + e s), v < 0 -(|v| + d)^(1 + e s),
// d = 0.05 noiseSigma, e from compression C and attenuator a (a within
// 0 .. 1), s along lines through (mean, 1) and (maximum, threshold) above
// the mean and through (1, 1.33 threshold) below it, per sign (the negative
// side compares |v| with the positive mean). A line whose two points share
// their abscissa is flat at 1. Fast exponential and logarithm; a product at
// or below -104 gives 0.
void compressLevelCoefficients(float* const* rows, int width, int height, float compression, float attenuator,
                               float threshold, float mean, float maximum, float meanNegative, float minimum,
                               float noiseSigma);

// Every visited coefficient times max(0.02, (K + 1024) / 1024) x factor,
// K a share of A = (curve - 0.5) 200 (x 3.5 when positive) / scale x 15
// by the band of |c| around offset x mean with widths of spread x sigma.
void contrastByLevelCurve(WaveletPyramid& pyramid, int first, int count, const SpotLevelCurve& curve, float spread,
                          float offset, float factor, int scale);

} // namespace kxengine
