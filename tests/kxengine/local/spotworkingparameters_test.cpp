// Decoding a spot into its working parameters: the record's generic names
// field by field, the geometry, the clamps and conversions, the option codes,
// the gates with the mask previews, the denoise amounts of the level curve,
// and the spots that cannot be decoded.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "kxengine/curves/lookupcurves.h"
#include "kxengine/local/spotworkingparameters.h"
#include "kxengine/params/localadjustmentsettings.h"

using namespace kxengine;

namespace {

// Puts one spot through the decoder and hands back what it filled in, so that a test states only
// the spot and whatever departs from the usual arguments: a 1000 x 800 picture, no mask preview,
// no denoise curve in use. The status is checked with EXPECT_EQ, which does not stop the test.
// When a spot is refused the failure is recorded, and the caller still gets a struct to check.
SpotWorkingParameters decode(const LocalAdjustmentSpot& spot, int width = 1000, int height = 800,
                             const SpotPreviewSelectors& previews = {}, const LocwavCurve& curve = LocwavCurve(),
                             bool curveInUse = false)
{
    // The group holds just this spot, which is why index 0 is the right one below. Enabled is set
    // so that the group's own switch cannot be what closes a gate.
    LocalAdjustmentSettings group;
    group.Enabled = true;
    group.Spots = {spot};
    SpotWorkingParameters wp;
    EXPECT_EQ(decodeSpotParameters(0, width, height, group, wp, false, previews, curve, curveInUse),
              SpotDecodeStatus::Decoded);
    return wp;
}

// One check of the table: write a record field, decode, read a working field. Results are compared
// as double, so one row type serves bool, int and float fields alike; widening these to double
// loses nothing.
struct MapRow {
    const char* name;
    // Changes a spot that is otherwise at its defaults, so a row shows the effect of this one
    // field.
    std::function<void(LocalAdjustmentSpot&)> set;
    std::function<double(const SpotWorkingParameters&)> get;
    // For a float field this is the float value widened, 0.3f and not 0.3. The two differ as
    // doubles, and the comparison is exact.
    double expected;
};

// Builds a MapRow from bare field names. The preprocessor pastes them as member accesses and also
// turns them into the text a failure prints, such as "Chroma -> colorChroma". The lambdas capture
// nothing, so the value cannot use local variables of the test. A brace list with commas would be
// split into several macro arguments, so array fields are checked in a test of their own.
#define MAP_ROW(recordField, value, workingField, expected)                                                     \
    MapRow                                                                                                       \
    {                                                                                                            \
        #recordField " -> " #workingField, [](LocalAdjustmentSpot& s) { s.recordField = value; },                \
            [](const SpotWorkingParameters& w) { return static_cast<double>(w.workingField); },                  \
            static_cast<double>(expected)                                                                        \
    }

} // namespace

