// B-, beta- and Overhauser splines through data points.
#include "app/splines/basissplines.h"

#include <cmath>
#include <memory>
#include <vector>

#include "app/splines/basismatrices.h"
#include "app/splines/interpolatingsplines.h"
#include "app/splines/splinearrays.h"
#include "app/splines/splinediagnostics.h"

namespace {

// The weighted sum of the four values around interval left, the ends
// reflected.
double weightedNeighbourhood(int n, const double* y, int left, const double w[4])
{
    double sum = 0.0;
    for (int k = 0; k < 4; ++k) {
        // left is 0-based here, so the four values run from left - 1 to left + 2, and only the
        // outermost ones can fall off the data.
        const int i = left - 1 + k;
        double value;
        if (i < 0) {
            // The missing point continues the line through the two end points: values 3 and 5 at
            // the start put 1 before them. This needs n of at least 2.
            value = 2.0 * y[0] - y[1];
        } else if (i >= n) {
            value = 2.0 * y[n - 1] - y[n - 2];
        } else {
            value = y[i];
        }
        sum += w[k] * value;
    }
    return sum;
}

// Returns 0 at the interval's left knot and 1 at its right one, and hands back the 0-based index
// through left.
double relativePosition(int n, const double* t, double tval, int* left)
{
    *left = splineIntervalIndex(n, t, tval);
    return (tval - t[*left]) / (t[*left + 1] - t[*left]);
}

double chord(const double* t, const double* y, int i, int j)
{
    return std::hypot(t[j] - t[i], y[j] - y[i]);
}

// The 1-based interval of tval; status 1 after the message when n < 3.
int overhauserInterval(const char* routine, int n, const double* t, double tval, int* left)
{
    // The end intervals fit a parabola through three points, so fewer would make the evaluation
    // read past the arrays.
    if (n < 3) {
        splineFatalError(routine) << "  NDATA < 3.\n";
        return 1;
    }
    int right = 0;
    bracketIndex(n, t, tval, left, &right);
    return 0;
}

// Evaluates one segment of an Overhauser spline and frees its matrix.
double evaluateWith(double* basis, int left, int m, int n, const double* t, const double* y, double tval)
{
    // The basis matrices come from new double[], so the array form of unique_ptr is the one that
    // frees them correctly.
    const std::unique_ptr<double[]> owned(basis);
    return basisMatrixEvaluate(left, m, owned.get(), n, t, y, tval);
}

} // namespace

double splineBValue(int n, const double* t, const double* y, double tval)
{
    int left = 0;
    double w[4];
    // This call also sets left, which the next statement relies on.
    bsplineSegmentWeights(relativePosition(n, t, tval, &left), w);
    return weightedNeighbourhood(n, y, left, w);
}

double splineBetaValue(double beta1, double beta2, int n, const double* t, const double* y, double tval)
{
    int left = 0;
    double w[4];
    betaSplineSegmentWeights(beta1, beta2, relativePosition(n, t, tval, &left), w);
    return weightedNeighbourhood(n, y, left, w);
}

