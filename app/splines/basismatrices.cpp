// Basis functions and matrices. The matrices are written below by rows, as
// they are usually printed, and stored by columns.
#include "app/splines/basismatrices.h"

#include <cmath>

namespace {

// new double[m × m] by columns from an m × m table given by rows, scaled.
template <int m>
double* byColumns(const double (&rows)[m][m], double scale)
{
    double* matrix = new double[m * m];
    for (int i = 0; i < m; ++i) {
        for (int j = 0; j < m; ++j) {
            matrix[i + j * m] = rows[i][j] * scale;
        }
    }
    return matrix;
}

double betaNormaliser(double beta1, double beta2)
{
    return 2.0 * beta1 * beta1 * beta1 + 4.0 * beta1 * beta1 + 4.0 * beta1 + beta2 + 2.0;
}

// The knot interval of t (0..3) and the position u in it; -1 outside
// (t5[0], t5[4]).
int knotInterval(const double* t5, double t, double* u)
{
    if (!(t > t5[0] && t < t5[4])) {
        return -1;
    }
    int k = 0;
    while (k < 3 && t >= t5[k + 1]) {
        ++k;
    }
    *u = (t - t5[k]) / (t5[k + 1] - t5[k]);
    return k;
}

} // namespace

void bsplineSegmentWeights(double u, double w[4])
{
    const double v = 1.0 - u;
    w[0] = v * v * v / 6.0;
    w[1] = (3.0 * u * u * u - 6.0 * u * u + 4.0) / 6.0;
    w[2] = (-3.0 * u * u * u + 3.0 * u * u + 3.0 * u + 1.0) / 6.0;
    w[3] = u * u * u / 6.0;
}

void betaSplineSegmentWeights(double beta1, double beta2, double u, double w[4])
{
    const double a = beta1;
    const double b = beta2;
    const double v = 1.0 - u;
    const double normaliser = betaNormaliser(beta1, beta2);
    w[0] = 2.0 * a * a * a * v * v * v;
    w[1] = 2.0 * a * a * a * u * (u * u - 3.0 * u + 3.0) + 2.0 * a * a * (u * u * u - 3.0 * u * u + 2.0)
           + 2.0 * a * (u * u * u - 3.0 * u + 2.0) + b * (2.0 * u * u * u - 3.0 * u * u + 1.0);
    w[2] = 2.0 * a * a * u * u * (3.0 - u) + 2.0 * a * u * (3.0 - u * u) + b * u * u * (3.0 - 2.0 * u)
           + 2.0 * (1.0 - u * u * u);
    w[3] = 2.0 * u * u * u;
    for (int k = 0; k < 4; ++k) {
        w[k] /= normaliser;
    }
}

// A basis function spans four knot intervals: in its first it is the
// segment weight of the last control value, in its last that of the first.
double bsplineBasisValue(const double* t5, double t)
{
    double u = 0.0;
    const int interval = knotInterval(t5, t, &u);
    if (interval < 0) {
        return 0.0;
    }
    double w[4];
    bsplineSegmentWeights(u, w);
    return w[3 - interval];
}

double betaSplineBasisValue(double beta1, double beta2, const double* t5, double t)
{
    double u = 0.0;
    const int interval = knotInterval(t5, t, &u);
    if (interval < 0) {
        return 0.0;
    }
    double w[4];
    betaSplineSegmentWeights(beta1, beta2, u, w);
    return w[3 - interval];
}

double* bsplineBasisMatrix()
{
    const double rows[4][4] = {{-1, 3, -3, 1}, {3, -6, 3, 0}, {-3, 0, 3, 0}, {1, 4, 1, 0}};
    return byColumns(rows, 1.0 / 6.0);
}

