// Flat curves: a level as a function of x (hue, chroma, lightness or a
// wavelet level) around a neutral value that means "no change". Each control
// point carries left and right tangents (0..1, shares of the neighbouring
// intervals). A periodic curve treats x as a hue on a circle of length 1.
#pragma once

#include <memory>
#include <vector>

#include "kxengine/curves/curve.h"

namespace kxengine {

class FlatCurve : public Curve {
public:
    // points: [1, x0, y0, l0, r0, x1, y1, l1, r1, ...].
    FlatCurve(const std::vector<double>& points, bool periodic, int polylineSize);
    ~FlatCurve() override;

    double valueAt(double t) const override;
    void valuesAt(const std::vector<double>& xs, std::vector<double>& ys) const override;
    bool isPassThrough() const override { return kind == FlatCurveKind::PassThrough; }

    // Moves the neutral level and rebuilds or drops the polyline; true when
    // the curve is now pass-through. A construction step: call it before any
    // evaluation.
    bool setNeutralLevel(double level);

    FlatCurveKind kind = FlatCurveKind::PassThrough;
    std::unique_ptr<double[]> leftTangent;
    std::unique_ptr<double[]> rightTangent;
    double neutralLevel = 0.5;
    bool periodic = false;

private:
    bool isFlatAt(double level) const;
    bool canBuild() const;
    // False, with one report, when the polyline cannot be drawn.
    bool buildPolyline();
    double interpolatePolyline(double t) const;
};

// A hue curve of a tool: the periodic flat curve of points with a polyline
// of polylineSize points, or none when the list is empty, its kind
// (truncated) is not above 0, or the curve comes out as pass-through.
std::unique_ptr<FlatCurve> hueCurveFromList(const std::vector<double>& points, int polylineSize);

} // namespace kxengine