// Every field the record gives by a generic name, set apart from its
// default, reaches its working field with its conversion.
TEST(SpotRecordMap, EachRecordFieldReachesItsWorkingField)
{
    // The last column shows the conversion. Percentages become fractions (ColorLightMaskBlend 25
    // gives 0.25), the fine and coarse chroma denoise amounts are divided by ten (25 gives 2.5),
    // and a double that lands in an int loses its fraction toward zero (SpotValue8 -3.75 gives -3,
    // RetinexValue12 1.75 gives 1). Where the expected value is written as a product, such as 75.f
    // * 0.01f or static_cast<float>(40.0 * 0.01), it is rounded in that precision before the exact
    // comparison.
    const std::vector<MapRow> rows = {
        // Identity and geometry; the traps of the generic names first.
        MAP_ROW(ColorDistanceThresholdFactor, 5.0, scopeDecay, 5.f),
        MAP_ROW(ColorDistanceDecay, 3.0, scopeRampExponent, 3.f),
        MAP_ROW(ExcludeScope, 37, excludeSensitivity, 37),
        MAP_ROW(SpotInt5, 25, circleRadius, 25),
        MAP_ROW(SpotFlag5, true, lightnessOnly, true),
        MAP_ROW(SpotInt2, 7, excludeStructure, 7.f),
        MAP_ROW(SpotValue1, 6.5, structureThreshold, 6.5f),
        MAP_ROW(Transition, 45.0, transitionValue, 45.f),
        MAP_ROW(GradientFeather, 40.0, feather, 40.f),
        MAP_ROW(LightnessBalance, 1.5, scopeBalanceLightness, 1.5f),
        MAP_ROW(ChromaHueBalance, 0.5, scopeBalanceHue, 0.5f),
        MAP_ROW(SpotValue8, -3.75, deltaEPreviewColor, -3),
        MAP_ROW(TransitionWeakening, 2.5, transitionWeakness, 2.5f),
        MAP_ROW(TransitionVerticalFactor, 0.25, transitionGradient, 0.25f),
        MAP_ROW(SpotFlag8, false, mergeOnOriginal, false),
        MAP_ROW(Active, false, spotActive, false),
        // Colour and light.
        MAP_ROW(Chroma, 33, colorChroma, 33),
        MAP_ROW(Contrast, -12, colorContrast, -12),
        MAP_ROW(Brightness, 40, colorLightness, 40.f),
        MAP_ROW(ColorLightFlag3, true, colorFlagA, true),
        MAP_ROW(ColorLightInt5, 44, colorAuxA, 44.f),
        MAP_ROW(ColorLightInt7, 9, colorStructureStrength, 9.f),
        MAP_ROW(ColorLightGradientLightness, 1.5, colorGradientLightness, 1.5f),
        MAP_ROW(ColorLightGradientChroma, -2.0, colorGradientChroma, -2.f),
        MAP_ROW(ColorLightGradientHue, 0.75, colorGradientHue, 0.75f),
        MAP_ROW(ColorLightGradientAngle, 30.0, colorGradientAngle, 30.f),
        MAP_ROW(ColorLightDistanceBlur, 8, colorScopeBlur, 8.f),
        MAP_ROW(ColorLightMaskBlurRadius, 1.5, colorMaskBlurRadius, 1.5f),
        MAP_ROW(ColorLightMaskContrastThreshold, 50.0, colorMaskContrastThreshold, 50.f * 0.01f),
        MAP_ROW(ColorLightMaskBlend, 25, colorMaskBlend, 0.25f),
        MAP_ROW(ColorLightMaskRadius, 2.5, colorMaskRadius, 2.5f),
        MAP_ROW(ColorLightMaskChroma, 3.5, colorMaskChroma, 3.5f),
        MAP_ROW(ColorLightMaskGamma, 1.25, colorMaskGamma, 1.25f),
        MAP_ROW(ColorLightMaskSlope, 4.5, colorMaskSlope, 4.5f),
        MAP_ROW(ColorLightText1, "std", colorCurveModeCode, 1),
        MAP_ROW(ColorLightText2, "two", colorCurveCountCode, 1),
        MAP_ROW(ColorLightText3, "mfou", colorMergeMethodCode, 3),
        MAP_ROW(BlendMode, "thi", colorBlendModeCode, 15),
        MAP_ROW(ColorLightFlag4, true, colorInverse, true),
        MAP_ROW(ColorLightFlag8, false, colorMaskUseDct, false),
        MAP_ROW(ColorLightSoftRadius, 1.5, colorSoftRadius, 1.5f),
        MAP_ROW(ColorLightValue22, 40.0, colorBlendAmount, static_cast<float>(40.0 * 0.01)),
        // Exposure.
        MAP_ROW(ExposureCompensation, 1.5, exposureCompensation, 1.5f),
        MAP_ROW(HighlightCompression, 35, exposureHighlightCompression, 35),
        MAP_ROW(HighlightCompressionThreshold, 12, exposureHighlightThreshold, 12),
        MAP_ROW(Black, 800, exposureBlack, 800),
        MAP_ROW(ExposureShadows, 22, exposureShadows, 22),
        MAP_ROW(ShadowCompression, 65, exposureShadowWidth, 65),
        MAP_ROW(ExposureChroma, 25, exposureChromaCompensation, 0.25f),
        MAP_ROW(ExposureScope, 71, exposureSensitivity, 71),
        MAP_ROW(ExposureInt9, 13, exposureStructureStrength, 13.f),
        MAP_ROW(ExposureDistanceBlur, 9, exposureScopeBlur, 9.f),
        MAP_ROW(ExposureGradientStrength, 1.25, exposureGradientStrength, 1.25f),
        MAP_ROW(ExposureGradientAngle, -45.0, exposureGradientAngle, -45.f),
        MAP_ROW(ExposureFlag3, true, exposureInverse, true),
        MAP_ROW(ExposureMaskBlend, 30, exposureMaskBlend, 0.3f),
        MAP_ROW(ExposureMaskRadius, 1.5, exposureMaskRadius, 1.5f),
        MAP_ROW(ExposureMaskChroma, 2.5, exposureMaskChroma, 2.5f),
        MAP_ROW(ExposureMaskGamma, 0.75, exposureMaskGamma, 0.75f),
        MAP_ROW(ExposureMaskSlope, 3.5, exposureMaskSlope, 3.5f),
        MAP_ROW(MaskGradientStrength, 2.0, exposureMaskGradientStrength, 2.f),
        MAP_ROW(MaskGradientAngle, 15.0, exposureMaskGradientAngle, 15.f),
        MAP_ROW(ExposureValue11, 4.5, exposureSoftRadius, 4.5f),
        MAP_ROW(ExposureLaplacianThreshold, 6.5, exposureLaplacian, 6.5f),
        MAP_ROW(ExposureLaplacianBlend, 0.5, exposureLaplacianMix, 0.5f),
        MAP_ROW(ExposureShadowBoost, 0.25, exposureLinear, 0.25f),
        // Shadows/highlights and tone equalizer.
        MAP_ROW(ShadowsHighlightsMethod, "std", shadowsHighlightsMethodCode, 0),
        MAP_ROW(Highlights, 20, shadowsHighlightsHighlights, 20),
        MAP_ROW(HighlightTonalWidth, 55, shadowsHighlightsHighlightWidth, 55),
        MAP_ROW(Shadows, 35, shadowsHighlightsShadows, 35),
        MAP_ROW(ShadowTonalWidth, 45, shadowsHighlightsShadowWidth, 45),
        MAP_ROW(ShadowsHighlightsRadius, 60, shadowsHighlightsRadius, 60),
        MAP_ROW(ShadowsHighlightsMaskBlend, 20, shadowsHighlightsMaskBlend, 0.2f),
        MAP_ROW(ShadowsHighlightsMaskRadius, 2.5, shadowsHighlightsMaskRadius, 2.5f),
        MAP_ROW(ShadowsHighlightsDistanceBlur, 7, shadowsHighlightsScopeBlur, 7.f),
        MAP_ROW(ShadowsHighlightsGradientStrength, -1.5, shadowsHighlightsGradientStrength, -1.5f),
        MAP_ROW(ShadowsHighlightsGradientAngle, 60.0, shadowsHighlightsGradientAngle, 60.f),
        MAP_ROW(ShadowsHighlightsFlag4, true, shadowsHighlightsInverse, true),
        MAP_ROW(ShadowsHighlightsMaskChroma, 1.5, shadowsHighlightsMaskChroma, 1.5f),
        MAP_ROW(ShadowsHighlightsMaskGamma, 2.0, shadowsHighlightsMaskGamma, 2.f),
        MAP_ROW(ShadowsHighlightsMaskSlope, 5.0, shadowsHighlightsMaskSlope, 5.f),
        MAP_ROW(ShadowsHighlightsInt11, 3, toneEqualizerRegularization, 3),
        // Vibrance.
        MAP_ROW(VibranceSaturated, 40, vibranceSaturated, 0.4f),
        MAP_ROW(VibrancePastels, 60, vibrancePastels, 0.6f),
        MAP_ROW(WarmCool, -25, warmCool, -25),
        MAP_ROW(VibranceMaskBlend, 15, vibranceMaskBlend, 0.15f),
        MAP_ROW(VibranceMaskRadius, 1.5, vibranceMaskRadius, 1.5f),
        MAP_ROW(VibranceMaskChroma, 2.5, vibranceMaskChroma, 2.5f),
        MAP_ROW(VibranceMaskGamma, 1.5, vibranceMaskGamma, 1.5f),
        MAP_ROW(VibranceMaskSlope, 2.0, vibranceMaskSlope, 2.f),
        MAP_ROW(VibranceGradientLightness, 1.0, vibranceGradientLightness, 1.f),
        MAP_ROW(VibranceGradientChroma, -1.0, vibranceGradientChroma, -1.f),
        MAP_ROW(VibranceGradientHue, 0.5, vibranceGradientHue, 0.5f),
        MAP_ROW(VibranceGradientAngle, 90.0, vibranceGradientAngle, 90.f),
        // Soft light.
        MAP_ROW(SoftLightStrength, 45, softLightStrength, 45.f),
        MAP_ROW(SoftLightScope, 55, softLightSensitivity, 55),
        MAP_ROW(SoftLightValue1, 35.0, softLightLaplaceScope, 35.f),
        MAP_ROW(SoftLightMethod, "reti", softLightMethodCode, 1),
        // Blur and noise.
        MAP_ROW(BlurRadius, 3.5, blurRadius, 3.5),
        MAP_ROW(BlurNoiseInt2, 20, blurNoiseAmount, 20.0),
        MAP_ROW(BlurNoiseScope, 45, blurSensitivity, 45),
        MAP_ROW(MedianIterations, 3, medianIterations, 3),
        MAP_ROW(BlurNoiseInt5, 4, guidedRadius, 4),
        MAP_ROW(BlurNoiseInt6, 75, guidedBlend, 75.f * 0.01f),
        MAP_ROW(BlurNoiseInt10, 2, guidedEpsilonExponent, 2.f),
        MAP_ROW(BlurMethod, "guid", blurMethodCode, 2),
        MAP_ROW(BlurChannel, "all", blurChannelsCode, 2),
        MAP_ROW(BlurQuality, "agre", blurQualityCode, 1),
        MAP_ROW(MedianSize, "77", medianSizeCode, 2),
        MAP_ROW(BlurNoiseFlag3, false, blurLuminanceOnly, false),
        MAP_ROW(DenoiseLuminanceDetail, 45.5, denoiseLumaDetail, 45.5f),
        MAP_ROW(BlurNoiseInt11, 5, denoiseEqualizer, 5),
        MAP_ROW(DenoiseChromaFine, 25.0, denoiseChromaFine, 2.5f),
        MAP_ROW(DenoiseChromaCoarse, 15.0, denoiseChromaCoarse, 1.5f),
        MAP_ROW(DenoiseChromaDetail, 55.0, denoiseChromaDetail, 55.f),
        MAP_ROW(DenoiseChromaBalance, -20, denoiseChromaBalance, -20.f),
        MAP_ROW(ImpulseNoiseThreshold, 40, impulseThreshold, 40.f),
        MAP_ROW(BlurNoiseScope2, 65, denoiseSensitivity, 65),
        MAP_ROW(BlurNoiseInt15, 30, denoiseDetailThreshold, 30),
        MAP_ROW(BlurMaskTarget, "nois", blurMaskTargetCode, 1),
        MAP_ROW(BlurNoiseFlag5, true, blurUseDct, true),
        MAP_ROW(BlurNoiseFlag6, true, blurWholeImage, 1),
        MAP_ROW(BlurNoiseMaskBlend, 35, blurMaskBlend, 0.35f),
        MAP_ROW(BlurNoiseMaskRadius, 1.5, blurMaskRadius, 1.5f),
        MAP_ROW(BlurNoiseMaskChroma, 0.5, blurMaskChroma, 0.5f),
        MAP_ROW(BlurNoiseMaskGamma, 1.75, blurMaskGamma, 1.75f),
        MAP_ROW(BlurNoiseMaskSlope, 3.0, blurMaskSlope, 3.f),
        // Tone mapping.
        MAP_ROW(ToneMappingStrength, 0.75, toneMappingStrength, 0.75f),
        MAP_ROW(ToneMappingGamma, 1.5, toneMappingGamma, 1.5f),
        MAP_ROW(ToneMappingEdgeStopping, 2.5, toneMappingEdgeStopping, 2.5f),
        MAP_ROW(ToneMappingScale, 3.0, toneMappingScale, 3.f),
        MAP_ROW(ToneMappingReweighting, 2, toneMappingReweighting, 2.f),
        MAP_ROW(ToneMappingScope, 45, toneMapSensitivity, 45),
        MAP_ROW(ToneMappingValue6, 1.5, toneMappingAuxA, 1.5f),
        MAP_ROW(ToneMappingValue7, 90.0, toneMappingAuxB, 90.f),
        MAP_ROW(ToneMappingFlag3, false, toneMappingEqualize, false),
        MAP_ROW(ToneMappingMaskBlend, 45, toneMapMaskBlend, 0.45f),
        MAP_ROW(ToneMappingMaskRadius, 1.5, toneMapMaskRadius, 1.5f),
        MAP_ROW(ToneMappingMaskChroma, 2.5, toneMapMaskChroma, 2.5f),
        MAP_ROW(ToneMappingMaskGamma, 0.5, toneMapMaskGamma, 0.5f),
        MAP_ROW(ToneMappingMaskSlope, 4.0, toneMapMaskSlope, 4.f),
        // Dehaze and retinex.
        MAP_ROW(RetinexValue1, 2.5, retinexStrength, 2.5f),
        MAP_ROW(RetinexValue3, 65.0, retinexAuxA, 65.f),
        MAP_ROW(DehazeStrength, 35, dehazeStrength, 35),
        MAP_ROW(DehazeDepth, 45, dehazeDepth, 45),
        MAP_ROW(RetinexScope, 55, retinexSensitivity, 55),
        MAP_ROW(RetinexFlag3, true, retinexFlagA, true),
        MAP_ROW(RetinexFlag4, false, retinexEqualize, false),
        MAP_ROW(RetinexValue6, 25.0, retinexScopeReduction, 25.f),
        MAP_ROW(RetinexFlag8, false, retinexMaskAfter, false),
        MAP_ROW(RetinexValue12, 1.75, retinexMode, 1),
        MAP_ROW(RetinexFlag9, true, retinexFftFit, true),
        // Sharpening.
        MAP_ROW(SharpenAmount, 150, sharpenAmount, 150),
        MAP_ROW(SharpenDamping, 5, sharpenDamping, 5),
        MAP_ROW(SharpenIterations, 20, sharpenIterations, 20),
        MAP_ROW(SharpenScope, 55, sharpenSensitivity, 55),
        // Local contrast and wavelets.
        MAP_ROW(LocalContrastAmount, 0.5, localContrastAmount, 0.5f),
        MAP_ROW(LocalContrastValue4, 1.5, waveletCurveSigma, 1.5f),
        MAP_ROW(WaveletResidualShadows, 15.0, residualShadows, 15.f),
        MAP_ROW(WaveletResidualShadowsThreshold, 25.0, residualShadowsThreshold, 25.f),
        MAP_ROW(WaveletResidualHighlights, 20.0, residualHighlights, 20.f),
        MAP_ROW(WaveletResidualHighlightsThreshold, 75.0, residualHighlightsThreshold, 75.f),
        MAP_ROW(LocalContrastValue12, 2.5, waveletBlurSigma, 2.5f),
        MAP_ROW(LocalContrastValue17, 3.5, waveletCompressSigma, 3.5f),
        MAP_ROW(LocalContrastValue27, 4.5, waveletGradientSigma, 4.5f),
        MAP_ROW(LocalContrastGradientStrength, -1.5, waveletGradientStrength, -1.5f),
        MAP_ROW(LocalContrastGradientAngle, 45.0, waveletGradientAngle, 45.f),
        MAP_ROW(WaveletEdgeStrength, 12.0, waveletEdgeStrength, 12.f),
        MAP_ROW(LocalContrastValue31, 2.0, waveletEdgeSigma, 2.f),
        MAP_ROW(LocalContrastValue32, 16.0, waveletEdgeRadius, 16.f),
        MAP_ROW(LocalContrastValue33, 11.0, waveletEdgeValue, 11.f),
        MAP_ROW(LocalContrastValue34, 80.0, waveletEdgeSensitivity, 80.f),
        MAP_ROW(LocalContrastValue35, 21.0, waveletEdgeMapRadius, 21.f),
        MAP_ROW(LocalContrastValue36, 2.0, waveletEdgeBoost, 2.f),
        MAP_ROW(LocalContrastValue37, 55.0, waveletEdgeThreshold, 55.f),
        MAP_ROW(LocalContrastValue38, 12.0, waveletEdgeDetail, 12.f),
        MAP_ROW(LocalContrastScope, 45, localContrastSensitivity, 45),
        MAP_ROW(LocalContrastFlag4, true, localContrastFftFit, true),
        MAP_ROW(WaveletEdgeEnabled, true, waveletEdgeEnabled, true),
        MAP_ROW(LocalContrastFlag11, true, waveletGradientEnabled, true),
        MAP_ROW(LocalContrastMethod, "wav", localContrastMethodCode, 1),
        MAP_ROW(LocalContrastText2, "sec", waveletEdgeMethodCode, 1),
        MAP_ROW(LocalContrastText3, "high", waveletEdgeNeighbourCode, 1),
        MAP_ROW(LocalContrastText3, "none", waveletEdgeSmoothing, false),
        MAP_ROW(LocalContrastMaskBlend, 55, localContrastMaskBlend, 0.55f),
        MAP_ROW(LocalContrastMaskRadius, 1.5, localContrastMaskRadius, 1.5f),
        MAP_ROW(LocalContrastMaskChroma, 2.5, localContrastMaskChroma, 2.5f),
        // Contrast by detail levels.
        MAP_ROW(DetailLevelsValue2, 5.0, detailChroma, 5.f),
        MAP_ROW(DetailLevelsValue3, 0.5, detailThreshold, 0.5f),
        MAP_ROW(DetailLevelsScope, 35, detailLevelsSensitivity, 35),
        MAP_ROW(DetailLevelsValue4, 0.25, detailClarity, 0.25f),
        MAP_ROW(DetailLevelsInt3, 15, detailResidualContrast, 15.f),
        MAP_ROW(DetailLevelsValue5, 1.5, detailSoftRadius, 1.5f),
        MAP_ROW(DetailLevelsMaskBlend, 65, detailMaskBlend, 0.65f),
        MAP_ROW(DetailLevelsMaskRadius, 1.5, detailMaskRadius, 1.5f),
        MAP_ROW(DetailLevelsMaskChroma, 2.5, detailMaskChroma, 2.5f),
        MAP_ROW(DetailLevelsMaskGamma, 1.5, detailMaskGamma, 1.5f),
        MAP_ROW(DetailLevelsMaskSlope, 2.0, detailMaskSlope, 2.f),
        // Log encoding.
        MAP_ROW(LogEncodingFlag3, true, logFlagB, true),
        MAP_ROW(LogSourceGray, 12.0, logSourceGrey, 12.f),
        MAP_ROW(LogTargetGray, 20.0, logTargetGrey, 20.f),
        MAP_ROW(LogEncodingFlag4, false, logFlagA, false),
        MAP_ROW(LogBlackEv, -6.0, logBlackEv, -6.f),
        MAP_ROW(LogWhiteEv, 12.0, logWhiteEv, 12.f),
        MAP_ROW(LogEncodingValue5, 0.75, logDetail, 0.75f),
        MAP_ROW(LogEncodingScope, 45, logSensitivity, 45),
        MAP_ROW(LogBase, 3.0, logBase, 3.f),
        MAP_ROW(LogEncodingGradientStrength, 1.5, logGradientStrength, 1.5f),
        MAP_ROW(LogEncodingGradientAngle, 30.0, logGradientAngle, 30.f),
        // Common mask.
        MAP_ROW(CommonMaskScope, 45, commonMaskSensitivity, 45),
        MAP_ROW(CommonMaskFlag4, false, commonMaskUseDct, false),
        MAP_ROW(CommonMaskBlurRadius, 1.5, commonMaskBlurRadius, 1.5f),
        MAP_ROW(CommonMaskContrastThreshold, 0.5, commonMaskContrastThreshold, 0.5f),
        MAP_ROW(CommonMaskGradientStrength, 2, commonMaskGradientStrength, 2.f),
        MAP_ROW(CommonMaskGradientAngle, -30, commonMaskGradientAngle, -30.f),
        MAP_ROW(WaveletFamily, "D14", waveletFilterLength, 16),
        MAP_ROW(SpotText7, "enhden", qualityCode, 2),
        MAP_ROW(SpotMethod, "exc", spotMethodCode, 1),
    };
    // Rows do not depend on each other. A record field may appear twice when it feeds two working
    // fields: LocalContrastText3 gives neighbour code 1 for "high" and turns the smoothing off for
    // "none". The same text can also stand for different codes: "std" is 1 in ColorLightText1 but
    // 0 in ShadowsHighlightsMethod, so a code has to be read together with its field.
    for (const MapRow& row : rows) {
        // A new spot for each row; otherwise the settings of earlier rows would pile up, and the
        // Active = false of one row would stay for the rest.
        LocalAdjustmentSpot spot;
        row.set(spot);
        // Exact, so that no tolerance hides a conversion done in another precision. A row whose
        // converted value equals the default would pass even if the field were never read, so a
        // new row needs a value that still differs after conversion.
        EXPECT_EQ(row.get(decode(spot)), row.expected) << row.name;
    }
}

