// Field lists of a local-adjustment spot, one X-macro per section (see
// settingsfields.h): the identity and geometry of the spot, then its twelve
// local tools and the common mask, in record order. Each tool section has an
// enable switch; nothing of a tool runs unless the spot's Active is set too.
// Curve lists start with the curve kind: 3 diagonal (x, y pairs), 1 flat
// (x, y, left tangent, right tangent per point), a lone 0 no curve.
#pragma once

#include "kxengine/params/fourpointthreshold.h"
#include "kxengine/params/settingsfields.h"

#include <array>
#include <string>
#include <vector>

namespace kxengine {

// Aliases keep the commas of these types out of the field macros.
using SpotEqualizerBands = std::array<int, 5>;
using SpotLevelMultipliers = std::array<double, 6>;
using SpotThreshold = FourPointThreshold<int>;

// Default curve lists shared by many spot fields. Each is built once on first
// use (a function-local static, so a record built during static initialisation
// still finds it) and copied into every new spot.
namespace spotcurves {
// Default of the sixteen DiagonalCurve fields: six in colour and light, two in exposure, and one
// each in shadows/highlights, vibrance, blur and noise, tone mapping, retinex, local contrast,
// detail levels and the common mask. Kind 3 spends two numbers on a point, so the list has 1 + 2 *
// 2 = 5 entries. Each field holds its own vector, so editing the curve of one spot leaves the
// shared list and the other spots unchanged. VibranceSkinTonesCurve does not use it and starts
// from a lone 0, which means no curve.
const std::vector<double>& diagonalIdentity();   // 3, (0,0), (1,1)
// Default of LHCurve, HHCurve and CHCurve in the colour and light section. The six points are
// about 1/6 apart, and the list stops one step short of the right end: 0.833 + 0.167 = 1, where no
// point is stored. With four numbers a point the length is 1 + 6 * 4 = 25. The x values are
// rounded to three digits and lists are compared exactly, so a list written with 0.1667 in place
// of 0.166 makes a spot unequal to a default one.
const std::vector<double>& flatHalfSixPoints();  // six points at y 0.5, x 0 … 0.833
// Default of the CC, LL and HH mask curves in each of the ten sections that have them, thirty
// fields in all; soft light, sharpening and log encoding have none. A change here therefore
// reaches the masks of nearly the whole record at once, and a new spot would no longer equal one
// that holds the previous points. To alter a single tool's default, give its fields another list
// in their macro. The length is 1 + 3 * 4 = 13 entries.
const std::vector<double>& flatFull();           // x 0, 0.5, 1 at y 1
// Default of ColorLightHHMaskCurve2, RetinexTransmissionCurve and CommonMaskHHCurve2. The first
// and the last of these stand next to an HH mask curve that starts from flatFull instead, so the
// two defaults must not be swapped: one has its points at y 1, the other at y 0.5. A field default
// such as this call contains no comma and can be passed to F as it is, while a braced list such as
// the one of Extents needs parentheses around it, since the preprocessor splits macro arguments at
// commas inside braces.
const std::vector<double>& flatHalf();           // x 0, 0.5, 1 at y 0.5
// Default of ColorLightWaveletCurve, BlurNoiseWaveletCurve2, WaveletCurve1, WaveletCurve3 and
// CommonMaskWaveletCurve. It is not interchangeable with flatHalf, although all points of both lie
// at y 0.5: this list has 1 + 2 * 4 = 9 entries and flatHalf has 13, and vectors of different
// length are unequal. Replacing one by the other in a field would make new spots differ from spots
// that hold the earlier default.
const std::vector<double>& flatHalfTwoPoints();  // x 0, 1 at y 0.5
// Default of BlurNoiseWaveletCurve1 and WaveletCurve2. This is still a list of kind 1 with three
// points, 13 entries long, and not the lone 0 that stands for no curve: a reader that looks at the
// first entry finds 1 here. Keep that difference in mind when testing whether a curve is present,
// because a height of 0 at the points does not make the list empty.
const std::vector<double>& flatZero();           // x 0, 0.5, 1 at y 0
// Default of RetinexGainCurve, its one use in these field lists; RetinexTransmissionCurve beside
// it starts from flatHalf. It has 1 + 3 * 4 = 13 entries, as many as flatFull, flatHalf and
// flatZero, so the length alone does not tell these defaults apart. With tangents of 0.35 on both
// sides of each point, only the y values and the middle x, 0.7 in place of 0.5, set it apart from
// flatHalf.
const std::vector<double>& retinexGain();        // (0, 0.12), (0.7, 0.5), (1, 0.12)
// Default of WaveletCurve4, its one use in these field lists. Two inner points at the same y hold
// the raised part between x 0.35 and 0.6, and both ends return to y 0.35. Four points give 1 + 4 *
// 4 = 17 entries. The tangents are not uniform as in most of the other lists, so rebuilding this
// one from its x, y pairs with 0.35 for every tangent gives a list that compares unequal.
const std::vector<double>& raisedMiddle();       // (0, 0.35), (0.35, 0.75), (0.6, 0.75), (1, 0.35)
// Default of WaveletCurve5, its one use in these field lists. It has the layout of
// flatHalfTwoPoints, 9 entries with the same x values and tangents, and differs in the two y
// values alone, at indices 2 and 6. Both points have to be changed together if the line is to stay
// level: raising only the first to 0.8 would leave the ends at 0.8 and 0.75.
const std::vector<double>& flatThreeQuarters();  // x 0, 1 at y 0.75
// Default of WaveletCurve6, its one use in these field lists. It is the one kind 1 list here,
// apart from flatHalfSixPoints, whose last point lies short of x 1, so code that walks the points
// must not take for granted that the final x is 1. The rise from 0.25 to 0.75 takes 0.5 of the x
// range and the fall from 0.75 to 0 takes 0.4, which makes the falling side the steeper one.
const std::vector<double>& risingThenFalling();  // (0, 0.25), (0.5, 0.75), (0.9, 0)
} // namespace spotcurves

} // namespace kxengine

