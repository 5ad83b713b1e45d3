// Hermite cubics and the shape-preserving piecewise cubic Hermite
// interpolant (PCHIP; Fritsch and Carlson's method with Brodlie's slopes)
// (rules in splineroutines.h).
#pragma once

// The cubic with values f1, f2 and slopes d1, d2 at x1, x2, at the ne
// points xe, into fe. next[0] counts the points left of the interval,
// next[1] those right of it. 0, or after its message −1 when ne < 1 and
// −2 when x1 = x2.
int CHFEV(double x1, double x2, double f1, double f2, double d1, double d2, int ne, const double* xe, double* fe,
          int next[2]);

// The slopes d[0..n − 1] of the monotone interpolant: three-point end
// slopes limited to keep the shape, 0 where the neighbouring secants differ
// in sign or one is 0, else Brodlie's weighted harmonic mean; n = 2 gives
// the secant twice. Status −1 when n < 2, −3 when x is not strictly
// increasing.
int SPLINE_PCHIP_SET(int n, const double* x, const double* f, double* d);

// The interpolant of SPLINE_PCHIP_SET at the ne points xe, into fe: points
// taken in order and grouped by interval (points outside use the end
// intervals). Status −1 and −3 as SPLINE_PCHIP_SET, −5 when an interval
// cannot be evaluated or a point not bracketed; −4, with its message but
// not fatal, when ne < 1.
int SPLINE_PCHIP_VAL(int n, const double* x, const double* f, const double* d, int ne, const double* xe,
                     double* fe);

// Four coefficients per point (c[4i .. 4i + 3]) of the Hermite cubic
// through the values y and slopes yp: y[i], yp[i], (3s − 2yp[i] − yp[i + 1])/h
// and (yp[i] + yp[i + 1] − 2s)/h², h = t[i + 1] − t[i], s the secant; the
// last point's two higher coefficients are 0. Null for n < 1.
double* splineHermiteSet(int n, const double* t, const double* y, const double* yp);

// The value and slope at tval of splineHermiteSet's cubic, on the interval
// bracketIndex finds.
void splineHermiteValue(int n, const double* t, const double* c, double tval, double* s, double* sp);
