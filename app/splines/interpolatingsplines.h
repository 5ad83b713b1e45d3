// Cubic, quadratic, linear and constant splines through data points (rules
// in splineroutines.h). Values left of t[0] and right of t[n − 1]
// extrapolate the first or the last piece.
#pragma once

// The second derivatives (new double[n]) of the cubic spline through the n
// points, or null after its message. ibcbeg and ibcend choose each end's
// condition: 0 the end piece is a parabola, 1 the first derivative is
// ybcbeg (ybcend), 2 the second derivative is. n ≥ 2, t strictly increasing.
double* SPLINE_CUBIC_SET(int n, const double* t, const double* y, int ibcbeg, double ybcbeg, int ibcend,
                         double ybcend);

// The cubic spline's value at tval from SPLINE_CUBIC_SET's second
// derivatives ypp; its first and second derivatives into ypval, yppval.
double splineCubicValue(int n, const double* t, double tval, const double* y, const double* ypp, double* ypval,
                        double* yppval);

// The same on the interval R8VEC_BRACKET3 finds from the 1-based hint
// left, which it updates. Status 1 when n < 2.
int splineCubicValueHinted(int n, const double* t, double tval, int* left, const double* y, const double* ypp,
                           double* yval, double* ypval, double* yppval);

// The quadratic spline of consecutive parabolas through the points
// (0, 1, 2), (2, 3, 4), …: value and slope at tval. Status 1 when n < 3,
// n is even or the three points of the parabola are not increasing.
int SPLINE_QUADRATIC_VAL(int n, const double* t, const double* y, double tval, double* yval, double* ypval);

// For each of the ndim components (y component-fastest: y[i + j·ndim]),
// the parabola through the points left − 1, left, left + 1 at tval.
// Status 1 when left is outside 1..ndata − 2, ndim < 1 or the three t are
// not increasing.
int PARABOLA_VAL2(int ndim, int ndata, const double* t, const double* y, int left, double tval, double* yval);

// The piecewise-linear interpolant's value and slope at tval.
void splineLinearValue(int n, const double* t, const double* y, double tval, double* yval, double* ypval);

// The integral from a to b of the piecewise-linear interpolant, extended
// linearly beyond the ends; 0 when a = b, negated when a > b.
double splineLinearIntegral(int n, const double* t, const double* y, double a, double b);

// From m interval bounds intX[0..m] and the integrals intV[0..m − 1] over
// them: dataX[i] the midpoint of interval i and dataY the values whose
// piecewise-linear interpolant through (dataX, dataY) has those integrals.
// False (dataY untouched) when the system cannot be solved or m < 1.
bool splineLinearIntegralSet(int m, const double* intX, const double* intV, double* dataX, double* dataY);

// y[i] for the first i with tval ≤ t[i] (t holds the n − 1 breakpoints),
// else y[n − 1].
double splineConstantValue(int n, const double* t, const double* y, double tval);
