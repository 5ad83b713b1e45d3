// Colour gradient sampling: 501 positions walked against the hue curve's
// control points; XYZ in engine units (D50) or working RGB 0..65535. See
// colorgradientcurve.h.
#include "kxengine/curves/colorgradientcurve.h"

#include <cmath>
#include <cstdint>

#include "kxengine/colour/gamutfitting.h"
#include "kxengine/colour/hslhsvconversions.h"
#include "kxengine/colour/labconversions.h"
#include "kxengine/colour/lchconversions.h"
#include "kxengine/colour/matrixconversions.h"
#include "kxengine/curves/curve.h"
#include "kxengine/curves/flatcurve.h"

namespace kxengine {

namespace {

constexpr int kPolylineSize = 500;
// Hue differences at or below these count as a flat segment.
constexpr double kFlatHueStepXyz = 1e-6;
constexpr double kFlatHueStepRgb = 1e-7;

bool acceptsList(const std::vector<double>& points)
{
    return !points.empty() && points[0] > 0.0 && points[0] < 2.0;
}

bool hasControlPoints(const Curve& curve)
{
    return curve.pointCount > 0 && curve.pointX && curve.pointY;
}

// Hues are fractions of a turn; one outside 0..1 (an overshooting curve) is
// taken round the circle rather than handed to HSV as a different colour.
float wrapHue(double h)
{
    if (h < 0.0 || h > 1.0) {
        h -= std::floor(h);
    }
    return static_cast<float>(h);
}

// Walks the control points as the positions rise: moves on by at most one
// point per sample, once the sample passes the current point.
class PointCursor {
public:
    explicit PointCursor(const Curve& curve) : curve_(curve) {}

    bool advance(double t)
    {
        if (index_ < curve_.pointCount && t > curve_.pointX[index_]) {
            ++index_;
            return true;
        }
        return false;
    }
    int index() const { return index_; }
    bool beforeFirst() const { return index_ == 0; }
    bool pastLast() const { return index_ >= curve_.pointCount; }

private:
    const Curve& curve_;
    int index_ = 0;
};

struct Xyz {
    float x, y, z;
};

Xyz xyzOfHsv(double hue, float saturation, float value, const double rgbToXyz[3][3])
{
    float r, g, b;
    ColorMath::rgbFromHsv(wrapHue(hue), saturation, value, r, g, b);
    Xyz c;
    ColorMath::xyzFromRgb(r, g, b, c.x, c.y, c.z, rgbToXyz);
    return c;
}

Xyz pointColour(const Curve& curve, int k, float saturation, const double rgbToXyz[3][3])
{
    // The value rises with the position, 0.25 at x = 0 to 0.75 at x = 1.
    const float value = static_cast<float>((curve.pointX[k] + 0.5) * 0.5);
    return xyzOfHsv(curve.pointY[k], saturation, value, rgbToXyz);
}

float blendComponent(float from, float to, double e, double d)
{
    const float v = static_cast<float>(static_cast<double>(to - from) * e / d + from);
    return v < 0.f ? 0.f : v;
}

// The fit needs XYZ to working RGB; false for a matrix that has no inverse.
bool invertMatrix(const double m[3][3], double inv[3][3])
{
    double adj[3][3];
    const double det = ColorMath::adjugate(m, adj);
    if (!(std::fabs(det) > 1e-12) || !std::isfinite(det)) {
        return false;
    }
    const double s = 1.0 / det;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            inv[i][j] = adj[i][j] * s;
        }
    }
    return true;
}

// A blended colour may leave the working space where the curve overshoots;
// it goes through LCh and is pulled back at its own hue.
Xyz fitThroughLab(Xyz c, const double xyzToRgb[3][3])
{
    float L, a, b, C, h;
    ColorMath::labFromXyz(c.x, c.y, c.z, L, a, b);
    ColorMath::chromaHueFromAb(a, b, C, h);
    float lStar = L / ColorMath::labScale;
    float r, g, bl;
    ColorMath::fitLchIntoGamutByHue(h, &lStar, &C, &r, &g, &bl, xyzToRgb, false, 0.15f, 0.96f);
    ColorMath::abFromChromaHue(C, h, a, b);
    ColorMath::xyzFromLab(ColorMath::labScale * lStar, a, b, c.x, c.y, c.z);
    return c;
}

// Hue between two points, the shorter way round the circle; an arc of
// exactly half a turn runs directly.
double blendHue(double from, double to, double f)
{
    const double d = to - from;
    if (to > from) {
        if (d <= 0.5) {
            return d * f + from;
        }
        return (from - (to - 1.0)) * (1.0 - f) + (to - 1.0);
    }
    if (from - to <= 0.5) {
        return d * f + from;
    }
    return (to + 1.0 - from) * f + from;
}

} // namespace

void ColorGradientCurve::clear()
{
    lut1.reset();
    lut2.reset();
    lut3.reset();
}

