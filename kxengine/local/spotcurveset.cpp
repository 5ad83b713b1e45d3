// Building the curves and tables of one local-adjustment spot.
#include "kxengine/local/spotcurveset.h"

#include <vector>

#include "kxengine/curves/exposuretonecurves.h"
#include "kxengine/curves/labcurvebuilders.h"
#include "kxengine/params/localadjustmentspot.h"

namespace kxengine {

namespace {

// One entry for each 16-bit value, so a channel or a doubled lightness can index a table directly.
constexpr int kTableEntries = 65536;

// The curve families report a built curve in three ways; each answers here
// whether its table ends in use.
bool buildCurve(LocalResultLookupCurve& curve, const std::vector<double>& points)
{
    // The three overloads let buildMask and buildCurves treat every curve type alike; the curve's
    // base type picks the one that runs.
    return curve.buildFromControlPoints(points);
}

bool buildCurve(LocalFlagLookupCurve& curve, const std::vector<double>& points)
{
    // Starts as false so that the flag has a defined value whatever the builder does with it.
    bool built = false;
    curve.buildFromControlPoints(points, built);
    return built;
}

bool buildCurve(LocalPlainLookupCurve& curve, const std::vector<double>& points)
{
    curve.buildFromControlPoints(points);
    // The flag must be read after the build, since the set is reused and before it the curve still
    // describes the previous spot.
    return curve.isInUse();
}

// A template because the tools' masks use different curve types. The lists come in the order
// chroma, lightness, hue; they share one type, so a swapped pair would compile and feed the wrong
// curves.
template <class Mask>
void buildMask(Mask& mask, const std::vector<double>& chroma, const std::vector<double>& lightness,
               const std::vector<double>& hue)
{
    mask.chromaInUse = buildCurve(mask.chroma, chroma);
    mask.lightnessInUse = buildCurve(mask.lightness, lightness);
    mask.hueInUse = buildCurve(mask.hue, hue);
}

} // namespace

SpotCurveSet::SpotCurveSet()
{
    for (LUTf& table : diagonalTables) {
        table.allocate(kTableEntries, 0);
    }
    // The four exposure tables stand outside the diagonal array, so the loop above does not reach
    // them.
    highlightTable.allocate(kTableEntries, 0);
    shadowTable.allocate(kTableEntries, 0);
    toneTable.allocate(kTableEntries, 0);
    lightnessTable.allocate(kTableEntries, 0);
}

// Rebuilds every curve and diagonal table along with its flag, including those whose list is
// empty, so nothing of the previous spot remains in them. The exposure tables are left to
// buildToneTables.
void SpotCurveSet::buildCurves(const LocalAdjustmentSpot& spot)
{
    lightnessByHueInUse = buildCurve(lightnessByHue, spot.LHCurve);
    hueByHueInUse = buildCurve(hueByHue, spot.HHCurve);
    chromaByHueInUse = buildCurve(chromaByHue, spot.CHCurve);
    // The results of the two retinex curves are dropped: the set keeps no flag for them, and the
    // retinex step receives the curves themselves.
    buildCurve(retinexTransmission, spot.RetinexTransmissionCurve);
    buildCurve(retinexGain, spot.RetinexGainCurve);

    // This second hue curve has its own list and flag, apart from the hue curve inside the
    // colour-and-light mask.
    colorLightHue2InUse = buildCurve(colorLightHue2, spot.ColorLightHHMaskCurve2);
    buildMask(colorLightMask, spot.ColorLightCCMaskCurve, spot.ColorLightLLMaskCurve, spot.ColorLightHHMaskCurve);
    buildMask(exposureMask, spot.ExposureCCMaskCurve, spot.ExposureLLMaskCurve, spot.ExposureHHMaskCurve);
    buildMask(shadowsHighlightsMask, spot.ShadowsHighlightsCCMaskCurve, spot.ShadowsHighlightsLLMaskCurve,
              spot.ShadowsHighlightsHHMaskCurve);
    buildMask(vibranceMask, spot.VibranceCCMaskCurve, spot.VibranceLLMaskCurve, spot.VibranceHHMaskCurve);
    buildMask(blurNoiseMask, spot.BlurNoiseCCMaskCurve, spot.BlurNoiseLLMaskCurve, spot.BlurNoiseHHMaskCurve);
    buildMask(toneMappingMask, spot.ToneMappingCCMaskCurve, spot.ToneMappingLLMaskCurve,
              spot.ToneMappingHHMaskCurve);
    buildMask(retinexMask, spot.RetinexCCMaskCurve, spot.RetinexLLMaskCurve, spot.RetinexHHMaskCurve);
    buildMask(localContrastMask, spot.LocalContrastCCMaskCurve, spot.LocalContrastLLMaskCurve,
              spot.LocalContrastHHMaskCurve);
    buildMask(detailLevelsMask, spot.DetailLevelsCCMaskCurve, spot.DetailLevelsLLMaskCurve,
              spot.DetailLevelsHHMaskCurve);
    buildMask(commonMask, spot.CommonMaskCCCurve, spot.CommonMaskLLCurve, spot.CommonMaskHHCurve);
    commonMaskHue2InUse = buildCurve(commonMaskHue2, spot.CommonMaskHHCurve2);

    // The order must follow the WaveletCurve enum, because the index is the only link between a
    // list and its role. Position 6, BlurNoiseWaveletCurve1, is what denoiseLevelCurve() returns.
    // An enum entry added without a list here would leave a null pointer for the loop to
    // dereference.
    const std::vector<double>* waveletLists[WaveletCurveCount] = {
        &spot.WaveletCurve1,          &spot.WaveletCurve2,           &spot.WaveletCurve3,
        &spot.WaveletCurve4,          &spot.WaveletCurve5,           &spot.WaveletCurve6,
        &spot.BlurNoiseWaveletCurve1, &spot.BlurNoiseWaveletCurve2,  &spot.ColorLightWaveletCurve,
        &spot.CommonMaskWaveletCurve,
    };
    for (int i = 0; i < WaveletCurveCount; ++i) {
        waveletInUse[i] = buildCurve(wavelet[i], *waveletLists[i]);
    }

    // The order must follow the DiagonalTable enum in the same way. Position 4,
    // ColorLightDiagonalCurve5, becomes ColorLightTable5, which the colour-and-light steps read as
    // the RGB curve.
    const std::vector<double>* diagonalLists[DiagonalTableCount] = {
        &spot.ColorLightDiagonalCurve1, &spot.ColorLightDiagonalCurve2, &spot.ColorLightDiagonalCurve3,
        &spot.ColorLightDiagonalCurve4, &spot.ColorLightDiagonalCurve5, &spot.ColorLightDiagonalCurve6,
        &spot.ExposureDiagonalCurve1,   &spot.ExposureDiagonalCurve2,   &spot.ShadowsHighlightsDiagonalCurve,
        &spot.VibranceDiagonalCurve,    &spot.BlurNoiseDiagonalCurve,   &spot.ToneMappingDiagonalCurve,
        &spot.RetinexDiagonalCurve,     &spot.LocalContrastDiagonalCurve, &spot.DetailLevelsDiagonalCurve,
        &spot.CommonMaskDiagonalCurve,
    };
    for (int i = 0; i < DiagonalTableCount; ++i) {
        // Each table is filled in place and the returned flag tells whether it is in use. Readers
        // must check the flag before using the table.
        diagonalInUse[i] = buildCurveLut(*diagonalLists[i], diagonalTables[i], 1);
    }
}

// Separate from buildCurves because it also needs the spot's mean luminance. It fills the four
// exposure tables, which have no in-use flags. One of them, lightnessTable, is what colour and
// light later applies for its lightness and contrast amounts.
void SpotCurveSet::buildToneTables(const LocalAdjustmentSpot& spot, const LUTu& histogram, float meanLuminance)
{
    double black = spot.Black;
    // Only a negative black with this exact method text is changed. A black of -2000 becomes
    // -3000, passed on as about -0.046 after the division by 65535; a positive black passes
    // unscaled.
    if (black < 0.0 && spot.ExposureMethod == "pde") {
        black *= 1.5;
    }
    buildSpotToneCurves(spot.ExposureCompensation, black / 65535.0, spot.HighlightCompression,
                        spot.HighlightCompressionThreshold, spot.ShadowCompression, spot.Brightness, spot.Contrast,
                        histogram, highlightTable, shadowTable, toneTable, lightnessTable, meanLuminance, 1);
}

} // namespace kxengine
