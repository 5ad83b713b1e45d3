// User curves drawn on sRGB-encoded values: the black-and-white tool's two
// tone curves and the per-channel RGB curve tables (linear 0..65535 in and
// out).
#include <algorithm>

#include "kxengine/colour/colortableset.h"
#include "kxengine/curves/diagonalcurve.h"
#include "kxengine/curves/exposuretables.h"
#include "kxengine/curves/exposuretonecurves.h"

namespace kxengine {

void buildBlackWhiteToneCurves(const std::vector<double>& curvePoints1, const std::vector<double>& curvePoints2,
                               const LUTu& histogram, LUTu& preCurveHistogram, ToneCurve& customCurve1,
                               ToneCurve& customCurve2, int skip)
{
    using namespace exposuretables;
    if (preCurveHistogram.data) {
        preCurveHistogram.clear();
    }
    const int polylineSize = polylineSizeFor(skip);
    const bool histogramOn = preCurveHistogram.getSize() > 0;
    bool histogramWanted = false;
    fillUserToneCurve(curvePoints2, customCurve2, polylineSize, histogramOn, histogramWanted);
    fillUserToneCurve(curvePoints1, customCurve1, polylineSize, histogramOn, histogramWanted);
    // One flag serves both fills, so the histogram is rebinned at most once, after both curves are
    // done.
    if (histogramWanted && histogram.data) {
        histogram.rebinInto(preCurveHistogram, 32768);
    }
}

// An empty outCurve is the result for a curve that changes nothing: no points, the linear kind and
// a pass-through curve all reset it, so a reader must test for that before a lookup.
void buildChannelCurveLut(const std::vector<double>& curvePoints, LUTf& outCurve, int skip)
{
    using namespace exposuretables;
    const bool linear = curvePoints.empty() || curveKindOf(curvePoints[0]) == static_cast<int>(DiagonalCurveKind::Linear);
    if (linear) {
        outCurve.reset();
        return;
    }
    const DiagonalCurve curve(curvePoints, polylineSizeFor(skip));
    if (curve.isPassThrough()) {
        outCurve.reset();
        return;
    }
    // An existing table keeps its size and is overwritten in place, which is why the loop below
    // runs to n and not to kEntries.
    if (outCurve.getSize() == 0 || !outCurve.data) {
        outCurve.allocate(kEntries, 0);
    }
    const LUTf& encode = ColorMath::srgbEncodeClipTable;
    const LUTf& decode = ColorMath::srgbDecodeTable;
    float* out = outCurve.data;
    const int n = static_cast<int>(outCurve.getSize());
    for (int i = 0; i < n; ++i) {
        // The encoded entry is scaled to 0..1 for the curve, and the result goes back to linear
        // through the decode table: a curve value of 0.5 reads it at 32767.5.
        const double e = static_cast<double>(encode[i] / 65535.f);
        out[i] = decode[65535.0 * curve.valueAt(e)];
    }
}

} // namespace kxengine
