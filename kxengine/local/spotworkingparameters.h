// The working form of one local-adjustment spot: geometry in pixels of the
// full picture, option texts as small codes, percentages as fractions, a few
// values clamped, and one run gate and one mask gate per tool, already joined
// with the spot's Active switch and the caller's mask previews. Every spot
// tool reads its settings here; values a tool reads straight from the spot
// stay in LocalAdjustmentSpot.
#pragma once

#include <array>

namespace kxengine {

class LabPlanes;
class LocwavCurve;
struct LocalAdjustmentSettings;
struct LocalAdjustmentSpot;

// The fifteen mask-preview selectors, in the order callers pass them.
enum class SpotPreview : int {
    Color = 0,
    ColorInverse,
    Exposure,
    ExposureInverse,
    ShadowsHighlights,
    ShadowsHighlightsInverse,
    Vibrance,
    LocalContrast,
    Sharpening,
    DetailLevels,
    Retinex,
    SoftLight,
    ToneMapping,
    Blur,
    CommonMask,
};
constexpr int kSpotPreviewCount = 15;
using SpotPreviewSelectors = std::array<int, kSpotPreviewCount>;

struct SpotWorkingParameters {
    // Geometry: centre and the four extents, pixels of the full picture.
    float yc = 0.f;
    float xc = 0.f;
    float lx = 0.f;  // right of the centre
    float ly = 0.f;  // below
    float lxL = 0.f; // left
    float lyT = 0.f; // above
    float transitionWeakness = 0.f;
    float transitionGradient = 0.f;
    float scopeRampExponent = 0.f;
    float scopeBalanceLightness = 0.f;
    float scopeBalanceHue = 0.f;
    int deltaEPreviewColor = 0;
    int circleRadius = 0;
    float scopeDecay = 0.f;
    float structureThreshold = 0.f;
    int colorChroma = 0;
    int colorContrast = 0;
    // Scope sensitivities of the merges.
    int colorSensitivity = 0;
    int retinexSensitivity = 0;
    int detailLevelsSensitivity = 0;
    int blurSensitivity = 0;
    int toneMapSensitivity = 0;
    int exposureSensitivity = 0;
    int excludeSensitivity = 0;
    int denoiseSensitivity = 0;
    int localContrastSensitivity = 0;
    int softLightSensitivity = 0;
    int shadowsHighlightsSensitivity = 0;
    int commonSensitivity = 0;
    float detailClarity = 0.f;
    float detailResidualContrast = 0.f;
    bool mergeOnOriginal = false;
    float colorStructureStrength = 0.f;
    float colorAuxA = 0.f;
    float excludeStructure = 0.f;
    float colorMaskBlend = 0.f;
    float colorMaskRadius = 0.f;
    float colorMaskChroma = 0.f;
    float colorMaskGamma = 0.f;
    float colorMaskSlope = 0.f;
    float localContrastMaskBlend = 0.f;
    float localContrastMaskRadius = 0.f;
    float localContrastMaskChroma = 0.f;
    float exposureMaskRadius = 0.f;
    float exposureMaskChroma = 0.f;
    float exposureMaskGamma = 0.f;
    float exposureMaskSlope = 0.f;
    float exposureMaskGradientStrength = 0.f; // graduated-filter channel 0
    float exposureMaskGradientAngle = 0.f;
    float commonMaskGradientStrength = 0.f; // graduated-filter channel 12
    float commonMaskGradientAngle = 0.f;
    float exposureGradientStrength = 0.f;
    float exposureGradientAngle = 0.f;
    float shadowsHighlightsGradientStrength = 0.f;
    float shadowsHighlightsGradientAngle = 0.f;
    float colorGradientLightness = 0.f;
    float colorGradientChroma = 0.f;
    float colorGradientHue = 0.f;
    float colorGradientAngle = 0.f;
    float vibranceGradientLightness = 0.f;
    float vibranceGradientChroma = 0.f;
    float vibranceGradientHue = 0.f;
    float vibranceGradientAngle = 0.f;
    float waveletGradientAngle = 0.f;
    float waveletGradientStrength = 0.f;
    float waveletEdgeStrength = 0.f;
    float waveletEdgeRadius = 0.f;
    float waveletEdgeValue = 0.f;
    float waveletEdgeSensitivity = 0.f;
    float waveletEdgeMapRadius = 0.f;
    float waveletEdgeBoost = 0.f;
    float waveletEdgeThreshold = 0.f;
    float waveletEdgeDetail = 0.f;
    float logGradientAngle = 0.f;
    float logGradientStrength = 0.f;
    float exposureSoftRadius = 0.f;
    float colorSoftRadius = 0.f;
    float detailSoftRadius = 0.f;
    float retinexScopeReduction = 0.f;
    float toneMappingAuxA = 0.f;
    float exposureMaskBlend = 0.f;
    float shadowsHighlightsMaskRadius = 0.f;
    float shadowsHighlightsMaskBlend = 0.f;
    float shadowsHighlightsMaskChroma = 0.f;
    float shadowsHighlightsMaskGamma = 0.f;
    float shadowsHighlightsMaskSlope = 0.f;
    float vibranceMaskRadius = 0.f;
    float vibranceMaskBlend = 0.f;
    float vibranceMaskChroma = 0.f;
    float vibranceMaskGamma = 0.f;
    float vibranceMaskSlope = 0.f;
    float detailMaskRadius = 0.f;
    float detailMaskBlend = 0.f;
    float detailMaskChroma = 0.f;
    float detailMaskGamma = 0.f;
    float detailMaskSlope = 0.f;
    float toneMapMaskRadius = 0.f;
    float toneMapMaskBlend = 0.f;
    float toneMapMaskChroma = 0.f;
    float toneMapMaskGamma = 0.f;
    float toneMapMaskSlope = 0.f;
    float blurMaskRadius = 0.f;
    float blurMaskBlend = 0.f;
    float blurMaskChroma = 0.f;
    float blurMaskGamma = 0.f;
    float blurMaskSlope = 0.f;
    float exposureStructureStrength = 0.f;
    float exposureScopeBlur = 0.f;
    float colorScopeBlur = 0.f;
    float colorMaskBlurRadius = 0.f;
    float colorMaskContrastThreshold = 0.f;
    float shadowsHighlightsScopeBlur = 0.f;
    float colorLightness = 0.f;
    // Low and high of the two colour grids' components: positions 1, 2, 3,
    // 4, 6, 8, 5, 7 of the spot's eight grid values.
    std::array<float, 8> colorGrid{};
    int sharpenAmount = 0;
    int sharpenDamping = 0;
    int sharpenIterations = 0;
    int sharpenSensitivity = 0;
    int vibranceSensitivity = 0;
    float retinexAuxA = 0.f;
    float softLightStrength = 0.f;
    float softLightLaplaceScope = 0.f;
    float localContrastAmount = 0.f;
    double sharpenRadius = 0.0;
    double sharpenBlur = 0.0;
    double blurRadius = 0.0;
    double blurNoiseAmount = 0.0;
    int medianIterations = 0;
    int guidedRadius = 0;
    float guidedBlend = 0.f;
    float guidedEpsilonExponent = 0.f;
    float transitionValue = 0.f; // percent of the extents
    float feather = 0.f;
    int dehazeStrength = 0;
    int dehazeDepth = 0;
    bool colorInverse = false;
    bool exposureInverse = false;
    bool shadowsHighlightsInverse = false;
    bool colorFlagA = false;
    bool reservedFlag = false;
    bool retinexFlagA = false;
    bool retinexEqualize = false;
    bool toneMappingEqualize = false;
    bool sharpenInverse = false;
    bool blurLuminanceOnly = false;
    bool localContrastFftFit = false;
    bool retinexFftFit = false;
    float retinexStrength = 0.f;
    int qualityCode = 0;
    int colorCurveModeCode = 0;
    int colorCurveCountCode = 0;
    bool deltaEPreview = false;
    SpotPreviewSelectors previews{}; // indexed by SpotPreview; 0 = off
    bool blurUseDct = false;
    float exposureLaplacian = 0.f;
    float exposureLaplacianMix = 0.f;
    float exposureLinear = 0.f;
    int constantOne = 0;
    int softLightMethodCode = 0;
    int blurWholeImage = 0;
    int blurMethodCode = 0;
    int blurMaskTargetCode = 0;
    int blurChannelsCode = 0;
    int blurQualityCode = 0;
    int shadowsHighlightsMethodCode = 0;
    int medianSizeCode = 0;
    int localContrastMethodCode = 0;
    float denoiseLumaLevel1 = 0.f;
    float denoiseLumaLevel0 = 0.f;
    float denoiseLumaLevel2 = 0.f;
    float denoiseLumaDetail = 0.f;
    int denoiseDetailThreshold = 0;
    int denoiseEqualizer = 0;
    float denoiseChromaDetail = 0.f;
    float impulseThreshold = 0.f;
    float denoiseLumaCoarse = 0.f;
    float denoiseChromaFine = 0.f;
    float denoiseChromaCoarse = 0.f;
    std::array<float, 6> detailLevelMultipliers{};
    std::array<int, 5> toneEqualizerBands{};
    int toneEqualizerRegularization = 0;
    float detailThreshold = 0.f;
    float detailChroma = 0.f;
    float toneMappingStrength = 0.f;
    float toneMappingGamma = 0.f;
    float toneMappingEdgeStopping = 0.f;
    float toneMappingScale = 0.f;
    float toneMappingReweighting = 0.f;
    float toneMappingAuxB = 0.f;
    // Tool gates (decodeSpotParameters; see spotgates.cpp).
    bool colorLightActive = false;
    bool blurActive = false;
    bool toneMappingActive = false;
    bool dehazeRetinexActive = false;
    bool sharpeningActive = false;
    bool localContrastActive = false;
    bool softLightActive = false;
    bool detailLevelsActive = false;
    bool denoiseActive = false;
    bool vibranceActive = false;
    bool exposureActive = false;
    bool shadowsHighlightsActive = false;
    bool vibranceToolActive = false;
    bool logEncodingActive = false;
    bool commonMaskActive = false;
    bool reservedGate = false;
    float vibrancePastels = 0.f;
    float vibranceSaturated = 0.f;
    int exposureBlack = 0;
    int exposureShadowWidth = 0;
    int exposureShadows = 0;
    int exposureHighlightCompression = 0;
    int exposureHighlightThreshold = 0;
    float exposureCompensation = 0.f;
    float exposureChromaCompensation = 0.f;
    int spotMethodCode = 0;
    int colorMergeMethodCode = 0;
    int colorBlendModeCode = 0;
    float colorBlendAmount = 0.f;
    int warmCool = 0;
    float denoiseChromaBalance = 0.f;
    int shapeIsRectangle = 0;
    int waveletEdgeMethodCode = 0;
    int waveletEdgeNeighbourCode = 0;
    // Mask gates.
    bool colorMaskEnabled = false;
    bool colorMaskUseDct = false;
    bool colorInverseMaskEnabled = false;
    bool exposureMaskEnabled = false;
    bool exposureInverseMaskEnabled = false;
    bool shadowsHighlightsMaskEnabled = false;
    bool shadowsHighlightsInverseMaskEnabled = false;
    bool vibranceMaskEnabled = false;
    bool localContrastMaskEnabled = false;
    bool noPreview = false;
    bool detailLevelsMaskEnabled = false;
    bool retinexMaskEnabled = false;
    bool retinexMaskAfter = false;
    bool toneMappingMaskEnabled = false;
    bool blurMaskEnabled = false;
    bool commonMaskEnabled = false;
    int shadowsHighlightsHighlights = 0;
    int shadowsHighlightsShadows = 0;
    int shadowsHighlightsRadius = 0;
    int shadowsHighlightsHighlightWidth = 0;
    int shadowsHighlightsShadowWidth = 0;
    int retinexMode = 0;
    float logSourceGrey = 0.f;
    float logTargetGrey = 0.f;
    float logBlackEv = 0.f;
    float logWhiteEv = 0.f;
    float logDetail = 0.f;
    int logSensitivity = 0;
    int commonMaskSensitivity = 0;
    bool logFlagA = false;
    bool logFlagB = false;
    float logBase = 0.f;
    bool waveletGradientEnabled = false;
    bool waveletEdgeEnabled = false;
    bool waveletEdgeSmoothing = false;
    int waveletFilterLength = 0;
    float waveletCompressSigma = 0.f;
    float waveletBlurSigma = 0.f;
    float waveletEdgeSigma = 0.f;
    float waveletCurveSigma = 0.f;
    float waveletGradientSigma = 0.f;
    float residualShadows = 0.f;
    float residualShadowsThreshold = 0.f;
    float residualHighlights = 0.f;
    float residualHighlightsThreshold = 0.f;
    bool lightnessOnly = false;
    bool commonMaskUseDct = false;
    float commonMaskBlurRadius = 0.f;
    float commonMaskContrastThreshold = 0.f;
    bool spotActive = false;

