// 65536-entry curve tables of the Lab step and the local adjustments, and the
// three colour-appearance curves. Curves are drawn on 0..1 and tabulated over
// engine values 0..65535.
#include "kxengine/curves/labcurvebuilders.h"

#include <algorithm>

#include "kxengine/curves/diagonalcurve.h"
#include "kxengine/curves/labcurvetables.h"

namespace kxengine {

namespace {

// Turns control-point lists into tables in two stages: a temporary DiagonalCurve is built from the
// list, then sampled on 0..1 and scaled to engine values. The 65536-entry builders all end in
// sampleCurveIntoLut, which writes the identity when there is no curve to apply, so a table is
// filled whether or not its in-use flag is set. The appearance curves differ: they sample into
// their own objects, which stay cleared when unused, and two of them share one histogram.
constexpr int kEntries = 65536;
constexpr int kLastEntry = kEntries - 1;

// Negative and NaN kinds pass as well; for those, the curve's own isPassThrough decides whether
// the table is in use.
bool isUsable(const std::vector<double>& points)
{
    return !points.empty() && points[0] != 0.0;
}

// The appearance curves take the kinds 1..4 only; written so a NaN fails.
bool isUsableForAppearance(const std::vector<double>& points)
{
    return !points.empty() && points[0] > 0.0 && points[0] < 5.0;
}

void fillIdentity(LUTf& table)
{
    float* entries = table.data;
    const std::uint32_t size = table.getSize();
    for (std::uint32_t i = 0; i < size; ++i) {
        entries[i] = static_cast<float>(i);
    }
}

// Samples curve at every skip-th entry and exactly over the last ones, then
// interpolates the gaps; values on 0..1.
void sampleUnitValues(const DiagonalCurve& curve, float* entries, int skip)
{
    // Qualified call: the curve is known to be diagonal, so no virtual call
    // per entry.
    auto valueAt = [&curve](int i) {
        return static_cast<float>(curve.DiagonalCurve::valueAt(static_cast<float>(i) / 65535.f));
    };
    int i = 0;
    // With skip = 10 this fills 0, 10, ... 65520 and leaves i at 65530. A skip of 65535 or more
    // never enters the loop, so every entry is computed exactly below.
    for (; i < kLastEntry - skip; i += skip) {
        entries[i] = valueAt(i);
    }
    // The first exact entry doubles as the upper end of the last gap, so the interpolation below
    // never reads an unset entry.
    const int exactTail = i;
    for (; i <= kLastEntry; ++i) {
        entries[i] = valueAt(i);
    }
    if (skip > 1) {
        // Only the gaps before the exact tail: its entries stay as computed.
        const float inverse = 1.f / static_cast<float>(skip);
        for (int k = 0; k < exactTail; k += skip) {
            const float lo = entries[k];
            const float hi = entries[k + skip];
            for (int j = 1; j < skip; ++j) {
                // Weights by distance: for skip = 10 and j = 3 the entry is 0.1 * (7 * lo + 3 *
                // hi).
                entries[k + j] = inverse * (static_cast<float>(skip - j) * lo + static_cast<float>(j) * hi);
            }
        }
    }
}

} // namespace

void sampleCurveIntoLut(const DiagonalCurve* curve, LUTf& table, int skip, bool needed)
{
    // Sizing comes first because both paths below write through the raw data pointer, and the
    // sampling path assumes kEntries entries.
    labcurvetables::prepareTable(table, kEntries);
    if (!needed || !curve) {
        fillIdentity(table);
        return;
    }
    float* entries = table.data;
    // A step of 0 would never advance the sampling loop, and a negative one would walk in front of
    // the table.
    sampleUnitValues(*curve, entries, std::max(skip, 1));
    for (int i = 0; i < kEntries; ++i) {
        // Scaling waits until the gaps are filled, since sampling and interpolation work on 0..1.
        // A curve value of 0.6 becomes 39321.
        entries[i] *= 65535.f;
    }
}

bool buildCurveLut(const std::vector<double>& curvePoints, LUTf& table, int skip)
{
    if (!isUsable(curvePoints)) {
        sampleCurveIntoLut(nullptr, table, skip, false);
        return false;
    }
    const DiagonalCurve curve(curvePoints, labcurvetables::polylineSizeFor(skip));
    // A usable list can still give an identity curve; the table is then filled with i exactly, not
    // with sampled values, and the result is false.
    const bool needed = !curve.isPassThrough();
    sampleCurveIntoLut(&curve, table, skip, needed);
    return needed;
}

bool buildCurveLutWithHistogram(const std::vector<double>& curvePoints, LUTf& table, int skip, const LUTu& histogram,
                                LUTu& preCurveHistogram)
{
    // Done before the list is checked, so an unusable list leaves zeros and not the counts of an
    // earlier render.
    labcurvetables::zeroHistogram(preCurveHistogram);
    if (!isUsable(curvePoints)) {
        sampleCurveIntoLut(nullptr, table, skip, false);
        return false;
    }
    const DiagonalCurve curve(curvePoints, labcurvetables::polylineSizeFor(skip));
    if (preCurveHistogram.getSize() > 0) {
        histogram.rebinInto(preCurveHistogram, 32768);
    }
    const bool needed = !curve.isPassThrough();
    sampleCurveIntoLut(&curve, table, skip, needed);
    return needed;
}

void buildLabColorCurves(bool& aCurveInUse, bool& bCurveInUse, bool& ccCurveInUse, bool& lcCurveInUse,
                         const std::vector<double>& aCurvePoints, const std::vector<double>& bCurvePoints,
                         const std::vector<double>& ccCurvePoints, const std::vector<double>& lcCurvePoints,
                         LUTf& aCurve, LUTf& bCurve, LUTf& ccCurve, LUTf& lcCurve, int skip)
{
    // If one of the builds throws, the flags not yet reached read false and not a former value.
    aCurveInUse = bCurveInUse = ccCurveInUse = lcCurveInUse = false;
    aCurveInUse = buildCurveLut(aCurvePoints, aCurve, skip);
    bCurveInUse = buildCurveLut(bCurvePoints, bCurve, skip);
    ccCurveInUse = buildCurveLut(ccCurvePoints, ccCurve, skip);
    lcCurveInUse = buildCurveLut(lcCurvePoints, lcCurve, skip);
}

void buildAppearanceCurves(const std::vector<double>& curvePoints1, const std::vector<double>& curvePoints2,
                           const std::vector<double>& curvePoints3, const LUTu& histogram1,
                           LUTu& preCurveHistogram1, const LUTu& histogram2, LUTu& preCurveHistogram2,
                           ColorAppearance& curve1, ColorAppearance& curve2, ColorAppearance& curve3, int skip)
{
    labcurvetables::zeroHistogram(preCurveHistogram1);
    labcurvetables::zeroHistogram(preCurveHistogram2);
    const int polylineSize = labcurvetables::polylineSizeFor(skip);

    curve3.clear();
    // The histogram depends on the list being usable, not on the curve having an effect: an
    // identity curve still gets its histogram, while curve3 stays empty.
    if (isUsableForAppearance(curvePoints3)) {
        const DiagonalCurve curve(curvePoints3, polylineSize);
        if (preCurveHistogram2.getSize() > 0) {
            histogram2.rebinInto(preCurveHistogram2, 48000);
        }
        if (!curve.isPassThrough()) {
            curve3.sampleCurve(curve);
        }
    }

    // Lists 1 and 2 share histogram1. Each build only records that it is wanted, so it is folded
    // once even when both lists are usable.
    bool firstHistogramWanted = false;
    auto build = [&](const std::vector<double>& points, ColorAppearance& target) {
        // Cleared before any early return, so a curve dropped since the last render does not keep
        // its old table.
        target.clear();
        if (!isUsableForAppearance(points)) {
            return;
        }
        const DiagonalCurve curve(points, polylineSize);
        firstHistogramWanted = firstHistogramWanted || preCurveHistogram1.getSize() > 0;
        if (!curve.isPassThrough()) {
            target.sampleCurve(curve);
        }
    };
    build(curvePoints2, curve2);
    build(curvePoints1, curve1);

    if (firstHistogramWanted) {
        histogram1.rebinInto(preCurveHistogram1, 32768);
    }
}

} // namespace kxengine
