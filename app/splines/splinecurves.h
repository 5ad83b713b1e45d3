// Curves through a SplineCurveData's points, evaluated with the spline
// library: linear (the first two points only), quadratic (consecutive
// parabolas) and the natural cubic spline. valueAt returns 1 when it wrote
// *y, and 0 without touching it when the curve cannot be evaluated.
#pragma once

#include <memory>

#include <QString>

#include "app/splines/splinecurvedata.h"

namespace aaAaa {

class aaCurve {
public:
    // Copies the name and the points as doubles.
    explicit aaCurve(const SplineCurveData& data);
    aaCurve(const aaCurve&) = delete;
    aaCurve& operator=(const aaCurve&) = delete;
    virtual ~aaCurve();

    virtual int valueAt(double x, double* y) = 0;

    bool hasPoints() const { return xs != nullptr; }

    QString name;
    int count = 0;
    // Both null when there are no points.
    std::unique_ptr<double[]> xs;
    std::unique_ptr<double[]> ys;
};

// u = (x − xs[0])/(xs[1] − xs[0]), clamped to the two points' values
// outside [0, 1]. Needs two points.
class aaLinearSpline : public aaCurve {
public:
    using aaCurve::aaCurve;
    int valueAt(double x, double* y) override;
};

// More than two points: SPLINE_QUADRATIC_VAL, which refuses an even count
// (after its message); two points: the straight line.
class aaQuadraticSpline : public aaCurve {
public:
    using aaCurve::aaCurve;
    int valueAt(double x, double* y) override;
};

// Four or more points: the natural cubic spline (second derivatives 0 at
// both ends), set up once; none when the x are not strictly increasing.
// Three points: the parabola; two: the straight line.
class aaCubicSpline : public aaCurve {
public:
    explicit aaCubicSpline(const SplineCurveData& data);
    ~aaCubicSpline() override;
    int valueAt(double x, double* y) override;

    // Null below four points or when the set-up failed.
    double* secondDerivatives = nullptr;
};

} // namespace aaAaa
