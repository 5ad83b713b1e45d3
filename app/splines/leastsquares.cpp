// Divided differences and orthogonal-polynomial least squares.
#include "app/splines/leastsquares.h"

#include <cmath>
#include <vector>

#include "app/splines/splinearrays.h"
#include "app/splines/splinediagnostics.h"

namespace {

// The orthogonal-polynomial fit shared by both least-squares routines, on
// checked data; w null means every weight 1.
void fitOrthogonal(int m, const double* x, const double* f, const double* w, int nterms, double* b, double* c,
                   double* d)
{
    // The polynomials are held as their values at the m points, never as powers of x: previous
    // starts as the zero polynomial before p0, and current as p0 = 1.
    std::vector<double> previous(m, 0.0);
    std::vector<double> current(m, 1.0);
    double previousNorm = 1.0;
    for (int k = 0; k < nterms; ++k) {
        double norm = 0.0;
        double projection = 0.0;
        double moment = 0.0;
        for (int i = 0; i < m; ++i) {
            const double weight = w ? w[i] : 1.0;
            norm += weight * current[i] * current[i];
            projection += weight * f[i] * current[i];
            moment += weight * x[i] * current[i] * current[i];
        }
        // A polynomial that vanishes on every point (more terms than
        // distinct x) adds nothing, nor do the ones after it.
        if (norm == 0.0) {
            for (int j = k; j < nterms; ++j) {
                b[j] = 0.0;
                c[j] = 0.0;
                d[j] = 0.0;
            }
            break;
        }
        // Orthogonality makes each coefficient independent of the others, so asking for more terms
        // leaves the earlier d unchanged.
        d[k] = projection / norm;
        // No further polynomial follows the last term, so its recurrence coefficients are not
        // needed; the evaluation multiplies both by 0.
        if (k == nterms - 1) {
            b[k] = 0.0;
            c[k] = 0.0;
            break;
        }
        // For x = 0, 1, 2 with unit weights, b[0] = 3/3 = 1, so p1 takes the values −1, 0, 1; its
        // norm is 2 and, if a third term follows, c[1] = 2/3.
        b[k] = moment / norm;
        c[k] = k == 0 ? 0.0 : norm / previousNorm;
        previousNorm = norm;
        for (int i = 0; i < m; ++i) {
            // Needs both older values at this point, so it is computed before either array is
            // overwritten.
            const double next = (x[i] - b[k]) * current[i] - c[k] * previous[i];
            previous[i] = current[i];
            current[i] = next;
        }
    }
}

} // namespace

// The x may come in any order. The pairwise check runs before anything is written, so a failure
// leaves dif as it was, and every divisor below is a difference of two distinct x.
int DATA_TO_DIF(int n, const double* x, const double* y, double* dif)
{
    for (int i = 0; i < n; ++i) {
        for (int j = i + 1; j < n; ++j) {
            if (x[i] == x[j]) {
                splineFatalError("DATA_TO_DIF") << "  Two entries of XTAB are equal!\n"
                                                << "  XTAB[%d] = " << x[i] << "\n"
                                                << "  XTAB[%d] = " << x[j] << "\n";
                return 1;
            }
        }
    }
    for (int i = 0; i < n; ++i) {
        dif[i] = y[i];
    }
    for (int i = 1; i < n; ++i) {
        // Runs downwards so that dif[j − 1] still holds the previous order. For x = 0, 1, 2 and y
        // = 0, 1, 4, dif goes from 0, 1, 4 to 0, 1, 3 and then 0, 1, 1.
        for (int j = n - 1; j >= i; --j) {
            dif[j] = (dif[j] - dif[j - 1]) / (x[j] - x[j - i]);
        }
    }
    return 0;
}

double dividedDifferenceValue(int n, const double* x, const double* dif, double xval)
{
    if (n <= 0) {
        return 0.0;
    }
    double value = dif[n - 1];
    // Nested multiplication from the highest difference down. With x = 0, 1, 2 and differences 0,
    // 1, 1, xval = 3 gives 1, then 1·2 + 1 = 3, then 3·3 + 0 = 9.
    for (int i = n - 2; i >= 0; --i) {
        value = value * (xval - x[i]) + dif[i];
    }
    return value;
}

