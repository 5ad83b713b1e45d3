// Where each working field of a spot comes from: the record's field (the
// record's own, mostly generic name) and the conversion, one row per field in
// the order of SpotWorkingParameters. The tools name several fields by role;
// the roles the record hides behind generic names are noted beside the rows.
//
// Working fields not listed are made by decodeSpotParameters from several
// fields or from the caller: the geometry (CenterX, CenterY, Extents and the
// picture size), colorGrid (the eight ColorLightGrid values), the four shared
// sensitivities (Scope), the run and mask gates (the tools' switches and
// Active), the previews, the four luminance denoise amounts (the denoise level
// curve), constantOne, reservedFlag and reservedGate; sharpenInverse stays
// false, for the record has no field for it.
//
// The tools read some fields straight from the record, by these names:
//
//   avoidColorShift         SpotFlag4               maskPoissonLaplacian  SpotFlag7
//   refreshReferences       RecomputeReferences     maskDeltaEBlend       SpotFlag8
//   invertedLightnessMask   SpotFlag9               maskSensitivity       SpotInt6
//   maskPreviewColor        SpotInt7                commonScope           Scope
//   colorRgbCurveMode       ColorLightText4         colorMaskLevels       ColorLightThreshold
//   colorRgbCurveTransitionOnly ColorLightFlag5     colorMaskStructure    ColorLightMaskStructure
//   colorMaskStructureAsTool ColorLightStructureOnMask colorMaskShadows   ColorLightMaskShadows
//   colorMergeScope         ColorLightValue23       colorMergeLightness   ColorLightValue24
//   colorMergeContrast      ColorLightValue25       exposureMedianMode    ExposureText2
//   exposurePdeGamma        ExposureLaplacianGamma  exposureFattalMix     ExposureFattalBlend
//   exposureFattalOffset    ExposureFattalMeanWeight
//   the shadows/highlights mask's gradient-domain amount and anchor  ShadowsHighlightsValue8, Value9
//   the tone equalizer's transfer gamma and slope                   Gamma, Slope
//   grainIso                BlurNoiseInt7           grainStrength         BlurNoiseInt8
//   blurMaskStructureAsTool BlurNoiseStructureOnMask
//   toneMappingMaskAfter    ToneMappingFlag5        dehazeLuminance       RetinexFlag6
//   retinexChroma           RetinexValue2           the retinex scale count: retinexMode
//   a tool's mask Laplacian, structure, shadows and highlights: <Tool>MaskLaplacian, ...
//   detailLevelMultipliers  LevelMultipliers        toneEqualizerBands    EqualizerBands
//
// The conversions are in spotrecordconversions.h.
#pragma once

#include "kxengine/local/spotrecordconversions.h"

