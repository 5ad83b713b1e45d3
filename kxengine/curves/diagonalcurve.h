// Diagonal curves: y = f(x) over 0..1, the identity when untouched. Kinds:
// straight segments, natural cubic spline, parametric (split points and zone
// values), NURBS-like quadratic Bezier polyline and Catmull-Rom polyline.
// Every unusable list gives a pass-through curve (valueAt(x) = x).
#pragma once

#include <vector>

#include "kxengine/curves/curve.h"

namespace kxengine {

class DiagonalCurve : public Curve {
public:
    // polylineSize matters for the NURBS and Catmull-Rom kinds only.
    DiagonalCurve(const std::vector<double>& points, int polylineSize);
    ~DiagonalCurve() override;

    double valueAt(double t) const override;
    void valuesAt(const std::vector<double>& xs, std::vector<double>& ys) const override;
    bool isPassThrough() const override { return kind == DiagonalCurveKind::PassThrough; }

    DiagonalCurveKind kind = DiagonalCurveKind::PassThrough;

private:
    void buildFromPoints(const std::vector<double>& points, int listKind);
    void buildParametric(const std::vector<double>& points);
    void prepareCubicSpline();
    bool buildNurbsPolyline();
    void buildCatmullRomPolyline();
    // Drops what a rejected list left behind and reports it once.
    void fallBackToPassThrough(const char* reason);

    double linearOrSplineValueAt(double t) const;
    double parametricValueAt(double t) const;
    double catmullRomValueAt(double t) const;
};

// Shape mixer of the parametric kind: blends four shapes of x (below, above
// and across the diagonal) by the zone weights wa and wb; r is the strength.
double parametricZoneBlend(double x, double r, double wa, double wb);

} // namespace kxengine