TEST(SpotRecordMap, ArraysKeepTheirOrder)
{
    LocalAdjustmentSpot spot;
    // The numbers 1 to 8 follow the order of these assignments, so the expected array below can be
    // read as a list of source fields.
    spot.ColorLightGridLow1 = 1;
    spot.ColorLightGridLow2 = 2;
    spot.ColorLightGridHigh1 = 3;
    spot.ColorLightGridHigh2 = 4;
    spot.ColorLightGrid2Low1 = 5;
    spot.ColorLightGrid2Low2 = 6;
    spot.ColorLightGrid2High1 = 7;
    spot.ColorLightGrid2High2 = 8;
    spot.EqualizerBands = {1, -2, 3, -4, 5};
    // Two of the six lie outside the accepted range: -1.0 has to come out as 0 and 4.5 as 4, while
    // the others pass unchanged.
    spot.LevelMultipliers = {0.5, -1.0, 4.5, 2.0, 1.0, 3.0};
    const SpotWorkingParameters wp = decode(spot);
    // The first grid keeps its order, Low1, Low2, High1, High2. The second comes out as Low2,
    // High2, Low1, High1, hence 6, 8, 5, 7. Code that indexes elements 4 to 7 has to follow that
    // order.
    EXPECT_EQ(wp.colorGrid, (std::array<float, 8>{1, 2, 3, 4, 6, 8, 5, 7}));
    EXPECT_EQ(wp.toneEqualizerBands, (std::array<int, 5>{1, -2, 3, -4, 5}));
    EXPECT_EQ(wp.detailLevelMultipliers, (std::array<float, 6>{0.5f, 0.f, 4.f, 2.f, 1.f, 3.f}));
}