// Writes value only when it returns 0. Each branch builds the matrix for its place in the data,
// and evaluateWith consumes it.
int SPLINE_OVERHAUSER_NONUNI_VAL(int n, const double* t, const double* y, double tval, double* value)
{
    const char* const routine = "SPLINE_OVERHAUSER_NONUNI_VAL";
    int left = 0;
    if (const int status = overhauserInterval(routine, n, t, tval, &left)) {
        return status;
    }
    // left indexes t and y below, so it is checked before any chord is taken.
    if (left <= 0 || left >= n) {
        splineFatalError(routine) << "  Nonsensical value of LEFT = " << left << "\n"
                                  << "  but 0 < LEFT < NDATA = " << n << "\n"
                                  << "  is required.\n";
        return 1;
    }
    if (left == 1) {
        // alpha is the middle point's place on a 0 to 1 scale along the two chords: lengths 3 and
        // 1 give 0.75.
        const double d0 = chord(t, y, 0, 1);
        const double alpha = d0 / (d0 + chord(t, y, 1, 2));
        *value = evaluateWith(overhauserBasisMatrixNonuniformFirst(alpha), left, 3, n, t, y, tval);
    } else if (left < n - 1) {
        // The neighbouring chords are measured in units of this interval's own: lengths 2, 4 and 6
        // give alpha 0.5 and beta 1.5.
        const double own = chord(t, y, left - 1, left);
        const double alpha = chord(t, y, left - 2, left - 1) / own;
        const double beta = chord(t, y, left, left + 1) / own;
        *value = evaluateWith(overhauserBasisMatrixNonuniform(alpha, beta), left, 4, n, t, y, tval);
    } else {
        // The same share as in the first interval, taken from the last three points.
        const double d0 = chord(t, y, n - 3, n - 2);
        const double alpha = d0 / (d0 + chord(t, y, n - 2, n - 1));
        *value = evaluateWith(overhauserBasisMatrixNonuniformLast(alpha), left, 3, n, t, y, tval);
    }
    return 0;
}

int SPLINE_OVERHAUSER_UNI_VAL(int n, const double* t, const double* y, double tval, double* value)
{
    int left = 0;
    if (const int status = overhauserInterval("SPLINE_OVERHAUSER_UNI_VAL", n, t, tval, &left)) {
        return status;
    }
    // With n = 3 the intervals are 1 and 2, which take the first and last branches, so the
    // four-point matrix is never used on three points.
    if (left == 1) {
        *value = evaluateWith(overhauserBasisMatrixUniformFirst(), left, 3, n, t, y, tval);
    } else if (left < n - 1) {
        *value = evaluateWith(overhauserBasisMatrixUniform(), left, 4, n, t, y, tval);
    } else {
        *value = evaluateWith(overhauserBasisMatrixUniformLast(), left, 3, n, t, y, tval);
    }
    return 0;
}

int SPLINE_OVERHAUSER_VAL(int ndim, int n, const double* t, const double* y, double tval, double* yval)
{
    const char* const routine = "SPLINE_OVERHAUSER_VAL";
    int order = -1;
    orderType(n, t, &order);
    // Strictly ascending abscissas also keep the width divided by at the end from being zero.
    if (order != 2) {
        splineFatalError(routine) << "  The data abscissas are not strictly ascending.\n";
        return 1;
    }
    int left = 0;
    if (const int status = overhauserInterval(routine, n, t, tval, &left)) {
        return status;
    }
    if (left == 1) {
        // The argument before tval is the 1-based number of the parabola's first point: 1 here,
        // and n - 2 for the last three points.
        return PARABOLA_VAL2(ndim, n, t, y, 1, tval, yval);
    }
    if (left == n - 1) {
        return PARABOLA_VAL2(ndim, n, t, y, n - 2, tval, yval);
    }
    // j is the 0-based left end of the interval. Passed as a 1-based first point it selects points
    // j - 1 to j + 1, the parabola centred on j; j + 1 selects the next one.
    const int j = left - 1;
    // At least one element is allocated, so a zero or negative ndim never becomes a vector size.
    std::vector<double> centredLeft(ndim > 0 ? ndim : 1);
    std::vector<double> centredRight(ndim > 0 ? ndim : 1);
    if (const int status = PARABOLA_VAL2(ndim, n, t, y, j, tval, centredLeft.data())) {
        return status;
    }
    if (const int status = PARABOLA_VAL2(ndim, n, t, y, j + 1, tval, centredRight.data())) {
        return status;
    }
    const double width = t[j + 1] - t[j];
    for (int i = 0; i < ndim; ++i) {
        // The weights are the distances to the opposite ends and sum to 1 after the division: a
        // quarter of the way in, the left parabola counts 0.75 and the right one 0.25.
        yval[i] = ((t[j + 1] - tval) * centredLeft[i] + (tval - t[j]) * centredRight[i]) / width;
    }
    return 0;
}