void ColorGradientCurve::prepareTables()
{
    // Filled tables are reused; all three are always sized together.
    const std::uint32_t n = kEntries;
    if (lut1.getSize() == n && lut2.getSize() == n && lut3.getSize() == n) {
        return;
    }
    try {
        const unsigned flags = LUT_CLIP_BELOW | LUT_CLIP_ABOVE;
        lut1.allocate(kEntries, flags);
        lut2.allocate(kEntries, flags);
        lut3.allocate(kEntries, flags);
    } catch (...) {
        clear();
        throw;
    }
}

void ColorGradientCurve::sampleHueCurveXyz(const Curve& curve, const double rgbToXyz[3][3], float saturation,
                                           float flatValue)
{
    if (curve.isPassThrough() || !hasControlPoints(curve)) {
        clear();
        return;
    }
    prepareTables();

    double xyzToRgb[3][3];
    const bool canFit = invertMatrix(rgbToXyz, xyzToRgb);
    const int last = curve.pointCount - 1;
    const double* px = curve.pointX.get();
    const double* py = curve.pointY.get();

    firstPointX = px[0];
    PointCursor cursor(curve);
    const double step = static_cast<double>(lut1.lastIndex);
    for (int i = 0; i < kEntries; ++i) {
        const double t = i / step;
        if (cursor.advance(t) && !cursor.pastLast()) {
            lastPointX = px[cursor.index()];
        }
        Xyz c;
        if (cursor.beforeFirst()) {
            c = pointColour(curve, 0, saturation, rgbToXyz);
        } else if (cursor.pastLast()) {
            c = pointColour(curve, last, saturation, rgbToXyz);
        } else {
            const int k = cursor.index();
            const double d = py[k] - py[k - 1];
            if (std::fabs(d) <= kFlatHueStepXyz) {
                c = xyzOfHsv(py[k], saturation, flatValue, rgbToXyz);
            } else {
                // The weight follows the curve's own shape between the two
                // points, overshoot included.
                const double e = curve.valueAt(t) - py[k - 1];
                const Xyz from = pointColour(curve, k - 1, saturation, rgbToXyz);
                const Xyz to = pointColour(curve, k, saturation, rgbToXyz);
                c = {blendComponent(from.x, to.x, e, d), blendComponent(from.y, to.y, e, d),
                     blendComponent(from.z, to.z, e, d)};
                if (canFit) {
                    c = fitThroughLab(c, xyzToRgb);
                }
            }
        }
        lut1[i] = c.x;
        lut2[i] = c.y;
        lut3[i] = c.z;
    }
}

void ColorGradientCurve::sampleRgbCurve(const Curve& curve)
{
    if (curve.isPassThrough() || !hasControlPoints(curve)) {
        clear();
        return;
    }
    prepareTables();

    const int last = curve.pointCount - 1;
    const double* py = curve.pointY.get();
    PointCursor cursor(curve);
    const double step = static_cast<double>(lut1.lastIndex);
    for (int i = 0; i < kEntries; ++i) {
        const double t = i / step;
        cursor.advance(t);
        double hue;
        if (cursor.beforeFirst()) {
            hue = py[0];
        } else if (cursor.pastLast()) {
            hue = py[last];
        } else {
            const int k = cursor.index();
            const double d = py[k] - py[k - 1];
            if (std::fabs(d) <= kFlatHueStepRgb) {
                hue = py[k];
            } else {
                hue = blendHue(py[k - 1], py[k], (curve.valueAt(t) - py[k - 1]) / d);
            }
        }
        float r, g, b;
        ColorMath::rgbFromHsv(wrapHue(hue), 1.f, 1.f, r, g, b);
        lut1[i] = r;
        lut2[i] = g;
        lut3[i] = b;
    }
}

void ColorGradientCurve::colorAt(float x, float& c1, float& c2, float& c3) const
{
    if (lut1.getSize() == 0) {
        c1 = c2 = c3 = 0.f;
        return;
    }
    const float index = x * 500.f;
    c1 = lut1[index];
    c2 = lut2[index];
    c3 = lut3[index];
}

void ColorGradientCurve::buildFromControlPointsXyz(const std::vector<double>& points, const double rgbToXyz[3][3],
                                                   float saturation, float flatValue)
{
    if (!acceptsList(points)) {
        return;
    }
    try {
        const FlatCurve curve(points, false, kPolylineSize);
        sampleHueCurveXyz(curve, rgbToXyz, saturation, flatValue);
    } catch (...) {
        clear();
        throw;
    }
}

void ColorGradientCurve::buildFromControlPointsRgb(const std::vector<double>& points)
{
    if (!acceptsList(points)) {
        return;
    }
    try {
        const FlatCurve curve(points, false, kPolylineSize);
        sampleRgbCurve(curve);
    } catch (...) {
        clear();
        throw;
    }
}

} // namespace kxengine
