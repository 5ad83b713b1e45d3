// Array helpers of the spline library: interval search, order tests,
// sorting and small vectors, sign and extreme values (rules in
// splineroutines.h).
#pragma once

// The interval rule of the cubic, linear, B- and beta-spline values: the
// 0-based left end of the first interval [t[i − 1], t[i]], i in 1..n − 1,
// with tval < t[i]; n − 2 when there is none (values outside extrapolate
// the end pieces). n ≥ 2.
int splineIntervalIndex(int n, const double* t, double tval);

// 1-based left = the smallest k in 1..n − 2 with xval < x[k], else n − 1;
// right = left + 1.
void bracketIndex(int n, const double* x, double xval, int* left, int* right);

// 1-based interval of tval starting from the hint left (the middle when it
// is outside 1..n − 1): the hinted interval and its neighbours first, then
// bisection; values outside go to the first or last interval. Status 1
// when n < 2.
int R8VEC_BRACKET3(int n, const double* t, double tval, int* left);

// Scans x in order and returns the index where the scan stopped (n − 1
// after a full scan, 0 for n ≤ 0). order: −1 no order (also n ≤ 0), 0 all
// equal, 1 ascending, 2 strictly ascending, 3 descending, 4 strictly
// descending.
int orderType(int n, const double* x, int* order);

// Values that differ by more than tol from every earlier value; 0 for n ≤ 0.
int distinctCount(int n, const double* x, double tol);

// Ascending exchange sort in place.
void bubbleSortAscending(int n, double* a);

// ((n − 1 − i)·a + i·b)/(n − 1); n = 1 gives (a + b)/2; null for n < 1.
double* evenlySpaced(int n, double a, double b);
// 1, 2, …, n; null for n < 1.
double* indicatorVector(int n);
void zeroVector(int n, double* a);

// −1 when the signs differ, 0 when either is 0, 1 when they agree.
int signProductTest(double a, double b);

int maxInt(int a, int b);
int minInt(int a, int b);
double maxDouble(double a, double b);
double minDouble(double a, double b);

// Length without trailing blanks; 0 for null.
int trimmedLength(const char* s);
