// Exposure tone-curve builders: turn the exposure group's values into the
// lookup tables the RGB stage reads, once per render. Tables are 65536 floats
// over linear values 0..65535 unless stated; a table the caller passes too
// small is reallocated to 65536 entries. Control-point lists start with the
// curve kind; every curve built here gets a polyline size of 1000 / skip
// (skip below 1 counts as 1). The builders keep nothing between calls.
#pragma once

#include <vector>

#include "kxengine/LUT.h"
#include "kxengine/curves.h"

namespace kxengine {

// black is the black level / 65535; hlcompr, hlcomprthresh, shcompr,
// brightness and contrast are the sliders' values. Fills:
// - highlightCurve (clip below only): the multiplier m with exposed = i * m[i],
//   2^ecomp bent down above the shoulder;
// - shadowCurve (clip above only): black-point and shadow toe / v, for the
//   exposed value v;
// - toneCurve: brightness and contrast, linear in and out (its clip flags are
//   the caller's);
// - customCurve1/2: the user curves (sampled on sRGB-encoded values), empty
//   when a list is unused;
// - preCurveHistogram (when it has entries): the histogram of the encoded
//   values before the user curves, bin floor(255 x).
// The contrast mean needs a histogram with counts; an all-zero one skips
// the contrast step.
void buildExposureToneCurves(double ecomp, double black, double hlcompr, double hlcomprthresh, double shcompr,
                             double brightness, double contrast, const std::vector<double>& curvePoints1,
                             const std::vector<double>& curvePoints2, const LUTu& histogram, LUTf& highlightCurve,
                             LUTf& shadowCurve, LUTf& toneCurve, LUTu& preCurveHistogram, ToneCurve& customCurve1,
                             ToneCurve& customCurve2, int skip);

// The exposure work of one local-adjustment spot: highlight and shadow tables
// as above, a gamma 2.2 toneCurve, and brightness and contrast on the spot's
// lightnessCurve (entries 0..32767 scaled to 0..32767, then 32768 and 32769
// as themselves; a shorter table gets what fits). avg is the spot's mean
// lightness on 0..1. The histogram is not read.
void buildSpotToneCurves(double ecomp, double black, double hlcompr, double hlcomprthresh, double shcompr,
                         double brightness, double contrast, const LUTu& histogram, LUTf& highlightCurve,
                         LUTf& shadowCurve, LUTf& toneCurve, LUTf& lightnessCurve, float avg, int skip);

// The black-and-white tool's two user curves, and preCurveHistogram (when it
// has entries) folded from the first 32768 bins of the input histogram.
void buildBlackWhiteToneCurves(const std::vector<double>& curvePoints1, const std::vector<double>& curvePoints2,
                               const LUTu& histogram, LUTu& preCurveHistogram, ToneCurve& customCurve1,
                               ToneCurve& customCurve2, int skip);

// One per-channel RGB curve, drawn on sRGB-encoded values, as a linear-to-
// linear table. An unused curve empties the table; an empty table gets 65536
// entries, clip flags 0; a filled one is reused with its size and flags.
void buildChannelCurveLut(const std::vector<double>& curvePoints, LUTf& outCurve, int skip);

// Black-point toe on 0..1: b the black level (negative lifts black), s the
// shadow compression 0.015 * shcompr. Identity for b = 0.
double blackPointToe(double x, double b, double s);

} // namespace kxengine
