// Curve base: polyline building blocks, the segment index and the free
// helpers of the curve unit.
#include "kxengine/curves/curve.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <limits>
#include <utility>

#include "kxengine/LUT.h"
#include "kxengine/core/fastmath.h"

namespace kxengine {

// Turns quadratic Bezier segments into a polyline and evaluates it in near constant time. A
// derived builder sets the scratch members and appends segment after segment; slopes and the
// segment index must be computed after the last point is in, because both are sized from the
// finished polyline. Lookups then pick a bucket from t, bisect inside it and interpolate with the
// stored slope. The free functions stand apart from that path: they repair control-point lists,
// shape toes and fill the exposure multiplier table.
Curve::Curve() = default;

Curve::~Curve() = default;

// Pure virtual in the class yet defined here, so a derived class can call it as a plain loop over
// its own valueAt.
void Curve::valuesAt(const std::vector<double>& xs, std::vector<double>& ys) const
{
    ys.resize(xs.size());
    for (std::size_t i = 0; i < xs.size(); ++i) {
        ys[i] = valueAt(xs[i]);
    }
}

void Curve::readControlPoint(int index, double& x, double& y) const
{
    if (pointX && pointY && index >= 0 && index < pointCount) {
        x = pointX[index];
        y = pointY[index];
    } else {
        x = -1.0;
        y = -1.0;
    }
}

void Curve::appendBezierSegment()
{
    const double x1 = bezierPoints[0], y1 = bezierPoints[1];
    const double x2 = bezierPoints[2], y2 = bezierPoints[3];
    const double x3 = bezierPoints[4], y3 = bezierPoints[5];

    // Neighbouring segments share a joint, so a builder sets this only where the start point is
    // not in the polyline yet. A repeated point would give two equal x values and a zero divisor
    // in computePolylineSlopes.
    if (includeFirstPoint) {
        polylineX.push_back(x1);
        polylineY.push_back(y1);
    }
    // Interior points only; the end point is pushed exactly afterwards, so rounding in j *
    // bezierStep cannot shift the joint.
    for (int j = 1; j < bezierPointCount - 1; ++j) {
        const double t = j * bezierStep;
        const double u = 1.0 - t;
        polylineX.push_back(x1 * u * u + x2 * 2.0 * u * t + x3 * t * t);
        polylineY.push_back(y1 * u * u + y2 * 2.0 * u * t + y3 * t * t);
    }
    polylineX.push_back(x3);
    polylineY.push_back(y3);
}

void Curve::computePolylineSlopes()
{
    const std::size_t n = polylineX.size();
    polylineSlopes.resize(n > 0 ? n - 1 : 0);
    for (std::size_t i = 0; i + 1 < n; ++i) {
        polylineSlopes[i] = (polylineY[i + 1] - polylineY[i]) / (polylineX[i + 1] - polylineX[i]);
    }
}

// Bucket j covers j * step up to (j + 1) * step. Its first is the last point at or before the left
// edge, its last the first point at or beyond the right edge, so the two enclose every segment the
// bucket touches. With x = 0, 0.5, 2 and 1000 buckets, bucket 500 gets first 1 and last 2, and a
// lookup at 0.5 needs no bisection.
void Curve::buildSegmentIndex()
{
    const unsigned buckets = bucketCount;
    const double step = 1.0 / buckets;
    const std::vector<double>& x = polylineX;
    const std::size_t n = x.size();

    segmentIndex.assign(buckets + 2, SegmentBucket{});
    if (n == 0) {
        return;
    }

    // The builders end every polyline with a sentinel beyond 1 + step, so the
    // scans stop before n; the bound only guards foreign polylines.
    std::size_t k = 0;
    // k carries over from bucket to bucket, which works because x ascends and keeps each scan to
    // one pass over the points.
    for (unsigned j = 0; j <= buckets; ++j) {
        const double m = j == 0 ? 0.0 : j * step;
        while (k < n && x[k] <= m) {
            ++k;
        }
        segmentIndex[j].first = static_cast<std::uint32_t>(k == 0 ? 0 : k - 1);
    }
    k = 0;
    for (unsigned j = 0; j <= buckets; ++j) {
        const double edge = j * step + step;
        while (k < n && x[k] < edge) {
            ++k;
        }
        segmentIndex[j].last = static_cast<std::uint32_t>(std::min(k, n - 1));
    }
    // The extra bucket past the end points at the last polyline point, so a lookup there returns
    // that point's y.
    segmentIndex[buckets + 1].first = static_cast<std::uint32_t>(n - 1);
    segmentIndex[buckets + 1].last = static_cast<std::uint32_t>(n);
}

double Curve::valueThroughSegmentIndex(double t) const
{
    // The negated range test also catches NaN. A t slightly below 0, such as -0.0005, truncates to
    // bucket 0 and extends the first segment.
    const double scaled = bucketCount * t;
    // Bucket b = trunc(scaled) must lie in 0 .. bucketCount + 1.
    if (!(scaled > -1.0 && scaled < bucketCount + 2.0) || segmentIndex.empty()) {
        // The exchange lets a single thread print; relaxed order is enough because the flag guards
        // no other data.
        if (!overflowReported.exchange(true, std::memory_order_relaxed)) {
            int hash = -1;
            if (std::isfinite(scaled) && std::fabs(scaled) < 9.0e18) {
                // The reported number wraps to 16 bits: t = 70 with 1000 buckets gives 70000,
                // printed as 4464. The bound above keeps the conversion to long long defined.
                hash = static_cast<std::uint16_t>(static_cast<long long>(scaled));
            }
            reportCurveFault("\nOVERFLOW: hash #%d is used while seeking for value %.8f\n\n", hash, t);
        }
        return t;
    }

    const SegmentBucket& bucket = segmentIndex[static_cast<std::size_t>(scaled)];
    std::size_t lo = bucket.first;
    std::size_t hi = bucket.last;
    // Keeps polylineX[lo] <= t < polylineX[hi] for t inside the bucket, until one segment is left.
    while (hi > lo + 1) {
        const std::size_t mid = (lo + hi) / 2;
        if (t < polylineX[mid]) {
            hi = mid;
        } else {
            lo = mid;
        }
    }
    // The last polyline point has no segment after it.
    if (lo >= polylineSlopes.size()) {
        return polylineY[std::min(lo, polylineY.size() - 1)];
    }
    return polylineY[lo] + (t - polylineX[lo]) * polylineSlopes[lo];
}

int curveKindOf(double value)
{
    // The bounds lie one beyond the int range because truncation brings -2147483648.5 back to a
    // valid int. NaN fails both tests.
    if (value > -2147483649.0 && value < 2147483648.0) {
        return static_cast<int>(value);
    }
    return std::numeric_limits<int>::min();
}

void reportCurveFault(const char* format, ...)
{
    std::va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    std::fflush(stdout);
}

bool sanitizeCurvePoints(std::vector<double>& list)
{
    if (list.empty()) {
        list.push_back(0.0);
        return true;
    }
    if (list.size() == 1 && list[0] != 0.0) {
        list[0] = 0.0;
        return true;
    }
    const bool parametric = curveKindOf(list[0]) == static_cast<int>(DiagonalCurveKind::Parametric);
    // A point list is the kind followed by x, y pairs, so its length is odd, and two points need
    // five elements.
    if (!parametric && (list.size() % 2 == 0 || list.size() < 5)) {
        list.assign(1, 0.0);
        return true;
    }
    if (parametric && list.size() < 8) {
        list.assign(1, 0.0);
        return true;
    }
    // The middle split must lie strictly between its neighbours. Resetting the three keeps the
    // rest of the list, so the result is still false.
    if (parametric && (list[2] <= list[1] || list[2] >= list[3])) {
        list[1] = 0.25;
        list[2] = 0.5;
        list[3] = 0.75;
    }
    return false;
}

double expToeSegment(double x, double m1, double m2)
{
    // l - k equals (m1 - m2) / (1 - m2), which is what makes the slope at x = 1 come out as m1.
    // For m1 = 1, k is 0 and l is 1, leaving a straight line. The product under the root must not
    // be negative.
    const double k = std::sqrt((m1 - 1.0) * (m1 - m2) * 0.5) / (1.0 - m2);
    const double l = (m1 - m2) / (1.0 - m2) + k;
    const double logX = fastLog(x);
    return m2 * x + (1.0 - m2) * (2.0 - fastExp(k * logX)) * fastExp(l * logX);
}

void fillHighlightCompression(double exposure, double compression, double threshold, LUT<float>& table)
{
    const float scale = static_cast<float>(std::pow(2.0, static_cast<double>(static_cast<float>(exposure))));
    const int size = static_cast<int>(table.getSize());
    if (size <= 0) {
        // Nothing allocated to fill.
        return;
    }
    table.setClip(LUT_CLIP_BELOW);
    const int lastIndex = size - 1;

    // Positive exposure strengthens the compression: exposure 1 with compression 50 gives 50 * 2 /
    // 100 = 1.
    const float comp = static_cast<float>((exposure > 0 ? compression * (exposure + 1) : compression) / 100.0);
    const float shoulder =
        static_cast<float>(threshold / 200.0 * (scale > 1 ? 65536.0 / scale : 65536.0) + 0.1);
    const float range = 65536.0f - shoulder;

    // NaN settings, like no compression, leave the plain multiplier.
    if (!(comp > 0) || !std::isfinite(shoulder)) {
        for (int i = 0; i < size; ++i) {
            table[i] = scale;
        }
        return;
    }

    // Below the shoulder the multiplier is plain; a shoulder below 0 starts
    // the compression at entry 0 rather than at a negative index.
    const double firstCompressed = std::clamp(std::trunc(static_cast<double>(shoulder) + 1.0), 0.0, 65536.0);
    int i = static_cast<int>(firstCompressed);
    for (int e = 0; e < std::min(i, size); ++e) {
        table[e] = scale;
    }

    // An odd start is handled alone so that the pairs below begin on an even index and end exactly
    // at 65535.
    if (i < 65536 && (i & 1)) {
        const float r = (static_cast<float>(i) - shoulder) * comp / range;
        const float arg = 1.0f + r * scale;
        table[std::min(i, lastIndex)] = static_cast<float>(fastLog(arg) / r);
        ++i;
    }
    const double stepR = 2.0 * comp / range;
    double r0 = (i - static_cast<double>(shoulder)) * comp / range;
    double r1 = (i + 1 - static_cast<double>(shoulder)) * comp / range;
    for (; i < 65536; i += 2) {
        // In a table shorter than 65536 entries the surplus results land on the last entry, which
        // ends up with the multiplier for 65535.
        table[std::min(i, lastIndex)] = static_cast<float>(fastLog(1.0 + r0 * scale) / r0);
        table[std::min(i + 1, lastIndex)] = static_cast<float>(fastLog(1.0 + r1 * scale) / r1);
        r0 += stepR;
        r1 += stepR;
    }
}

} // namespace kxengine
