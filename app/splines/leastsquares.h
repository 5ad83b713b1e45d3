// Divided differences and least-squares polynomials by orthogonal
// polynomials (rules in splineroutines.h). The polynomials follow
// p0 = 1, p1 = x − b[0], p(k+1)(x) = (x − b[k])·p(k)(x) − c[k]·p(k−1)(x),
// and a fit is Σ d[k]·p(k)(x).
#pragma once

// Newton divided differences of the n points into dif. Status 1 when two x
// are equal; n ≤ 0 does nothing.
int DATA_TO_DIF(int n, const double* x, const double* y, double* dif);

// The Newton polynomial of DATA_TO_DIF at xval; 0 for n ≤ 0.
double dividedDifferenceValue(int n, const double* x, const double* dif, double xval);

// Weighted least squares over m points with nterms terms into b, c, d
// (each nterms long): with s(k) = Σ w·p(k)², d[k] = Σ w·f·p(k)/s(k),
// b[k] = Σ w·x·p(k)²/s(k), c[k] = s(k)/s(k − 1), c[0] = 0; the last term
// has d only (its b and c are 0). Status 1, with nothing written, when
// there are fewer than nterms − 1 distinct x or a weight is not positive.
int LEAST_SET(int m, const double* x, const double* f, const double* w, int nterms, double* b, double* c,
              double* d);

// Σ d[k]·p(k)(x) by the recurrence run backwards.
double leastSquaresValue(int nterms, const double* b, const double* c, const double* d, double x);
// The same with the derivative.
void leastSquaresValueAndDerivative(int nterms, const double* b, const double* c, const double* d, double x,
                                    double* px, double* pxp);

// Unweighted fit of degree ndeg to the n points: the recurrence in b, c and
// the coefficients in d (each ndeg + 1 long), the fitted values in fitted
// (n long) and their root-mean-square residual in eps; ierror 0. Status 1
// and ierror 1 when ndeg < 1, n ≤ ndeg or x is not strictly increasing.
int LEAST_SET_OLD(int n, const double* x, const double* y, int ndeg, double* fitted, double* b, double* c,
                  double* d, double* eps, int* ierror);

// The LEAST_SET_OLD polynomial at x from its b, c and d (here c, d, e).
double leastSquaresValueOld(double x, int ndeg, const double* c, const double* d, const double* e);