// F(working field, record field, conversion)
#define KX_SPOT_RECORD_MAP(F)                                                                        \
    F(transitionWeakness, TransitionWeakening, copy)                                                 \
    F(transitionGradient, TransitionVerticalFactor, copy)                                            \
    F(scopeRampExponent, ColorDistanceDecay, rampExponentOrTwo)        /* scopeRampExponent */        \
    F(scopeBalanceLightness, LightnessBalance, copy)                                                 \
    F(scopeBalanceHue, ChromaHueBalance, copy)                                                       \
    F(deltaEPreviewColor, SpotValue8, copy)                            /* truncated to int */        \
    F(circleRadius, SpotInt5, copy)                                                                  \
    F(scopeDecay, ColorDistanceThresholdFactor, decayOrTwo)            /* scopeDecay */               \
    F(structureThreshold, SpotValue1, copy)                                                          \
    F(colorChroma, Chroma, copy)                                                                     \
    F(colorContrast, Contrast, copy)                                                                 \
    F(retinexSensitivity, RetinexScope, copy)                                                        \
    F(detailLevelsSensitivity, DetailLevelsScope, copy)                                              \
    F(blurSensitivity, BlurNoiseScope, copy)                                                         \
    F(toneMapSensitivity, ToneMappingScope, copy)                                                    \
    F(exposureSensitivity, ExposureScope, copy)                                                      \
    F(excludeSensitivity, ExcludeScope, copy)                                                        \
    F(denoiseSensitivity, BlurNoiseScope2, copy)                                                     \
    F(localContrastSensitivity, LocalContrastScope, copy)                                            \
    F(softLightSensitivity, SoftLightScope, copy)                                                    \
    F(detailClarity, DetailLevelsValue4, copy)                                                       \
    F(detailResidualContrast, DetailLevelsInt3, copy)                                                \
    F(mergeOnOriginal, SpotFlag8, copy)                                /* maskDeltaEBlend */          \
    F(colorStructureStrength, ColorLightInt7, copy)                                                  \
    F(colorAuxA, ColorLightInt5, copy)                                                               \
    F(excludeStructure, SpotInt2, copy)                                                              \
    F(colorMaskBlend, ColorLightMaskBlend, percent)                                                  \
    F(colorMaskRadius, ColorLightMaskRadius, copy)                                                   \
    F(colorMaskChroma, ColorLightMaskChroma, copy)                                                   \
    F(colorMaskGamma, ColorLightMaskGamma, copy)                                                     \
    F(colorMaskSlope, ColorLightMaskSlope, copy)                                                     \
    F(localContrastMaskBlend, LocalContrastMaskBlend, percent)                                       \
    F(localContrastMaskRadius, LocalContrastMaskRadius, copy)                                        \
    F(localContrastMaskChroma, LocalContrastMaskChroma, copy)                                        \
    F(exposureMaskRadius, ExposureMaskRadius, copy)                                                  \
    F(exposureMaskChroma, ExposureMaskChroma, copy)                                                  \
    F(exposureMaskGamma, ExposureMaskGamma, copy)                                                    \
    F(exposureMaskSlope, ExposureMaskSlope, copy)                                                    \
    F(exposureMaskGradientStrength, MaskGradientStrength, copy)                                      \
    F(exposureMaskGradientAngle, MaskGradientAngle, copy)                                            \
    F(commonMaskGradientStrength, CommonMaskGradientStrength, copy)                                  \
    F(commonMaskGradientAngle, CommonMaskGradientAngle, copy)                                        \
    F(exposureGradientStrength, ExposureGradientStrength, copy)                                      \
    F(exposureGradientAngle, ExposureGradientAngle, copy)                                            \
    F(shadowsHighlightsGradientStrength, ShadowsHighlightsGradientStrength, copy)                    \
    F(shadowsHighlightsGradientAngle, ShadowsHighlightsGradientAngle, copy)                          \
    F(colorGradientLightness, ColorLightGradientLightness, copy)                                     \
    F(colorGradientChroma, ColorLightGradientChroma, copy)                                           \
    F(colorGradientHue, ColorLightGradientHue, copy)                                                 \
    F(colorGradientAngle, ColorLightGradientAngle, copy)                                             \
    F(vibranceGradientLightness, VibranceGradientLightness, copy)                                    \
    F(vibranceGradientChroma, VibranceGradientChroma, copy)                                          \
    F(vibranceGradientHue, VibranceGradientHue, copy)                                                \
    F(vibranceGradientAngle, VibranceGradientAngle, copy)                                            \
    F(waveletGradientAngle, LocalContrastGradientAngle, copy)                                        \
    F(waveletGradientStrength, LocalContrastGradientStrength, copy)                                  \
    F(waveletEdgeStrength, WaveletEdgeStrength, copy)                                                \
    F(waveletEdgeRadius, LocalContrastValue32, copy)                                                 \
    F(waveletEdgeValue, LocalContrastValue33, copy)                                                  \
    F(waveletEdgeSensitivity, LocalContrastValue34, copy)                                            \
    F(waveletEdgeMapRadius, LocalContrastValue35, copy)                                              \
    F(waveletEdgeBoost, LocalContrastValue36, copy)                                                  \
    F(waveletEdgeThreshold, LocalContrastValue37, copy)                                              \
    F(waveletEdgeDetail, LocalContrastValue38, copy)                                                 \
    F(logGradientAngle, LogEncodingGradientAngle, copy)                                              \
    F(logGradientStrength, LogEncodingGradientStrength, copy)                                        \
    F(exposureSoftRadius, ExposureValue11, copy)                                                     \
    F(colorSoftRadius, ColorLightSoftRadius, copy)                                                   \
    F(detailSoftRadius, DetailLevelsValue5, copy)                                                    \
    F(retinexScopeReduction, RetinexValue6, copy)                                                    \
    F(toneMappingAuxA, ToneMappingValue6, copy)                                                      \
    F(exposureMaskBlend, ExposureMaskBlend, percent)                                                 \
    F(shadowsHighlightsMaskRadius, ShadowsHighlightsMaskRadius, copy)                                \
    F(shadowsHighlightsMaskBlend, ShadowsHighlightsMaskBlend, percent)                               \
    F(shadowsHighlightsMaskChroma, ShadowsHighlightsMaskChroma, copy)                                \
    F(shadowsHighlightsMaskGamma, ShadowsHighlightsMaskGamma, copy)                                  \
    F(shadowsHighlightsMaskSlope, ShadowsHighlightsMaskSlope, copy)                                  \
    F(vibranceMaskRadius, VibranceMaskRadius, copy)                                                  \
    F(vibranceMaskBlend, VibranceMaskBlend, percent)                                                 \
    F(vibranceMaskChroma, VibranceMaskChroma, copy)                                                  \
    F(vibranceMaskGamma, VibranceMaskGamma, copy)                                                    \
    F(vibranceMaskSlope, VibranceMaskSlope, copy)                                                    \
    F(detailMaskRadius, DetailLevelsMaskRadius, copy)                                                \
    F(detailMaskBlend, DetailLevelsMaskBlend, percent)                                               \
    F(detailMaskChroma, DetailLevelsMaskChroma, copy)                                                \
    F(detailMaskGamma, DetailLevelsMaskGamma, copy)                                                  \
    F(detailMaskSlope, DetailLevelsMaskSlope, copy)                                                  \
    F(toneMapMaskRadius, ToneMappingMaskRadius, copy)                                                \
    F(toneMapMaskBlend, ToneMappingMaskBlend, percent)                                               \
    F(toneMapMaskChroma, ToneMappingMaskChroma, copy)                                                \
    F(toneMapMaskGamma, ToneMappingMaskGamma, copy)                                                  \
    F(toneMapMaskSlope, ToneMappingMaskSlope, copy)                                                  \
    F(blurMaskRadius, BlurNoiseMaskRadius, copy)                                                     \
    F(blurMaskBlend, BlurNoiseMaskBlend, percent)                                                    \
    F(blurMaskChroma, BlurNoiseMaskChroma, copy)                                                     \
    F(blurMaskGamma, BlurNoiseMaskGamma, copy)                                                       \
    F(blurMaskSlope, BlurNoiseMaskSlope, copy)                                                       \
    F(exposureStructureStrength, ExposureInt9, copy)                                                 \
    F(exposureScopeBlur, ExposureDistanceBlur, copy)                                                 \
    F(colorScopeBlur, ColorLightDistanceBlur, copy)                                                  \
    F(colorMaskBlurRadius, ColorLightMaskBlurRadius, copy)                                           \
    F(colorMaskContrastThreshold, ColorLightMaskContrastThreshold, hundredth)                        \
    F(shadowsHighlightsScopeBlur, ShadowsHighlightsDistanceBlur, copy)                               \
    F(colorLightness, Brightness, colorLightnessScaled)                                              \
    F(sharpenAmount, SharpenAmount, copy)                                                            \
    F(sharpenDamping, SharpenDamping, copy)                                                          \
    F(sharpenIterations, SharpenIterations, copy)                                                    \
    F(sharpenSensitivity, SharpenScope, copy)                                                        \
    F(retinexAuxA, RetinexValue3, copy)                                                              \
    F(softLightStrength, SoftLightStrength, copy)                                                    \
    F(softLightLaplaceScope, SoftLightValue1, copy)                                                  \
    F(localContrastAmount, LocalContrastAmount, unitInterval)                                        \
    F(sharpenRadius, SharpenRadius, sharpenRadiusLimited)                                            \
    F(sharpenBlur, SharpenBlurRadius, sharpenBlurLimited)                                            \
    F(blurRadius, BlurRadius, copy)                                                                  \
    F(blurNoiseAmount, BlurNoiseInt2, copy)                                                          \
    F(medianIterations, MedianIterations, copy)                                                      \
    F(guidedRadius, BlurNoiseInt5, copy)                                                             \
    F(guidedBlend, BlurNoiseInt6, hundredth)                                                         \
    F(guidedEpsilonExponent, BlurNoiseInt10, copy)                                                   \
    F(transitionValue, Transition, copy)                                                             \
    F(feather, GradientFeather, copy)                                                                \
    F(dehazeStrength, DehazeStrength, copy)                                                          \
    F(dehazeDepth, DehazeDepth, copy)                                                                \
    F(colorInverse, ColorLightFlag4, copy)                                                           \
    F(exposureInverse, ExposureFlag3, copy)                                                          \
    F(shadowsHighlightsInverse, ShadowsHighlightsFlag4, copy)                                        \
    F(colorFlagA, ColorLightFlag3, copy)                                                             \
    F(retinexFlagA, RetinexFlag3, copy)                                                              \
    F(retinexEqualize, RetinexFlag4, copy)                                                           \
    F(toneMappingEqualize, ToneMappingFlag3, copy)                                                   \
    F(blurLuminanceOnly, BlurNoiseFlag3, copy)                                                       \
    F(localContrastFftFit, LocalContrastFlag4, copy)                                                 \
    F(retinexFftFit, RetinexFlag9, copy)                                                             \
    F(retinexStrength, RetinexValue1, copy)                                                          \
    F(qualityCode, SpotText7, qualityCodeOf)                           /* quality text */             \
    F(colorCurveModeCode, ColorLightText1, colorCurveModeCodeOf)                                     \
    F(colorCurveCountCode, ColorLightText2, colorCurveCountCodeOf)                                   \
    F(blurUseDct, BlurNoiseFlag5, copy)                                                              \
    F(exposureLaplacian, ExposureLaplacianThreshold, copy)                                           \
    F(exposureLaplacianMix, ExposureLaplacianBlend, copy)                                            \
    F(exposureLinear, ExposureShadowBoost, copy)                                                     \
    F(softLightMethodCode, SoftLightMethod, softLightMethodCodeOf)                                   \
    F(blurWholeImage, BlurNoiseFlag6, copy)                                                          \
    F(blurMethodCode, BlurMethod, blurMethodCodeOf)                                                  \
    F(blurMaskTargetCode, BlurMaskTarget, blurMaskTargetCodeOf)                                      \
    F(blurChannelsCode, BlurChannel, blurChannelsCodeOf)                                             \
    F(blurQualityCode, BlurQuality, blurQualityCodeOf)                                               \
    F(shadowsHighlightsMethodCode, ShadowsHighlightsMethod, shadowsHighlightsMethodCodeOf)           \
    F(medianSizeCode, MedianSize, medianSizeCodeOf)                                                  \
    F(localContrastMethodCode, LocalContrastMethod, localContrastMethodCodeOf)                       \
    F(denoiseLumaDetail, DenoiseLuminanceDetail, copy)                                               \
    F(denoiseDetailThreshold, BlurNoiseInt15, throughFloat)                                          \
    F(denoiseEqualizer, BlurNoiseInt11, copy)                                                        \
    F(denoiseChromaDetail, DenoiseChromaDetail, copy)                                                \
    F(impulseThreshold, ImpulseNoiseThreshold, copy)                                                 \
    F(denoiseChromaFine, DenoiseChromaFine, floatTenth)                                              \
    F(denoiseChromaCoarse, DenoiseChromaCoarse, floatTenth)                                          \
    F(detailLevelMultipliers, LevelMultipliers, levelMultipliersLimited)                             \
    F(toneEqualizerBands, EqualizerBands, bandsThroughFloat)                                         \
    F(toneEqualizerRegularization, ShadowsHighlightsInt11, copy)                                     \
    F(detailThreshold, DetailLevelsValue3, copy)                                                     \
    F(detailChroma, DetailLevelsValue2, copy)                                                        \
    F(toneMappingStrength, ToneMappingStrength, copy)                                                \
    F(toneMappingGamma, ToneMappingGamma, copy)                                                      \
    F(toneMappingEdgeStopping, ToneMappingEdgeStopping, copy)                                        \
    F(toneMappingScale, ToneMappingScale, copy)                                                      \
    F(toneMappingReweighting, ToneMappingReweighting, copy)                                          \
    F(toneMappingAuxB, ToneMappingValue7, copy)                                                      \
    F(vibrancePastels, VibrancePastels, percent)                                                     \
    F(vibranceSaturated, VibranceSaturated, percent)                                                 \
    F(exposureBlack, Black, copy)                                                                    \
    F(exposureShadowWidth, ShadowCompression, copy)                                                  \
    F(exposureShadows, ExposureShadows, copy)                                                        \
    F(exposureHighlightCompression, HighlightCompression, copy)                                      \
    F(exposureHighlightThreshold, HighlightCompressionThreshold, copy)                               \
    F(exposureCompensation, ExposureCompensation, compensationKneed)                                 \
    F(exposureChromaCompensation, ExposureChroma, doublePercent)                                     \
    F(spotMethodCode, SpotMethod, spotMethodCodeOf)                                                  \
    F(colorMergeMethodCode, ColorLightText3, colorMergeMethodCodeOf)                                 \
    F(colorBlendModeCode, BlendMode, colorBlendModeCodeOf)                                           \
    F(colorBlendAmount, ColorLightValue22, doubleHundredth)                                                \
    F(warmCool, WarmCool, copy)                                                                      \
    F(denoiseChromaBalance, DenoiseChromaBalance, copy)                                              \
    F(shapeIsRectangle, Shape, rectangleUnlessEllipse)                                               \
    F(waveletEdgeMethodCode, LocalContrastText2, waveletEdgeMethodCodeOf)                            \
    F(waveletEdgeNeighbourCode, LocalContrastText3, waveletEdgeNeighbourCodeOf)                      \
    F(colorMaskUseDct, ColorLightFlag8, copy)                                                        \
    F(retinexMaskAfter, RetinexFlag8, copy)                                                          \
    F(shadowsHighlightsHighlights, Highlights, copy)                                                 \
    F(shadowsHighlightsShadows, Shadows, copy)                                                       \
    F(shadowsHighlightsRadius, ShadowsHighlightsRadius, copy)                                        \
    F(shadowsHighlightsHighlightWidth, HighlightTonalWidth, copy)                                    \
    F(shadowsHighlightsShadowWidth, ShadowTonalWidth, copy)                                          \
    F(retinexMode, RetinexValue12, throughFloat)                                                     \
    F(logSourceGrey, LogSourceGray, copy)                                                            \
    F(logTargetGrey, LogTargetGray, copy)                                                            \
    F(logBlackEv, LogBlackEv, copy)                                                                  \
    F(logWhiteEv, LogWhiteEv, copy)                                                                  \
    F(logDetail, LogEncodingValue5, copy)                                                            \
    F(logSensitivity, LogEncodingScope, copy)                                                        \
    F(commonMaskSensitivity, CommonMaskScope, copy)                                                  \
    F(logFlagA, LogEncodingFlag4, copy)                                                              \
    F(logFlagB, LogEncodingFlag3, copy)                                                              \
    F(logBase, LogBase, copy)                                                                        \
    F(waveletGradientEnabled, LocalContrastFlag11, copy)                                             \
    F(waveletEdgeEnabled, WaveletEdgeEnabled, copy)                                                  \
    F(waveletEdgeSmoothing, LocalContrastText3, edgeSmoothingOf)                                     \
    F(waveletFilterLength, WaveletFamily, waveletFilterLengthOf)                                     \
    F(waveletCompressSigma, LocalContrastValue17, copy)                                              \
    F(waveletBlurSigma, LocalContrastValue12, copy)                                                  \
    F(waveletEdgeSigma, LocalContrastValue31, copy)                                                  \
    F(waveletCurveSigma, LocalContrastValue4, copy)                                                  \
    F(waveletGradientSigma, LocalContrastValue27, copy)                                              \
    F(residualShadows, WaveletResidualShadows, copy)                                                 \
    F(residualShadowsThreshold, WaveletResidualShadowsThreshold, copy)                               \
    F(residualHighlights, WaveletResidualHighlights, copy)                                           \
    F(residualHighlightsThreshold, WaveletResidualHighlightsThreshold, copy)                         \
    F(lightnessOnly, SpotFlag5, copy)                                  /* lightnessOnly */            \
    F(commonMaskUseDct, CommonMaskFlag4, copy)                                                       \
    F(commonMaskBlurRadius, CommonMaskBlurRadius, copy)                                              \
    F(commonMaskContrastThreshold, CommonMaskContrastThreshold, copy)                                \
    F(spotActive, Active, copy)
