// Colour gradient: a flat hue curve (y a hue 0..1 along a position x in 0..1)
// sampled into three 501-entry tables that give a colour for every position,
// entry i at x = i / 500. Two samplings: toned XYZ colours (engine units,
// D50), fitted into the working space, or pure hues as working RGB
// (0..65535). Empty tables mean that no gradient is in use.
#pragma once

#include <vector>

#include "kxengine/LUT.h"

namespace kxengine {

class Curve;

class ColorGradientCurve {
public:
    static constexpr int kEntries = 501;

    ColorGradientCurve() = default;
    ColorGradientCurve(const ColorGradientCurve&) = default;
    ColorGradientCurve& operator=(const ColorGradientCurve&) = default;
    virtual ~ColorGradientCurve() = default;

    // Frees the three tables; firstPointX and lastPointX stay.
    void clear();

    // Each control point k becomes the HSV colour (hue y_k, saturation,
    // value (x_k + 0.5) / 2) in XYZ; between two points of different hue the
    // colours blend along the curve's own shape, pass through Lab and are
    // fitted into the gamut of rgbToXyz; between two points of equal hue the
    // colour is the HSV colour of value flatValue. A pass-through curve, or
    // one without control points, empties the tables.
    void sampleHueCurveXyz(const Curve& curve, const double rgbToXyz[3][3], float saturation, float flatValue);

    // The RGB of the pure hue (saturation and value 1) along the curve, hues
    // blended the shorter way round the circle. Leaves the point positions.
    void sampleRgbCurve(const Curve& curve);

    // The colour at position x (0..1), interpolated and clamped at the ends;
    // zeros while no gradient is in use.
    void colorAt(float x, float& c1, float& c2, float& c3) const;

    // A list whose first element lies strictly between 0 and 2 becomes a
    // flat curve (neutral level 0.5) and is sampled; any other list changes
    // nothing.
    void buildFromControlPointsXyz(const std::vector<double>& points, const double rgbToXyz[3][3],
                                   float saturation, float flatValue);
    void buildFromControlPointsRgb(const std::vector<double>& points);

    bool isInUse() const { return lut1.getSize() != 0; }

    LUTf lut1;
    LUTf lut2;
    LUTf lut3;
    // x of the hue curve's first control point, and of the last one the
    // sampling reached (XYZ sampling only).
    double firstPointX = 0.0;
    double lastPointX = 0.0;

private:
    // Allocates the tables unless all three hold kEntries entries.
    void prepareTables();
};

} // namespace kxengine
