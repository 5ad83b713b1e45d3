// Bernstein polynomials and Bézier curves (rules in splineroutines.h).
// B(i, n, x) = C(n, i)·x^i·(1 − x)^(n − i) on [0, 1].
#pragma once

// The n + 1 values B(0..n, n, x); n = 0 gives {1}; null for n < 0.
double* bernsteinValues01(int n, double x);

// The point Σ xcon[i]·B(i, n, t), Σ ycon[i]·B(i, n, t) of the planar Bézier
// curve with the n + 1 control points.
void bezierCurveValue(int n, double t, const double* xcon, const double* ycon, double* x, double* y);

// value = Σ y[i]·B(i, n, (x − a)/(b − a)). Status 1 when a = b.
int BEZ_VAL(int n, double x, double a, double b, const double* y, double* value);

// The n + 1 Bernstein polynomials of degree n on [a, b] at x,
// C(n, i)·(b − x)^(n − i)·(x − a)^i/(b − a)^n. Null when a = b (or n < 0).
double* BPAB(int n, double a, double b, double x);

// value = Σ y[i]·BPAB(n, a, b, x)[i]. Status 1 when a = b.
int bernsteinPolynomialValue(int n, double a, double b, const double* y, double x, double* value);
