// Lab and colour-appearance curve builders: turn control-point lists (element
// 0 the diagonal curve kind) into the tables the Lab curves, the local
// adjustments and the colour-appearance stage read, once per render.
// Common rules:
// - the 65536-entry tables map engine values 0..65535 to engine values; a
//   table of another size is reallocated to 65536 entries, keeping its clip
//   flags;
// - a list is usable when it is non-empty and its first element is not 0;
//   a usable list whose curve reduces to the identity is not in use either;
//   an in-use flag is true only when the table differs from the identity;
// - skip is a sampling step (1: every entry exact); skip below 1 counts as
//   1. Every curve gets a polyline size of 1000 / skip and is freed before
//   the builder returns. Nothing is kept between calls.
// - a pre-curve histogram with no entries switches its histogram work off;
//   one with entries is zeroed first.
#pragma once

#include <vector>

#include "kxengine/LUT.h"
#include "kxengine/curves/lookupcurves.h"

namespace kxengine {

class DiagonalCurve;

// needed false (or no curve): entry i = i over the whole table. needed true:
// entry i = 65535 * curve(i / 65535), evaluated every skip entries and at the
// last entries exactly, linearly interpolated in between.
void sampleCurveIntoLut(const DiagonalCurve* curve, LUTf& table, int skip, bool needed);

// Fills table from the list, or with the identity; returns whether in use.
bool buildCurveLut(const std::vector<double>& curvePoints, LUTf& table, int skip);

// buildCurveLut, and for a usable list folds the first 32768 bins of
// histogram into preCurveHistogram (even when the curve is the identity).
bool buildCurveLutWithHistogram(const std::vector<double>& curvePoints, LUTf& table, int skip, const LUTu& histogram,
                                LUTu& preCurveHistogram);

// The Lab step's a, b, chroma-by-chroma and lightness-by-chroma curves: list
// k fills table k and sets in-use flag k, each as buildCurveLut does.
void buildLabColorCurves(bool& aCurveInUse, bool& bCurveInUse, bool& ccCurveInUse, bool& lcCurveInUse,
                         const std::vector<double>& aCurvePoints, const std::vector<double>& bCurvePoints,
                         const std::vector<double>& ccCurvePoints, const std::vector<double>& lcCurvePoints,
                         LUTf& aCurve, LUTf& bCurve, LUTf& ccCurve, LUTf& lcCurve, int skip);

// The Lab step's lightness table over L 0..32767 (at least 32770 entries; a
// shorter table is reallocated to 32770, keeping its clip flags): brightness,
// then contrast around the histogram's mean, then the user curve; entries
// 32768 and 32769 continue the identity. histogram bin i (of its first
// 32768) weighs entry i; bins it lacks count as 0. preCurveHistogram gets the
// lightness before the user curve, when the list is usable. inUse is set when
// any of the three steps ran, even one that left the table unchanged
// (contrast with an empty histogram).
void buildLabLightnessCurve(double brightness, double contrast, const std::vector<double>& curvePoints,
                            const LUTu& histogram, LUTf& lightnessCurve, LUTu& preCurveHistogram, int skip,
                            bool& inUse);

// The colour-appearance stage's three curves. A list is usable here when its
// first element lies strictly between 0 and 5; a curve that is not in use
// leaves its table empty. preCurveHistogram2 gets the first 48000 bins of
// histogram2 when list 3 is usable; preCurveHistogram1 the first 32768 bins
// of histogram1 when list 1 or list 2 is usable.
void buildAppearanceCurves(const std::vector<double>& curvePoints1, const std::vector<double>& curvePoints2,
                           const std::vector<double>& curvePoints3, const LUTu& histogram1,
                           LUTu& preCurveHistogram1, const LUTu& histogram2, LUTu& preCurveHistogram2,
                           ColorAppearance& curve1, ColorAppearance& curve2, ColorAppearance& curve3, int skip);

} // namespace kxengine
