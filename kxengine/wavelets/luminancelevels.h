// The luminance side of the wavelet-levels pass on the L decomposition of a
// tile: residual contrast, compression or edge-preserving tone mapping,
// shadows/highlights and blur; the edge-strength maps of the four finest
// levels; then contrast and edges and the blur by levels of every plane.
// Engine lightness units; the decomposition is changed in place.
#pragma once

namespace kxengine {

class ImageOps;
class WaveletPyramid;
class Wavblcurve;
struct LevelContrastCurves;
struct WaveletGuides;
struct WaveletLevelSettings;
struct WaveletLevelStatistics;

// ops runs the shadows/highlights tool on the residual.
void processLuminanceLevels(ImageOps& ops, const WaveletGuides& guides, WaveletPyramid& pyramid,
                            const Wavblcurve& blurCurve, WaveletLevelSettings& settings,
                            const WaveletLevelStatistics& statistics, const LevelContrastCurves& curves);

} // namespace kxengine
