// Correlated colour temperature by Robertson's method, and the CAT02
// chromatic adaptation used by the colour-rendering report. XYZ may be in any
// scale; only ratios count.
#pragma once

#include <array>

namespace kxengine {

// One isotemperature line of the CIE 1960 UCS: reciprocal temperature (K⁻¹),
// u, v of the Planckian radiator there, slope t of the line.
struct RobertsonLine {
    double reciprocalTemperature;
    double u;
    double v;
    double t;
};

// Robertson's 31 lines, 0 … 600 × 10⁻⁶ K⁻¹; the first reciprocal temperature is
// the smallest positive normal double, so that 1/r stays finite.
const std::array<RobertsonLine, 31>& robertsonTable();

// Correlated colour temperature in kelvin, or −1 when there is none: black
// (X, Y, Z all below 1e-20), a colour off the lines' span (beyond 1667 … ∞ K),
// or values that are not numbers.
double correlatedTemperatureFromXyz(double X, double Y, double Z);

using AdaptationMatrix = std::array<std::array<double, 3>, 3>;

// Cone responses of the adaptation's destination white (0.9646019585, 1,
// 0.8244507152) under the CAT02 matrix.
inline constexpr double cat02DestinationCone[3] = {1.0025695190403199, 1.0238352113621199, 0.82725863920318};

// CAT02 adaptation from a source white (X, Y, Z) to that destination white,
// with degree of adaptation D: D × (M⁻¹ diag(dest / M·src) M − I) + I. A source
// white with a cone response that is not positive and finite cannot be adapted
// from; the result is then the identity.
AdaptationMatrix cat02AdaptationMatrix(double X, double Y, double Z, double degree);

} // namespace kxengine
