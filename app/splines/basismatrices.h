// Cubic basis functions and the basis matrices of the B-, beta-, Bézier,
// Hermite and Overhauser splines (rules in splineroutines.h). A matrix's
// rows are the powers u^(m−1) … u, 1 of the local parameter, its columns
// the m consecutive control values; each is returned as new double[m × m],
// column by column.
#pragma once

// The weights of the four control values of one uniform cubic segment at
// the local parameter u in [0, 1]: w[0] for the first value, w[3] for the last.
// B-spline: (1 − u)³/6, (3u³ − 6u² + 4)/6, (−3u³ + 3u² + 3u + 1)/6, u³/6.
void bsplineSegmentWeights(double u, double w[4]);
// Beta-spline of bias beta1 and tension beta2, normalised so the weights
// sum to 1; beta1 = 1, beta2 = 0 gives the B-spline's.
void betaSplineSegmentWeights(double beta1, double beta2, double u, double w[4]);

// The cubic B-spline basis function over the five knots t5[0..4] at t: 0
// outside (t5[0], t5[4]); with u the position of t in its knot interval,
// u³/6, (1 + 3u + 3u² − 3u³)/6, (4 − 6u² + 3u³)/6, (1 − u)³/6 in the four.
double bsplineBasisValue(const double* t5, double t);

// The cubic beta-spline basis function with bias beta1 and tension beta2
// over five knots, normalised by 2·beta1³ + 4·beta1² + 4·beta1 + beta2 + 2;
// beta1 = 1, beta2 = 0 gives the B-spline's.
double betaSplineBasisValue(double beta1, double beta2, const double* t5, double t);

double* bsplineBasisMatrix();
double* betaSplineBasisMatrix(double beta1, double beta2);
double* bezierBasisMatrix();
double* hermiteBasisMatrix();

// Catmull–Rom: 0.5·[[−1, 3, −3, 1], [2, −5, 4, −1], [−1, 0, 1, 0], [0, 2, 0, 0]].
double* overhauserBasisMatrixUniform();
// The parabola through three points at u = 0, 0.5, 1: [[2, −4, 2], [−3, 4, −1], [1, 0, 0]].
double* overhauserBasisMatrixUniformFirst();
double* overhauserBasisMatrixUniformLast();

// An interior interval from point 1 to point 2 of four, blending the
// parabola through points 0..2 and the one through 1..3, with the points'
// parameters −alpha, 0, 1 and 0, 1, 1 + beta: alpha and beta are the
// neighbouring chords over the interval's own. alpha = beta = 1 gives the
// uniform matrix. Both must be positive.
double* overhauserBasisMatrixNonuniform(double alpha, double beta);
// The parabola through three points at u = 0, alpha, 1 (0 < alpha < 1);
// alpha = 0.5 gives the uniform matrix. First and last are one computation.
double* overhauserBasisMatrixNonuniformFirst(double alpha);
double* overhauserBasisMatrixNonuniformLast(double alpha);

// The value at tval of the segment that starts at point left (1-based),
// (u^(m−1), …, u, 1)·basis·(m values from the segment's first point). u is
// 0.5·(tval − t[0]) for left = 1, tval − t[left − 1] inside and
// 0.5·(1 + tval − t[left − 1]) for left = ndata − 1; the first point is 0,
// left − 2 and ndata − 3. left must lie in 1..ndata − 1.
double basisMatrixEvaluate(int left, int m, const double* basis, int ndata, const double* t, const double* y,
                           double tval);