// Texts whose values select a code in the spot decoder (compared whole and
// case-sensitively; any other text leaves the code alone):
//   Shape "ELI" elliptic, else rectangular; SpotMethod "norm" 0, "exc" 1;
//   WaveletFamily "D2" "D4" "D6" "D10" "D14" (filter lengths 4 … 16);
//   SpotText7 "enh" 1, "enhden" 2.
// Extents: [0] right, [1] left, [2] down, [3] up, in 1/2000 of the picture;
// read them through LocalAdjustmentSpot::extentAt, which never throws.
//
// SpotFlag2, BlurQuality and BlurNoiseFlag6 take no part in equality.

// Identity and geometry
#define KX_SPOT_IDENTITY_AND_GEOMETRY_FIELDS(F) \
    F(std::string, Name, std::string(), kxparams::Compared) \
    F(bool, SpotFlag1, true, kxparams::Compared) \
    F(std::string, SpotText2, (std::string("hide")), kxparams::Compared) \
    F(std::string, Shape, (std::string("ELI")), kxparams::Compared) \
    F(std::string, SpotMethod, (std::string("norm")), kxparams::Compared) \
    F(std::string, WaveletFamily, (std::string("D4")), kxparams::Compared) \
    F(int, ExcludeScope, 12, kxparams::Compared) \
    F(int, SpotInt2, 0, kxparams::Compared) \
    F(double, SpotValue1, 4.0, kxparams::Compared) \
    F(std::string, SpotText6, (std::string("IND")), kxparams::Compared) \
    F(std::vector<int>, Extents, (std::vector<int>{150, 150, 150, 150}), kxparams::Compared) \
    F(int, CenterX, 0, kxparams::Compared) \
    F(int, CenterY, 0, kxparams::Compared) \
    F(int, SpotInt5, 18, kxparams::Compared) \
    F(std::string, SpotText7, (std::string("enh")), kxparams::Compared) \
    F(std::string, SpotText8, (std::string("mod")), kxparams::Compared) \
    F(double, Transition, 60.0, kxparams::Compared) \
    F(double, GradientFeather, 25.0, kxparams::Compared) \
    F(double, ColorDistanceThresholdFactor, 2.0, kxparams::Compared) \
    F(double, ColorDistanceDecay, 2.0, kxparams::Compared) \
    F(double, LightnessBalance, 1.0, kxparams::Compared) \
    F(double, ChromaHueBalance, 1.0, kxparams::Compared) \
    F(double, SpotValue8, 5.0, kxparams::Compared) \
    F(double, Scope, 30.0, kxparams::Compared) \
    F(double, TransitionWeakening, 1.0, kxparams::Compared) \
    F(double, TransitionVerticalFactor, 0.0, kxparams::Compared) \
    F(bool, SpotFlag2, false, kxparams::Skipped) \
    F(bool, Active, true, kxparams::Compared) \
    F(bool, SpotFlag4, false, kxparams::Compared) \
    F(bool, SpotFlag5, false, kxparams::Compared) \
    F(bool, RecomputeReferences, false, kxparams::Compared) \
    F(bool, SpotFlag7, true, kxparams::Compared) \
    F(bool, SpotFlag8, true, kxparams::Compared) \
    F(bool, SpotFlag9, false, kxparams::Compared) \
    F(bool, SpotFlag10, false, kxparams::Compared) \
    F(int, SpotInt6, 60, kxparams::Compared) \
    F(int, SpotInt7, 10, kxparams::Compared)

