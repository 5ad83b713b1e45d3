// Cubic, quadratic, linear and constant splines.
#include "app/splines/interpolatingsplines.h"

#include <vector>

#include "app/splines/splinearrays.h"
#include "app/splines/splinediagnostics.h"
#include "app/splines/tridiagonal.h"

namespace {

// Values, slopes and integrals of piecewise polynomials through data points. A cubic spline takes
// two steps: SPLINE_CUBIC_SET solves a tridiagonal system for the second derivatives at the knots,
// and the caller passes these with the same t and y to splineCubicValue or its hinted form, which
// both end in cubicOnInterval. The quadratic, linear and constant values need no setup and read
// the points directly. splineLinearIntegral sums trapezoids of the linear interpolant, while
// splineLinearIntegralSet goes the other way and solves for point values from given integrals.
// Nothing is kept between calls.
const char* const cubicSet = "SPLINE_CUBIC_SET";

// The cubic piece on interval left, as splineCubicValue describes.
double cubicOnInterval(int left, const double* t, double tval, const double* y, const double* ypp, double* ypval,
                       double* yppval)
{
    const double h = t[left + 1] - t[left];
    const double dt = tval - t[left];
    const double change = ypp[left + 1] - ypp[left];
    // The first derivative at the left knot: the secant less what the two second derivatives add
    // over h. With h = 1, y = 0, 1 and ypp = 0, 6 it is 1 − (1 + 0) = 0, and the value below
    // becomes dt³.
    const double slope = (y[left + 1] - y[left]) / h - (ypp[left + 1] / 6.0 + ypp[left] / 3.0) * h;
    *ypval = slope + dt * (ypp[left] + dt * change / (2.0 * h));
    *yppval = ypp[left] + dt * change / h;
    return y[left] + dt * (slope + dt * (ypp[left] / 2.0 + dt * change / (6.0 * h)));
}

// The parabola through three points in Newton form: value and slope.
void parabolaNewton(double t1, double t2, double t3, double y1, double y2, double y3, double tval, double* yval,
                    double* ypval)
{
    const double dif1 = (y2 - y1) / (t2 - t1);
    // The second divided difference. Points 0, 1, 2 with values 0, 1, 4 give dif1 = 1 and dif2 =
    // (2 − 1)/1 = 1, so tval = 3 yields 0 + 3·(1 + 2·1) = 9.
    const double dif2 = ((y3 - y1) / (t3 - t1) - dif1) / (t3 - t2);
    *yval = y1 + (tval - t1) * (dif1 + (tval - t2) * dif2);
    // PARABOLA_VAL2 passes null because it returns values only.
    if (ypval) {
        *ypval = dif1 + dif2 * (2.0 * tval - t1 - t2);
    }
}

} // namespace