// Pins down what a spot decodes to when no setting is touched. A changed default in the record
// shows up here and not in the map test, which looks at a field only after setting it.
TEST(SpotWorkingParameters, DefaultSpotInThousandByEightHundred)
{
    const SpotWorkingParameters wp = decode(LocalAdjustmentSpot());
    // The default centre lands in the middle of the picture, at half of 1000 and half of 800.
    EXPECT_EQ(wp.xc, 500.f);
    EXPECT_EQ(wp.yc, 400.f);
    // The horizontal pair scales with the width and the vertical pair with the height: 75 is 7.5 %
    // of 1000 and 60 is 7.5 % of 800.
    EXPECT_EQ(wp.lx, 75.f);
    EXPECT_EQ(wp.lxL, 75.f);
    EXPECT_EQ(wp.ly, 60.f);
    EXPECT_EQ(wp.lyT, 60.f);
    EXPECT_EQ(wp.transitionValue, 60.f);
    EXPECT_EQ(wp.shapeIsRectangle, 0);
    EXPECT_EQ(wp.spotMethodCode, 0);
    EXPECT_EQ(wp.qualityCode, 1);
    EXPECT_EQ(wp.waveletFilterLength, 6);
    // For the median size, 0 is also what an unknown text gives, so this line alone does not show
    // that the default text was recognised.
    EXPECT_EQ(wp.medianSizeCode, 0);
    EXPECT_EQ(wp.blurQualityCode, 0);
    EXPECT_EQ(wp.constantOne, 1);
    EXPECT_TRUE(wp.spotActive);
    // spotActive is already true at this point, so these run gates are closed by the tools' own
    // switches and not by the spot's.
    const bool toolGates[] = {wp.colorLightActive,   wp.blurActive,          wp.toneMappingActive,
                              wp.dehazeRetinexActive, wp.sharpeningActive,    wp.localContrastActive,
                              wp.softLightActive,    wp.detailLevelsActive,  wp.denoiseActive,
                              wp.vibranceActive,     wp.exposureActive,      wp.shadowsHighlightsActive,
                              wp.vibranceToolActive, wp.logEncodingActive,   wp.commonMaskActive,
                              wp.reservedGate};
    for (bool gate : toolGates) {
        EXPECT_FALSE(gate);
    }
    // Mask gates follow other rules than the run gates above and can stay open while their tool
    // does not run, as the test of the gates shows with an inactive spot. They therefore need a
    // check of their own.
    const bool closedMaskGates[] = {wp.colorMaskEnabled,        wp.colorInverseMaskEnabled,
                                    wp.exposureMaskEnabled,     wp.exposureInverseMaskEnabled,
                                    wp.shadowsHighlightsMaskEnabled, wp.shadowsHighlightsInverseMaskEnabled,
                                    wp.vibranceMaskEnabled,     wp.localContrastMaskEnabled,
                                    wp.detailLevelsMaskEnabled, wp.retinexMaskEnabled,
                                    wp.toneMappingMaskEnabled,  wp.blurMaskEnabled,
                                    wp.commonMaskEnabled};
    for (bool gate : closedMaskGates) {
        EXPECT_FALSE(gate);
    }
    // Not every flag starts out false. The map rows for colorMaskUseDct and retinexMaskAfter write
    // false because true would show nothing there. noPreview is true because no selector was set.
    EXPECT_TRUE(wp.colorMaskUseDct);
    EXPECT_TRUE(wp.noPreview);
    EXPECT_TRUE(wp.retinexMaskAfter);
}

