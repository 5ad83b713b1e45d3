// Transfer curves (gamma) with a linear toe: the parameters of such a curve,
// and 65536-entry float tables filled with power curves for noise reduction.
// Values are on a 0..1 scale unless a table's scales say otherwise.
#pragma once

#include "kxengine/LUT.h"

namespace kxengine {

// The curve y = slope·x for x ≤ breakOverSlope, else
// (1 + offset)·x^gamma − offset; the two pieces meet at the break with the
// same slope. Inverse: x = y/slope for y ≤ breakPoint, else
// ((y + offset)/(1 + offset))^(1/gamma).
struct GammaCurveParams {
    double gamma = 0.0;
    double slope = 0.0;
    // Where the toe meets the power part, on the encoded side.
    double breakPoint = 0.0;
    // breakPoint/slope: the same point on the linear side.
    double breakOverSlope = 0.0;
    // breakPoint·(1/gamma − 1).
    double offset = 0.0;
    // A normalising value of the curve.
    double gain = 0.0;
    double reserved = 0.0;
};

namespace ColorMath {

// Finds the break point by 99 bisection steps, in double precision. A zero
// slope, or a slope and gamma on the same side of 1, has no break: breakPoint,
// breakOverSlope and offset stay 0.
void solveGammaCurve(double gamma, double slope, GammaCurveParams& params);

// Entry i (0..65535) = i·c·e/d when i ≤ d·b, else e·(i/d)^(1/a): a power
// curve of gamma a with a linear toe up to the fraction b of the input scale
// d, scaled to the output scale e. A table shorter than 65536 entries gets
// only the entries it has.
void fillGammaLutWithToe(LUT<float>& table, float a, float b, float c, float d, float e);

// Entry i (0..65535) = c·(i/b)^(1/a); entry 0 is 0 for a > 0.
void fillPowerLut(LUT<float>& table, float a, float b, float c);

// Frees the Little CMS tone curve built with the colour tables; safe to call
// again.
void releaseTables();

} // namespace ColorMath
} // namespace kxengine