    int preview(SpotPreview which) const { return previews[static_cast<int>(which)]; }

    // Shows a tool mask inside the spot's shape (spotmaskdisplay.cpp).
    void applySpotMask(int areaLeft, int areaTop, int imageOffsetX, int imageOffsetY, int width, int height,
                       LabPlanes& source, LabPlanes& baseImage, const LabPlanes& mask, LabPlanes& appliedMask,
                       float blendLightness, float blendChroma, int inverse) const;
};

// Why a spot cannot be decoded. The callers skip such a spot.
enum class SpotDecodeStatus {
    Decoded,
    NoSuchSpot,   // the index is not that of a spot of the list
    ShortExtents, // fewer than four extents
};

// Decodes spot spotIndex of group into out for a full picture of
// fullWidth x fullHeight. previews are the caller's mask-preview selectors
// (all 0 in a render); the denoise level curve gives the four luminance
// denoise amounts when in use. A status other than Decoded leaves out at its
// initial zeros: nothing of the spot may run then.
SpotDecodeStatus decodeSpotParameters(int spotIndex, int fullWidth, int fullHeight,
                                      const LocalAdjustmentSettings& group, SpotWorkingParameters& out,
                                      bool deltaEPreview, const SpotPreviewSelectors& previews,
                                      const LocwavCurve& denoiseLevelCurve, bool denoiseCurveInUse);

} // namespace kxengine