// Checks the placement by its end points. A centre coordinate of -1000 is the left or top edge and
// 1000 the right or bottom one. The far edge equals the full width or height, one past the last
// pixel index, so xc and yc cannot be used as pixel indexes without a check.
TEST(SpotWorkingParameters, CentreAtTheEdges)
{
    LocalAdjustmentSpot spot;
    spot.CenterX = -1000;
    spot.CenterY = 1000;
    SpotWorkingParameters wp = decode(spot);
    EXPECT_EQ(wp.xc, 0.f);
    EXPECT_EQ(wp.yc, 800.f);
    spot.CenterX = 1000;
    wp = decode(spot);
    EXPECT_EQ(wp.xc, 1000.f);
    // Four different extents tell the four sides apart. The results fit extent * side / 2000: 100
    // and 200 along the width of 2000 stay 100 and 200, while 300 and 400 along the height of 1000
    // become 150 and 200. The record's order is therefore lx, lxL, ly, lyT.
    spot.Extents = {100, 200, 300, 400};
    // With width and height swapped, lx would come out as 50 and ly as 300, so this size also
    // shows which side each extent uses.
    wp = decode(spot, 2000, 1000);
    EXPECT_EQ(wp.lx, 100.f);
    EXPECT_EQ(wp.lxL, 200.f);
    EXPECT_EQ(wp.ly, 150.f);
    EXPECT_EQ(wp.lyT, 200.f);
}

