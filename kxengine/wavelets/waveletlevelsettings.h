// The working record of the wavelet-levels pass: the wavelet group turned
// once per call into the units the level routines use (floats, fractions,
// option texts as small codes, curves as flags or samples). Only
// toningApplied changes after set-up. Hue bounds in radians; contrast and
// chroma ranges in L* and chroma units; level arrays finest level first.
#pragma once

namespace kxengine {

struct WaveletSettings;
class WavCurve;
class WavOpacityCurveRG;
class WavOpacityCurveBY;
class WavOpacityCurveWL;

// Level selection of the group: which levels and directions stay.
enum class LevelSelection { All, One, Below, Above };

struct WaveletLevelSettings {
    float levelContrast[10] = {};
    float levelThresholdScale = 0.f;
    int chromaRangeLevels = 0;
    int chromaLinkStrength = 0;
    float chromaBlurStrength = 0.f;
    int residualContrast = 0;
    float residualShadowTonalWidth = 0.f;
    float residualHighlightTonalWidth = 0.f;
    float residualShadows = 0.f;
    float residualHighlights = 0.f;
    float residualBlur = 0.f;
    float chromaResidualBlur = 0.f;
    float blurThresholdScale = 0.f;
    float residualShadowHighlightRadius = 0.f;
    float chromaResidualContrast = 0.f;
    float hueProtectionStrength = 0.f;
    float hueRangeA[4] = {};
    float hueRangeB[4] = {};
    float contrastRangeA[4] = {};
    float contrastRangeB[4] = {};
    float denoiseLevelBoost[4] = {};
    float denoiseLevelStrength[5] = {};
    float denoiseThresholdB = 0.f;
    float chromaRangeLow[4] = {};
    float chromaRangeHigh[4] = {};
    int edgeRadius = 0;
    float edgeThresholdScale = 0.f;
    int edgeStrength = 0;
    int repart = 0;
    int edgeRangeLevel = 0;
    int edgeLevelLimit = 0;
    float chromaByLevel[9] = {};
    float opacityRedGreen[9] = {};
    float opacityBlueYellow[9] = {};
    bool opacityBlueYellowActive = false;
    bool opacityRedGreenActive = false;
    bool levelCurveActive = false;
    bool finalOpacityActive = false;
    bool denoiseCurveActive = false;
    bool denoiseCurveSecondActive = false;
    int chromaMode = 0;
    bool curveWithRanges = false;
    bool avoidColourShift = false;
    float lastLevelBlend = 0.f;
    int edgeRampMode = 0;
    bool edgeMapEnabled = false;
    int selectionBackground = 0;
    float edgeGradient = 0.f;
    float edgeThreshold = 0.f;
    float edgeOffset = 0.f;
    bool denoiseBoostOff = false;
    bool edgeLowHighActive = false;
    bool residualStrengthSet = false;
    bool chromaToningActive = false;
    float residualStrength = 0.f;
    float toningStrength = 0.f;
    float sigmaScaleFinal = 0.f;
    float sigmaScaleOpacity = 0.f;
    float sigmaScaleChroma = 0.f;
    float sigmaScaleEdge = 0.f;
    int denoiseLevelEmphasis = 0;
    int denoiseStatsSource = 0;
    int denoiseAggressive = 0;
    int denoiseCurveMode = 0;
    int toningLevels = 0;
    int residualMethod = 0;
    bool toningApplied = false;
    int toningMode = 0;
    bool toningEnabled = false;
    float residualToning[6] = {};
    bool residualToningEnabled = false;
    bool contrastEnabled = false;
    bool chromaEnabled = false;
    bool edgeEnabled = false;
    bool residualEnabled = false;
    bool finishingEnabled = false;
    bool toningOpacityEnabled = false;
    bool denoiseEnabled = false;
    bool levelBlurEnabled = false;
    int levelCount = 0;
    float edgeLowLimit = 0.f;
    float edgeHighLimit = 0.f;
    int edgeLowHighMode = 0;
    bool edgeLimitsCustom = false;
    float lumaNoiseProfile = 0.f;
    float chromaDenoiseBalance = 0.f;
    float chromaDenoiseFine = 0.f;
    float chromaDenoiseCoarse = 0.f;
    float toningChromaScale = 0.f;
    float toningUnit = 0.f;
    float toningChromaLimit = 0.f;
    float toningRedGreenSlope = 0.f;
    float toningRedGreenOffset = 0.f;
    float toningBlueYellowSlope = 0.f;
    float toningBlueYellowOffset = 0.f;
    float toningRedGreenHigh = 0.f;
    float toningRedGreenLow = 0.f;
    float toningBlueYellowHigh = 0.f;
    float toningBlueYellowLow = 0.f;
    float toningSaturation = 0.f;
    float toningBalance = 0.f;
    float denoiseBlendNormal = 0.f;
    float denoiseBlendFine = 0.f;
    float denoiseBlendCoarse = 0.f;
    float denoiseThresholdA = 0.f;
    float denoiseThresholdC = 0.f;
    int complexity = 0;

    // Read by the level routines straight from the group in other forms;
    // kept here so that every routine reads one record.
    int filterLength = 6;        // taps of the pyramids
    bool bigTiles = false;       // tiles of 2816 with 352 overlap
    bool wholePicture = true;    // one tile
    LevelSelection selection = LevelSelection::All;
    int selectedLevel = 4;       // the level the selection keeps or splits at
    int selectedDirection = 0;   // 0 all, else the one direction kept
    float contrastThresholdOffset = 1.f;
    float smallDetailProtection = 40.f;
    float residualEdgeStopping = 1.4f;
    float residualScale = 1.f;
    float residualGamma = 1.f;
    float skinProtection = 0.f;
    bool lumaPreFilter = false;
    float finishLevelBlend = 0.f; // fraction
    bool highlightReconstruction = false;
};

// skip: the preview scale divisor (1 at full size; below 1 counts as 1).
// denoiseCurve2 is only tested: with complexity "normal" the pass reads the
// first denoise curve in its place.
WaveletLevelSettings buildWaveletLevelSettings(const WaveletSettings& group, const WavCurve& levelCurve,
                                               const WavCurve& denoiseCurve, const WavCurve& denoiseCurve2,
                                               const WavOpacityCurveRG& opacityRG, const WavOpacityCurveBY& opacityBY,
                                               const WavOpacityCurveWL& opacityWL, int skip);

} // namespace kxengine
