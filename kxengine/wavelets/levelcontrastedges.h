// Contrast and edges of one direction plane of one luminance level of the
// wavelet-levels pass: edge sharpening by the level's distance from the
// edge radius, the boost of the denoise levels, the per-level contrast
// (small details, skin, hue curve and lightness ranges) and the
// directional balance. Engine units; the plane is changed in place.
#pragma once

#include "kxengine/LUT.h"

namespace kxengine {

class WavCurve;
class WavOpacityCurveSH;
class WavOpacityCurveW;
struct SampledCurve;
struct WaveletGuides;
struct WaveletLevelSettings;
struct WaveletLevelStatistics;

struct LevelContrastCurves {
    const WavCurve* levelCurve;
    const WavOpacityCurveW* balanceCurve;
    const WavOpacityCurveSH* rangesCurve;
    const SampledCurve* hueCurve; // present or not
};

// The edge gain's weight at position p (0..1) of a coefficient in its level
// through a level curve (501 entries, neutral 0.5): above 1 where the curve
// rises, towards 0.01 where it falls. The spot's wavelet edges use it too.
float levelCurveWeight(const LUTf& curve, float p);

// edgeMaps: the twelve maps of levels 0..3 (3j + d - 1), null when the edge
// maps are off; edgeMaximum: the running maximum of this level's map. A
// level outside 0 .. levelCount - 1 changes nothing.
void processLevelContrastAndEdges(const float* const* edgeMaps, float edgeMaximum, int levelCount,
                                  const WaveletGuides& guides, float* const* planes, const float* residual, int level,
                                  int direction, WaveletLevelSettings& settings, int width, int height,
                                  const WaveletLevelStatistics& statistics, const LevelContrastCurves& curves);

} // namespace kxengine