double* betaSplineBasisMatrix(double beta1, double beta2)
{
    const double b1 = beta1;
    const double b2 = beta2;
    const double b1s = b1 * b1;
    const double b1c = b1s * b1;
    const double rows[4][4] = {
        {-2.0 * b1c, 2.0 * (b2 + b1c + b1s + b1), -2.0 * (b2 + b1s + b1 + 1.0), 2.0},
        {6.0 * b1c, -3.0 * (b2 + 2.0 * b1c + 2.0 * b1s), 3.0 * (b2 + 2.0 * b1s), 0.0},
        {-6.0 * b1c, 6.0 * (b1c - b1), 6.0 * b1, 0.0},
        {2.0 * b1c, b2 + 4.0 * (b1s + b1), 2.0, 0.0},
    };
    return byColumns(rows, 1.0 / betaNormaliser(beta1, beta2));
}

double* bezierBasisMatrix()
{
    const double rows[4][4] = {{-1, 3, -3, 1}, {3, -6, 3, 0}, {-3, 3, 0, 0}, {1, 0, 0, 0}};
    return byColumns(rows, 1.0);
}

double* hermiteBasisMatrix()
{
    const double rows[4][4] = {{2, -2, 1, 1}, {-3, 3, -2, -1}, {0, 0, 1, 0}, {1, 0, 0, 0}};
    return byColumns(rows, 1.0);
}

double* overhauserBasisMatrixUniform()
{
    const double rows[4][4] = {{-1, 3, -3, 1}, {2, -5, 4, -1}, {-1, 0, 1, 0}, {0, 2, 0, 0}};
    return byColumns(rows, 0.5);
}

double* overhauserBasisMatrixUniformFirst()
{
    const double rows[3][3] = {{2, -4, 2}, {-3, 4, -1}, {1, 0, 0}};
    return byColumns(rows, 1.0);
}

double* overhauserBasisMatrixUniformLast()
{
    return overhauserBasisMatrixUniformFirst();
}

double* overhauserBasisMatrixNonuniform(double alpha, double beta)
{
    // (1 − u)·p1(u) + u·p2(u), with p1 the Lagrange parabola through
    // (−alpha, P0), (0, P1), (1, P2) and p2 through (0, P1), (1, P2), (1 + beta, P3).
    const double a = alpha;
    const double b = beta;
    const double rows[4][4] = {
        {-1.0 / (a * (a + 1.0)), 1.0 / a + 1.0 / (1.0 + b), -1.0 / (1.0 + a) - 1.0 / b, 1.0 / (b * (b + 1.0))},
        {2.0 / (a * (a + 1.0)), (a - 2.0) / a - (2.0 + b) / (1.0 + b), (1.0 - a) / (1.0 + a) + (1.0 + b) / b,
         -1.0 / (b * (b + 1.0))},
        {-1.0 / (a * (a + 1.0)), (1.0 - 2.0 * a) / a + 1.0, a / (1.0 + a), 0.0},
        {0.0, 1.0, 0.0, 0.0},
    };
    return byColumns(rows, 1.0);
}

double* overhauserBasisMatrixNonuniformFirst(double alpha)
{
    // Lagrange parabola through u = 0, alpha, 1.
    const double a = alpha;
    const double rows[3][3] = {
        {1.0 / a, 1.0 / (a * (a - 1.0)), 1.0 / (1.0 - a)},
        {-(1.0 + a) / a, -1.0 / (a * (a - 1.0)), -a / (1.0 - a)},
        {1.0, 0.0, 0.0},
    };
    return byColumns(rows, 1.0);
}

double* overhauserBasisMatrixNonuniformLast(double alpha)
{
    return overhauserBasisMatrixNonuniformFirst(alpha);
}

double basisMatrixEvaluate(int left, int m, const double* basis, int ndata, const double* t, const double* y,
                           double tval)
{
    double u;
    int first;
    if (left == 1) {
        u = 0.5 * (tval - t[0]);
        first = 0;
    } else if (left < ndata - 1) {
        u = tval - t[left - 1];
        first = left - 2;
    } else {
        u = 0.5 * (1.0 + tval - t[left - 1]);
        first = ndata - 3;
    }
    double value = 0.0;
    double power = 1.0;
    // Row m − 1 holds the constant term, row 0 the highest power.
    for (int i = m - 1; i >= 0; --i) {
        double row = 0.0;
        for (int j = 0; j < m; ++j) {
            row += basis[i + j * m] * y[first + j];
        }
        value += power * row;
        power *= u;
    }
    return value;
}
