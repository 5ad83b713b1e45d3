// Luminance denoise by levels of a tile of the wavelet-levels pass: the L
// detail levels are shrunk by the engine's wavelet noise reduction under a
// lightness (and hue) noise profile, then blended back toward the
// undenoised coefficients by how far each stands out of its level.
// Engine lightness units; the L decomposition is changed in place.
#pragma once

namespace kxengine {

class LabPlanes;
class WavCurve;
class WaveletPyramid;
struct SampledCurve;
struct WaveletLevelSettings;
struct WaveletLevelStatistics;

// The noise profile factors of a lightness noise profile setting: dark (d)
// and bright (b) ends; settings outside -2 .. 10 use the nearest end.
void lumaNoiseProfileFactors(float profile, float& dark, float& bright);

// The five band variances V0..V4 (V5 = V4) before the gate and floors.
void lumaBandVariances(const WaveletLevelSettings& settings, float variances[6]);

// tile: the tile's picture (its L is what L was decomposed from); madL: three
// noise variances per level; sourceStatistics receives the statistics of
// the undenoised decomposition when the pass needs them (boost: the denoise
// boost flag of the tile). skip and filterLength build the source copy.
void denoiseLuminanceLevels(const LabPlanes& tile, WaveletPyramid& pyramid, const float* madL, int lumaLevels,
                            const WaveletLevelSettings& settings, const SampledCurve& hueCurve,
                            const WavCurve& denoiseCurve, bool boost, int skip,
                            WaveletLevelStatistics& sourceStatistics);

} // namespace kxengine