// Colour and light
#define KX_SPOT_COLOR_AND_LIGHT_FIELDS(F) \
    F(bool, ColorLightFlag1, false, kxparams::Compared) \
    F(bool, ColorLightEnabled, false, kxparams::Compared) \
    F(int, ColorLightInt1, 2, kxparams::Compared) \
    F(bool, ColorLightFlag3, false, kxparams::Compared) \
    F(int, Brightness, 0, kxparams::Compared) \
    F(int, Contrast, 0, kxparams::Compared) \
    F(int, Chroma, 0, kxparams::Compared) \
    F(double, ColorLightGridLow1, 0.0, kxparams::Compared) \
    F(double, ColorLightGridLow2, 0.0, kxparams::Compared) \
    F(double, ColorLightGridHigh1, 0.0, kxparams::Compared) \
    F(double, ColorLightGridHigh2, 0.0, kxparams::Compared) \
    F(double, ColorLightGrid2Low1, 0.0, kxparams::Compared) \
    F(double, ColorLightGrid2Low2, 0.0, kxparams::Compared) \
    F(double, ColorLightGrid2High1, -3500.0, kxparams::Compared) \
    F(double, ColorLightGrid2High2, -4600.0, kxparams::Compared) \
    F(int, ColorLightInt5, 30, kxparams::Compared) \
    F(int, ColorLightScope, 15, kxparams::Compared) \
    F(int, ColorLightInt7, 0, kxparams::Compared) \
    F(double, ColorLightGradientLightness, 0.0, kxparams::Compared) \
    F(double, ColorLightGradientChroma, 0.0, kxparams::Compared) \
    F(double, ColorLightGradientHue, 0.0, kxparams::Compared) \
    F(double, ColorLightGradientAngle, 0.0, kxparams::Compared) \
    F(int, ColorLightDistanceBlur, 5, kxparams::Compared) \
    F(double, ColorLightMaskBlurRadius, 0.2, kxparams::Compared) \
    F(double, ColorLightMaskContrastThreshold, 0.0, kxparams::Compared) \
    F(int, ColorLightMaskBlend, 0, kxparams::Compared) \
    F(double, ColorLightMaskRadius, 0.0, kxparams::Compared) \
    F(double, ColorLightMaskChroma, 0.0, kxparams::Compared) \
    F(double, ColorLightMaskGamma, 1.0, kxparams::Compared) \
    F(double, ColorLightMaskSlope, 0.0, kxparams::Compared) \
    F(int, ColorLightMaskShadows, 0, kxparams::Compared) \
    F(double, ColorLightMaskStructure, 0.0, kxparams::Compared) \
    F(double, ColorLightMaskLaplacian, 0.0, kxparams::Compared) \
    F(std::string, ColorLightText1, (std::string("none")), kxparams::Compared) \
    F(std::string, ColorLightText2, (std::string("one")), kxparams::Compared) \
    F(std::string, ColorLightText3, (std::string("mone")), kxparams::Compared) \
    F(std::string, ColorLightText4, (std::string("fou")), kxparams::Compared) \
    F(std::string, BlendMode, (std::string("one")), kxparams::Compared) \
    F(std::vector<double>, ColorLightDiagonalCurve1, spotcurves::diagonalIdentity(), kxparams::Compared) \
    F(std::vector<double>, ColorLightDiagonalCurve2, spotcurves::diagonalIdentity(), kxparams::Compared) \
    F(std::vector<double>, ColorLightDiagonalCurve3, spotcurves::diagonalIdentity(), kxparams::Compared) \
    F(std::vector<double>, ColorLightDiagonalCurve4, spotcurves::diagonalIdentity(), kxparams::Compared) \
    F(std::vector<double>, ColorLightDiagonalCurve5, spotcurves::diagonalIdentity(), kxparams::Compared) \
    F(std::vector<double>, LHCurve, spotcurves::flatHalfSixPoints(), kxparams::Compared) \
    F(std::vector<double>, HHCurve, spotcurves::flatHalfSixPoints(), kxparams::Compared) \
    F(std::vector<double>, CHCurve, spotcurves::flatHalfSixPoints(), kxparams::Compared) \
    F(bool, ColorLightFlag4, false, kxparams::Compared) \
    F(bool, ColorLightFlag5, false, kxparams::Compared) \
    F(bool, ColorLightStructureOnMask, true, kxparams::Compared) \
    F(bool, ColorLightMaskEnabled, false, kxparams::Compared) \
    F(bool, ColorLightFlag8, true, kxparams::Compared) \
    F(std::vector<double>, ColorLightCCMaskCurve, spotcurves::flatFull(), kxparams::Compared) \
    F(std::vector<double>, ColorLightLLMaskCurve, spotcurves::flatFull(), kxparams::Compared) \
    F(std::vector<double>, ColorLightHHMaskCurve, spotcurves::flatFull(), kxparams::Compared) \
    F(std::vector<double>, ColorLightHHMaskCurve2, spotcurves::flatHalf(), kxparams::Compared) \
    F(double, ColorLightSoftRadius, 0.0, kxparams::Compared) \
    F(double, ColorLightValue22, 60.0, kxparams::Compared) \
    F(double, ColorLightValue23, 18.0, kxparams::Compared) \
    F(double, ColorLightValue24, 32.0, kxparams::Compared) \
    F(double, ColorLightValue25, 0.0, kxparams::Compared) \
    F(std::vector<double>, ColorLightDiagonalCurve6, spotcurves::diagonalIdentity(), kxparams::Compared) \
    F(std::vector<double>, ColorLightWaveletCurve, spotcurves::flatHalfTwoPoints(), kxparams::Compared) \
    F(SpotThreshold, ColorLightThreshold, (SpotThreshold(0, 0, 6, 5, false)), kxparams::Compared)

// Exposure
#define KX_SPOT_EXPOSURE_FIELDS(F) \
    F(bool, ExposureFlag1, false, kxparams::Compared) \
    F(bool, ExposureEnabled, false, kxparams::Compared) \
    F(int, ExposureInt1, 0, kxparams::Compared) \
    F(double, ExposureCompensation, 0.0, kxparams::Compared) \
    F(int, HighlightCompression, 20, kxparams::Compared) \
    F(int, HighlightCompressionThreshold, 0, kxparams::Compared) \
    F(int, Black, 0, kxparams::Compared) \
    F(int, ExposureShadows, 0, kxparams::Compared) \
    F(int, ShadowCompression, 50, kxparams::Compared) \
    F(int, ExposureChroma, 5, kxparams::Compared) \
    F(int, ExposureScope, 60, kxparams::Compared) \
    F(int, ExposureInt9, 0, kxparams::Compared) \
    F(int, ExposureDistanceBlur, 5, kxparams::Compared) \
    F(double, ExposureGradientStrength, 0.0, kxparams::Compared) \
    F(double, ExposureGradientAngle, 0.0, kxparams::Compared) \
    F(std::vector<double>, ExposureDiagonalCurve1, spotcurves::diagonalIdentity(), kxparams::Compared) \
    F(bool, ExposureFlag3, false, kxparams::Compared) \
    F(bool, ExposureMaskEnabled, false, kxparams::Compared) \
    F(bool, ExposureFlag5, false, kxparams::Compared) \
    F(std::vector<double>, ExposureCCMaskCurve, spotcurves::flatFull(), kxparams::Compared) \
    F(std::vector<double>, ExposureLLMaskCurve, spotcurves::flatFull(), kxparams::Compared) \
    F(std::vector<double>, ExposureHHMaskCurve, spotcurves::flatFull(), kxparams::Compared) \
    F(int, ExposureMaskBlend, 0, kxparams::Compared) \
    F(double, ExposureMaskRadius, 0.0, kxparams::Compared) \
    F(double, ExposureMaskChroma, 0.0, kxparams::Compared) \
    F(double, ExposureMaskGamma, 1.0, kxparams::Compared) \
    F(double, ExposureMaskSlope, 0.0, kxparams::Compared) \
    F(double, ExposureMaskLaplacian, 0.0, kxparams::Compared) \
    F(double, MaskGradientStrength, 0.0, kxparams::Compared) \
    F(double, MaskGradientAngle, 0.0, kxparams::Compared) \
    F(double, ExposureValue11, 0.0, kxparams::Compared) \
    F(std::vector<double>, ExposureDiagonalCurve2, spotcurves::diagonalIdentity(), kxparams::Compared) \
    F(std::string, ExposureMethod, (std::string("std")), kxparams::Compared) \
    F(std::string, ExposureText2, (std::string("none")), kxparams::Compared) \
    F(double, ExposureLaplacianThreshold, 0.0, kxparams::Compared) \
    F(double, ExposureLaplacianBlend, 1.0, kxparams::Compared) \
    F(double, ExposureShadowBoost, 0.05, kxparams::Compared) \
    F(double, ExposureLaplacianGamma, 0.4, kxparams::Compared) \
    F(double, ExposureFattalAmount, 1.0, kxparams::Compared) \
    F(double, ExposureFattalThreshold, 40.0, kxparams::Compared) \
    F(double, ExposureFattalBlend, 1.0, kxparams::Compared) \
    F(double, ExposureFattalMeanWeight, 1.0, kxparams::Compared)

