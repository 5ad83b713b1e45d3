// Shared tables of the exposure builders: highlight compression, black point
// and shadow compression, the contrast curve's points and the user curves.
#include "kxengine/curves/exposuretables.h"

#include <algorithm>
#include <cmath>

#include "kxengine/core/fastmath.h"
#include "kxengine/curves/curve.h"
#include "kxengine/curves/diagonalcurve.h"
#include "kxengine/curves/exposuretonecurves.h"

namespace kxengine {
namespace exposuretables {

// Fills the lookup tables and curves that the exposure builders combine. The highlight and shadow
// tables hold multipliers, not output values: a builder multiplies its input by the first, then
// looks the product up in the second. Each fill prepares its table first, then writes all 65536
// entries.
int polylineSizeFor(int skip)
{
    return 1000 / std::max(skip, 1);
}

// Old contents are kept when the storage is reused, so the caller has to overwrite every entry.
void prepareTable(LUTf& table, unsigned flags)
{
    // The caller keeps its tables between renders, so this allocates once.
    if (table.getSize() != static_cast<unsigned>(kEntries) || !table.data) {
        table.allocate(kEntries, flags);
    } else if (table.getClip() != flags) {
        table.setClip(flags);
    }
}

float exposureMultiplier(double ecomp)
{
    return static_cast<float>(std::pow(2.0, static_cast<double>(static_cast<float>(ecomp))));
}

void fillHighlightCurve(LUTf& highlightCurve, float a, double ecomp, double hlcompr, double hlcomprthresh)
{
    prepareTable(highlightCurve, LUT_CLIP_BELOW);
    float* out = highlightCurve.data;

    // Negative exposure counts as zero here: ecomp 1 with hlcompr 50 gives 1, and ecomp -1 gives
    // 0.5.
    const float comp = static_cast<float>(hlcompr * (std::max(ecomp, 0.0) + 1.0) / 100.0);
    // Dividing by a keeps the bend at the same output level as exposure rises: a = 2 with
    // threshold 100 gives 16384.1, which is about 32768 after the gain.
    const float shoulder =
        static_cast<float>(hlcomprthresh / 200.0 * (a > 1.f ? 65536.0 / a : 65536.0) + 0.1);
    // Unusable settings (NaN) behave like no compression.
    if (!(comp > 0.f) || !std::isfinite(shoulder)) {
        std::fill_n(out, kEntries, a);
        return;
    }

    // A shoulder below -1 would start the bend at a negative index.
    const float firstBent = std::floor(shoulder + 1.f);
    const int first = firstBent <= 0.f ? 0 : (firstBent >= kEntries ? kEntries : static_cast<int>(firstBent));
    std::fill_n(out, first, a);

    const double perIndex = static_cast<double>(comp) / (65536.0 - static_cast<double>(shoulder));
    const double scale = a;
    // The start index lies above the shoulder, so r is positive and the division is defined. Near
    // the shoulder the result approaches a, which joins the flat part smoothly; with comp 1 and a
    // = 2 it falls to about 1.099 at the last entry.
    for (int i = first; i < kEntries; ++i) {
        const double r = (static_cast<double>(i) - shoulder) * perIndex;
        out[i] = static_cast<float>(fastLog(1.0 + r * scale) / r);
    }
}

void fillShadowCurve(LUTf& shadowCurve, double black, double shcompr)
{
    prepareTable(shadowCurve, LUT_CLIP_ABOVE);
    float* out = shadowCurve.data;
    if (black == 0.0) {
        std::fill_n(out, kEntries, 1.f);
        return;
    }
    const double s = 0.015 * shcompr;
    // Entry 0 would divide by zero, so it borrows the ratio at 1/65535, which equals that of entry
    // 1.
    out[0] = static_cast<float>(blackPointToe(1.0 / 65535.0, black, s) * 65535.0);
    for (int i = 1; i < kEntries; ++i) {
        const double x = static_cast<float>(i) / 65535.f;
        out[i] = static_cast<float>(blackPointToe(x, black, s) / x);
    }
}

std::vector<double> contrastCurvePoints(double m, double c)
{
    // For m = 0.5 and c = 25 the factors are 0.5 and 0.7, giving points (0.25, 0.15) and (0.75,
    // 0.85). With c = 0 both are 0.6 and the points lie on the diagonal.
    const double lower = 0.6 - c / 250.0;
    const double upper = 0.6 + c / 250.0;
    return {static_cast<double>(DiagonalCurveKind::Nurbs),
            0.0,
            0.0,
            m - m * lower,
            m - m * upper,
            m + (1.0 - m) * lower,
            m + (1.0 - m) * upper,
            1.0,
            1.0};
}

void fillUserToneCurve(const std::vector<double>& curvePoints, ToneCurve& curve, int polylineSize, bool histogramOn,
                       bool& histogramWanted)
{
    const int kind = curvePoints.empty() ? 0 : curveKindOf(curvePoints[0]);
    if (kind <= 0 || kind >= 5) {
        curve.clear();
        return;
    }
    const DiagonalCurve diagonal(curvePoints, polylineSize);
    // The flag is only ever raised, so one variable can collect the answer over several curves.
    if (histogramOn) {
        histogramWanted = true;
    }
    if (diagonal.isPassThrough()) {
        curve.clear();
        return;
    }
    // sampleCurve reuses the table of the previous render.
    curve.sampleCurve(diagonal, 2.4f);
}

} // namespace exposuretables
} // namespace kxengine
