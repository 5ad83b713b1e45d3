// The wavelet tool of a spot (the "wav" method of its local contrast): the
// work image's lightness is split into detail levels and a residual, which
// independent operations change (a graduated gain of the levels; blur,
// dynamic range, shadows/highlights and contrast of the residual; the level
// operations of spotwaveletleveloperations.h; edge sharpness of the first
// levels; level contrast by coefficient magnitude), the lightness is rebuilt,
// and a and b may then take the level gain and blur. Engine Lab units; the
// work image is any size the pyramid takes.
#pragma once

#include "kxengine/local/spotwaveletleveloperations.h"

namespace kxengine {

class ImageOps;
class LabPlanes;

// The six curves of the tool, and for the first five whether they leave
// their neutral value (0.5, 0, 0.5, 0, 0.75) somewhere.
struct SpotWaveletCurves {
    SpotLevelCurve contrast;
    SpotLevelCurve blur;
    SpotLevelCurve gain;
    SpotLevelCurve compression;
    SpotLevelCurve dynamicRange;
    SpotLevelCurve edge;
    bool contrastActive = false;
    bool blurActive = false;
    bool gainActive = false;
    bool compressionActive = false;
    bool dynamicRangeActive = false;
};

// What the tool reads beside the working parameters, at the defaults of the
// spot's record.
struct SpotWaveletSettings {
    float residualContrast = 0.f;
    float residualBlur = 0.f; // sigma, already divided by the scale
    float levelBlur = 0.f;    // radius, already divided by the scale
    // The levels processed, first .. count - 1, with the ramp of spotLevelRamp.
    int firstLevel = 0;   // bottom left
    int fadeInEnd = 0;    // top left
    int fadeOutEnd = 6;   // bottom right
    int fadeOutStart = 6; // top right
    float levelSigma = 1.f;
    float levelOffset = 1.f;
    float compressionSigma = 1.f;
    float compressionDelta = 0.f;
    float chromaLevels = 1.f;
    float chromaBlur = 0.f;
    bool blurLightnessOnly = true;
    bool blurEnabled = false;
    bool levelGainEnabled = false;
    bool compressionEnabled = false;
    bool dynamicRangeEnabled = false;
    float residualCompression = 0.f;
    float compressionThreshold = 1.4f;
};

// The weight of level i: 1, rising from first to fadeInEnd (when they
// differ, for i below fadeInEnd), falling towards fadeOutEnd past
// fadeOutStart (when they differ, for fadeOutStart < i <= fadeOutEnd).
float spotLevelRamp(int level, int first, int fadeInEnd, int fadeOutEnd, int fadeOutStart);

// The tool on image's L, a and b in place. levelCount: the number of levels
// asked for in, the pyramid's out. A pyramid of L that cannot be had leaves
// the image as it is; one of a or b keeps what was done before it.
void processSpotWaveletLevels(ImageOps& ops, const SpotWorkingParameters& lp, LabPlanes& image,
                              const SpotWaveletSettings& settings, const SpotWaveletCurves& curves, int scale,
                              int& levelCount);

// The edge-sharpness step on the pyramid of L (levels 0 .. count - 1): the
// first four levels by edge maps of their coefficients, the others by the
// edge gain alone, each interior coefficient through the edge curve.
// Nothing unless the curve is present.
void sharpenSpotWaveletEdges(const SpotWorkingParameters& lp, WaveletPyramid& pyramid, int count,
                             const SpotLevelCurve& edgeCurve, int scale);

// The edge gain of level j (1 + the gain times the strength a) for edge
// position p (levels), value V and method code (0, 1, 2).
float spotEdgeLevelGain(int level, float position, float strength, float value, int methodCode);

} // namespace kxengine