// Shadows/highlights and tone equalizer
#define KX_SPOT_SHADOWS_HIGHLIGHTS_FIELDS(F) \
    F(bool, ShadowsHighlightsFlag1, false, kxparams::Compared) \
    F(bool, ShadowsHighlightsEnabled, false, kxparams::Compared) \
    F(int, ShadowsHighlightsInt1, 0, kxparams::Compared) \
    F(std::string, ShadowsHighlightsMethod, (std::string("tone")), kxparams::Compared) \
    F(SpotEqualizerBands, EqualizerBands, SpotEqualizerBands{}, kxparams::Compared) \
    F(int, Highlights, 0, kxparams::Compared) \
    F(int, HighlightTonalWidth, 70, kxparams::Compared) \
    F(int, Shadows, 0, kxparams::Compared) \
    F(int, ShadowTonalWidth, 30, kxparams::Compared) \
    F(int, ShadowsHighlightsRadius, 40, kxparams::Compared) \
    F(int, ShadowsHighlightsInt8, 15, kxparams::Compared) \
    F(bool, ShadowsHighlightsMaskEnabled, false, kxparams::Compared) \
    F(std::vector<double>, ShadowsHighlightsCCMaskCurve, spotcurves::flatFull(), kxparams::Compared) \
    F(std::vector<double>, ShadowsHighlightsLLMaskCurve, spotcurves::flatFull(), kxparams::Compared) \
    F(std::vector<double>, ShadowsHighlightsHHMaskCurve, spotcurves::flatFull(), kxparams::Compared) \
    F(int, ShadowsHighlightsMaskBlend, 0, kxparams::Compared) \
    F(double, ShadowsHighlightsMaskRadius, 0.0, kxparams::Compared) \
    F(int, ShadowsHighlightsDistanceBlur, 5, kxparams::Compared) \
    F(double, ShadowsHighlightsGradientStrength, 0.0, kxparams::Compared) \
    F(double, ShadowsHighlightsGradientAngle, 0.0, kxparams::Compared) \
    F(bool, ShadowsHighlightsFlag4, false, kxparams::Compared) \
    F(double, ShadowsHighlightsMaskChroma, 0.0, kxparams::Compared) \
    F(double, ShadowsHighlightsMaskGamma, 1.0, kxparams::Compared) \
    F(double, ShadowsHighlightsMaskSlope, 0.0, kxparams::Compared) \
    F(double, ShadowsHighlightsMaskLaplacian, 0.0, kxparams::Compared) \
    F(int, ShadowsHighlightsInt11, 0, kxparams::Compared) \
    F(std::vector<double>, ShadowsHighlightsDiagonalCurve, spotcurves::diagonalIdentity(), kxparams::Compared) \
    F(double, ShadowsHighlightsValue8, 1.0, kxparams::Compared) \
    F(double, ShadowsHighlightsValue9, 50.0, kxparams::Compared) \
    F(double, Gamma, 2.4, kxparams::Compared) \
    F(double, Slope, 12.92, kxparams::Compared)

// Vibrance and warm/cool
#define KX_SPOT_VIBRANCE_FIELDS(F) \
    F(bool, VibranceFlag1, false, kxparams::Compared) \
    F(bool, VibranceEnabled, false, kxparams::Compared) \
    F(int, VibranceInt1, 0, kxparams::Compared) \
    F(int, VibranceSaturated, 0, kxparams::Compared) \
    F(int, VibrancePastels, 0, kxparams::Compared) \
    F(int, WarmCool, 0, kxparams::Compared) \
    F(SpotThreshold, VibrancePSThreshold, (SpotThreshold(0, 75, false)), kxparams::Compared) \
    F(bool, VibranceProtectSkins, false, kxparams::Compared) \
    F(bool, VibranceAvoidColorShift, true, kxparams::Compared) \
    F(bool, VibrancePastSatTog, true, kxparams::Compared) \
    F(int, VibranceScope, 15, kxparams::Compared) \
    F(std::vector<double>, VibranceSkinTonesCurve, (std::vector<double>{0.0}), kxparams::Compared) \
    F(std::vector<double>, VibranceCCMaskCurve, spotcurves::flatFull(), kxparams::Compared) \
    F(std::vector<double>, VibranceLLMaskCurve, spotcurves::flatFull(), kxparams::Compared) \
    F(std::vector<double>, VibranceHHMaskCurve, spotcurves::flatFull(), kxparams::Compared) \
    F(bool, VibranceMaskEnabled, false, kxparams::Compared) \
    F(int, VibranceMaskBlend, 0, kxparams::Compared) \
    F(double, VibranceMaskRadius, 0.0, kxparams::Compared) \
    F(double, VibranceMaskChroma, 0.0, kxparams::Compared) \
    F(double, VibranceMaskGamma, 1.0, kxparams::Compared) \
    F(double, VibranceMaskSlope, 0.0, kxparams::Compared) \
    F(double, VibranceMaskLaplacian, 0.0, kxparams::Compared) \
    F(double, VibranceGradientLightness, 0.0, kxparams::Compared) \
    F(double, VibranceGradientChroma, 0.0, kxparams::Compared) \
    F(double, VibranceGradientHue, 0.0, kxparams::Compared) \
    F(double, VibranceGradientAngle, 0.0, kxparams::Compared) \
    F(std::vector<double>, VibranceDiagonalCurve, spotcurves::diagonalIdentity(), kxparams::Compared)

// Soft light
#define KX_SPOT_SOFT_LIGHT_FIELDS(F) \
    F(bool, SoftLightFlag1, false, kxparams::Compared) \
    F(bool, SoftLightEnabled, false, kxparams::Compared) \
    F(int, SoftLightInt1, 0, kxparams::Compared) \
    F(int, SoftLightStrength, 0, kxparams::Compared) \
    F(int, SoftLightScope, 30, kxparams::Compared) \
    F(double, SoftLightValue1, 25.0, kxparams::Compared) \
    F(std::string, SoftLightMethod, (std::string("soft")), kxparams::Compared)

