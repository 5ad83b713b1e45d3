// Curve base: what diagonal and flat curves share. A curve is built once from a
// control-point list (element 0 the kind, truncated toward zero) and then only
// evaluated, at x in 0..1, possibly from several threads at once.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace kxengine {

template <typename T>
class LUT;

// The numbers are what control-point lists store.
enum class DiagonalCurveKind : int {
    PassThrough = -1,
    Linear = 0,
    CubicSpline = 1,
    Parametric = 2,
    Nurbs = 3,
    CatmullRom = 4,
};

enum class FlatCurveKind : int {
    PassThrough = -1,
    ControlPoints = 1,
};

// Polyline indices of one bucket of the segment index. Wider than the 16 bits
// the 65500 cap is sized for, so that a NURBS polyline of 65500 + N points
// can never wrap an index.
struct SegmentBucket {
    std::uint32_t first = 0;
    std::uint32_t last = 0;
};

// Largest polyline size a constructor keeps.
constexpr int kMaxPolylineSize = 65500;

class Curve {
public:
    virtual ~Curve();

    Curve(const Curve&) = delete;
    Curve& operator=(const Curve&) = delete;

    // The curve's y at x; any double is accepted, 0..1 is meant.
    virtual double valueAt(double x) const = 0;
    // ys = valueAt of every xs[i], resized to xs.
    virtual void valuesAt(const std::vector<double>& xs, std::vector<double>& ys) const = 0;
    // True when the user may skip the curve (identity or neutral level).
    virtual bool isPassThrough() const = 0;

    int controlPointCount() const { return pointCount; }
    // Both become -1.0 for an index that is not a control point.
    void readControlPoint(int index, double& x, double& y) const;

    // Read-only after construction. ColorGradientCurve reads the control
    // points directly.
    int pointCount = 0;
    int polylineSize = 0;
    std::unique_ptr<double[]> pointX;
    std::unique_ptr<double[]> pointY;
    double splitExponent = 0.0;
    double midpointValue = 0.0;
    double shadowExponent = 0.0;
    double highlightExponent = 0.0;
    std::vector<double> polylineX;
    std::vector<double> polylineY;
    std::vector<double> polylineSlopes;
    std::vector<SegmentBucket> segmentIndex;
    std::uint16_t bucketCount = 1000;
    std::unique_ptr<double[]> secondDerivatives;

protected:
    Curve();

    // Appends the quadratic Bezier segment described by the scratch members.
    void appendBezierSegment();
    void computePolylineSlopes();
    // Needs a polyline ascending in x, starting at or below 0 and ending
    // beyond 1 + 1 / bucketCount.
    void buildSegmentIndex();
    // Polyline value at t through the segment index; t itself outside the
    // indexed range.
    double valueThroughSegmentIndex(double t) const;

    // Scratch state of the polyline builders; meaningless after construction.
    double bezierPoints[6] = {0, 0, 0, 0, 0, 0};
    bool includeFirstPoint = false;
    double bezierStep = 0.0;
    int bezierPointCount = 0;

private:
    // The overflow report is printed for the first bad lookup only, since
    // lookups run per pixel.
    mutable std::atomic<bool> overflowReported{false};
};

// Curve kind stored in element 0 of a list: truncated toward zero; values
// that fit no int come back as an unknown kind.
int curveKindOf(double value);

// Prints one curve diagnostic line to standard output. The curve classes
// report unconditionally, not under the verbose flag.
void reportCurveFault(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Normalises a diagonal control-point list in place; true when it replaced it.
bool sanitizeCurvePoints(std::vector<double>& list);

// Base shape of toes and shoulders: from (0, 0) with slope m2 to (1, 1) with
// slope m1. m2 = 1 divides by zero.
double expToeSegment(double x, double m1, double m2);

// Fills an allocated table with the exposure multiplier 2^exposure, bent down
// above the threshold (percent) by the highlight compression (percent).
void fillHighlightCompression(double exposure, double compression, double threshold, LUT<float>& table);

} // namespace kxengine
