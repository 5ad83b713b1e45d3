// Hermite cubics and PCHIP.
#include "app/splines/hermitesplines.h"

#include <algorithm>
#include <cmath>

#include "app/splines/splinearrays.h"
#include "app/splines/splinediagnostics.h"

namespace {

// The shared input checks of the PCHIP pair.
int checkPchipData(const char* routine, int n, const double* x)
{
    if (n < 2) {
        splineFatalError(routine) << "  Number of data points less than 2.\n";
        return -1;
    }
    for (int i = 1; i < n; ++i) {
        if (!(x[i] > x[i - 1])) {
            splineFatalError(routine) << "  X array not strictly increasing.\n";
            return -3;
        }
    }
    return 0;
}

// Three-point slope at an end, kept from overshooting: 0 when it points
// against the end secant, at most three secants when the data turn.
double endSlope(double h1, double h2, double secant1, double secant2)
{
    const double sum = h1 + h2;
    double slope = ((h1 + sum) / sum) * secant1 - (h1 / sum) * secant2;
    if (signProductTest(slope, secant1) <= 0) {
        slope = 0.0;
    } else if (signProductTest(secant1, secant2) < 0 && std::fabs(slope) > std::fabs(3.0 * secant1)) {
        slope = 3.0 * secant1;
    }
    return slope;
}

} // namespace

int CHFEV(double x1, double x2, double f1, double f2, double d1, double d2, int ne, const double* xe, double* fe,
          int next[2])
{
    if (ne < 1) {
        splineFatalError("CHFEV") << "  Number of evaluation points is less than 1.\n"
                                  << "  NE = " << ne << "\n";
        return -1;
    }
    const double h = x2 - x1;
    if (h == 0.0) {
        splineFatalError("CHFEV") << "  The interval [X1,X2] is of zero length.\n";
        return -2;
    }
    next[0] = 0;
    next[1] = 0;
    const double low = std::min(0.0, h);
    const double high = std::max(0.0, h);
    const double secant = (f2 - f1) / h;
    const double delta1 = (d1 - secant) / h;
    const double delta2 = (d2 - secant) / h;
    const double c2 = -(delta1 + delta1 + delta2);
    const double c3 = (delta1 + delta2) / h;
    for (int i = 0; i < ne; ++i) {
        const double s = xe[i] - x1;
        next[0] += s < low ? 1 : 0;
        next[1] += s > high ? 1 : 0;
        fe[i] = f1 + s * (d1 + s * (c2 + s * c3));
    }
    return 0;
}

int SPLINE_PCHIP_SET(int n, const double* x, const double* f, double* d)
{
    if (const int status = checkPchipData("SPLINE_PCHIP_SET", n, x)) {
        return status;
    }
    double h1 = x[1] - x[0];
    double secant1 = (f[1] - f[0]) / h1;
    if (n == 2) {
        d[0] = secant1;
        d[1] = secant1;
        return 0;
    }
    double h2 = x[2] - x[1];
    double secant2 = (f[2] - f[1]) / h2;
    d[0] = endSlope(h1, h2, secant1, secant2);
    for (int i = 1; i < n - 1; ++i) {
        if (i > 1) {
            h1 = h2;
            h2 = x[i + 1] - x[i];
            secant1 = secant2;
            secant2 = (f[i + 1] - f[i]) / h2;
        }
        d[i] = 0.0;
        if (signProductTest(secant1, secant2) > 0) {
            // Brodlie's weights of the harmonic mean.
            const double sum3 = 3.0 * (h1 + h2);
            const double w1 = (h1 + h2 + h1) / sum3;
            const double w2 = (h1 + h2 + h2) / sum3;
            const double largest = std::max(std::fabs(secant1), std::fabs(secant2));
            const double smallest = std::min(std::fabs(secant1), std::fabs(secant2));
            d[i] = smallest / (w1 * (secant1 / largest) + w2 * (secant2 / largest));
        }
    }
    // The last point mirrors the first: the interval widths taken from the right.
    d[n - 1] = endSlope(h2, h1, secant2, secant1);
    return 0;
}

int SPLINE_PCHIP_VAL(int n, const double* x, const double* f, const double* d, int ne, const double* xe,
                     double* fe)
{
    const char* const routine = "SPLINE_PCHIP_VAL";
    if (const int status = checkPchipData(routine, n, x)) {
        return status;
    }
    if (ne < 1) {
        splineFatalError(routine) << "  Number of evaluation points less than 1.\n";
        return -4;
    }
    // ir: the right end of the current interval [x[ir − 1], x[ir]].
    int first = 0;
    for (int ir = 1; ir < n && first < ne; ++ir) {
        // The points of this interval run up to the first one at or right
        // of x[ir]; the last interval takes all that remain.
        int j = first;
        while (j < ne && (ir == n - 1 || xe[j] < x[ir])) {
            ++j;
        }
        if (j == first) {
            continue;
        }
        int next[2] = {0, 0};
        if (CHFEV(x[ir - 1], x[ir], f[ir - 1], f[ir], d[ir - 1], d[ir], j - first, xe + first, fe + first, next)
            < 0) {
            splineFatalError(routine) << "  Error return from CHFEV.\n";
            return -5;
        }
        if (next[1] > 0 && ir < n - 1) {
            splineFatalError(routine) << "  IR < N.\n";
            return -5;
        }
        if (next[0] > 0 && ir > 1) {
            // The points are not in order: go back to the first one left of
            // this interval and to the interval that holds it.
            int i = first;
            while (i < j && !(xe[i] < x[ir - 1])) {
                ++i;
            }
            if (i == j) {
                splineFatalError(routine) << "  Could not bracket the data point.\n";
                return -5;
            }
            j = i;
            int k = 0;
            while (k < ir - 1 && !(xe[j] < x[k])) {
                ++k;
            }
            // The loop's increment then starts at the interval [x[k − 1], x[k]].
            ir = std::max(0, k - 1);
        }
        first = j;
    }
    return 0;
}

double* splineHermiteSet(int n, const double* t, const double* y, const double* yp)
{
    if (n < 1) {
        return nullptr;
    }
    double* c = new double[4 * n];
    for (int i = 0; i < n; ++i) {
        c[4 * i] = y[i];
        c[4 * i + 1] = yp[i];
        c[4 * i + 2] = 0.0;
        c[4 * i + 3] = 0.0;
    }
    for (int i = 0; i + 1 < n; ++i) {
        const double h = t[i + 1] - t[i];
        const double secant = (y[i + 1] - y[i]) / h;
        c[4 * i + 2] = (3.0 * secant - 2.0 * yp[i] - yp[i + 1]) / h;
        c[4 * i + 3] = (yp[i] + yp[i + 1] - 2.0 * secant) / (h * h);
    }
    return c;
}

void splineHermiteValue(int n, const double* t, const double* c, double tval, double* s, double* sp)
{
    int left = 0;
    int right = 0;
    bracketIndex(n, t, tval, &left, &right);
    const int j = left - 1;
    const double u = tval - t[j];
    const double* k = c + 4 * j;
    *s = k[0] + u * (k[1] + u * (k[2] + u * k[3]));
    *sp = k[1] + u * (2.0 * k[2] + 3.0 * u * k[3]);
}
