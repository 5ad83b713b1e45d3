// The colour side of a tile of the wavelet-levels pass: chroma noise
// variances and profile, the level counts of a and b, their decomposition,
// chroma denoise, the chroma level passes, the residual hue rotation and
// the rebuild of a and b in place. Engine units.
#pragma once

#include <vector>

namespace kxengine {

class LabPlanes;
class Wavblcurve;
class WavOpacityCurveW;
class WaveletPyramid;
struct SampledCurve;
struct WaveletGuides;
struct WaveletLevelSettings;

// Seven chroma noise variances of the a and b planes from the fine and
// coarse strengths and their balance.
void chromaDenoiseVariances(const WaveletLevelSettings& settings, float a[7], float b[7]);

// Levels the a (planeA) or b decomposition needs; 0 when no chroma tool
// asks for any.
int chromaLevelCount(const WaveletLevelSettings& settings, int maxLevels, bool planeA);

// tile: the working picture (a and b rebuilt in place); luma: the tile's L
// decomposition, still there while chroma denoise is on (else null);
// blurLevels: the pass's blur-by-levels flag.
void processChromaByLevels(const WaveletGuides& guides, LabPlanes& tile, const WaveletPyramid* luma,
                           const float* madL, int maxLevels, bool blurLevels, WaveletLevelSettings& settings,
                           const SampledCurve& chromaHueCurve, const Wavblcurve& blurCurve,
                           const WavOpacityCurveW& curveW, std::vector<float>& scratch);

} // namespace kxengine