// Input at the edge of a field's range is treated in different ways, and the difference matters
// when a field is changed. The scope decay and the ramp exponent fall back to a fixed value, the
// compensation and the sharpening fields stop at the nearer limit, and small lightness and
// compensation values are reduced.
TEST(SpotWorkingParameters, ClampsAndConversions)
{
    struct Case {
        const char* name;
        std::function<void(LocalAdjustmentSpot&)> set;
        std::function<double(const SpotWorkingParameters&)> get;
        double expected;
    };
    // 8 is kept, while 9, -1 and NaN all turn into 2. Every ordered comparison with NaN is false,
    // so a check that only asks whether the value is too small or too large would let NaN through;
    // the check has to ask whether the value lies inside the range.
    const auto decay = [](const SpotWorkingParameters& w) { return static_cast<double>(w.scopeDecay); };
    // The same fallback as the decay: 4 is kept, but 0.1 and 5 both become 2 and not the nearest
    // limit.
    const auto ramp = [](const SpotWorkingParameters& w) { return static_cast<double>(w.scopeRampExponent); };
    // Small values are divided by five: 2 becomes 0.4 and -2 becomes -0.4. 3 already passes
    // unchanged, so the result jumps between 2 and 3.
    const auto lightness = [](const SpotWorkingParameters& w) { return static_cast<double>(w.colorLightness); };
    // Held between -2 and 4, and bent down near zero. 0.6 passes as it is, and 0.3 fits x * (|x| /
    // 0.6)^3 = 0.3 * 0.125 = 0.0375. At 0.6 the factor is 1, so the bend meets the straight part
    // without a jump.
    const auto compensation = [](const SpotWorkingParameters& w) {
        return static_cast<double>(w.exposureCompensation);
    };
    // Held between 0.42 and 3.5: 0.3 rises to the lower limit and 9 falls to the upper one. The
    // value has passed through float, so the expected numbers are 0.42f and 0.7f widened to
    // double. A plain 0.42 would fail, because EXPECT_DOUBLE_EQ allows only a few units in the
    // last place of a double.
    const auto radius = [](const SpotWorkingParameters& w) { return w.sharpenRadius; };
    // Held between 0.2, again rounded to float, and 3.
    const auto blur = [](const SpotWorkingParameters& w) { return w.sharpenBlur; };
    const double nan = std::nan("");
    // The last rows cover texts and overflow. "33 " with a trailing blank is not a known text and
    // leaves the code 0, while "none" is known and gives -1. 1e12 does not fit an int, and
    // converting such a double directly is undefined in C++, so it has to be limited first and
    // ends at 2147483647.
    const Case cases[] = {
        {"decay 9", [](LocalAdjustmentSpot& s) { s.ColorDistanceThresholdFactor = 9; }, decay, 2},
        {"decay -1", [](LocalAdjustmentSpot& s) { s.ColorDistanceThresholdFactor = -1; }, decay, 2},
        {"decay 8", [](LocalAdjustmentSpot& s) { s.ColorDistanceThresholdFactor = 8; }, decay, 8},
        {"decay NaN", [nan](LocalAdjustmentSpot& s) { s.ColorDistanceThresholdFactor = nan; }, decay, 2},
        {"ramp 0.1", [](LocalAdjustmentSpot& s) { s.ColorDistanceDecay = 0.1; }, ramp, 2},
        {"ramp 5", [](LocalAdjustmentSpot& s) { s.ColorDistanceDecay = 5; }, ramp, 2},
        {"ramp 4", [](LocalAdjustmentSpot& s) { s.ColorDistanceDecay = 4; }, ramp, 4},
        {"lightness 2", [](LocalAdjustmentSpot& s) { s.Brightness = 2; }, lightness, 2.f / 5.f},
        {"lightness -2", [](LocalAdjustmentSpot& s) { s.Brightness = -2; }, lightness, -2.f / 5.f},
        {"lightness 3", [](LocalAdjustmentSpot& s) { s.Brightness = 3; }, lightness, 3},
        {"compensation -3", [](LocalAdjustmentSpot& s) { s.ExposureCompensation = -3; }, compensation, -2},
        {"compensation 5", [](LocalAdjustmentSpot& s) { s.ExposureCompensation = 5; }, compensation, 4},
        {"compensation 0.6", [](LocalAdjustmentSpot& s) { s.ExposureCompensation = 0.6; }, compensation, 0.6f},
        {"compensation 0.3", [](LocalAdjustmentSpot& s) { s.ExposureCompensation = 0.3; }, compensation, 0.0375f},
        {"sharpen radius 0.3", [](LocalAdjustmentSpot& s) { s.SharpenRadius = 0.3; }, radius, 0.41999998688697815},
        {"sharpen radius 0.5", [](LocalAdjustmentSpot& s) { s.SharpenRadius = 0.5; }, radius, 0.5},
        {"sharpen radius 0.7", [](LocalAdjustmentSpot& s) { s.SharpenRadius = 0.7; }, radius,
         static_cast<double>(0.7f)},
        {"sharpen radius 9", [](LocalAdjustmentSpot& s) { s.SharpenRadius = 9; }, radius, 3.5},
        {"sharpen blur 0.1", [](LocalAdjustmentSpot& s) { s.SharpenBlurRadius = 0.1; }, blur, 0.20000000298023224},
        {"sharpen blur 5", [](LocalAdjustmentSpot& s) { s.SharpenBlurRadius = 5; }, blur, 3},
        {"local contrast amount 2",
         [](LocalAdjustmentSpot& s) { s.LocalContrastAmount = 2; },
         [](const SpotWorkingParameters& w) { return static_cast<double>(w.localContrastAmount); }, 1},
        {"rectangle for any shape but ELI", [](LocalAdjustmentSpot& s) { s.Shape = "RECT"; },
         [](const SpotWorkingParameters& w) { return w.shapeIsRectangle; }, 1},
        {"an unknown text leaves the code 0", [](LocalAdjustmentSpot& s) { s.MedianSize = "33 "; },
         [](const SpotWorkingParameters& w) { return w.medianSizeCode; }, 0},
        {"median none", [](LocalAdjustmentSpot& s) { s.MedianSize = "none"; },
         [](const SpotWorkingParameters& w) { return w.medianSizeCode; }, -1},
        {"huge preview colour saturates", [](LocalAdjustmentSpot& s) { s.SpotValue8 = 1e12; },
         [](const SpotWorkingParameters& w) { return w.deltaEPreviewColor; }, 2147483647.0},
    };
    for (const Case& c : cases) {
        LocalAdjustmentSpot spot;
        c.set(spot);
        EXPECT_DOUBLE_EQ(c.get(decode(spot)), c.expected) << c.name;
    }
    // The negative side of the bend keeps its sign: 0.5 * (0.5 / 0.6)^3 = 0.2894. It stands
    // outside the table because the expected value is rounded to four places and needs a
    // tolerance.
    LocalAdjustmentSpot knee;
    knee.ExposureCompensation = -0.5;
    EXPECT_NEAR(decode(knee).exposureCompensation, -0.2894, 1e-4);
}

