// Tridiagonal product and solve.
#include "app/splines/tridiagonal.h"

double* tridiagonalTimesVector(int n, const double* a, const double* x)
{
    if (n < 1) {
        return nullptr;
    }
    double* b = new double[n];
    for (int i = 0; i < n; ++i) {
        double sum = tridiagonalEntry(a, i, i) * x[i];
        // The first row has no entry left of the diagonal and the last none right of it, so those
        // neighbours of x are not read.
        if (i > 0) {
            sum += tridiagonalEntry(a, i, i - 1) * x[i - 1];
        }
        if (i + 1 < n) {
            sum += tridiagonalEntry(a, i, i + 1) * x[i + 1];
        }
        b[i] = sum;
    }
    return b;
}

double* tridiagonalSolve(int n, double* a, const double* b)
{
    if (n < 1) {
        return nullptr;
    }
    for (int i = 0; i < n; ++i) {
        if (a[3 * i + 1] == 0.0) {
            return nullptr;
        }
    }
    double* x = new double[n];
    // Until back substitution, x holds the reduced right-hand side, so b is left unchanged.
    x[0] = b[0];
    for (int i = 1; i < n; ++i) {
        // For rows (2, 1) and (1, 2) with b = (3, 3), the factor is 0.5, the second diagonal
        // becomes 1.5 and x[1] 1.5. Back substitution then gives x = (1, 1).
        const double factor = a[3 * (i - 1) + 2] / a[3 * (i - 1) + 1];
        a[3 * i + 1] -= factor * a[3 * i];
        x[i] = b[i] - factor * x[i - 1];
        // Elimination can cancel a diagonal that was not 0 to begin with.
        if (a[3 * i + 1] == 0.0) {
            delete[] x;
            return nullptr;
        }
    }
    x[n - 1] /= a[3 * (n - 1) + 1];
    // Runs upwards because each row needs the finished value of the row below.
    for (int i = n - 2; i >= 0; --i) {
        x[i] = (x[i] - a[3 * (i + 1)] * x[i + 1]) / a[3 * i + 1];
    }
    return x;
}
