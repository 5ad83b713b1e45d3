// Diagonal curves: construction of the five kinds and their evaluation.
// Linear, spline and parametric curves are evaluated from the control points;
// NURBS and Catmull-Rom curves from a dense polyline built here.
#include "kxengine/curves/diagonalcurve.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "kxengine/core/fastmath.h"

namespace kxengine {

namespace {

constexpr double kLn2 = 0.6931471805599453;
// Below this a blended value counts as 0, so that no power of 0 is taken.
constexpr double kTiny = 1e-14;
constexpr double kSentinelX = 3.0;

// p^q as the parametric kind computes it: 0^q = 0 for q > 0.
double power(double p, double q)
{
    return fastExp(q * fastLog(p));
}

// B(x; m2) = 1 - E(1 - x; 2, m2). E(0) = 0 by definition, and the shape is
// held at 1 from x = 1 on, so that a value rounded just above 1 does not
// reach the logarithm of a negative number.
double bentShape(double x, double m2)
{
    const double v = 1.0 - x;
    return v <= 0.0 ? 1.0 : 1.0 - expToeSegment(v, 2.0, m2);
}

// Upper shape of the zone blend: above the diagonal, slope 2 from 0.
double upperShape(double x, double r)
{
    if (r > 1.0) {
        return bentShape(x, r - 1.0);
    }
    const double x1 = (1.0 - r) / 2.0;
    const double x2 = x1 + r;
    if (x >= x2) {
        return 1.0;
    }
    if (x < x1) {
        return 2.0 * x;
    }
    return 1.0 - r + r * bentShape((x - x1) / r, 0.0);
}

double lowerShape(double x, double r)
{
    return 1.0 - upperShape(1.0 - x, r);
}

struct Point {
    double x;
    double y;
};

Point lerp(const Point& a, const Point& b, double ta, double tb, double t)
{
    // A zero knot interval only arises between coincident points.
    if (tb == ta) {
        return a;
    }
    const double wa = (tb - t) / (tb - ta);
    const double wb = (t - ta) / (tb - ta);
    return Point{wa * a.x + wb * b.x, wa * a.y + wb * b.y};
}

double distance(const Point& a, const Point& b)
{
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    return std::sqrt(dx * dx + dy * dy);
}

} // namespace

double parametricZoneBlend(double x, double r, double wa, double wb)
{
    const double p00 = lowerShape(x, r);
    const double p11 = upperShape(x, r);
    const double p01 = x <= 0.5 ? lowerShape(2.0 * x, r) / 2.0 : 0.5 + upperShape(2.0 * (x - 0.5), r) / 2.0;
    const double p10 = x <= 0.5 ? upperShape(2.0 * x, r) / 2.0 : 0.5 + lowerShape(2.0 * (x - 0.5), r) / 2.0;
    return (1.0 - wa) * (1.0 - wb) * p00 + wa * wb * p11 + (1.0 - wa) * wb * p01 + wa * (1.0 - wb) * p10;
}

DiagonalCurve::DiagonalCurve(const std::vector<double>& points, int requestedSize)
{
    polylineSize = std::min(requestedSize, kMaxPolylineSize);
    if (requestedSize <= 49) {
        bucketCount = 10;
    } else if (requestedSize <= 499) {
        bucketCount = 100;
    }

    if (points.size() < 3) {
        return;
    }
    if (std::isnan(points[0])) {
        fallBackToPassThrough("the curve kind is not a number");
        return;
    }
    const int listKind = curveKindOf(points[0]);
    switch (listKind) {
    case static_cast<int>(DiagonalCurveKind::Linear):
    case static_cast<int>(DiagonalCurveKind::CubicSpline):
    case static_cast<int>(DiagonalCurveKind::Nurbs):
    case static_cast<int>(DiagonalCurveKind::CatmullRom):
        buildFromPoints(points, listKind);
        break;
    case static_cast<int>(DiagonalCurveKind::Parametric):
        buildParametric(points);
        break;
    default:
        break;
    }
}

DiagonalCurve::~DiagonalCurve() = default;

void DiagonalCurve::fallBackToPassThrough(const char* reason)
{
    kind = DiagonalCurveKind::PassThrough;
    pointCount = 0;
    pointX.reset();
    pointY.reset();
    secondDerivatives.reset();
    polylineX.clear();
    polylineY.clear();
    polylineSlopes.clear();
    segmentIndex.clear();
    if (reason) {
        reportCurveFault("Diagonal curve: %s; a pass-through curve is used instead\n", reason);
    }
}

void DiagonalCurve::buildFromPoints(const std::vector<double>& points, int listKind)
{
    if (points.size() < 5) {
        fallBackToPassThrough("a control point is missing");
        return;
    }
    const std::size_t count = (points.size() - 1) / 2;
    if (count > static_cast<std::size_t>(INT_MAX)) {
        fallBackToPassThrough("too many control points");
        return;
    }
    // A surplus last value is ignored, so it is not checked either.
    for (std::size_t i = 1; i <= 2 * count; ++i) {
        if (!std::isfinite(points[i])) {
            fallBackToPassThrough("a control point is not a finite number");
            return;
        }
    }

    const int n = static_cast<int>(count);
    std::vector<Point> p(count);
    for (int i = 0; i < n; ++i) {
        p[i] = Point{points[1 + 2 * i], points[2 + 2 * i]};
    }

    // Linear, spline and Catmull-Rom curves are functions of x and are
    // searched by x, so their points are put in order. A NURBS list is a
    // control polygon: the exposure builder's brightness polygon runs past
    // x = 1 and back, and reordering it would change the curve; its polyline
    // is made ascending instead.
    const bool keepOrder = listKind == static_cast<int>(DiagonalCurveKind::Nurbs) && n > 2;
    auto byX = [](const Point& a, const Point& b) { return a.x < b.x; };
    if (!keepOrder) {
        std::stable_sort(p.begin(), p.end(), byX);
    }

    bool identity = p[0].x == 0.0 && p[n - 1].x == 1.0;
    for (int i = 0; identity && i < n; ++i) {
        identity = std::fabs(p[i].x - p[i].y) < 9e-6;
    }

    // Points dragged onto each other at an end are pulled apart.
    if (p[0].x == 0.0 && p[1].x == 0.0) {
        p[1].x = 0.01;
    } else if (p[0].x == 1.0 && p[1].x == 1.0) {
        p[0].x = 0.99;
    }
    if (!keepOrder && !std::is_sorted(p.begin(), p.end(), byX)) {
        std::stable_sort(p.begin(), p.end(), byX);
    }

    pointCount = n;
    pointX.reset(new double[count]);
    pointY.reset(new double[count]);
    for (int i = 0; i < n; ++i) {
        pointX[i] = p[i].x;
        pointY[i] = p[i].y;
    }

    if (identity) {
        kind = DiagonalCurveKind::PassThrough;
        return;
    }
    if (n <= 2 || listKind == static_cast<int>(DiagonalCurveKind::Linear)) {
        kind = DiagonalCurveKind::Linear;
        return;
    }

    switch (listKind) {
    case static_cast<int>(DiagonalCurveKind::CubicSpline):
        for (int i = 1; i < n; ++i) {
            if (pointX[i] == pointX[i - 1]) {
                fallBackToPassThrough("two spline control points share one x");
                return;
            }
        }
        prepareCubicSpline();
        kind = DiagonalCurveKind::CubicSpline;
        break;
    case static_cast<int>(DiagonalCurveKind::Nurbs):
        if (buildNurbsPolyline()) {
            buildSegmentIndex();
            kind = DiagonalCurveKind::Nurbs;
        }
        break;
    case static_cast<int>(DiagonalCurveKind::CatmullRom):
        buildCatmullRomPolyline();
        kind = DiagonalCurveKind::CatmullRom;
        break;
    default:
        kind = DiagonalCurveKind::Linear;
        break;
    }
}

void DiagonalCurve::buildParametric(const std::vector<double>& points)
{
    if (points.size() != 8 && points.size() != 9) {
        return;
    }
    if (points[4] == 0.0 && points[5] == 0.0 && points[6] == 0.0 && points[7] == 0.0) {
        return;
    }
    for (std::size_t i = 1; i < points.size(); ++i) {
        if (!std::isfinite(points[i])) {
            fallBackToPassThrough("a parametric value is not a finite number");
            return;
        }
    }

    pointX.reset(new double[9]);
    double* param = pointX.get();
    param[0] = points[0];
    for (int i = 1; i <= 3; ++i) {
        param[i] = std::clamp(points[i], 0.001, 0.99);
    }
    for (int i = 4; i <= 7; ++i) {
        param[i] = (points[i] + 100.0) / 200.0;
    }
    param[8] = points.size() == 9 ? points[8] / 100.0 : 1.0;

    // Unordered split points or a strength of 200 % or more make the curve
    // NaN or unbounded.
    if (!(param[1] < param[2] && param[2] < param[3])) {
        fallBackToPassThrough("the parametric split points are not ascending");
        return;
    }
    if (!(param[8] < 2.0)) {
        fallBackToPassThrough("the parametric strength is 200 or more");
        return;
    }

    const double s1 = param[1], s2 = param[2], s3 = param[3];
    splitExponent = -kLn2 / fastLog(s2);
    const double m = parametricZoneBlend(0.5, param[8], param[6], param[5]);
    midpointValue = m <= kTiny ? 0.0 : power(m, 1.0 / splitExponent);
    shadowExponent = -kLn2 / fastLog(s1 / s2);
    highlightExponent = -kLn2 / fastLog((s3 - s2) / (1.0 - s2));
    kind = DiagonalCurveKind::Parametric;
}

void DiagonalCurve::prepareCubicSpline()
{
    const int n = pointCount;
    const double* x = pointX.get();
    const double* y = pointY.get();
    secondDerivatives.reset(new double[n]);
    double* d = secondDerivatives.get();
    std::vector<double> u(n - 1);

    d[0] = 0.0;
    u[0] = 0.0;
    for (int i = 1; i < n - 1; ++i) {
        const double sig = (x[i] - x[i - 1]) / (x[i + 1] - x[i - 1]);
        const double p = sig * d[i - 1] + 2.0;
        d[i] = (sig - 1.0) / p;
        u[i] = (y[i + 1] - y[i]) / (x[i + 1] - x[i]) - (y[i] - y[i - 1]) / (x[i] - x[i - 1]);
        u[i] = (6.0 * u[i] / (x[i + 1] - x[i - 1]) - sig * u[i - 1]) / p;
    }
    d[n - 1] = 0.0;
    for (int k = n - 2; k >= 0; --k) {
        d[k] = d[k] * d[k + 1] + u[k];
    }
}

bool DiagonalCurve::buildNurbsPolyline()
{
    const int n = pointCount;
    const double* x = pointX.get();
    const double* y = pointY.get();

    struct SubCurve {
        Point start, control, end;
        double length;
    };
    auto mid = [&](int a, int b) { return Point{(x[a] + x[b]) / 2.0, (y[a] + y[b]) / 2.0}; };

    std::vector<SubCurve> subs(n - 2);
    double total = 0.0;
    for (int j = 0; j < n - 2; ++j) {
        SubCurve& s = subs[j];
        s.start = j == 0 ? Point{x[0], y[0]} : mid(j, j + 1);
        s.control = Point{x[j + 1], y[j + 1]};
        s.end = j == n - 3 ? Point{x[j + 2], y[j + 2]} : mid(j + 1, j + 2);
        s.length = distance(s.start, s.control) + distance(s.control, s.end);
        total += s.length;
    }

    polylineX.clear();
    polylineY.clear();
    const double budget = static_cast<double>(n) + polylineSize - 2.0;
    if (budget > 0) {
        polylineX.reserve(static_cast<std::size_t>(budget) + 4);
        polylineY.reserve(static_cast<std::size_t>(budget) + 4);
    }
    if (x[0] > 0.0) {
        polylineX.push_back(0.0);
        polylineY.push_back(y[0]);
    }

    for (int j = 0; j < n - 2; ++j) {
        const SubCurve& s = subs[j];
        const double points = std::trunc(budget * s.length / total);
        // All points equal (total 0) or a negative point budget: the curve
        // cannot be drawn. One report, then the identity.
        if (!(points >= 0.0)) {
            const int shown = std::isnan(points) ? INT_MIN : static_cast<int>(std::max(points, double(INT_MIN)));
            reportCurveFault("NURBS diagonal curve: error detected!\n i=%u nbr_points=%d ppn=%d N=%d "
                             "sc_length[i/3]=%f total_length=%f\n",
                             static_cast<unsigned>(3 * j), shown, polylineSize, n, s.length, total);
            fallBackToPassThrough(nullptr);
            return false;
        }
        bezierPoints[0] = s.start.x;
        bezierPoints[1] = s.start.y;
        bezierPoints[2] = s.control.x;
        bezierPoints[3] = s.control.y;
        bezierPoints[4] = s.end.x;
        bezierPoints[5] = s.end.y;
        bezierPointCount = static_cast<int>(points);
        bezierStep = 1.0 / (points - 1.0);
        includeFirstPoint = j == 0;
        appendBezierSegment();
    }

    // The segment index needs x ascending. A polygon that runs past its end
    // and back folds the polyline over; the lookups follow the first branch,
    // so the points that step back in x are dropped.
    std::size_t kept = 1;
    for (std::size_t i = 1; i < polylineX.size(); ++i) {
        if (polylineX[i] >= polylineX[kept - 1]) {
            polylineX[kept] = polylineX[i];
            polylineY[kept] = polylineY[i];
            ++kept;
        }
    }
    polylineX.resize(kept);
    polylineY.resize(kept);

    polylineX.push_back(std::max(kSentinelX, polylineX.back() + 1.0));
    polylineY.push_back(y[n - 1]);
    computePolylineSlopes();
    return true;
}

void DiagonalCurve::buildCatmullRomPolyline()
{
    const int n = pointCount;
    const double* x = pointX.get();
    const double* y = pointY.get();

    // Virtual end points: the first continues the first segment's slope 1 %
    // of its interval before x0, the last is level with the last point.
    Point first;
    first.x = x[0] - 0.01 * (x[1] - x[0]);
    first.y = x[1] - x[0] > 1e-5 ? y[0] + (y[1] - y[0]) / (x[1] - x[0]) * (first.x - x[0]) : y[0];
    Point last;
    last.x = x[n - 1] - 0.01 * (x[n - 2] - x[n - 1]);
    last.y = x[n - 2] - x[n - 1] > 1e-5 ? y[n - 1] + (y[n - 2] - y[n - 1]) / (x[n - 2] - x[n - 1]) * (last.x - x[n - 1])
                                        : y[n - 1];

    const int total = static_cast<int>(std::max(65LL * polylineSize, 65000LL));
    polylineX.clear();
    polylineY.clear();
    polylineX.reserve(total + 2 * n);
    polylineY.reserve(total + 2 * n);

    // Points are shared out by x over 0..1; control points spread wider than
    // that share the same total, so the polyline stays bounded.
    const double perUnitX = total / std::max(x[n - 1] - x[0], 1.0);

    auto append = [this](const Point& q) {
        polylineX.push_back(q.x);
        polylineY.push_back(q.y);
    };

    for (int i = 0; i < n - 1; ++i) {
        const Point p0 = i == 0 ? first : Point{x[i - 1], y[i - 1]};
        const Point p1{x[i], y[i]};
        const Point p2{x[i + 1], y[i + 1]};
        const Point p3 = i == n - 2 ? last : Point{x[i + 2], y[i + 2]};

        const double v = std::trunc((p2.x - p1.x) * perUnitX + 0.5);
        const int count = v > 2.0 ? static_cast<int>(v) : 2;

        const double t0 = 0.0;
        const double t1 = std::pow(distance(p0, p1), 0.375);
        const double t2 = t1 + std::pow(distance(p1, p2), 0.375);
        const double t3 = t2 + std::pow(distance(p2, p3), 0.375);
        const double step = (t2 - t1) / count;

        append(p1);
        if (p1.y == p2.y && (p1.y == 0.0 || p1.y == 1.0)) {
            // Keep a segment along 0 or 1 exactly flat.
            for (int k = 1; k < count - 1; ++k) {
                const double xk = p1.x + k * step;
                if (xk >= p2.x) {
                    break;
                }
                append(Point{xk, p1.y});
            }
        } else {
            for (int k = 1; k < count - 1; ++k) {
                const double t = t1 + k * step;
                const Point a1 = lerp(p0, p1, t0, t1, t);
                const Point a2 = lerp(p1, p2, t1, t2, t);
                const Point a3 = lerp(p2, p3, t2, t3, t);
                const Point b1 = lerp(a1, a2, t0, t2, t);
                const Point b2 = lerp(a2, a3, t1, t3, t);
                append(lerp(b1, b2, t1, t2, t));
            }
        }
        append(p2);
    }
}

double DiagonalCurve::valueAt(double t) const
{
    switch (kind) {
    case DiagonalCurveKind::Linear:
    case DiagonalCurveKind::CubicSpline:
        return linearOrSplineValueAt(t);
    case DiagonalCurveKind::Parametric:
        return parametricValueAt(t);
    case DiagonalCurveKind::Nurbs:
        return valueThroughSegmentIndex(t);
    case DiagonalCurveKind::CatmullRom:
        return catmullRomValueAt(t);
    default:
        return t;
    }
}

void DiagonalCurve::valuesAt(const std::vector<double>& xs, std::vector<double>& ys) const
{
    ys.resize(xs.size());
    for (std::size_t i = 0; i < xs.size(); ++i) {
        ys[i] = DiagonalCurve::valueAt(xs[i]);
    }
}

double DiagonalCurve::linearOrSplineValueAt(double t) const
{
    const int n = pointCount;
    const double* x = pointX.get();
    const double* y = pointY.get();
    if (t > x[n - 1]) {
        return y[n - 1];
    }
    if (t < x[0]) {
        return y[0];
    }
    int lo = 0;
    int hi = n - 1;
    while (hi > lo + 1) {
        const int mid = (lo + hi) / 2;
        if (t < x[mid]) {
            hi = mid;
        } else {
            lo = mid;
        }
    }
    const double h = x[hi] - x[lo];
    // Only reached at t equal to a last x that is shared by two points.
    if (!(h > 0.0)) {
        return y[hi];
    }
    if (kind == DiagonalCurveKind::Linear) {
        return y[lo] + (t - x[lo]) * (y[hi] - y[lo]) / h;
    }
    const double* d = secondDerivatives.get();
    const double a = (x[hi] - t) / h;
    const double b = (t - x[lo]) / h;
    const double v = a * y[lo] + b * y[hi] + ((b * b * b - b) * d[hi] + (a * a * a - a) * d[lo]) * h * h / 6.0;
    return v > 0.0 ? std::min(v, 1.0) : 0.0;
}

double DiagonalCurve::parametricValueAt(double t) const
{
    if (t <= kTiny) {
        return 0.0;
    }
    const double* param = pointX.get();
    const double s2 = param[2];
    const double w1 = param[4], w2 = param[5], w3 = param[6], w4 = param[7];
    const double r = param[8];
    const double ms = midpointValue;

    const double a = power(t, splitExponent);
    const double b = parametricZoneBlend(a, r, w3, w2);
    const double c = b <= kTiny ? 0.0 : power(b, 1.0 / splitExponent);

    if (t < s2) {
        // A midpoint at 0 squeezes the whole shadow range onto 0.
        if (ms <= kTiny) {
            return 0.0;
        }
        const double d = power(c / ms, shadowExponent);
        const double e = parametricZoneBlend(d, r, w4, 0.5);
        const double f = e <= kTiny ? 0.0 : power(e, 1.0 / shadowExponent);
        return ms * f;
    }
    if (1.0 - ms <= kTiny) {
        return ms;
    }
    // c falls below ms only by rounding near s2; the power of a negative
    // number would be NaN.
    const double d = power(std::max(c - ms, 0.0) / (1.0 - ms), highlightExponent);
    const double e = parametricZoneBlend(d, r, 0.5, w1);
    const double f = e <= kTiny ? 0.0 : power(e, 1.0 / highlightExponent);
    return (1.0 - ms) * f + ms;
}

double DiagonalCurve::catmullRomValueAt(double t) const
{
    const auto it = std::lower_bound(polylineX.begin(), polylineX.end(), t);
    if (it == polylineX.end()) {
        return polylineY.back();
    }
    const double v = polylineY[static_cast<std::size_t>(it - polylineX.begin())];
    return v > 0.0 ? std::min(v, 1.0) : 0.0;
}

} // namespace kxengine