// The spot's Scope takes the place of the tools' own scopes here; 11 and 12 are set to show that
// they are ignored. 47.9 is cut to 47 and not rounded to 48. Exposure, by contrast, keeps a scope
// of its own, which the map test sees arrive as 71.
TEST(SpotWorkingParameters, CommonScopeReplacesTheSharedSensitivities)
{
    LocalAdjustmentSpot spot;
    spot.Scope = 47.9;
    spot.ColorLightScope = 11;
    spot.VibranceScope = 12;
    const SpotWorkingParameters wp = decode(spot);
    EXPECT_EQ(wp.colorSensitivity, 47);
    EXPECT_EQ(wp.shadowsHighlightsSensitivity, 47);
    EXPECT_EQ(wp.commonSensitivity, 47);
    EXPECT_EQ(wp.vibranceSensitivity, 47);
}

// Takes one spot through four states: no preview, the exposure preview, the inverse exposure
// preview, and inactive. Run gates and mask gates react differently to each change, so both kinds
// are checked every time.
TEST(SpotWorkingParameters, GatesJoinSwitchActiveAndPreviews)
{
    LocalAdjustmentSpot spot;
    spot.ColorLightEnabled = true;
    spot.ExposureEnabled = true;
    spot.ExposureMaskEnabled = true;
    // This one switch opens two gates, blurActive and denoiseActive, which part ways under a
    // preview.
    spot.BlurNoiseEnabled = true;
    spot.CommonMaskEnabled = true;
    spot.CommonMaskFlag3 = true;
    SpotWorkingParameters wp = decode(spot);
    EXPECT_TRUE(wp.colorLightActive);
    EXPECT_TRUE(wp.exposureActive);
    EXPECT_TRUE(wp.exposureMaskEnabled);
    EXPECT_TRUE(wp.blurActive);
    EXPECT_TRUE(wp.denoiseActive);
    EXPECT_TRUE(wp.commonMaskActive);
    EXPECT_TRUE(wp.commonMaskEnabled);

    // The exposure preview closes the other tools' gates and the mask gates,
    // but not exposure's own run gate.
    SpotPreviewSelectors previews{};
    // The selectors are indexed by SpotPreview. With all of them 0 noPreview is true; one entry
    // set is enough to make it false.
    previews[static_cast<int>(SpotPreview::Exposure)] = 2;
    wp = decode(spot, 1000, 800, previews);
    EXPECT_FALSE(wp.colorLightActive);
    EXPECT_TRUE(wp.exposureActive);
    EXPECT_FALSE(wp.exposureMaskEnabled);
    EXPECT_FALSE(wp.noPreview);
    EXPECT_FALSE(wp.blurActive);
    // Denoise stays on although blur, opened by the same switch, is closed. Joining the two gates
    // into one condition would break this.
    EXPECT_TRUE(wp.denoiseActive);
    // Its inverse preview closes no run gate and leaves the inverse mask on.
    previews = {};
    // The array had to be cleared first; otherwise the Exposure selector would still be 2 and
    // would keep the colour gate closed.
    previews[static_cast<int>(SpotPreview::ExposureInverse)] = 1;
    wp = decode(spot, 1000, 800, previews);
    EXPECT_TRUE(wp.colorLightActive);
    EXPECT_TRUE(wp.exposureMaskEnabled);
    EXPECT_FALSE(wp.exposureInverseMaskEnabled);

    // An inactive spot closes every run gate, the denoise's too; the mask
    // gates do not ask for it.
    spot.Active = false;
    // Decoded without previews again, so the gates that close now do so because of Active alone.
    wp = decode(spot);
    EXPECT_FALSE(wp.colorLightActive);
    EXPECT_FALSE(wp.exposureActive);
    EXPECT_FALSE(wp.blurActive);
    EXPECT_FALSE(wp.denoiseActive);
    EXPECT_FALSE(wp.commonMaskActive);
    EXPECT_TRUE(wp.exposureMaskEnabled);
    EXPECT_TRUE(wp.commonMaskEnabled);
    EXPECT_FALSE(wp.spotActive);
}

