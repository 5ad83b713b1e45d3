// The spline curve classes.
#include "app/splines/splinecurves.h"

#include "app/splines/interpolatingsplines.h"

namespace aaAaa {

// Curves through a set of control points, evaluated one x at a time. The base constructor copies
// the coordinates into its own double arrays, so later edits to the record do not reach an
// existing curve. Each valueAt chooses its interpolant and returns 1 with y written, or 0 with y
// untouched. The cubic curve solves for its second derivatives once, at construction, and reuses
// them for each value.
aaCurve::aaCurve(const SplineCurveData& data) : name(data.name), count(int(data.points.size()))
{
    if (count > 0) {
        xs.reset(new double[count]);
        ys.reset(new double[count]);
        for (int i = 0; i < count; ++i) {
            xs[i] = data.points[i].x;
            ys[i] = data.points[i].y;
        }
    }
}

aaCurve::~aaCurve() = default;

int aaLinearSpline::valueAt(double x, double* y)
{
    if (!hasPoints() || count < 2) {
        return 0;
    }
    // The position between the two points as a fraction; outside 0 to 1 the end value is held, not
    // extrapolated as splineLinearValue does.
    const double u = (x - xs[0]) / (xs[1] - xs[0]);
    if (u < 0.0) {
        *y = ys[0];
    } else if (u > 1.0) {
        *y = ys[1];
    } else {
        *y = u * ys[1] + (1.0 - u) * ys[0];
    }
    return 1;
}

int aaQuadraticSpline::valueAt(double x, double* y)
{
    if (!hasPoints() || count < 2) {
        return 0;
    }
    double slope = 0.0;
    if (count > 2) {
        double value = 0.0;
        if (SPLINE_QUADRATIC_VAL(count, xs.get(), ys.get(), x, &value, &slope) != 0) {
            return 0;
        }
        *y = value;
        return 1;
    }
    splineLinearValue(2, xs.get(), ys.get(), x, y, &slope);
    return 1;
}

aaCubicSpline::aaCubicSpline(const SplineCurveData& data) : aaCurve(data)
{
    // Condition 2 with value 0 makes the second derivative vanish at both ends. If the solve
    // fails, the null pointer makes valueAt return 0.
    if (count >= 4) {
        secondDerivatives = SPLINE_CUBIC_SET(count, xs.get(), ys.get(), 2, 0.0, 2, 0.0);
    }
}

aaCubicSpline::~aaCubicSpline()
{
    delete[] secondDerivatives;
}

int aaCubicSpline::valueAt(double x, double* y)
{
    if (!hasPoints() || count < 2) {
        return 0;
    }
    double slope = 0.0;
    if (count >= 4) {
        if (!secondDerivatives) {
            return 0;
        }
        double curvature = 0.0;
        *y = splineCubicValue(count, xs.get(), x, ys.get(), secondDerivatives, &slope, &curvature);
        return 1;
    }
    // Three points are met by a single parabola, so no precomputed derivatives are needed.
    if (count == 3) {
        double value = 0.0;
        if (SPLINE_QUADRATIC_VAL(3, xs.get(), ys.get(), x, &value, &slope) != 0) {
            return 0;
        }
        *y = value;
        return 1;
    }
    splineLinearValue(2, xs.get(), ys.get(), x, y, &slope);
    return 1;
}

} // namespace aaAaa
