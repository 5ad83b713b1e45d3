// Flat curves: each segment between two control points is drawn as two
// halves, straight or quadratic with a horizontal handle, and sampled into a
// polyline that evaluation bisects.
#include "kxengine/curves/flatcurve.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <numeric>

namespace kxengine {

namespace {

// Checks a control-point list, sorts it into the stored point and tangent arrays, and draws the
// polyline from those arrays. A curve stays pass-through unless the list passes the checks, some
// point leaves the neutral level and the drawing succeeds; setNeutralLevel repeats the last two
// steps from the stored points. Evaluation reads the polyline and its slopes when kind is
// ControlPoints and otherwise returns the neutral level, so kind may say ControlPoints only once
// the polyline is complete. hueCurveFromList turns a curve without effect into a null pointer.
constexpr double kFlatTolerance = 1e-7;
constexpr double kSentinelX = 3.0;

// One half of a segment, from (sx, sy) to (ex, ey) with control point (cx, cy). A straight half
// stores its start as the control point, which is not read when drawing it.
struct SubCurve {
    bool quadratic;
    double sx, sy, cx, cy, ex, ey;
    double length;
};

double distance(double ax, double ay, double bx, double by)
{
    const double dx = bx - ax;
    const double dy = by - ay;
    return std::sqrt(dx * dx + dy * dy);
}

SubCurve straight(double sx, double sy, double ex, double ey)
{
    return SubCurve{false, sx, sy, sx, sy, ex, ey, distance(sx, sy, ex, ey)};
}

SubCurve quadratic(double sx, double sy, double cx, double cy, double ex, double ey)
{
    // The two handle legs together are never shorter than the arc. The sum is a weight for sharing
    // out polyline points, not an exact length.
    return SubCurve{true, sx, sy, cx, cy, ex, ey, distance(sx, sy, cx, cy) + distance(cx, cy, ex, ey)};
}

} // namespace

FlatCurve::FlatCurve(const std::vector<double>& points, bool isPeriodic, int requestedSize)
{
    periodic = isPeriodic;
    // Bounded from above only. Zero and negative sizes stay as given, and buildPolyline deals with
    // them when it shares out points.
    polylineSize = std::min(requestedSize, kMaxPolylineSize);

    if (points.size() < 5) {
        return;
    }
    if (std::isnan(points[0])) {
        reportCurveFault("Flat curve: the curve kind is not a number; a pass-through curve is used instead\n");
        return;
    }
    if (curveKindOf(points[0]) != static_cast<int>(FlatCurveKind::ControlPoints)) {
        return;
    }

    // Whole points only: a list of 12 values has 11 after the kind, so 11 / 4 = 2 points and 3
    // surplus values.
    const std::size_t count = (points.size() - 1) / 4;
    if (count >= static_cast<std::size_t>(INT_MAX)) {
        reportCurveFault("Flat curve: too many control points; a pass-through curve is used instead\n");
        return;
    }
    // Surplus values after the last whole point are ignored, so not checked.
    for (std::size_t i = 1; i <= 4 * count; ++i) {
        if (!std::isfinite(points[i])) {
            reportCurveFault("Flat curve: a control point is not a finite number; "
                             "a pass-through curve is used instead\n");
            return;
        }
    }

    // Evaluation bisects the polyline, so the points go in order of x.
    std::vector<std::size_t> order(count);
    std::iota(order.begin(), order.end(), std::size_t{0});
    // Stable, so points that share an x keep their list order, and so does the jump between them.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return points[1 + 4 * a] < points[1 + 4 * b]; });

    const int n = static_cast<int>(count);
    const std::size_t stored = count + (periodic ? 1 : 0);
    pointCount = n;
    pointX.reset(new double[stored]);
    pointY.reset(new double[stored]);
    leftTangent.reset(new double[stored]);
    rightTangent.reset(new double[stored]);
    for (int i = 0; i < n; ++i) {
        const double* p = &points[1 + 4 * order[i]];
        pointX[i] = p[0];
        pointY[i] = p[1];
        leftTangent[i] = p[2];
        rightTangent[i] = p[3];
    }
    // The copy closes the circle. With the first point at 0.1 and the last at 0.8, it sits at 1.1
    // and the closing segment runs from 0.8 to 1.1, using the copy's left tangent.
    if (periodic) {
        pointX[n] = pointX[0] + 1.0;
        pointY[n] = pointY[0];
        leftTangent[n] = leftTangent[0];
        rightTangent[n] = rightTangent[0];
    }

    // Returning here leaves kind at PassThrough but keeps the points, so setNeutralLevel can still
    // draw them for another level.
    if (isFlatAt(neutralLevel) || !canBuild()) {
        return;
    }
    kind = buildPolyline() ? FlatCurveKind::ControlPoints : FlatCurveKind::PassThrough;
}

FlatCurve::~FlatCurve() = default;

// Also true when no points are stored, so a rejected list stays pass-through whatever the neutral
// level.
bool FlatCurve::isFlatAt(double level) const
{
    const int stored = pointCount + (periodic && pointCount > 0 ? 1 : 0);
    for (int i = 0; i < stored; ++i) {
        if (!(pointY[i] < level + kFlatTolerance && pointY[i] > level - kFlatTolerance)) {
            return false;
        }
    }
    return true;
}

bool FlatCurve::canBuild() const
{
    // A periodic curve needs two points to have a shape; a single point on a
    // curve that is not periodic holds its level everywhere.
    return pointCount > 1 || (pointCount == 1 && !periodic);
}

bool FlatCurve::buildPolyline()
{
    const int n = pointCount;
    const int segments = periodic ? n : n - 1;
    const double* x = pointX.get();
    const double* y = pointY.get();

    std::vector<SubCurve> subs;
    subs.reserve(2 * static_cast<std::size_t>(std::max(segments, 0)));
    for (int i = 0; i < segments; ++i) {
        // No wrap-around is needed: on a periodic curve the last j is n, the stored copy of the
        // first point.
        const int j = i + 1;
        const double r = rightTangent[i];
        const double l = leftTangent[j];
        // Equal heights straighten both halves whatever the tangents; a zero tangent straightens
        // only the half on its own side.
        const bool startStraight = r == 0.0 || y[i] == y[j];
        const bool endStraight = l == 0.0 || y[i] == y[j];
        if (startStraight && endStraight) {
            subs.push_back(straight(x[i], y[i], x[j], y[j]));
            continue;
        }
        // For points at x 0.2 and 0.6 with r = 0.5 and l = 0.25, xa = 0.4, xb = 0.5 and the halves
        // meet at xm = 0.45. As xm lies midway between the handle ends, two curved halves meet
        // with the same slope.
        const double xa = startStraight ? x[i] : x[i] + (x[j] - x[i]) * r;
        const double xb = endStraight ? x[j] : x[j] + (x[i] - x[j]) * l;
        const double xm = (xa + xb) / 2.0;
        const double ym = (y[i] + y[j]) / 2.0;
        // Handles longer than the interval between them meet at its middle.
        const bool join = r + l > 1.0;
        // With r = 0.8 and l = 0.6 on the same interval, xa = 0.52 lies beyond xm = 0.44. Using xm
        // as the control x keeps the half from running past its end and back, which would break
        // the order the bisection needs.
        subs.push_back(startStraight ? straight(x[i], y[i], xm, ym)
                                     : quadratic(x[i], y[i], join ? xm : xa, y[i], xm, ym));
        subs.push_back(endStraight ? straight(xm, ym, x[j], y[j])
                                   : quadratic(xm, ym, join ? xm : xb, y[j], x[j], y[j]));
    }

    double total = 0.0;
    for (const SubCurve& s : subs) {
        total += s.length;
    }

    polylineX.clear();
    polylineY.clear();
    polylineSlopes.clear();
    // A negative size cast to size_t would ask for a huge reservation. The 3 extra entries are the
    // point at x = 0, the start point and the closing one.
    if (polylineSize > 0) {
        polylineX.reserve(static_cast<std::size_t>(polylineSize) + subs.size() + 3);
        polylineY.reserve(static_cast<std::size_t>(polylineSize) + subs.size() + 3);
    }

    const double startX = subs.empty() ? x[0] : subs[0].sx;
    const double startY = subs.empty() ? y[0] : subs[0].sy;
    // Holds the first point's level from 0 up to that point. A periodic curve instead reaches
    // those x values through its last segment, one period on.
    if (!periodic && startX > 0.0) {
        polylineX.push_back(0.0);
        polylineY.push_back(y[0]);
    }
    polylineX.push_back(startX);
    polylineY.push_back(startY);

    for (std::size_t k = 0; k < subs.size(); ++k) {
        const SubCurve& s = subs[k];
        if (!s.quadratic) {
            polylineX.push_back(s.ex);
            polylineY.push_back(s.ey);
            continue;
        }
        // Each curved half gets points by its share of the total length: at size 1000, a quarter
        // of the length gives 250. Straight halves count in the total but add just their end
        // point.
        const double points = std::trunc(polylineSize * s.length / total);
        // A negative polyline size: one report, then the neutral level.
        if (!(points >= 0.0)) {
            // points is NaN or negative here. Converting NaN or a value below INT_MIN to int is
            // undefined, so both are replaced by INT_MIN.
            const int shown = std::isnan(points) ? INT_MIN : static_cast<int>(std::max(points, double(INT_MIN)));
            reportCurveFault("Flat curve: error detected!\n i=%u k=%u periodic=%d nbr_points=%d ppn=%d N=%d "
                             "sc_length[i/3]=%f total_length=%f\n",
                             static_cast<unsigned>(3 * k), static_cast<unsigned>(subs.size()), periodic ? 1 : 0,
                             shown, polylineSize, n, s.length, total);
            polylineX.clear();
            polylineY.clear();
            return false;
        }
        bezierPoints[0] = s.sx;
        bezierPoints[1] = s.sy;
        bezierPoints[2] = s.cx;
        bezierPoints[3] = s.cy;
        bezierPoints[4] = s.ex;
        bezierPoints[5] = s.ey;
        bezierPointCount = static_cast<int>(points);
        bezierStep = 1.0 / (points - 1.0);
        // The start of this half is already in the polyline, as the start point or the end of the
        // half before it.
        includeFirstPoint = false;
        appendBezierSegment();
    }

    // Level beyond the last point.
    const double endY = polylineY.back();
    // At least 1 past the last point even when that lies beyond 3, so the closing interval has a
    // width to divide by and the level stays flat.
    polylineX.push_back(std::max(kSentinelX, polylineX.back() + 1.0));
    polylineY.push_back(endY);
    computePolylineSlopes();
    return true;
}

double FlatCurve::interpolatePolyline(double t) const
{
    const std::vector<double>& x = polylineX;
    // A periodic curve starts at its first control point; hues below it are
    // read one period on.
    if (t < x[0]) {
        t += 1.0;
    }
    // Keeps x[lo] <= t, and t < x[hi] unless t lies past the last entry. A t equal to x[mid] goes
    // right, so among entries with the same x the last one is used and no zero-width interval is
    // evaluated. lo ends at size - 2 at most, where a slope to the next entry exists.
    std::size_t lo = 0;
    std::size_t hi = x.size() - 1;
    while (hi > lo + 1) {
        const std::size_t mid = (lo + hi) / 2;
        if (t < x[mid]) {
            hi = mid;
        } else {
            lo = mid;
        }
    }
    return polylineY[lo] + (t - x[lo]) * polylineSlopes[lo];
}

double FlatCurve::valueAt(double t) const
{
    return kind == FlatCurveKind::ControlPoints ? interpolatePolyline(t) : neutralLevel;
}

void FlatCurve::valuesAt(const std::vector<double>& xs, std::vector<double>& ys) const
{
    ys.resize(xs.size());
    for (std::size_t i = 0; i < xs.size(); ++i) {
        ys[i] = FlatCurve::valueAt(xs[i]);
    }
}

bool FlatCurve::setNeutralLevel(double level)
{
    if (level == neutralLevel) {
        return kind == FlatCurveKind::PassThrough;
    }
    neutralLevel = level;
    // The points may have been flat at the old level and have no polyline yet, so it is drawn
    // anew. Points all at 0.5 are pass-through at level 0.5 but become a drawn curve when the
    // level moves to 0.
    if (!isFlatAt(level) && canBuild() && buildPolyline()) {
        kind = FlatCurveKind::ControlPoints;
        return false;
    }
    polylineX.clear();
    polylineY.clear();
    polylineSlopes.clear();
    kind = FlatCurveKind::PassThrough;
    return true;
}

std::unique_ptr<FlatCurve> hueCurveFromList(const std::vector<double>& points, int polylineSize)
{
    // An empty list has no kind: no curve, as for kind 0.
    if (points.empty() || curveKindOf(points[0]) <= 0) {
        return nullptr;
    }
    auto curve = std::make_unique<FlatCurve>(points, true, polylineSize);
    // Covers an unsupported kind, a rejected list and points that all sit at the default neutral
    // level.
    if (curve->isPassThrough()) {
        return nullptr;
    }
    return curve;
}

} // namespace kxengine
