// Wavelet noise shrinkage of a pyramid's detail coefficients, in place:
// luminance by the local noise variance, chroma guided by the luminance
// pyramid of the same picture (colour edges on lightness edges survive).
// Coefficients in engine units; rebuilding is the caller's business.
//
// Common rules: the level-set code picks how the local variance is formed
// and how many levels are processed; a pyramid with fewer levels than the
// code asks for is processed up to its last level (never past it). The
// noise map is read at 0 .. level width x height - 1; the noise table holds
// three values per level, in direction order. Results: false when the
// working planes (or a wide histogram) cannot be had, with nothing changed;
// else true. No allocation failure leaves these functions as an exception.
#pragma once

namespace kxengine {

class WaveletPyramid;

bool denoiseLuminanceWavelet(WaveletPyramid& pyramid, const float* noiseMap, const float* levelNoise,
                             const float* perLevel, int levelSetCode);
// The same, levels visited from the coarsest down (level count of code 4: 4).
bool denoiseLuminanceWaveletBiShrink(WaveletPyramid& pyramid, const float* noiseMap, const float* levelNoise,
                                     const float* perLevel, int levelSetCode);

// lambda: chroma noise level; perLevelFlag P, floorFlag F, wideFlag W.
bool denoiseChromaWavelet(const WaveletPyramid& guide, WaveletPyramid& chroma, const float* noiseMap,
                          const float* levelNoise, const float* perLevel, int levelSetCode, float lambda,
                          bool perLevelFlag, bool floorFlag, bool wideFlag);
// The coarsest level as above, every finer one with a sharper unsmoothed gain.
bool denoiseChromaWaveletBiShrink(const WaveletPyramid& guide, WaveletPyramid& chroma, const float* noiseMap,
                                  const float* levelNoise, const float* perLevel, int levelSetCode, float lambda,
                                  bool perLevelFlag, bool floorFlag, bool wideFlag);

} // namespace kxengine