// The curve is read at four fixed positions, 0, 166, 323 and 500, and each sample is scaled to an
// amount: by 250 for levels 0 to 2 and by 200 for the coarse one. A sample of 0.2 would give 50
// and 40. The samples count only if the caller says that the curve is in use and blur and noise is
// switched on.
TEST(SpotWorkingParameters, DenoiseAmountsFromTheLevelCurve)
{
    LocalAdjustmentSpot spot;
    spot.BlurNoiseEnabled = true;
    LocwavCurve zero;
    const bool zeroBuilt = zero.buildFromControlPoints(spot.BlurNoiseWaveletCurve1); // all 0: no curve
    EXPECT_FALSE(zeroBuilt);
    // The curve that could not be built is passed on with the in-use flag set, so the flag alone
    // must not produce an amount.
    SpotWorkingParameters wp = decode(spot, 1000, 800, {}, zero, true);
    EXPECT_EQ(wp.denoiseLumaLevel0, 0.f);
    EXPECT_EQ(wp.denoiseLumaCoarse, 0.f);

    LocwavCurve raised;
    // Control values of 0.2 lift the curve off zero. ASSERT_TRUE ends the test on failure, since
    // the checks below read samples of this curve.
    ASSERT_TRUE(raised.buildFromControlPoints({1.0, 0.0, 0.2, 0.35, 0.35, 1.0, 0.2, 0.35, 0.35}));
    wp = decode(spot, 1000, 800, {}, raised, true);
    // The expected amounts are computed from the curve object itself, so these lines fix the
    // positions and the factors and leave the curve's shape open.
    EXPECT_NEAR(wp.denoiseLumaLevel0, raised[0.f] * 250.f, 1e-4);
    EXPECT_NEAR(wp.denoiseLumaLevel1, raised[166.f] * 250.f, 1e-4);
    EXPECT_NEAR(wp.denoiseLumaLevel2, raised[323.f] * 250.f, 1e-4);
    EXPECT_NEAR(wp.denoiseLumaCoarse, raised[500.f] * 200.f, 1e-4);
    // Needed because the four checks above would also hold if every sample and every amount were
    // 0.
    EXPECT_GT(wp.denoiseLumaLevel0, 0.f);
    // Not in use, or blur and noise off: nothing.
    EXPECT_EQ(decode(spot, 1000, 800, {}, raised, false).denoiseLumaLevel0, 0.f);
    // The in-use flag is true again in the next call, so the switch alone has to bring the amount
    // to 0.
    spot.BlurNoiseEnabled = false;
    EXPECT_EQ(decode(spot, 1000, 800, {}, raised, true).denoiseLumaLevel0, 0.f);
}

// A refused call reports its reason in the status and resets the output. The group has a decodable
// spot 0 and a spot 1 that is not, so the valid indexes are 0 and 1.
TEST(SpotWorkingParameters, SpotsThatCannotBeDecodedAreRejected)
{
    LocalAdjustmentSettings group;
    group.Enabled = true;
    group.Spots.resize(2);
    // Three extents where four are needed, one each for lx, lxL, ly and lyT.
    group.Spots[1].Extents = {150, 150, 150};
    SpotWorkingParameters wp;
    // Stands for a leftover from earlier use. It has to be gone after a refused call, so that a
    // caller does not go on with old geometry.
    wp.xc = 3.f;
    const LocwavCurve curve;
    EXPECT_EQ(decodeSpotParameters(2, 100, 100, group, wp, false, {}, curve, false), SpotDecodeStatus::NoSuchSpot);
    EXPECT_EQ(wp.xc, 0.f);
    // The lower end needs its own check: a signed comparison with the number of spots would accept
    // -1.
    EXPECT_EQ(decodeSpotParameters(-1, 100, 100, group, wp, false, {}, curve, false), SpotDecodeStatus::NoSuchSpot);
    // This index exists, so the status has to name the other reason.
    EXPECT_EQ(decodeSpotParameters(1, 100, 100, group, wp, false, {}, curve, false), SpotDecodeStatus::ShortExtents);
    EXPECT_FALSE(wp.spotActive);
    // The short extents of spot 1 do not hinder spot 0, and the same output struct can be used
    // again after failed calls.
    EXPECT_EQ(decodeSpotParameters(0, 100, 100, group, wp, false, {}, curve, false), SpotDecodeStatus::Decoded);
}