// Each row of the system states one condition on the second derivatives: the inner rows make the
// first derivative continuous at their knot, the first and last rows hold the chosen end
// conditions. The caller owns the result and frees it with delete[].
double* SPLINE_CUBIC_SET(int n, const double* t, const double* y, int ibcbeg, double ybcbeg, int ibcend,
                         double ybcend)
{
    if (n < 2) {
        splineFatalError(cubicSet) << "  The number of data points N must be at least 2.\n"
                                   << "  The input value is " << n << ".\n";
        return nullptr;
    }
    for (int i = 1; i < n; ++i) {
        // Written as a negation so that a NaN knot is refused too. Equal knots would make the
        // secants below divide by zero.
        if (!(t[i - 1] < t[i])) {
            splineFatalError(cubicSet) << "  The knots must be strictly increasing, but\n"
                                       << "  T(" << i - 1 << ") = " << t[i - 1] << "\n"
                                       << "  T(" << i << ") = " << t[i] << "\n";
            return nullptr;
        }
    }
    // Each column holds three entries: above, on and below the diagonal. A(1, 2) is a[6] and A(2,
    // 2) is a[7], so i and j may differ by at most 1; a wider gap would land in another column.
    std::vector<double> a(3 * n, 0.0);
    std::vector<double> b(n, 0.0);
    // A(i, j) lives at a[3j + (i − j + 1)].
    const auto at = [&a](int i, int j) -> double& { return a[3 * j + (i - j + 1)]; };

    switch (ibcbeg) {
    case 0:
        b[0] = 0.0;
        at(0, 0) = 1.0;
        // The row reads ypp[0] − ypp[1] = 0: with equal second derivatives the third derivative
        // vanishes and the piece is a parabola.
        at(0, 1) = -1.0;
        break;
    case 1: {
        const double h = t[1] - t[0];
        // The slope of the first piece at t[0], secant − (ypp[0]/3 + ypp[1]/6)·h, is set equal to
        // ybcbeg and rearranged.
        b[0] = (y[1] - y[0]) / h - ybcbeg;
        at(0, 0) = h / 3.0;
        at(0, 1) = h / 6.0;
        break;
    }
    case 2:
        b[0] = ybcbeg;
        at(0, 0) = 1.0;
        at(0, 1) = 0.0;
        break;
    default:
        splineFatalError(cubicSet) << "  IBCBEG must be 0, 1 or 2.\n"
                                   << "  The input value is " << ibcbeg << ".\n";
        return nullptr;
    }

    for (int i = 1; i < n - 1; ++i) {
        // The jump between neighbouring secants must be made up by the second derivatives. Knots
        // 0, 1, 2 with values 0, 1, 4 give b[1] = 3 − 1 = 2 and a row 1/6, 2/3, 1/6, which ypp = 2
        // everywhere satisfies, as it should for x².
        b[i] = (y[i + 1] - y[i]) / (t[i + 1] - t[i]) - (y[i] - y[i - 1]) / (t[i] - t[i - 1]);
        at(i, i - 1) = (t[i] - t[i - 1]) / 6.0;
        at(i, i) = (t[i + 1] - t[i - 1]) / 3.0;
        at(i, i + 1) = (t[i + 1] - t[i]) / 6.0;
    }

    const double h = t[n - 1] - t[n - 2];
    switch (ibcend) {
    case 0:
        b[n - 1] = 0.0;
        at(n - 1, n - 2) = -1.0;
        at(n - 1, n - 1) = 1.0;
        break;
    case 1:
        // Mirrors the left end: the slope at the last knot is secant + (ypp[n − 2]/6 + ypp[n −
        // 1]/3)·h, so the signs on the right-hand side are reversed.
        b[n - 1] = ybcend - (y[n - 1] - y[n - 2]) / h;
        at(n - 1, n - 2) = h / 6.0;
        at(n - 1, n - 1) = h / 3.0;
        break;
    case 2:
        b[n - 1] = ybcend;
        at(n - 1, n - 2) = 0.0;
        at(n - 1, n - 1) = 1.0;
        break;
    default:
        splineFatalError(cubicSet) << "  IBCEND must be 0, 1 or 2.\n"
                                   << "  The input value is " << ibcend << ".\n";
        return nullptr;
    }

    // Two parabolic ends of one interval: a singular system whose answer is
    // a straight line.
    if (n == 2 && ibcbeg == 0 && ibcend == 0) {
        // Allocated with new[] so that the caller releases it like any other result.
        return new double[2]{0.0, 0.0};
    }
    double* ypp = tridiagonalSolve(n, a.data(), b.data());
    if (!ypp) {
        splineFatalError(cubicSet) << "  The linear system could not be solved.\n";
    }
    return ypp;
}

double splineCubicValue(int n, const double* t, double tval, const double* y, const double* ypp, double* ypval,
                        double* yppval)
{
    // For n ≥ 2 the index is at most n − 2, so reading left + 1 stays within the arrays.
    return cubicOnInterval(splineIntervalIndex(n, t, tval), t, tval, y, ypp, ypval, yppval);
}

// For a run of nearby points, pass the same left variable again: each call leaves there the
// interval it found. On a nonzero status the value and derivatives are not written.
int splineCubicValueHinted(int n, const double* t, double tval, int* left, const double* y, const double* ypp,
                           double* yval, double* ypval, double* yppval)
{
    if (const int status = R8VEC_BRACKET3(n, t, tval, left)) {
        return status;
    }
    *yval = cubicOnInterval(*left - 1, t, tval, y, ypp, ypval, yppval);
    return 0;
}

int SPLINE_QUADRATIC_VAL(int n, const double* t, const double* y, double tval, double* yval, double* ypval)
{
    const char* const routine = "SPLINE_QUADRATIC_VAL";
    if (n < 3) {
        splineFatalError(routine) << "  NDATA < 3.\n";
        return 1;
    }
    if (n % 2 == 0) {
        splineFatalError(routine) << "  NDATA must be odd.\n";
        return 1;
    }
    // The 1-based interval of tval; the last one stands when tval has reached t[n − 2] or is NaN.
    int k = n - 1;
    for (int i = 1; i <= n - 2; ++i) {
        if (tval < t[i]) {
            k = i;
            break;
        }
    }
    // The parabolas are centred on the odd points.
    const int middle = k % 2 == 1 ? k : k - 1;
    // With n = 5, intervals 1 and 2 use the parabola centred on point 1, intervals 3 and 4 the one
    // on point 3. Because n is odd, middle + 1 never passes n − 1.
    const double t1 = t[middle - 1];
    const double t2 = t[middle];
    const double t3 = t[middle + 1];
    if (!(t1 < t2) || !(t2 < t3)) {
        splineFatalError(routine) << "  T2 <= T1 or T3 <= T2.\n";
        return 1;
    }
    parabolaNewton(t1, t2, t3, y[middle - 1], y[middle], y[middle + 1], tval, yval, ypval);
    return 0;
}