// Blur and noise
#define KX_SPOT_BLUR_AND_NOISE_FIELDS(F) \
    F(bool, BlurNoiseFlag1, false, kxparams::Compared) \
    F(bool, BlurNoiseEnabled, false, kxparams::Compared) \
    F(int, BlurNoiseInt1, 0, kxparams::Compared) \
    F(double, BlurRadius, 1.5, kxparams::Compared) \
    F(int, BlurNoiseInt2, 0, kxparams::Compared) \
    F(int, BlurNoiseScope, 40, kxparams::Compared) \
    F(int, MedianIterations, 1, kxparams::Compared) \
    F(int, BlurNoiseInt5, 0, kxparams::Compared) \
    F(int, BlurNoiseInt6, 50, kxparams::Compared) \
    F(int, BlurNoiseInt7, 400, kxparams::Compared) \
    F(int, BlurNoiseInt8, 0, kxparams::Compared) \
    F(int, BlurNoiseInt9, 100, kxparams::Compared) \
    F(int, BlurNoiseInt10, 0, kxparams::Compared) \
    F(std::string, BlurMethod, (std::string("blur")), kxparams::Compared) \
    F(std::string, BlurChannel, (std::string("lum")), kxparams::Compared) \
    F(std::string, BlurQuality, std::string(), kxparams::Skipped) \
    F(std::string, BlurNoiseText4, (std::string("norm")), kxparams::Compared) \
    F(std::string, MedianSize, (std::string("33")), kxparams::Compared) \
    F(bool, BlurNoiseFlag3, true, kxparams::Compared) \
    F(double, BlurNoiseValue2, 0.0, kxparams::Compared) \
    F(double, BlurNoiseValue3, 0.0, kxparams::Compared) \
    F(double, BlurNoiseValue4, 0.0, kxparams::Compared) \
    F(double, BlurNoiseValue5, 0.0, kxparams::Compared) \
    F(double, DenoiseLuminanceDetail, 0.0, kxparams::Compared) \
    F(int, BlurNoiseInt11, 7, kxparams::Compared) \
    F(double, DenoiseChromaFine, 0.0, kxparams::Compared) \
    F(double, DenoiseChromaCoarse, 0.0, kxparams::Compared) \
    F(double, DenoiseChromaDetail, 0.0, kxparams::Compared) \
    F(int, DenoiseChromaBalance, 0, kxparams::Compared) \
    F(int, ImpulseNoiseThreshold, 0, kxparams::Compared) \
    F(int, BlurNoiseScope2, 60, kxparams::Compared) \
    F(int, BlurNoiseInt15, 0, kxparams::Compared) \
    F(std::vector<double>, BlurNoiseWaveletCurve1, spotcurves::flatZero(), kxparams::Compared) \
    F(std::string, BlurMaskTarget, (std::string("blur")), kxparams::Compared) \
    F(std::vector<double>, BlurNoiseCCMaskCurve, spotcurves::flatFull(), kxparams::Compared) \
    F(std::vector<double>, BlurNoiseLLMaskCurve, spotcurves::flatFull(), kxparams::Compared) \
    F(std::vector<double>, BlurNoiseHHMaskCurve, spotcurves::flatFull(), kxparams::Compared) \
    F(bool, BlurNoiseMaskEnabled, false, kxparams::Compared) \
    F(bool, BlurNoiseFlag5, false, kxparams::Compared) \
    F(bool, BlurNoiseFlag6, false, kxparams::Skipped) \
    F(bool, BlurNoiseStructureOnMask, false, kxparams::Compared) \
    F(int, BlurNoiseMaskBlend, 0, kxparams::Compared) \
    F(double, BlurNoiseMaskRadius, 0.0, kxparams::Compared) \
    F(double, BlurNoiseMaskChroma, 0.0, kxparams::Compared) \
    F(double, BlurNoiseMaskGamma, 1.0, kxparams::Compared) \
    F(double, BlurNoiseMaskSlope, 0.0, kxparams::Compared) \
    F(double, BlurNoiseMaskLaplacian, 0.0, kxparams::Compared) \
    F(int, BlurNoiseMaskHighlights, 0, kxparams::Compared) \
    F(int, BlurNoiseMaskShadows, 0, kxparams::Compared) \
    F(double, BlurNoiseMaskStructure, 0.0, kxparams::Compared) \
    F(std::vector<double>, BlurNoiseDiagonalCurve, spotcurves::diagonalIdentity(), kxparams::Compared) \
    F(std::vector<double>, BlurNoiseWaveletCurve2, spotcurves::flatHalfTwoPoints(), kxparams::Compared) \
    F(SpotThreshold, BlurNoiseThreshold, (SpotThreshold(0, 0, 6, 5, false)), kxparams::Compared)

// Tone mapping
#define KX_SPOT_TONE_MAPPING_FIELDS(F) \
    F(bool, ToneMappingFlag1, false, kxparams::Compared) \
    F(bool, ToneMappingEnabled, false, kxparams::Compared) \
    F(int, ToneMappingInt1, 0, kxparams::Compared) \
    F(double, ToneMappingStrength, 0.5, kxparams::Compared) \
    F(double, ToneMappingGamma, 1.0, kxparams::Compared) \
    F(double, ToneMappingEdgeStopping, 1.4, kxparams::Compared) \
    F(double, ToneMappingScale, 1.0, kxparams::Compared) \
    F(int, ToneMappingReweighting, 0, kxparams::Compared) \
    F(double, ToneMappingSaturation, 0.0, kxparams::Compared) \
    F(int, ToneMappingScope, 60, kxparams::Compared) \
    F(double, ToneMappingValue6, 0.0, kxparams::Compared) \
    F(double, ToneMappingValue7, 95.0, kxparams::Compared) \
    F(bool, ToneMappingFlag3, true, kxparams::Compared) \
    F(std::vector<double>, ToneMappingCCMaskCurve, spotcurves::flatFull(), kxparams::Compared) \
    F(std::vector<double>, ToneMappingLLMaskCurve, spotcurves::flatFull(), kxparams::Compared) \
    F(std::vector<double>, ToneMappingHHMaskCurve, spotcurves::flatFull(), kxparams::Compared) \
    F(bool, ToneMappingMaskEnabled, false, kxparams::Compared) \
    F(bool, ToneMappingFlag5, false, kxparams::Compared) \
    F(int, ToneMappingMaskBlend, 0, kxparams::Compared) \
    F(double, ToneMappingMaskRadius, 0.0, kxparams::Compared) \
    F(double, ToneMappingMaskChroma, 0.0, kxparams::Compared) \
    F(double, ToneMappingMaskGamma, 1.0, kxparams::Compared) \
    F(double, ToneMappingMaskSlope, 0.0, kxparams::Compared) \
    F(double, ToneMappingMaskLaplacian, 0.0, kxparams::Compared) \
    F(std::vector<double>, ToneMappingDiagonalCurve, spotcurves::diagonalIdentity(), kxparams::Compared)