int LEAST_SET(int m, const double* x, const double* f, const double* w, int nterms, double* b, double* c,
              double* d)
{
    // Tolerance 0 counts values as equal only when they match exactly.
    const int distinct = distinctCount(m, x, 0.0);
    if (distinct < nterms - 1) {
        splineFatalError("LEAST_SET") << "  The number of distinct X values must be\n"
                                      << "  at least NTERMS-1 = " << nterms - 1 << "\n"
                                      << "  but the input data has only " << distinct << "\n"
                                      << "  distinct entries.\n";
        return 1;
    }
    for (int i = 0; i < m; ++i) {
        // The negated test refuses a NaN weight as well as zero and negative ones.
        if (!(w[i] > 0.0)) {
            splineFatalError("LEAST_SET") << "  All weights W must be positive,\n"
                                          << "  but weight " << i << "\n"
                                          << "  is " << w[i] << "\n";
            return 1;
        }
    }
    fitOrthogonal(m, x, f, w, nterms, b, c, d);
    return 0;
}

double leastSquaresValue(int nterms, const double* b, const double* c, const double* d, double x)
{
    double px = 0.0;
    double pxp = 0.0;
    // Runs the shared recurrence and drops the derivative, so both routines return the same value.
    leastSquaresValueAndDerivative(nterms, b, c, d, x, &px, &pxp);
    return px;
}

void leastSquaresValueAndDerivative(int nterms, const double* b, const double* c, const double* d, double x,
                                    double* px, double* pxp)
{
    // Clenshaw's recurrence: s(k) = d[k] + (x − b[k])·s(k+1) − c[k+1]·s(k+2),
    // and its derivative alongside.
    double s1 = 0.0;
    // The sums beyond the last term are 0, so nterms = 0 yields value and slope 0.
    double s2 = 0.0;
    double ds1 = 0.0;
    double ds2 = 0.0;
    for (int k = nterms - 1; k >= 0; --k) {
        // c has only nterms entries; the guard keeps the first step from reading past its end.
        const double ck1 = k + 1 < nterms ? c[k + 1] : 0.0;
        const double s = d[k] + (x - b[k]) * s1 - ck1 * s2;
        // The derivative of the line above with respect to x: the product rule contributes the
        // extra s1. It must be taken before s1 and s2 are shifted.
        const double ds = s1 + (x - b[k]) * ds1 - ck1 * ds2;
        s2 = s1;
        s1 = s;
        ds2 = ds1;
        ds1 = ds;
    }
    *px = s1;
    *pxp = ds1;
}

// ierror is set to 1 on entry and cleared only after all checks, so each early return reports
// failure and leaves the other outputs untouched.
int LEAST_SET_OLD(int n, const double* x, const double* y, int ndeg, double* fitted, double* b, double* c,
                  double* d, double* eps, int* ierror)
{
    const char* const routine = "LEAST_SET_OLD";
    *ierror = 1;
    if (ndeg < 1) {
        splineFatalError(routine) << "  NDEG < 1.\n";
        return 1;
    }
    // Together with the strictly increasing x checked below, this guarantees at least as many
    // distinct points as the ndeg + 1 terms.
    if (n <= ndeg) {
        splineFatalError(routine) << "  NTAB <= NDEG.\n";
        return 1;
    }
    for (int i = 1; i < n; ++i) {
        if (!(x[i - 1] < x[i])) {
            splineFatalError(routine) << "  XTAB must be strictly increasing, but\n"
                                      << "  XTAB(" << i - 1 << ") = " << x[i - 1] << "\n"
                                      << "  XTAB(" << i << ") = " << x[i] << "\n";
            return 1;
        }
    }
    *ierror = 0;
    fitOrthogonal(n, x, y, nullptr, ndeg + 1, b, c, d);
    double squares = 0.0;
    for (int i = 0; i < n; ++i) {
        // fitted must not be the same array as y, or every residual on the next line would be 0.
        fitted[i] = leastSquaresValueOld(x[i], ndeg, b, c, d);
        squares += (fitted[i] - y[i]) * (fitted[i] - y[i]);
    }
    *eps = std::sqrt(squares / n);
    return 0;
}

double leastSquaresValueOld(double x, int ndeg, const double* c, const double* d, const double* e)
{
    return leastSquaresValue(ndeg + 1, c, d, e, x);
}