int PARABOLA_VAL2(int ndim, int ndata, const double* t, const double* y, int left, double tval, double* yval)
{
    const char* const routine = "PARABOLA_VAL2";
    if (left < 1) {
        splineFatalError(routine) << "  LEFT < 0.\n";
        return 1;
    }
    // The parabola reads point left + 1, which must not exceed ndata − 1.
    if (left > ndata - 2) {
        splineFatalError(routine) << " NDATA-2 < LEFT.\n";
        return 1;
    }
    if (ndim < 1) {
        splineFatalError(routine) << " NDIM < 1.\n";
        return 1;
    }
    const double t1 = t[left - 1];
    const double t2 = t[left];
    const double t3 = t[left + 1];
    if (!(t1 < t2) || !(t2 < t3)) {
        splineFatalError(routine) << "  T2 <= T1 or T3 <= T2.\n"
                                  << "  T1 = " << t1 << "\n"
                                  << "  T2 = " << t2 << "\n"
                                  << "  T3 = " << t3 << "\n";
        return 1;
    }
    for (int i = 0; i < ndim; ++i) {
        // With ndim = 2 and left = 1, component 1 is read from y[1], y[3] and y[5].
        parabolaNewton(t1, t2, t3, y[i + (left - 1) * ndim], y[i + left * ndim], y[i + (left + 1) * ndim], tval,
                       &yval[i], nullptr);
    }
    return 0;
}

void splineLinearValue(int n, const double* t, const double* y, double tval, double* yval, double* ypval)
{
    // A tval equal to an inner knot falls in the interval to its right, so the slope there is that
    // of the right-hand piece.
    const int left = splineIntervalIndex(n, t, tval);
    *ypval = (y[left + 1] - y[left]) / (t[left + 1] - t[left]);
    *yval = y[left] + (tval - t[left]) * *ypval;
}

double splineLinearIntegral(int n, const double* t, const double* y, double a, double b)
{
    if (a == b) {
        return 0.0;
    }
    const double sign = a < b ? 1.0 : -1.0;
    const double low = a < b ? a : b;
    const double high = a < b ? b : a;
    // The extended interpolant bends only at t[1] … t[n − 2]: a trapezoid
    // between consecutive bends is exact.
    const auto valueAt = [&](double x) {
        double value = 0.0;
        double slope = 0.0;
        splineLinearValue(n, t, y, x, &value, &slope);
        return value;
    };
    double sum = 0.0;
    double from = low;
    for (int i = 1; i <= n - 2; ++i) {
        // Bends at or outside the limits are skipped, so a range that lies within one piece or
        // wholly beyond the ends is left to the single trapezoid after the loop.
        if (t[i] > from && t[i] < high) {
            sum += (t[i] - from) * 0.5 * (valueAt(from) + valueAt(t[i]));
            from = t[i];
        }
    }
    // The stretch from the last bend to high. For points (0, 0), (1, 1), (2, 0) from 0 to 2, the
    // loop adds 0.5 and this adds 0.5, giving 1.
    sum += (high - from) * 0.5 * (valueAt(from) + valueAt(high));
    return sign * sum;
}

bool splineLinearIntegralSet(int m, const double* intX, const double* intV, double* dataX, double* dataY)
{
    if (m < 1) {
        return false;
    }
    for (int i = 0; i < m; ++i) {
        dataX[i] = 0.5 * (intX[i] + intX[i + 1]);
    }
    // Over interval i the interpolant is the line to the left neighbour on
    // its left half and to the right neighbour on its right half; the end
    // intervals lie on one line through their own midpoint.
    std::vector<double> a(3 * m, 0.0);
    const auto at = [&a](int i, int j) -> double& { return a[3 * j + (i - j + 1)]; };
    for (int i = 0; i < m; ++i) {
        const double half = 0.5 * (intX[i + 1] - intX[i]);
        double diagonal = 2.0 * half;
        if (i > 0 && i < m - 1) {
            // The weight of the left neighbour's value in this integral. With all widths 2, half
            // is 1 and the midpoints lie 2 apart, so each neighbour gets 1/4 and the diagonal 2 −
            // 1/2 = 3/2; the row sums to the width 2, which integrates a constant exactly.
            const double towardLeft = half * half / (2.0 * (dataX[i] - dataX[i - 1]));
            const double towardRight = half * half / (2.0 * (dataX[i + 1] - dataX[i]));
            at(i, i - 1) = towardLeft;
            at(i, i + 1) = towardRight;
            diagonal -= towardLeft + towardRight;
        }
        at(i, i) = diagonal;
    }
    double* solution = tridiagonalSolve(m, a.data(), intV);
    if (!solution) {
        return false;
    }
    // dataY is written only once the solve has succeeded, whereas dataX is already filled by then.
    for (int i = 0; i < m; ++i) {
        dataY[i] = solution[i];
    }
    delete[] solution;
    return true;
}

double splineConstantValue(int n, const double* t, const double* y, double tval)
{
    // A tval equal to a breakpoint belongs to the piece on its left. With breakpoints 1, 2 and n =
    // 3, tval = 1 gives y[0], 1.5 gives y[1] and 3 gives y[2].
    for (int i = 0; i < n - 1; ++i) {
        if (tval <= t[i]) {
            return y[i];
        }
    }
    return y[n - 1];
}