// Dehaze and retinex
#define KX_SPOT_DEHAZE_AND_RETINEX_FIELDS(F) \
    F(bool, RetinexFlag1, false, kxparams::Compared) \
    F(bool, RetinexEnabled, false, kxparams::Compared) \
    F(int, RetinexInt1, 0, kxparams::Compared) \
    F(std::string, RetinexMethod, (std::string("high")), kxparams::Compared) \
    F(double, RetinexValue1, 0.0, kxparams::Compared) \
    F(double, RetinexValue2, 0.0, kxparams::Compared) \
    F(double, RetinexValue3, 50.0, kxparams::Compared) \
    F(double, RetinexValue4, 150.0, kxparams::Compared) \
    F(double, RetinexValue5, 0.0, kxparams::Compared) \
    F(int, DehazeStrength, 0, kxparams::Compared) \
    F(int, DehazeDepth, 25, kxparams::Compared) \
    F(int, RetinexScope, 60, kxparams::Compared) \
    F(std::vector<double>, RetinexGainCurve, spotcurves::retinexGain(), kxparams::Compared) \
    F(std::vector<double>, RetinexTransmissionCurve, spotcurves::flatHalf(), kxparams::Compared) \
    F(bool, RetinexFlag3, false, kxparams::Compared) \
    F(bool, RetinexFlag4, true, kxparams::Compared) \
    F(bool, RetinexFlag5, false, kxparams::Compared) \
    F(bool, RetinexFlag6, false, kxparams::Compared) \
    F(double, RetinexValue6, 40.0, kxparams::Compared) \
    F(std::vector<double>, RetinexCCMaskCurve, spotcurves::flatFull(), kxparams::Compared) \
    F(std::vector<double>, RetinexLLMaskCurve, spotcurves::flatFull(), kxparams::Compared) \
    F(std::vector<double>, RetinexHHMaskCurve, spotcurves::flatFull(), kxparams::Compared) \
    F(bool, RetinexMaskEnabled, false, kxparams::Compared) \
    F(bool, RetinexFlag8, true, kxparams::Compared) \
    F(int, RetinexInt5, 0, kxparams::Compared) \
    F(double, RetinexValue7, 0.0, kxparams::Compared) \
    F(double, RetinexValue8, 0.0, kxparams::Compared) \
    F(double, RetinexValue9, 1.0, kxparams::Compared) \
    F(double, RetinexValue10, 0.0, kxparams::Compared) \
    F(double, RetinexValue11, 0.0, kxparams::Compared) \
    F(double, RetinexValue12, 2.0, kxparams::Compared) \
    F(double, RetinexValue13, 2.0, kxparams::Compared) \
    F(double, RetinexValue14, 1.0, kxparams::Compared) \
    F(double, RetinexValue15, 8.0, kxparams::Compared) \
    F(double, RetinexValue16, 1.0, kxparams::Compared) \
    F(bool, RetinexFlag9, false, kxparams::Compared) \
    F(std::vector<double>, RetinexDiagonalCurve, spotcurves::diagonalIdentity(), kxparams::Compared)

// Sharpening
#define KX_SPOT_SHARPENING_FIELDS(F) \
    F(bool, SharpenFlag1, false, kxparams::Compared) \
    F(bool, SharpenEnabled, false, kxparams::Compared) \
    F(int, SharpenInt1, 0, kxparams::Compared) \
    F(int, SharpenContrast, 20, kxparams::Compared) \
    F(double, SharpenRadius, 0.75, kxparams::Compared) \
    F(int, SharpenAmount, 100, kxparams::Compared) \
    F(int, SharpenDamping, 0, kxparams::Compared) \
    F(int, SharpenIterations, 30, kxparams::Compared) \
    F(double, SharpenBlurRadius, 0.2, kxparams::Compared) \
    F(int, SharpenScope, 40, kxparams::Compared)

