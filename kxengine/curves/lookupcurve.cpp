// Sampling shared by every lookup-curve class, kept out of the template so
// the 40 classes share one copy of it.
#include "kxengine/curves/lookupcurve.h"

#include "kxengine/curves/flatcurve.h"

namespace kxengine {
namespace lookupcurve {

bool acceptsList(const std::vector<double>& points)
{
    // Written so that a NaN kind fails.
    return !points.empty() && points[0] > 0.0 && points[0] < 2.0;
}

void sampleUnit(const Curve& curve, LUTf& table, float floor, float* sum)
{
    // Emptied first, so a failed allocation or evaluation leaves no stale
    // table behind.
    table.reset();
    if (sum) {
        *sum = 0.f;
    }
    if (curve.isPassThrough()) {
        return;
    }
    table.allocate(kUnitEntries, LUT_CLIP_BELOW | LUT_CLIP_ABOVE);
    try {
        float total = 0.f;
        float* entries = table.data;
        for (int i = 0; i < kUnitEntries; ++i) {
            float v = static_cast<float>(curve.valueAt(i / 500.0));
            if (floor > v) {
                v = floor;
            }
            entries[i] = v;
            total = v + total;
        }
        if (sum) {
            *sum = total;
        }
    } catch (...) {
        table.reset();
        throw;
    }
}

void sampleEngine(const Curve& curve, LUTf& table)
{
    table.reset();
    table.allocate(kEngineEntries, LUT_CLIP_BELOW | LUT_CLIP_ABOVE);
    try {
        float* entries = table.data;
        for (int i = 0; i < kEngineEntries; ++i) {
            entries[i] = static_cast<float>(curve.valueAt(i / 65535.0) * 65535.0);
        }
    } catch (...) {
        table.reset();
        throw;
    }
}

bool sampleList(const std::vector<double>& points, LUTf& table, float floor, float* sum)
{
    FlatCurve curve(points, false, kPolylineSize);
    // The flat curve's own neutral level is 0.5; these tables mean "no
    // curve" at 0, so a list at 0.5 everywhere is a real curve here.
    curve.setNeutralLevel(0.0);
    sampleUnit(curve, table, floor, sum);
    return table.getSize() != 0;
}

} // namespace lookupcurve
} // namespace kxengine
