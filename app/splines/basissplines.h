// Splines built from basis functions through data points: uniform cubic B-
// and beta-splines and the Overhauser splines (rules in splineroutines.h).
#pragma once

// The uniform cubic B-spline on the interval of tval (the rule of
// splineIntervalIndex) with u the relative position in it, weighting
// y[left − 1 … left + 2]; y[−1] stands for 2y[0] − y[1] and y[n] for
// 2y[n − 1] − y[n − 2].
double splineBValue(int n, const double* t, const double* y, double tval);

// The same with the uniform cubic beta-spline of bias beta1 and tension
// beta2; beta1 = 1, beta2 = 0 is splineBValue.
double splineBetaValue(double beta1, double beta2, int n, const double* t, const double* y, double tval);

// The Overhauser spline whose parabolas take chord-length parameters: the
// chords are the distances between consecutive points (t, y) in the plane.
// Status 1 when n < 3 or the interval found is not in 1..n − 1.
int SPLINE_OVERHAUSER_NONUNI_VAL(int n, const double* t, const double* y, double tval, double* value);

// The uniform Overhauser (Catmull–Rom) spline; the end intervals use the
// parabola through their three points. Status 1 when n < 3.
int SPLINE_OVERHAUSER_UNI_VAL(int n, const double* t, const double* y, double tval, double* value);

// For ndim components (y component-fastest): in the first and the last
// interval the parabola through the first or last three points; in an
// inner interval t[j] … t[j + 1] the parabolas centred on points j and
// j + 1 blended linearly. Status 1 when t is not strictly ascending or n < 3.
int SPLINE_OVERHAUSER_VAL(int ndim, int n, const double* t, const double* y, double tval, double* yval);
