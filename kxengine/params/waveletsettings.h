// Wavelet levels: the group of the wavelet-levels pass of the final stage,
// which runs only when Enabled is set. Levels count from 0, the finest.
// Lists are flat-curve point lists (kind, then x, y, left and right tangent
// per point; a kind of 0 means no curve), except DiagonalCurvePoints, a
// diagonal curve the final stage builds into a 65536-entry table. Most
// features have a switch (ContrastEnabled, ChromaEnabled, EdgeEnabled,
// ResidualEnabled, FinishingEnabled, ToningEnabled, DenoiseEnabled,
// LevelBlurEnabled) and their values act only while it is set.
// The hue thresholds are in hundredths of a radian of the a/b plane; the
// contrast ranges in percent of a level's reference magnitude.
//
// TenthLevel is an int that allows a tenth level, not a contrast amount of
// its own.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "kxengine/params/fourpointthreshold.h"
#include "kxengine/params/settingsfields.h"

namespace kxengine {

// One int per level 0..8.
using WaveletLevelValues = std::array<int, 9>;

} // namespace kxengine

// Real thresholds compare within 1e-10 per point, by their own equality; the
// right pair only with FourPoints. SpareList is copied but never compared.
#define KX_WAVELET_FIELDS(F)                                                                                       \
    F(std::vector<double>, WavCurvePoints1,                                                                        \
      (std::vector<double>{1.0, 0.0, 0.25, 0.35, 0.35, 0.5, 0.75, 0.35, 0.35, 0.9, 0.0, 0.35, 0.35}),               \
      kxparams::Compared)                                                                                          \
    F(std::vector<double>, WavCurvePoints2,                                                                        \
      (std::vector<double>{1.0, 0.0, 1.0, 0.35, 0.35, 0.5, 1.0, 0.35, 0.35, 1.0, 1.0, 0.35, 0.35}),                 \
      kxparams::Compared)                                                                                          \
    F(std::vector<double>, WavCurvePoints3,                                                                        \
      (std::vector<double>{1.0, 0.0, 1.0, 0.35, 0.35, 0.5, 1.0, 0.35, 0.35, 1.0, 1.0, 0.35, 0.35}),                 \
      kxparams::Compared)                                                                                          \
    F(std::vector<double>, WavblCurvePoints,                                                                       \
      (std::vector<double>{1.0, 0.0, 0.0, 0.0, 0.35, 0.5, 0.0, 0.35, 0.35, 1.0, 0.0, 0.35, 0.35}),                  \
      kxparams::Compared)                                                                                          \
    F(std::vector<double>, SpareList, std::vector<double>(), kxparams::Skipped)                                    \
    F(std::vector<double>, OpacityCurvePointsRG,                                                                   \
      (std::vector<double>{1.0, 0.0, 0.5, 0.35, 0.35, 1.0, 0.5, 0.35, 0.35}), kxparams::Compared)                   \
    F(std::vector<double>, OpacityCurvePointsSH,                                                                   \
      (std::vector<double>{1.0, 0.0, 1.0, 0.35, 0.35, 0.15, 0.9, 0.35, 0.35, 0.4, 0.8, 0.35, 0.35, 0.4, 0.5, 0.35,  \
                           0.35, 0.5, 0.5, 0.35, 0.35, 0.5, 0.2, 0.35, 0.35, 0.8, 0.1, 0.35, 0.35, 1.0, 0.0, 0.35, \
                           0.35}),                                                                                 \
      kxparams::Compared)                                                                                          \
    F(std::vector<double>, OpacityCurvePointsBY,                                                                   \
      (std::vector<double>{1.0, 0.0, 0.5, 0.35, 0.35, 1.0, 0.5, 0.35, 0.35}), kxparams::Compared)                   \
    F(std::vector<double>, OpacityCurvePointsW,                                                                    \
      (std::vector<double>{1.0, 0.0, 0.35, 0.35, 0.0, 0.35, 0.75, 0.35, 0.35, 0.6, 0.75, 0.35, 0.35, 1.0, 0.35,     \
                           0.0, 0.0}),                                                                             \
      kxparams::Compared)                                                                                          \
    F(std::vector<double>, OpacityCurvePointsWL,                                                                   \
      (std::vector<double>{1.0, 0.0, 0.5, 0.35, 0.35, 1.0, 0.5, 0.35, 0.35}), kxparams::Compared)                   \
    F(std::vector<double>, PeriodicCurvePoints1, (std::vector<double>{0.0}), kxparams::Compared)                    \
    F(std::vector<double>, PeriodicCurvePoints2, (std::vector<double>{0.0}), kxparams::Compared)                    \
    F(std::vector<double>, PeriodicCurvePoints3, (std::vector<double>{0.0}), kxparams::Compared)                    \
    F(std::vector<double>, PeriodicCurvePoints4, (std::vector<double>{0.0}), kxparams::Compared)                    \
    F(std::vector<double>, DiagonalCurvePoints, (std::vector<double>{0.0}), kxparams::Compared)                     \
    F(bool, Enabled, false, kxparams::Compared)                                                                    \
    F(bool, BlueHueMedian, false, kxparams::Compared)                                                              \
    F(bool, EdgeMapEnabled, false, kxparams::Compared)                                                             \
    F(bool, DenoiseGainsOnEdges, false, kxparams::Compared)                                                        \
    F(bool, ResidualToning, false, kxparams::Compared)                                                             \
    F(int, ShadowsToningA, 0, kxparams::Compared)                                                                  \
    F(int, ShadowsToningB, 0, kxparams::Compared)                                                                  \
    F(int, MidtonesToningA, 0, kxparams::Compared)                                                                 \
    F(int, MidtonesToningB, 0, kxparams::Compared)                                                                 \
    F(int, HighlightsToningA, 0, kxparams::Compared)                                                               \
    F(int, HighlightsToningB, 0, kxparams::Compared)                                                               \
    F(double, DenoiseBrightnessLevel, 7.0, kxparams::Compared)                                                     \
    F(double, DenoiseLevelFactor, 1.0, kxparams::Compared)                                                         \
    F(double, SpareDenoiseValue, 0.0, kxparams::Compared)                                                          \
    F(double, DenoiseCurveAmount, 0.0, kxparams::Compared)                                                         \
    F(double, DenoiseCurveShape, 0.0, kxparams::Compared)                                                          \
    F(double, ChromaDenoiseBalance, 0.0, kxparams::Compared)                                                       \
    F(double, ChromaDenoiseFine, 0.0, kxparams::Compared)                                                          \
    F(double, ChromaDenoiseCoarse, 0.0, kxparams::Compared)                                                        \
    F(double, ClarityMergeLuminance, 0.0, kxparams::Compared)                                                      \
    F(double, ClarityMergeChroma, 0.0, kxparams::Compared)                                                         \
    F(double, ClarityGuidedFilter, 0.0, kxparams::Compared)                                                        \
    F(double, GuidedFilterRadius, 0.0, kxparams::Compared)                                                         \
    F(double, GuidedFilterBlend, 50.0, kxparams::Compared)                                                         \
    F(int, GuidedFilterEpsilonExponent, 0, kxparams::Compared)                                                     \
    F(double, GuidedFilterLevelAmount, 0.0, kxparams::Compared)                                                    \
    F(bool, EdgeMapTuning, false, kxparams::Compared)                                                              \
    F(bool, HueChromaPlanes, false, kxparams::Compared)                                                            \
    F(bool, SpareSwitch1, false, kxparams::Compared)                                                               \
    F(bool, SpareSwitch2, true, kxparams::Compared)                                                                \
    F(bool, ChromaDirectionalContrast, false, kxparams::Compared)                                                  \
    F(int, ResultBlend, 100, kxparams::Compared)                                                                   \
    F(int, DirectionalContrast, 0, kxparams::Compared)                                                             \
    F(double, SigmaFactor1, 1.0, kxparams::Compared)                                                               \
    F(double, SigmaFactor2, 1.0, kxparams::Compared)                                                               \
    F(double, SigmaFactor3, 1.0, kxparams::Compared)                                                               \
    F(double, SigmaFactor4, 1.0, kxparams::Compared)                                                               \
    F(double, ToningProtectionWidth, 20.0, kxparams::Compared)                                                     \
    F(double, ToningProtection, 0.0, kxparams::Compared)                                                           \
    F(int, DirectionalLevelBalance, 0, kxparams::Compared)                                                         \
    F(bool, ContrastEnabled, false, kxparams::Compared)                                                            \
    F(bool, ChromaEnabled, false, kxparams::Compared)                                                              \
    F(WaveletLevelValues, LevelContrast, WaveletLevelValues(), kxparams::Compared)                                 \
    F(WaveletLevelValues, LevelChroma, WaveletLevelValues(), kxparams::Compared)                                   \
    F(bool, EdgeEnabled, false, kxparams::Compared)                                                                \
    F(bool, LevelBlurEnabled, false, kxparams::Compared)                                                           \
    F(bool, ResidualEnabled, false, kxparams::Compared)                                                            \
    F(bool, FinishingEnabled, false, kxparams::Compared)                                                           \
    F(bool, ToningEnabled, false, kxparams::Compared)                                                              \
    F(bool, DenoiseEnabled, false, kxparams::Compared)                                                             \
    F(bool, ClarityEnabled, false, kxparams::Compared)                                                             \
    F(double, ToningColorLowA, 0.0, kxparams::Compared)                                                            \
    F(double, ToningColorLowB, 0.0, kxparams::Compared)                                                            \
    F(double, ToningColorHighA, 0.0, kxparams::Compared)                                                           \
    F(double, ToningColorHighB, 0.0, kxparams::Compared)                                                           \
    F(int, ScopeLevel, 4, kxparams::Compared)                                                                      \
    F(std::string, LevelScope, "all", kxparams::Compared)                                                          \
    F(std::string, BackgroundChoice, "grey", kxparams::Compared)                                                   \
    F(std::string, TileChoice, "full", kxparams::Compared)                                                         \
    F(std::string, Complexity, "normal", kxparams::Compared)                                                       \
    F(std::string, LevelEmphasis, "12low", kxparams::Compared)                                                     \
    F(std::string, DenoiseChoice, "mix", kxparams::Compared)                                                       \
    F(std::string, ControlChoice, "sli", kxparams::Compared)                                                       \
    F(std::string, StrategyChoice, "cons", kxparams::Compared)                                                     \
    F(std::string, WaveletFilter, "4_", kxparams::Compared)                                                        \
    F(std::string, LinkChoice, "without", kxparams::Compared)                                                      \
    F(std::string, EdgeRadiusChoice, "less", kxparams::Compared)                                                   \
    F(std::string, ClarityChoice, "clari", kxparams::Compared)                                                     \
    F(std::string, SpareChoiceSL, "SL", kxparams::Compared)                                                        \
    F(std::string, SpareChoiceCU, "CU", kxparams::Compared)                                                        \
    F(std::string, RangeChoice, "none", kxparams::Compared)                                                        \
    F(std::string, OpacityControl, "none", kxparams::Compared)                                                     \
    F(std::string, ResidualMethod, "cont", kxparams::Compared)                                                     \
    F(std::string, DirectionScope, "all", kxparams::Compared)                                                      \
    F(std::string, WithChoice, "with", kxparams::Compared)                                                         \
    F(double, ContrastSigmaFactor, 1.0, kxparams::Compared)                                                        \
    F(double, ContrastMeanFactor, 1.0, kxparams::Compared)                                                         \
    F(double, ContrastNoiseProtection, 40.0, kxparams::Compared)                                                   \
    F(int, ResidualShadows, 0, kxparams::Compared)                                                                 \
    F(int, ResidualHighlights, 0, kxparams::Compared)                                                              \
    F(int, ResidualChroma, 0, kxparams::Compared)                                                                  \
    F(int, ResidualBlur, 0, kxparams::Compared)                                                                    \
    F(int, ResidualChromaBlur, 0, kxparams::Compared)                                                              \
    F(double, ResidualStrength, 0.0, kxparams::Compared)                                                           \
    F(double, ResidualEdgeStopping, 1.4, kxparams::Compared)                                                       \
    F(double, ResidualScale, 1.0, kxparams::Compared)                                                              \
    F(double, ResidualGamma, 1.0, kxparams::Compared)                                                              \
    F(int, TenthLevel, 0, kxparams::Compared)                                                                      \
    F(double, ResidualHueProtection, 0.0, kxparams::Compared)                                                      \
    F(int, LevelCount, 7, kxparams::Compared)                                                                      \
    F(int, ChromaRangeSplitLevel, 5, kxparams::Compared)                                                           \
    F(int, ChromaLinkStrength, 0, kxparams::Compared)                                                              \
    F(int, ContrastRangeFineLevels, 4, kxparams::Compared)                                                         \
    F(int, ContrastRangeCoarseLevel, 5, kxparams::Compared)                                                        \
    F(int, EdgeSensitivity, 90, kxparams::Compared)                                                                \
    F(int, EdgeThreshold, 20, kxparams::Compared)                                                                  \
    F(int, EdgeMapGain, 0, kxparams::Compared)                                                                     \
    F(int, EdgeDirectionThreshold, 60, kxparams::Compared)                                                         \
    F(int, EdgeDirectionGain, 10, kxparams::Compared)                                                              \
    F(int, ResidualContrast, 0, kxparams::Compared)                                                                \
    F(int, EdgeRadius, 15, kxparams::Compared)                                                                     \
    F(double, EdgeSigmaFactor, 1.0, kxparams::Compared)                                                            \
    F(int, EdgeAmount, 0, kxparams::Compared)                                                                      \
    F(int, repart, 10, kxparams::Compared)                                                                         \
    F(int, ResidualShadowsTonalWidth, 30, kxparams::Compared)                                                      \
    F(int, ResidualHighlightsTonalWidth, 70, kxparams::Compared)                                                   \
    F(int, ResidualShadowsHighlightsRadius, 40, kxparams::Compared)                                                \
    F(double, SkinProtection, 0.0, kxparams::Compared)                                                             \
    F(double, ChromaLevelBlur, 0.0, kxparams::Compared)                                                            \
    F(double, LevelBlurSigmaFactor, 1.0, kxparams::Compared)                                                       \
    F(FourPointThreshold<int>, SkinHueRange, (FourPointThreshold<int>(-5, 25, 170, 120, false)),                    \
      kxparams::Compared)                                                                                          \
    F(FourPointThreshold<int>, ResidualHueRange, (FourPointThreshold<int>(-260, -250, -130, -140, false)),          \
      kxparams::Compared)                                                                                          \
    F(FourPointThreshold<int>, ContrastRangeFine, (FourPointThreshold<int>(50, 75, 100, 98, false)),                \
      kxparams::Compared)                                                                                          \
    F(FourPointThreshold<int>, ContrastRangeCoarse, (FourPointThreshold<int>(0, 2, 50, 25, false)),                 \
      kxparams::Compared)                                                                                          \
    F(FourPointThreshold<int>, ChromaRangeCoarse, (FourPointThreshold<int>(0, 2, 30, 20, false)),                   \
      kxparams::Compared)                                                                                          \
    F(FourPointThreshold<int>, ChromaRangeFine, (FourPointThreshold<int>(30, 45, 130, 100, false)),                 \
      kxparams::Compared)                                                                                          \
    F(FourPointThreshold<int>, SpareRange, (FourPointThreshold<int>(0, 10, 75, 40, false)), kxparams::Compared)     \
    F(FourPointThreshold<double>, DenoiseLevel1, (FourPointThreshold<double>(0.0, 0.0, false)), kxparams::Compared) \
    F(FourPointThreshold<double>, DenoiseLevel2, (FourPointThreshold<double>(0.0, 0.0, false)), kxparams::Compared) \
    F(FourPointThreshold<double>, DenoiseLevel3, (FourPointThreshold<double>(0.0, 0.0, false)), kxparams::Compared) \
    F(FourPointThreshold<double>, DenoiseLevel4, (FourPointThreshold<double>(0.0, 0.0, false)), kxparams::Compared) \
    F(FourPointThreshold<double>, DenoiseCoarseLevels, (FourPointThreshold<double>(0.0, 0.0, false)),               \
      kxparams::Compared)                                                                                          \
    F(FourPointThreshold<double>, DenoiseExpertFactors, (FourPointThreshold<double>(1.0, 1.0, false)),              \
      kxparams::Compared)