// Local contrast and wavelet levels
#define KX_SPOT_LOCAL_CONTRAST_AND_WAVELETS_FIELDS(F) \
    F(bool, LocalContrastFlag1, false, kxparams::Compared) \
    F(bool, LocalContrastFlag2, false, kxparams::Compared) \
    F(bool, LocalContrastEnabled, false, kxparams::Compared) \
    F(int, LocalContrastInt1, 0, kxparams::Compared) \
    F(int, LocalContrastRadius, 80, kxparams::Compared) \
    F(double, LocalContrastAmount, 0.0, kxparams::Compared) \
    F(double, LocalContrastDarkness, 1.0, kxparams::Compared) \
    F(double, LocalContrastLightness, 1.0, kxparams::Compared) \
    F(double, LocalContrastValue4, 1.0, kxparams::Compared) \
    F(int, LocalContrastInt3, 4, kxparams::Compared) \
    F(double, LocalContrastValue5, 0.0, kxparams::Compared) \
    F(double, WaveletResidualShadows, 0.0, kxparams::Compared) \
    F(double, WaveletResidualShadowsThreshold, 30.0, kxparams::Compared) \
    F(double, WaveletResidualHighlights, 0.0, kxparams::Compared) \
    F(double, WaveletResidualHighlightsThreshold, 70.0, kxparams::Compared) \
    F(double, WaveletResidualBlur, 0.0, kxparams::Compared) \
    F(double, WaveletLevelBlur, 0.0, kxparams::Compared) \
    F(double, LocalContrastValue12, 1.0, kxparams::Compared) \
    F(double, LocalContrastValue13, 0.0, kxparams::Compared) \
    F(double, WaveletResidualCompression, 0.0, kxparams::Compared) \
    F(double, LocalContrastValue15, 1.0, kxparams::Compared) \
    F(double, LocalContrastValue16, 1.0, kxparams::Compared) \
    F(double, LocalContrastValue17, 1.0, kxparams::Compared) \
    F(double, LocalContrastValue18, 1.4, kxparams::Compared) \
    F(double, LocalContrastValue19, 1.0, kxparams::Compared) \
    F(double, LocalContrastValue20, 0.0, kxparams::Compared) \
    F(double, LocalContrastValue21, 1.0, kxparams::Compared) \
    F(double, LocalContrastValue22, 0.0, kxparams::Compared) \
    F(double, LocalContrastValue23, 0.0, kxparams::Compared) \
    F(double, LocalContrastValue24, 0.0, kxparams::Compared) \
    F(double, LocalContrastValue25, 0.0, kxparams::Compared) \
    F(double, LocalContrastValue26, 1.0, kxparams::Compared) \
    F(double, LocalContrastValue27, 1.0, kxparams::Compared) \
    F(double, LocalContrastGradientStrength, 0.0, kxparams::Compared) \
    F(double, LocalContrastGradientAngle, 0.0, kxparams::Compared) \
    F(double, WaveletEdgeStrength, 0.0, kxparams::Compared) \
    F(double, LocalContrastValue31, 1.0, kxparams::Compared) \
    F(double, LocalContrastValue32, 15.0, kxparams::Compared) \
    F(double, LocalContrastValue33, 10.0, kxparams::Compared) \
    F(double, LocalContrastValue34, 90.0, kxparams::Compared) \
    F(double, LocalContrastValue35, 20.0, kxparams::Compared) \
    F(double, LocalContrastValue36, 0.0, kxparams::Compared) \
    F(double, LocalContrastValue37, 60.0, kxparams::Compared) \
    F(double, LocalContrastValue38, 10.0, kxparams::Compared) \
    F(int, LocalContrastScope, 60, kxparams::Compared) \
    F(bool, LocalContrastFlag4, false, kxparams::Compared) \
    F(bool, LocalContrastFlag5, true, kxparams::Compared) \
    F(bool, WaveletBlurEnabled, false, kxparams::Compared) \
    F(bool, WaveletEdgeEnabled, false, kxparams::Compared) \
    F(bool, LocalContrastFlag8, false, kxparams::Compared) \
    F(bool, LocalContrastFlag9, false, kxparams::Compared) \
    F(bool, LocalContrastFlag10, false, kxparams::Compared) \
    F(bool, LocalContrastFlag11, false, kxparams::Compared) \
    F(bool, LocalContrastFlag12, false, kxparams::Compared) \
    F(bool, LocalContrastFlag13, false, kxparams::Compared) \
    F(std::string, LocalContrastMethod, (std::string("loc")), kxparams::Compared) \
    F(std::string, LocalContrastText2, (std::string("thr")), kxparams::Compared) \
    F(std::string, LocalContrastText3, (std::string("low")), kxparams::Compared) \
    F(std::vector<double>, WaveletCurve1, spotcurves::flatHalfTwoPoints(), kxparams::Compared) \
    F(SpotThreshold, LocalContrastThreshold, (SpotThreshold(0, 0, 6, 6, false)), kxparams::Compared) \
    F(std::vector<double>, WaveletCurve2, spotcurves::flatZero(), kxparams::Compared) \
    F(std::vector<double>, WaveletCurve3, spotcurves::flatHalfTwoPoints(), kxparams::Compared) \
    F(std::vector<double>, WaveletCurve4, spotcurves::raisedMiddle(), kxparams::Compared) \
    F(std::vector<double>, WaveletCurve5, spotcurves::flatThreeQuarters(), kxparams::Compared) \
    F(std::vector<double>, WaveletCurve6, spotcurves::risingThenFalling(), kxparams::Compared) \
    F(std::vector<double>, LocalContrastCCMaskCurve, spotcurves::flatFull(), kxparams::Compared) \
    F(std::vector<double>, LocalContrastLLMaskCurve, spotcurves::flatFull(), kxparams::Compared) \
    F(std::vector<double>, LocalContrastHHMaskCurve, spotcurves::flatFull(), kxparams::Compared) \
    F(bool, LocalContrastMaskEnabled, false, kxparams::Compared) \
    F(int, LocalContrastMaskBlend, 0, kxparams::Compared) \
    F(double, LocalContrastMaskRadius, 0.0, kxparams::Compared) \
    F(double, LocalContrastMaskChroma, 0.0, kxparams::Compared) \
    F(std::vector<double>, LocalContrastDiagonalCurve, spotcurves::diagonalIdentity(), kxparams::Compared)

