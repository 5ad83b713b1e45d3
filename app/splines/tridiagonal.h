// Tridiagonal matrices of the spline library (storage in splineroutines.h):
// product with a vector and the solve of the cubic spline's system.
#pragma once

// The entry A(i, j) (0-based) when |i − j| ≤ 1.
inline double tridiagonalEntry(const double* a, int i, int j)
{
    return a[3 * j + (i - j + 1)];
}

// A·x, null for n < 1.
double* tridiagonalTimesVector(int n, const double* a, const double* x);

// x with A·x = b, by forward elimination without pivoting (the diagonal in
// a is overwritten) and back substitution. Null, without allocating, when a
// diagonal entry is exactly 0; null too when elimination meets a zero pivot.
double* tridiagonalSolve(int n, double* a, const double* b);
