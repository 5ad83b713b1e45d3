// Builds the working record of the wavelet-levels pass from the group.
#include "kxengine/wavelets/waveletlevelsettings.h"

#include <algorithm>
#include <initializer_list>
#include <string>
#include <utility>

#include "kxengine/curves/lookupcurves.h"
#include "kxengine/params/waveletsettings.h"

namespace kxengine {

namespace {

using Words = std::initializer_list<std::pair<const char*, int>>;

// The code of text among words; a text that matches none keeps code.
void codeOf(const std::string& text, Words words, int& code)
{
    // The comparison is exact, including case. Because an unmatched text changes nothing, callers
    // set the wanted fallback in code first.
    for (const auto& [word, value] : words) {
        if (text == word) {
            code = value;
            return;
        }
    }
}

// Fixes the order used by all four-value ranges of the record: bottom left, top left, bottom
// right, top right.
template <typename T>
void toFloats(const FourPointThreshold<T>& range, float scale, float out[4])
{
    out[0] = static_cast<float>(range.BottomLeft) * scale;
    out[1] = static_cast<float>(range.TopLeft) * scale;
    out[2] = static_cast<float>(range.BottomRight) * scale;
    out[3] = static_cast<float>(range.TopRight) * scale;
}

// A unit curve's table at the nine level positions, centred on 0.5 and
// scaled to -100..100.
template <typename Curve>
bool sampleOpacity(const Curve& curve, float out[9])
{
    // Nine positions about 62.5 apart, which spread the levels evenly over the table from 0 to
    // 500.
    constexpr float positions[9] = {0.f, 62.f, 125.f, 187.f, 250.f, 312.f, 375.f, 438.f, 500.f};
    // An unused curve yields zeros, the neutral amount, together with false, so the output is
    // defined either way.
    if (!curve.isInUse()) {
        std::fill(out, out + 9, 0.f);
        return false;
    }
    for (int k = 0; k < 9; ++k) {
        // 0.5 becomes 0, 0.75 becomes 50, and the ends 0 and 1 become -100 and 100.
        out[k] = (curve[positions[k]] - 0.5f) * 200.f;
    }
    return true;
}

// A curve that is 1 everywhere would change nothing as a factor, so it counts as inactive even
// when it is in use. One entry that is not exactly 1 is enough to activate it.
bool differsFromOne(const WavCurve& curve)
{
    if (!curve.isInUse()) {
        return false;
    }
    for (int i = 0; i < 500; ++i) {
        if (curve.lutCurve[i] != 1.f) {
            return true;
        }
    }
    return false;
}

// Turns the text choices into integer codes and flags. A text without a match leaves the field at
// the record's default, except where a fallback is set just before the call.
void codeOptions(const WaveletSettings& g, WaveletLevelSettings& s)
{
    codeOf(g.Complexity, {{"normal", 0}, {"expert", 1}}, s.complexity);
    codeOf(g.EdgeRadiusChoice, {{"more", 1}, {"none", 2}, {"less", 3}}, s.edgeRampMode);
    // One text feeds two fields: "none" or an unknown text gives inactive with mode 0, "low"
    // active with mode 0 and "high" active with mode 1. Read the mode only together with the flag.
    int lowHigh = -1;
    codeOf(g.RangeChoice, {{"none", -1}, {"low", 0}, {"high", 1}}, lowHigh);
    s.edgeLowHighActive = lowHigh >= 0;
    s.edgeLowHighMode = std::max(lowHigh, 0);
    codeOf(g.ResidualMethod, {{"cont", 1}, {"tm", 2}}, s.residualMethod);
    codeOf(g.LevelEmphasis, {{"equ", 0}, {"high", 1}, {"low", 2}, {"12high", 3}, {"12low", 4}},
           s.denoiseLevelEmphasis);
    codeOf(g.DenoiseChoice, {{"nois", 0}, {"mix", 1}, {"mix7", 2}, {"den", 3}}, s.denoiseStatsSource);
    codeOf(g.StrategyChoice, {{"cons", 0}, {"agre", 1}}, s.denoiseAggressive);
    codeOf(g.ControlChoice, {{"sli", 0}, {"cur", 1}}, s.denoiseCurveMode);
    // Any text but "none" switches toning on, while the mode changes only for "sli" and "cur".
    s.toningEnabled = g.OpacityControl != "none";
    codeOf(g.OpacityControl, {{"sli", 1}, {"cur", 2}}, s.toningMode);
    codeOf(g.BackgroundChoice, {{"black", 0}, {"grey", 1}, {"resid", 2}}, s.selectionBackground);
    // The fallback for texts not listed. The listed ones map to their number plus 2, so "4_" gives
    // a length of 6.
    s.filterLength = 16;
    codeOf(g.WaveletFilter, {{"2_", 4}, {"4_", 6}, {"6_", 8}, {"10_", 12}}, s.filterLength);
    codeOf(g.LinkChoice, {{"with", 1}, {"link", 2}}, s.chromaMode);
    s.curveWithRanges = g.WithChoice == "with";
    s.bigTiles = g.TileChoice == "big";
    s.wholePicture = g.TileChoice == "full";
    // Held as an int because codeOf writes through an int reference; it is cast back to the enum
    // afterwards.
    int selection = static_cast<int>(LevelSelection::One); // an unknown text acts as "one"
    codeOf(g.LevelScope,
           {{"all", static_cast<int>(LevelSelection::All)}, {"one", static_cast<int>(LevelSelection::One)},
            {"inf", static_cast<int>(LevelSelection::Below)}, {"sup", static_cast<int>(LevelSelection::Above)}},
           selection);
    s.selection = static_cast<LevelSelection>(selection);
    codeOf(g.DirectionScope, {{"one", 1}, {"two", 2}, {"thr", 3}}, s.selectedDirection);
}

void copyScalars(const WaveletSettings& g, WaveletLevelSettings& s)
{
    s.levelThresholdScale = static_cast<float>(g.ContrastSigmaFactor);
    s.chromaRangeLevels = g.ChromaRangeSplitLevel;
    s.chromaLinkStrength = g.ChromaLinkStrength;
    s.chromaBlurStrength = static_cast<float>(g.ChromaLevelBlur / 100.0);
    s.residualContrast = g.ResidualContrast;
    s.residualShadowTonalWidth = static_cast<float>(g.ResidualShadowsTonalWidth);
    s.residualHighlightTonalWidth = static_cast<float>(g.ResidualHighlightsTonalWidth);
    s.residualShadows = static_cast<float>(g.ResidualShadows);
    s.residualHighlights = static_cast<float>(g.ResidualHighlights);
    s.residualBlur = static_cast<float>(g.ResidualBlur);
    s.chromaResidualBlur = static_cast<float>(g.ResidualChromaBlur);
    s.blurThresholdScale = static_cast<float>(g.LevelBlurSigmaFactor);
    s.residualShadowHighlightRadius = static_cast<float>(g.ResidualShadowsHighlightsRadius);
    s.chromaResidualContrast = static_cast<float>(g.ResidualChroma);
    s.hueProtectionStrength = static_cast<float>(g.ResidualHueProtection);
    // The hue ranges are stored as hundredths, so 150 becomes 1.5; the contrast ranges below keep
    // their scale.
    toFloats(g.SkinHueRange, 0.01f, s.hueRangeA);
    toFloats(g.ResidualHueRange, 0.01f, s.hueRangeB);
    toFloats(g.ContrastRangeFine, 1.f, s.contrastRangeA);
    toFloats(g.ContrastRangeCoarse, 1.f, s.contrastRangeB);
    // Lets the loops below index the five separate group fields as bands.
    const FourPointThreshold<double>* bands[5] = {&g.DenoiseLevel1, &g.DenoiseLevel2, &g.DenoiseLevel3,
                                                  &g.DenoiseLevel4, &g.DenoiseCoarseLevels};
    // Stops at four because the bottom left value of the fifth band is no boost: it goes to
    // denoiseThresholdB, divided by 100.
    for (int k = 0; k < 4; ++k) {
        s.denoiseLevelBoost[k] = static_cast<float>(bands[k]->BottomLeft);
    }
    for (int k = 0; k < 5; ++k) {
        s.denoiseLevelStrength[k] = static_cast<float>(bands[k]->TopLeft);
    }
    s.denoiseThresholdB = static_cast<float>(g.DenoiseCoarseLevels.BottomLeft / 100.0);
    toFloats(g.ChromaRangeCoarse, 1.f, s.chromaRangeLow);
    toFloats(g.ChromaRangeFine, 1.f, s.chromaRangeHigh);
    s.edgeRadius = g.EdgeRadius;
    s.edgeThresholdScale = static_cast<float>(g.EdgeSigmaFactor);
    s.edgeStrength = g.EdgeAmount;
    s.repart = g.repart;
    // Changes a count starting at 1 into an index starting at 0, so 3 becomes 2; edgeLevelLimit on
    // the next line is copied without that shift.
    s.edgeRangeLevel = g.ContrastRangeFineLevels - 1;
    s.edgeLevelLimit = g.ContrastRangeCoarseLevel;
    s.avoidColourShift = g.HueChromaPlanes;
    // A percentage limited to 0..1: 40 gives 0.4, 150 gives 1, and negative values give 0.
    s.lastLevelBlend = g.ResultBlend > 0 ? std::min(static_cast<float>(g.ResultBlend / 100.0), 1.f) : 0.f;
    s.edgeMapEnabled = g.EdgeMapEnabled;
    s.edgeGradient = static_cast<float>(g.EdgeSensitivity);
    s.edgeThreshold = static_cast<float>(g.EdgeThreshold);
    s.edgeOffset = static_cast<float>(g.EdgeMapGain);
    s.denoiseBoostOff = g.DenoiseGainsOnEdges;
    // Negative strengths count as set too. planLumaLevels uses this flag to decide whether the
    // residual needs the full decomposition.
    s.residualStrengthSet = g.ResidualStrength != 0.0;
    s.chromaToningActive = g.ChromaDirectionalContrast;
    s.residualStrength = static_cast<float>(g.ResidualStrength);
    s.toningStrength = static_cast<float>(g.DirectionalContrast);
    s.sigmaScaleFinal = static_cast<float>(g.SigmaFactor1);
    s.sigmaScaleOpacity = static_cast<float>(g.SigmaFactor2);
    s.sigmaScaleChroma = static_cast<float>(g.SigmaFactor3);
    s.sigmaScaleEdge = static_cast<float>(g.SigmaFactor4);
    s.toningLevels = g.DirectionalLevelBalance;
    // Within each tonal range B comes before A, so index 0 is the B value of the highlights and
    // index 5 the A value of the shadows. Code reading residualToning depends on this order.
    const int toning[6] = {g.HighlightsToningB, g.HighlightsToningA, g.MidtonesToningB,
                           g.MidtonesToningA,   g.ShadowsToningB,    g.ShadowsToningA};
    std::copy(toning, toning + 6, s.residualToning);
    s.residualToningEnabled = g.ResidualToning;
    s.contrastEnabled = g.ContrastEnabled;
    s.chromaEnabled = g.ChromaEnabled;
    s.edgeEnabled = g.EdgeEnabled;
    s.residualEnabled = g.ResidualEnabled;
    s.finishingEnabled = g.FinishingEnabled;
    s.toningOpacityEnabled = g.ToningEnabled;
    s.denoiseEnabled = g.DenoiseEnabled;
    s.levelBlurEnabled = g.LevelBlurEnabled;
    s.levelCount = g.LevelCount;
    s.edgeLimitsCustom = g.EdgeMapTuning;
    // The group's own limits count only with the tuning switch on; otherwise the fixed 60 and 10
    // apply, whatever values the group holds.
    s.edgeLowLimit = g.EdgeMapTuning ? static_cast<float>(g.EdgeDirectionThreshold) : 60.f;
    s.edgeHighLimit = g.EdgeMapTuning ? static_cast<float>(g.EdgeDirectionGain) : 10.f;
    s.lumaNoiseProfile = static_cast<float>(g.DenoiseBrightnessLevel);
    s.chromaDenoiseBalance = static_cast<float>(g.ChromaDenoiseBalance);
    // Stored in tenths, so 25 becomes 2.5. Either chroma amount above 0 makes planLumaLevels plan
    // at least 7 levels, unless the finishing level blend sets the count.
    s.chromaDenoiseFine = static_cast<float>(g.ChromaDenoiseFine / 10.0);
    s.chromaDenoiseCoarse = static_cast<float>(g.ChromaDenoiseCoarse / 10.0);
    s.toningSaturation = static_cast<float>(g.ToningProtectionWidth);
    s.toningBalance = static_cast<float>(g.ToningProtection);
    s.denoiseBlendNormal = static_cast<float>(g.DenoiseLevelFactor);
    s.denoiseBlendFine = static_cast<float>(g.DenoiseExpertFactors.TopLeft);
    s.denoiseBlendCoarse = static_cast<float>(g.DenoiseExpertFactors.BottomLeft);
    s.denoiseThresholdA = static_cast<float>(g.DenoiseCurveAmount / 100.0);
    s.denoiseThresholdC = static_cast<float>(g.DenoiseCurveShape);
    // Levels are counted from 1 in the group and from 0 here, so 1 becomes 0. The value 0 stands
    // for index 4, the same level as 5.
    s.selectedLevel = g.ScopeLevel == 0 ? 4 : g.ScopeLevel - 1;
    s.contrastThresholdOffset = static_cast<float>(g.ContrastMeanFactor);
    s.smallDetailProtection = static_cast<float>(g.ContrastNoiseProtection);
    s.residualEdgeStopping = static_cast<float>(g.ResidualEdgeStopping);
    s.residualScale = static_cast<float>(g.ResidualScale);
    s.residualGamma = static_cast<float>(g.ResidualGamma);
    s.skinProtection = static_cast<float>(g.SkinProtection);
    s.lumaPreFilter = g.BlueHueMedian;
    // Anything above 0 also makes planLumaLevels use the full level count, since the finishing
    // filter then blends by level.
    s.finishLevelBlend = static_cast<float>(g.GuidedFilterLevelAmount / 100.0);
}

// Fine levels of a preview (scale 2^k / skip below 1) keep part of their
// amounts: 0.4 of the scale at level 0, 0.9 of it above.
void dampByScale(WaveletLevelSettings& s, int skip)
{
    // At skip 4, level 0 has scale 0.25 and keeps 0.25 * 0.4 = 0.1 of its amounts, level 1 keeps
    // 0.5 * 0.9 = 0.45, and level 2 with scale 1 is left alone. At skip 1 nothing changes.
    for (int k = 0; k < 10; ++k) {
        const float scale = static_cast<float>(1 << k) / static_cast<float>(skip);
        if (scale >= 1.f) {
            continue;
        }
        const float factor = scale * (k == 0 ? 0.4f : 0.9f);
        s.levelContrast[k] *= factor;
        // Only the contrast has a tenth entry; the opacity tables hold nine, so index 9 would run
        // past their end.
        if (k < 9) {
            s.chromaByLevel[k] *= factor;
            s.opacityRedGreen[k] *= factor;
            s.opacityBlueYellow[k] *= factor;
        }
    }
}

// The colour ranges of the opacity toning, in double from the float-rounded
// constants.
void toningConstants(const WaveletSettings& g, WaveletLevelSettings& s)
{
    // The product is about 41932.8, just under the toningChromaLimit set below.
    s.toningChromaScale = 12800.f * 3.276f;
    s.toningUnit = 3.276f;
    s.toningChromaLimit = 41950.f;
    const double scale = s.toningChromaScale;
    const double unit = s.toningUnit;
    const double redGreenLow = g.ToningColorLowA, blueYellowLow = g.ToningColorLowB;
    const double redGreenHigh = g.ToningColorHighA, blueYellowHigh = g.ToningColorHighB;
    // Slope and offset form a line over chroma: at 0 it yields low / 3.276 and at
    // toningChromaScale it yields high / 3.276. With low 0 and high 100 it ends near 30.5.
    s.toningRedGreenSlope = static_cast<float>((redGreenHigh - redGreenLow) / scale / unit);
    // Divides by the double 3.276 and not by unit, which carries the float rounding; exchanging
    // them would shift the last digits.
    s.toningRedGreenOffset = static_cast<float>(redGreenLow / 3.276);
    s.toningBlueYellowSlope = static_cast<float>((blueYellowHigh - blueYellowLow) / scale / unit);
    s.toningBlueYellowOffset = static_cast<float>(blueYellowLow / 3.276);
    // The limits are multiplied by 3.276 where the offsets are divided by it, so 100 becomes
    // 327.6; the two sets are not interchangeable.
    s.toningRedGreenHigh = static_cast<float>(redGreenHigh * 3.276);
    s.toningRedGreenLow = static_cast<float>(redGreenLow * 3.276);
    s.toningBlueYellowHigh = static_cast<float>(blueYellowHigh * 3.276);
    s.toningBlueYellowLow = static_cast<float>(blueYellowLow * 3.276);
}

} // namespace

// Fills the record in a fixed order: codes and scalars first, since complexity and levelCount are
// needed further down, then curves and level amounts, and the preview damping once all the amounts
// it scales are in place.
WaveletLevelSettings buildWaveletLevelSettings(const WaveletSettings& group, const WavCurve& levelCurve,
                                               const WavCurve& denoiseCurve, const WavCurve& denoiseCurve2,
                                               const WavOpacityCurveRG& opacityRG, const WavOpacityCurveBY& opacityBY,
                                               const WavOpacityCurveWL& opacityWL, int skip)
{
    WaveletLevelSettings s;
    codeOptions(group, s);
    copyScalars(group, s);
    s.opacityRedGreenActive = sampleOpacity(opacityRG, s.opacityRedGreen);
    s.opacityBlueYellowActive = sampleOpacity(opacityBY, s.opacityBlueYellow);
    s.levelCurveActive = levelCurve.isInUse();
    s.finalOpacityActive = opacityWL.isInUse();
    s.denoiseCurveActive = differsFromOne(denoiseCurve);
    // With complexity "normal" the second curve stands for the first.
    const WavCurve& second = s.complexity == 0 ? denoiseCurve : denoiseCurve2;
    // The second curve has to be in use itself even when the first one's table is the one being
    // compared with 1.
    s.denoiseCurveSecondActive = denoiseCurve2.isInUse() && differsFromOne(second);
    // Limits the copy to the nine regular levels. Levels from levelCount on are not copied and
    // keep the record's defaults.
    const int levels = std::clamp(s.levelCount, 0, 9);
    for (int k = 0; k < levels; ++k) {
        s.levelContrast[k] = static_cast<float>(group.LevelContrast[static_cast<std::size_t>(k)]);
        s.chromaByLevel[k] = static_cast<float>(group.LevelChroma[static_cast<std::size_t>(k)]);
    }
    // Copied whatever the level count is; waveletImageLevelLimit decides whether the tenth level
    // is really used.
    s.levelContrast[9] = static_cast<float>(group.TenthLevel);
    // Scales the arrays in place, so it must run exactly once and after the opacity tables and
    // level amounts are filled; a second call would damp the fine levels again.
    dampByScale(s, std::max(1, skip));
    toningConstants(group, s);
    return s;
}

} // namespace kxengine
