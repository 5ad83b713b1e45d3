// Random numbers of the spline library: the minimal-standard generator of
// Park and Miller (Schrage's method) on a seed the caller owns.
#pragma once

// A value in [0, 1) from the next seed; seed 0 stays 0 and gives 0.
double uniformRandom01(int* seed);
// n values a + (b − a)·u; null for n < 1.
double* uniformRandomVector(int n, double a, double b, int* seed);
// A tridiagonal matrix (3n doubles, splineroutines.h) with the above-diagonal,
// diagonal and below-diagonal entries drawn on [0, 1) in that order; the two
// corner entries outside the matrix are 0. Null for n < 1.
double* randomTridiagonal(int n, int* seed);
