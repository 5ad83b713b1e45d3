// Pieces shared by the exposure, spot and black-and-white builders: table
// preparation, the highlight-compression and black-point tables, the contrast
// curve and the user tone curves. Internal to the builder files.
#pragma once

#include <vector>

#include "kxengine/LUT.h"
#include "kxengine/curves.h"

namespace kxengine {
namespace exposuretables {

constexpr int kEntries = 65536;

// 1000 / skip, with skip below 1 counted as 1.
int polylineSizeFor(int skip);

// Makes table a 65536-entry table with exactly these clip flags, reusing its
// storage when it already is one.
void prepareTable(LUTf& table, unsigned flags);

// 2^ecomp, formed in double from the single-precision ecomp.
float exposureMultiplier(double ecomp);

// Multiplier a, bent down as ln(1 + R a) / R above the shoulder. Clip below.
void fillHighlightCurve(LUTf& highlightCurve, float a, double ecomp, double hlcompr, double hlcomprthresh);

// blackPointToe(x) / x per x = i / 65535 (entry 0 the toe at 1/65535 scaled
// by 65535); 1 everywhere for black 0. Clip above.
void fillShadowCurve(LUTf& shadowCurve, double black, double shcompr);

// NURBS contrast curve around the mean m: toe below m pushed down and
// shoulder above it pushed up for c > 0.
std::vector<double> contrastCurvePoints(double m, double c);

// Clears or fills one user tone curve from its list, sampled on sRGB-encoded
// values. A list of kind 1..4 turns the histogram on (when histogramOn) even
// if it reduces to the identity.
void fillUserToneCurve(const std::vector<double>& curvePoints, ToneCurve& curve, int polylineSize, bool histogramOn,
                       bool& histogramWanted);

} // namespace exposuretables
} // namespace kxengine