// Contrast by detail levels
#define KX_SPOT_CONTRAST_BY_DETAIL_LEVELS_FIELDS(F) \
    F(bool, DetailLevelsFlag1, false, kxparams::Compared) \
    F(bool, DetailLevelsEnabled, false, kxparams::Compared) \
    F(int, DetailLevelsInt1, 0, kxparams::Compared) \
    F(SpotLevelMultipliers, LevelMultipliers, (SpotLevelMultipliers{1.0, 1.0, 1.0, 1.0, 1.0, 1.0}), kxparams::Compared) \
    F(double, DetailLevelsValue2, 0.0, kxparams::Compared) \
    F(double, DetailLevelsValue3, 0.2, kxparams::Compared) \
    F(int, DetailLevelsScope, 60, kxparams::Compared) \
    F(double, DetailLevelsValue4, 0.1, kxparams::Compared) \
    F(int, DetailLevelsInt3, 0, kxparams::Compared) \
    F(double, DetailLevelsValue5, 0.0, kxparams::Compared) \
    F(bool, DetailLevelsMaskEnabled, false, kxparams::Compared) \
    F(std::vector<double>, DetailLevelsCCMaskCurve, spotcurves::flatFull(), kxparams::Compared) \
    F(std::vector<double>, DetailLevelsLLMaskCurve, spotcurves::flatFull(), kxparams::Compared) \
    F(std::vector<double>, DetailLevelsHHMaskCurve, spotcurves::flatFull(), kxparams::Compared) \
    F(int, DetailLevelsMaskBlend, 0, kxparams::Compared) \
    F(double, DetailLevelsMaskRadius, 0.0, kxparams::Compared) \
    F(double, DetailLevelsMaskChroma, 0.0, kxparams::Compared) \
    F(double, DetailLevelsMaskGamma, 1.0, kxparams::Compared) \
    F(double, DetailLevelsMaskSlope, 0.0, kxparams::Compared) \
    F(double, DetailLevelsMaskLaplacian, 0.0, kxparams::Compared) \
    F(std::vector<double>, DetailLevelsDiagonalCurve, spotcurves::diagonalIdentity(), kxparams::Compared)

// Log encoding
#define KX_SPOT_LOG_ENCODING_FIELDS(F) \
    F(bool, LogEncodingFlag1, false, kxparams::Compared) \
    F(bool, LogEncodingEnabled, false, kxparams::Compared) \
    F(bool, LogEncodingFlag3, false, kxparams::Compared) \
    F(double, LogSourceGray, 10.0, kxparams::Compared) \
    F(double, LogTargetGray, 18.0, kxparams::Compared) \
    F(bool, LogEncodingFlag4, true, kxparams::Compared) \
    F(bool, LogEncodingFlag5, true, kxparams::Compared) \
    F(double, LogBlackEv, -5.0, kxparams::Compared) \
    F(double, LogWhiteEv, 10.0, kxparams::Compared) \
    F(double, LogEncodingValue5, 0.6, kxparams::Compared) \
    F(int, LogEncodingScope, 60, kxparams::Compared) \
    F(double, LogBase, 2.0, kxparams::Compared) \
    F(double, LogEncodingGradientStrength, 0.0, kxparams::Compared) \
    F(double, LogEncodingGradientAngle, 0.0, kxparams::Compared)

// Common mask
#define KX_SPOT_COMMON_MASK_FIELDS(F) \
    F(bool, CommonMaskFlag1, false, kxparams::Compared) \
    F(int, CommonMaskInt1, 0, kxparams::Compared) \
    F(bool, CommonMaskEnabled, false, kxparams::Compared) \
    F(int, CommonMaskScope, 60, kxparams::Compared) \
    F(double, CommonMaskBlend, -10.0, kxparams::Compared) \
    F(double, CommonMaskBlendChroma, -10.0, kxparams::Compared) \
    F(double, CommonMaskSoftRadius, 1.0, kxparams::Compared) \
    F(bool, CommonMaskFlag3, false, kxparams::Compared) \
    F(bool, CommonMaskFlag4, true, kxparams::Compared) \
    F(double, CommonMaskBlurRadius, 0.2, kxparams::Compared) \
    F(double, CommonMaskContrastThreshold, 0.0, kxparams::Compared) \
    F(std::vector<double>, CommonMaskCCCurve, spotcurves::flatFull(), kxparams::Compared) \
    F(std::vector<double>, CommonMaskLLCurve, spotcurves::flatFull(), kxparams::Compared) \
    F(std::vector<double>, CommonMaskHHCurve, spotcurves::flatFull(), kxparams::Compared) \
    F(double, CommonMaskStructure, 0.0, kxparams::Compared) \
    F(bool, CommonMaskStructureOnMask, true, kxparams::Compared) \
    F(double, CommonMaskRadius, 0.0, kxparams::Compared) \
    F(double, CommonMaskLaplacian, 0.0, kxparams::Compared) \
    F(double, CommonMaskChroma, 0.0, kxparams::Compared) \
    F(double, CommonMaskGamma, 1.0, kxparams::Compared) \
    F(double, CommonMaskSlope, 0.0, kxparams::Compared) \
    F(double, CommonMaskShadows, 0.0, kxparams::Compared) \
    F(int, CommonMaskGradientStrength, 0, kxparams::Compared) \
    F(int, CommonMaskGradientAngle, 0, kxparams::Compared) \
    F(std::vector<double>, CommonMaskHHCurve2, spotcurves::flatHalf(), kxparams::Compared) \
    F(std::vector<double>, CommonMaskDiagonalCurve, spotcurves::diagonalIdentity(), kxparams::Compared) \
    F(std::vector<double>, CommonMaskWaveletCurve, spotcurves::flatHalfTwoPoints(), kxparams::Compared) \
    F(SpotThreshold, CommonMaskThreshold, (SpotThreshold(0, 0, 6, 5, false)), kxparams::Compared)

// The whole spot, in record order.
#define KX_LOCAL_ADJUSTMENT_SPOT_FIELDS(F)         \
    KX_SPOT_IDENTITY_AND_GEOMETRY_FIELDS(F)        \
    KX_SPOT_COLOR_AND_LIGHT_FIELDS(F)              \
    KX_SPOT_EXPOSURE_FIELDS(F)                     \
    KX_SPOT_SHADOWS_HIGHLIGHTS_FIELDS(F)           \
    KX_SPOT_VIBRANCE_FIELDS(F)                     \
    KX_SPOT_SOFT_LIGHT_FIELDS(F)                   \
    KX_SPOT_BLUR_AND_NOISE_FIELDS(F)               \
    KX_SPOT_TONE_MAPPING_FIELDS(F)                 \
    KX_SPOT_DEHAZE_AND_RETINEX_FIELDS(F)           \
    KX_SPOT_SHARPENING_FIELDS(F)                   \
    KX_SPOT_LOCAL_CONTRAST_AND_WAVELETS_FIELDS(F)  \
    KX_SPOT_CONTRAST_BY_DETAIL_LEVELS_FIELDS(F)    \
    KX_SPOT_LOG_ENCODING_FIELDS(F)                 \
    KX_SPOT_COMMON_MASK_FIELDS(F)
