// The passes over whole decompositions of the wavelet-levels pass, besides
// the luminance contrast and edges: the finishing curve of the luminance
// levels, everything done to one chroma decomposition (a or b), and the hue
// rotation of the a/b residuals. Decompositions in engine units, all levels
// of one size; the pyramids are changed in place.
//
// Common rules: directions run outermost (1, 2, 3), levels innermost; the
// level selection of the group comes last on every plane.
#pragma once

#include <vector>

namespace kxengine {

class WaveletPyramid;
class WavOpacityCurveW;
class WavOpacityCurveWL;
class Wavblcurve;
struct SampledCurve;
struct WaveletGuides;
struct WaveletLevelSettings;
struct WaveletLevelStatistics;

// Plane d of level k: the finishing curve (when its curve is active and the
// finishing switch on) scales each coefficient by its position in the
// level's statistics, then the level selection (luminance residual filled
// with 12000 on the grey background, else 0).
void finishLuminanceLevel(float* const* planes, float* residual, int level, int direction,
                          const WaveletLevelSettings& settings, int width, int height,
                          const WaveletLevelStatistics& statistics, const WavOpacityCurveWL& curve);
void finishLuminanceLevels(WaveletPyramid& pyramid, const WaveletLevelSettings& settings,
                           const WaveletLevelStatistics& statistics, const WavOpacityCurveWL& curve);

// Plane d of level k of a or b (planeA): chroma gain, opacity toning,
// directional balance, level selection. May set settings.toningApplied.
void processChromaLevel(const WaveletGuides& guides, int levelCount, float* const* planes, float* residual,
                        int level, int direction, const WavOpacityCurveW& curveW, WaveletLevelSettings& settings,
                        int width, int height, bool planeA, const WaveletLevelStatistics& statistics);

// The whole a or b decomposition: residual gain, toning and blur, then every
// plane through processChromaLevel and the blur by levels.
void processChromaLevels(const WaveletGuides& guides, WaveletPyramid& pyramid, const Wavblcurve& blurCurve,
                         const WavOpacityCurveW& curveW, WaveletLevelSettings& settings, bool planeA,
                         const WaveletLevelStatistics& statistics, std::vector<float>& scratch);

// Turns the hue of every a/b residual pixel by 1.7 (curve - 0.5) radians,
// keeping its chroma.
void rotateResidualHue(WaveletPyramid& a, WaveletPyramid& b, const SampledCurve& curve);

} // namespace kxengine