namespace kxengine {

// These declarations let buildCurves take the curves by reference without including
// kxengine/curves/lookupcurves.h here. Code that creates a curve or calls its methods needs the
// full definition, which is why waveletsettings.cpp includes that header. They must stay in
// namespace kxengine, since the same names declared elsewhere would be different types and the
// calls would no longer match. WavCurve takes three lists. The default WavCurvePoints1 has 13
// numbers: kind 1.0, then three points of four numbers, (0.0, 0.25), (0.5, 0.75) and (0.9, 0.0),
// each with both tangents 0.35. The other two lists stay at height 1.0 at x 0.0, 0.5 and 1.0.
class WavCurve;
// Filled from WavblCurvePoints, whose default has kind 1.0 and three points at x 0.0, 0.5 and 1.0,
// all at height 0.0. That is not the same as having no curve: kind 1.0 lies between 0 and 2, so
// the list is accepted, whereas {0.0} or an empty list leaves the curve empty. Code that asks
// whether the curve is empty can therefore tell a zero-height default from a curve that was turned
// off. The first point has a left tangent of 0.0 and a right one of 0.35; the other tangents are
// 0.35.
class Wavblcurve;
// Filled from OpacityCurvePointsRG. Its default has nine numbers, kind 1.0 and the two points
// (0.0, 0.5) and (1.0, 0.5), so it starts and ends at height 0.5. A well-formed list holds 1 + 4n
// numbers for n points: 9 for two, 13 for three, 17 for four. Dropping one number in the middle
// shifts all that follow, so the next point's x would be taken for a tangent and its height for an
// x. Add or remove points in whole groups of four.
class WavOpacityCurveRG;
// Filled from OpacityCurvePointsSH, whose default has 33 numbers: the kind and eight points
// falling from height 1.0 at x 0.0 to 0.0 at x 1.0. Two x values occur twice, which makes steps:
// at 0.4 the height goes from 0.8 to 0.5, and at 0.5 from 0.5 to 0.2, with 0.5 held between them.
// The order of points in the list therefore carries meaning. Sorting them by x without keeping the
// order of equal ones could turn a step round, and merging points of equal x would remove it.
class WavOpacityCurveSH;
// Filled from OpacityCurvePointsBY, whose default holds the same nine numbers as
// OpacityCurvePointsRG. The two lists are still independent: editing one leaves the other as it
// was, and equality checks both. Because the defaults match, a mix-up between the RG and BY lists
// in buildCurves would not show with default settings; it appears only once one of the lists has
// been edited. To check a change to that pairing, use lists that differ, for example heights of
// 0.5 in one and 0.7 in the other.
class WavOpacityCurveBY;
// Filled from OpacityCurvePointsW. Its default has 17 numbers, kind 1.0 and four points: (0.0,
// 0.35), (0.35, 0.75), (0.6, 0.75) and (1.0, 0.35). The control points rise from 0.35 to 0.75,
// keep that height from x 0.35 to 0.6, and come back to 0.35. The tangents are not uniform here:
// the first point has 0.35 on the left and 0.0 on the right, the two middle points have 0.35 on
// both sides, and the last has 0.0 on both. Copying the 0.35 pairs of the other lists into the end
// points would change the default.
class WavOpacityCurveW;
// Filled from OpacityCurvePointsWL, a list of its own and not a variant of OpacityCurvePointsW:
// its default is the two-point list at height 0.5 that RG and BY also start from. It is the last
// curve buildCurves fills. Since a rejected list also drops the earlier table, a caller can pass
// the same nine curve objects again for another render without clearing them first. If a list
// changes from kind 1.0 to 0.0 between two calls, its curve ends up empty and does not keep the
// old shape.
class WavOpacityCurveWL;

// Holds 15 point lists, of which buildCurves handles nine. The four PeriodicCurvePoints lists,
// DiagonalCurvePoints and SpareList are not touched by it, so a new list needs its own line there,
// or another builder, before it yields a curve. buildCurves tests no switch, not even Enabled;
// that decision is the caller's. LevelContrast and LevelChroma start as nine zeros, because
// WaveletLevelValues() value-initialises the array. Their valid indexes are 0 to 8 whatever
// LevelCount says, and operator[] of std::array does not check, so a loop that also handles a
// tenth level must not index them with 9.
struct WaveletSettings {
    // Each entry expands twice: F(int, ResultBlend, 100, kxparams::Compared) gives the member "int
    // ResultBlend = 100;" and the term "&&(kxparams::Compared)(ResultBlend, other.ResultBlend)" in
    // a chain that starts with true. The line must stay inside namespace kxengine, where the
    // unqualified names in the list resolve. WaveletLevelValues is an alias because the comma in
    // std::array<int, 9> would split a macro argument. Equality is not transitive: DenoiseLevel1
    // values of 0.0, 0.8e-10 and 1.6e-10 match neighbour to neighbour, but the first and last
    // differ. A NaN in a plain double such as SigmaFactor1 makes a group unequal even to its own
    // copy.
    KX_SETTINGS_FIELDS(WaveletSettings, KX_WAVELET_FIELDS)

    // Fills each curve from its list, in this order: WavCurvePoints1..3 into
    // the three WavCurve, WavblCurvePoints, then OpacityCurvePointsRG, SH,
    // BY, W and WL. A list that is empty or whose kind is not strictly
    // between 0 and 2 leaves its curve empty, dropping any earlier table.
    // The final stage calls it once per render while Enabled is set.
    void buildCurves(WavCurve& levelCurve, WavCurve& denoiseCurve, WavCurve& denoiseCurve2, Wavblcurve& blurCurve,
                     WavOpacityCurveRG& opacityRG, WavOpacityCurveSH& opacitySH, WavOpacityCurveBY& opacityBY,
                     WavOpacityCurveW& opacityW, WavOpacityCurveWL& opacityWL) const;
};

} // namespace kxengine
