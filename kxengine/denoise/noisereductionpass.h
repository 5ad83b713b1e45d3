// What the noise-reduction driver (noisereduction.cpp) and its tile
// processing (noisereductiontile.cpp) share: the values of one call, worked
// out once from the record and the engine options, and the state of one pass
// over the picture. Working RGB 0 .. 65535 in, the working planes in engine
// Lab (or, for raw RGB mode, gamma-encoded G, R − G, G − B).
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kxengine/LUT.h"
#include "kxengine/denoise/dctdetail.h"
#include "kxengine/filters/medianfilter.h"

namespace kxengine {

class Imagefloat;
class LabPlanes;
struct EngineOptions;
class NoiseCurve;
struct NoiseReductionSettings;

// Per-tile lab median targets; 0 is none.
enum class LabMedianTarget { None = 0, LightnessOnly = 1, Lab = 2, ChromaOnly = 3, LightnessPlusChroma = 4 };

struct NoiseReductionCall {
    NoiseReductionCall(const NoiseReductionSettings& settings, const NoiseCurve& lumaCurve,
                       const NoiseCurve& chromaCurve)
        : settings(settings), lumaCurve(lumaCurve), chromaCurve(chromaCurve)
    {
    }

    int mode = 2;
    const Imagefloat* source = nullptr;
    const NoiseReductionSettings& settings;
    const NoiseCurve& lumaCurve;
    const NoiseCurve& chromaCurve;
    bool rawSource = false;
    float gain = 1.f;

    bool rgbMode = false;
    bool highQuality = false;
    int extraLevels = 0;
    // q of the chroma boost: 1 / the bivariate factor in high quality.
    float chromaBoost = 1.f;
    float chromaCurveWeight = 1.f;
    bool autoChroma = false;
    bool multizone = false;
    bool useLumaCurve = false;
    bool useChromaCurve = false;
    // False only when a median alone, with negligible amounts and no
    // automatic chroma method, is asked for.
    bool waveletStageRuns = true;
    float lumaVariance = 0.f;
    bool lumaOn = false;
    LabMedianTarget labMedianTarget = LabMedianTarget::None;
    MedianKernel labKernel = MedianKernel::Cross3x3;
    MedianKernel lightnessKernel = MedianKernel::Cross3x3;

    // Half-size maps of the noise curves, ((W + 1) / 2) per row; only raw
    // pictures read them.
    bool curveMapsDone = false;
    int curveMapWidth = 0;
    std::vector<float> curveLumaMap;
    std::vector<float> curveChromaMap;

    // Working curves: forward (linear 0 .. 65535 → 0 .. 32768) and inverse.
    LUTf forward{65536, LUT_CLIP_BELOW};
    LUTf inverse{65536, LUT_CLIP_BELOW};
    float gamma = 1.f;
    float toeSlope = 1.f;

    float rgbToXyz[3][3] = {};
    float xyzToRgb[3][3] = {};
    // rgbToXyz with its rows divided by the D50 white (X and Z).
    float rgbToXyzWhite[3][3] = {};

    const float* tileChroma = nullptr;
    const float* tileRedGreen = nullptr;
    const float* tileBlueYellow = nullptr;
    std::size_t tileValueCount = 0;

    float detailSigma = 0.f;
    DctDetailWindows detailWindows;
};

struct NoiseReductionPass {
    int tilesAcross = 1;
    int tilesDown = 1;
    int tileWidth = 0;
    int tileHeight = 0;
    int stepAcross = 0;
    int stepDown = 0;
    // The tiles' noise maps at half resolution, ((tile width + 1) / 2) a row.
    std::vector<float> lumaMap;
    std::vector<float> chromaMap;
    std::optional<DctDetailPass> detail;
    bool memoryFailure = false;
    // Mode 0: the residual chroma noise of the last tile that got that far.
    bool residualMeasured = false;
    float residualNoise = 0.f;
    float residualNoiseHigh = 0.f;
};

// Fills the call's derived values (what the record's texts, the curves and
// the engine options select, the luminance variance, the matrices of the
// working profile) from its settings, curves and raw flag.
void deriveCallValues(NoiseReductionCall& call, const EngineOptions& engine, const std::string& workingProfile);

// The chroma amounts of one tile: kA and kB per axis, their variances and
// the larger of the two.
struct TileChromaNoise {
    float kA = 0.f;
    float kB = 0.f;
    float vA = 0.f;
    float vB = 0.f;
    float vMax = 0.f;
};
TileChromaNoise tileChromaNoise(const NoiseReductionCall& call, const NoiseReductionPass& pass, int x0, int y0);

// Wavelet levels of a tile: 5 to 8 by the larger chroma amount (more in
// high quality), no more than the plan's tile size allows.
int waveletLevelCount(const NoiseReductionCall& call, const NoiseReductionPass& pass, const TileChromaNoise& noise);

// Processes the tile of columns x0 .. x1 − 1 and rows y0 .. y1 − 1 of the
// call's source. On success the three planes of the result hold the tile's
// R, G and B (before the division by the gain); null, with the pass's
// memory-failure flag set, when its planes, pyramids or shrinkers could not
// get their memory (no allocation failure leaves it as an exception).
std::unique_ptr<LabPlanes> denoiseTile(const NoiseReductionCall& call, NoiseReductionPass& pass, int x0, int y0,
                                       int x1, int y1);

// The luminance noise variance that the luma curve gives a lightness L
// (engine units), for the record's luma amount.
float lumaCurveVariance(const NoiseCurve& lumaCurve, float L, double luma);
// The chroma-noise factor that the chroma curve gives a chroma n (engine
// units, taken as 100 below 100), with the curve weight cw.
float chromaCurveFactor(const NoiseCurve& chromaCurve, float chromaWeight, float n);

// The blending weights of one tile along one direction: length + 1 entries of
// scale, faded in over the first `overlap` samples (sin^2 from 0) when
// fadeIn and out over the last ones when fadeOut. Where two tiles overlap
// the two weights add up to scale.
std::vector<float> tileBlendWeights(int length, int overlap, bool fadeIn, bool fadeOut, float scale);

} // namespace kxengine
