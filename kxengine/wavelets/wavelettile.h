// One tile of the wavelet-levels pass: guide maps, optional lightness
// pre-filter, the L decomposition through denoise, luminance levels and
// finishing, the chroma side, the rebuild, and the output corrections
// (finishing tone curve, hue and chroma keeping, no lightness at or below
// 0). Lab in engine units.
#pragma once

#include <vector>

#include "kxengine/LUT.h"

namespace kxengine {

class ImageOps;
class LabPlanes;
class WavCurve;
class Wavblcurve;
class WavOpacityCurveSH;
class WavOpacityCurveW;
class WavOpacityCurveWL;
struct SampledCurve;
struct WaveletLevelSettings;

// What every tile of one call shares.
struct WaveletPassContext {
    ImageOps& ops;
    WaveletLevelSettings& settings;
    const WavCurve& levelCurve;
    const WavCurve& denoiseCurve;
    const Wavblcurve& blurCurve;
    const WavOpacityCurveSH& opacitySH;
    const WavOpacityCurveW& opacityW;
    const WavOpacityCurveWL& opacityWL;
    const SampledCurve& denoiseHueCurve;
    const std::vector<double>& contrastHuePoints;
    const std::vector<double>& chromaHuePoints;
    const LUTf& finishingCurve;
    const double (*xyzToRgb)[3];
    int skip;
    int imageLimit;
    int lumaLevels = 0; // of the last tile, for the finishing filter
};

// Fills working (tile size) from the window (x0, y0) of source, unless
// working is source itself, and processes it in place.
void processWaveletTile(WaveletPassContext& context, const LabPlanes& source, LabPlanes& working, int x0, int y0);

} // namespace kxengine
