// Divided differences and the least-squares polynomials.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/splines/leastsquares.h"
#include "capturestdout.h"

namespace {

// Feeds points with a known exact answer to the divided-difference and least-squares routines and
// compares what comes back. This cubic supplies exact data, so four terms must reproduce it
// between and beyond the points; the straight-line fit is checked against regression sums instead.
// The fitting calls fill coefficient arrays that the matching evaluators then read, so a fit is
// asserted to return 0 before it is evaluated. Refused input is judged by status 1 and the printed
// text.
double cubic(double x)
{
    return 0.5 * x * x * x - x * x + 2.0 * x - 3.0;
}

TEST(DividedDifferences, NewtonPolynomialThroughThePoints)
{
    const double x[] = {-1.0, 0.5, 2.0, 3.0};
    double y[4];
    for (int i = 0; i < 4; ++i) {
        y[i] = cubic(x[i]);
    }
    double dif[4];
    ASSERT_EQ(DATA_TO_DIF(4, x, y, dif), 0);
    // The highest divided difference of four points on a cubic is its leading coefficient,
    // whatever their spacing.
    EXPECT_NEAR(dif[3], 0.5, 1e-12);
    for (double v = -2.0; v <= 4.0; v += 0.25) {
        EXPECT_NEAR(dividedDifferenceValue(4, x, dif, v), cubic(v), 1e-11) << v;
    }
    EXPECT_EQ(dividedDifferenceValue(0, x, dif, 1.0), 0.0);
}

TEST(DividedDifferences, EqualAbscissasAreRefused)
{
    const double x[] = {0.0, 1.0, 0.0};
    const double y[] = {1.0, 2.0, 3.0};
    // The -1 marks reveal writes by a refused call. The equal abscissas are first and last, so
    // comparing neighbours alone would miss them.
    double dif[3] = {-1.0, -1.0, -1.0};
    int status = 0;
    EXPECT_EQ(captureOutput([&] { status = DATA_TO_DIF(3, x, y, dif); }),
              "\nDATA_TO_DIF - Fatal error!\n  Two entries of XTAB are equal!\n  XTAB[%d] = 0\n  XTAB[%d] = 0\n");
    EXPECT_EQ(status, 1);
    EXPECT_EQ(dif[0], -1.0);
}

TEST(LeastSquares, WeightedFitReproducesACubicWithItsDerivative)
{
    std::vector<double> x;
    std::vector<double> f;
    std::vector<double> w;
    for (int i = 0; i < 9; ++i) {
        x.push_back(-1.0 + 0.4 * i);
        f.push_back(cubic(x.back()));
        // The weights cycle through 1, 2, 3 but cannot shift the result: the cubic meets every
        // point and leaves no residual to weigh.
        w.push_back(1.0 + i % 3);
    }
    double b[4];
    double c[4];
    double d[4];
    ASSERT_EQ(LEAST_SET(9, x.data(), f.data(), w.data(), 4, b, c, d), 0);
    EXPECT_EQ(c[0], 0.0);
    EXPECT_EQ(c[3], 0.0);
    for (double v = -1.5; v <= 3.0; v += 0.3) {
        double px = 0.0;
        double pxp = 0.0;
        leastSquaresValueAndDerivative(4, b, c, d, v, &px, &pxp);
        EXPECT_NEAR(px, cubic(v), 1e-10) << v;
        EXPECT_NEAR(pxp, 1.5 * v * v - 2.0 * v + 2.0, 1e-10) << v;
        EXPECT_NEAR(leastSquaresValue(4, b, c, d, v), px, 1e-14);
    }
}

// A straight-line fit against the closed-form regression line.
TEST(LeastSquares, OldFitOfDegreeOneIsTheRegressionLine)
{
    const double x[] = {0.0, 1.0, 2.0, 3.5, 4.0, 6.0};
    const double y[] = {1.0, 2.5, 2.0, 5.0, 4.0, 7.5};
    const int n = 6;
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (int i = 0; i < n; ++i) {
        sx += x[i];
        sy += y[i];
        sxx += x[i] * x[i];
        sxy += x[i] * y[i];
    }
    // With sx = 16.5, sy = 22, sxx = 69.25 and sxy = 85 this is 147 / 143.25, about 1.026, and the
    // intercept is about 0.845.
    const double slope = (n * sxy - sx * sy) / (n * sxx - sx * sx);
    const double intercept = (sy - slope * sx) / n;

    double fitted[6], b[2], c[2], d[2], eps = -1.0;
    int ierror = -1;
    // The 1 is a degree, whereas LEAST_SET takes a number of terms (4 for a cubic). eps and ierror
    // start at -1, so success has to write both.
    ASSERT_EQ(LEAST_SET_OLD(n, x, y, 1, fitted, b, c, d, &eps, &ierror), 0);
    EXPECT_EQ(ierror, 0);
    double squares = 0.0;
    for (int i = 0; i < n; ++i) {
        const double line = intercept + slope * x[i];
        EXPECT_NEAR(fitted[i], line, 1e-12) << i;
        EXPECT_NEAR(leastSquaresValueOld(x[i], 1, b, c, d), line, 1e-12);
        squares += (line - y[i]) * (line - y[i]);
    }
    // The squared residuals are divided by n = 6, not by the n - 2 degrees of freedom.
    EXPECT_NEAR(eps, std::sqrt(squares / n), 1e-12);
}

TEST(LeastSquares, RefusedInput)
{
    const double x[] = {0.0, 1.0, 1.0, 2.0};
    const double f[] = {0.0, 1.0, 1.0, 4.0};
    const double goodWeights[] = {1.0, 1.0, 1.0, 1.0};
    const double badWeights[] = {1.0, 0.0, 1.0, 1.0};
    double b[6], c[6], d[6], fitted[4], eps = 0.0;
    int ierror = 0;
    int status = 0;
    EXPECT_EQ(captureOutput([&] { status = LEAST_SET(4, x, f, goodWeights, 5, b, c, d); }),
              "\nLEAST_SET - Fatal error!\n  The number of distinct X values must be\n  at least NTERMS-1 = 4\n"
              "  but the input data has only 3\n  distinct entries.\n");
    EXPECT_EQ(status, 1);
    // Three terms need only two distinct x, so here the zero weight alone is refused.
    EXPECT_EQ(captureOutput([&] { status = LEAST_SET(4, x, f, badWeights, 3, b, c, d); }),
              "\nLEAST_SET - Fatal error!\n  All weights W must be positive,\n  but weight 1\n  is 0\n");
    EXPECT_EQ(status, 1);

    struct Case {
        int n;
        int ndeg;
        std::string lines;
    };
    const double increasing[] = {0.0, 1.0, 2.0, 3.0};
    for (const Case& k : {Case{4, 0, "  NDEG < 1.\n"}, Case{2, 2, "  NTAB <= NDEG.\n"}}) {
        EXPECT_EQ(captureOutput([&] { status = LEAST_SET_OLD(k.n, increasing, f, k.ndeg, fitted, b, c, d, &eps, &ierror); }),
                  "\nLEAST_SET_OLD - Fatal error!\n" + k.lines);
        EXPECT_EQ(status, 1);
        EXPECT_EQ(ierror, 1);
    }
    EXPECT_EQ(captureOutput([&] { status = LEAST_SET_OLD(4, x, f, 1, fitted, b, c, d, &eps, &ierror); }),
              "\nLEAST_SET_OLD - Fatal error!\n  XTAB must be strictly increasing, but\n  XTAB(1) = 1\n  XTAB(2) = 1\n");
    EXPECT_EQ(ierror, 1);
}

// As many terms as distinct x less one is allowed: the last polynomial
// vanishes on the data and must add nothing rather than 0/0.
TEST(LeastSquares, ATermThatVanishesOnTheDataAddsNothing)
{
    const double x[] = {0.0, 1.0, 2.0};
    const double f[] = {1.0, 3.0, 2.0};
    const double w[] = {1.0, 1.0, 1.0};
    double b[4], c[4], d[4];
    // Three distinct x just meet the minimum of 4 - 1. The monic cubic orthogonal on them is x(x -
    // 1)(x - 2), zero at each point, so three terms carry the whole fit.
    ASSERT_EQ(LEAST_SET(3, x, f, w, 4, b, c, d), 0);
    EXPECT_EQ(d[3], 0.0);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(leastSquaresValue(4, b, c, d, x[i]), f[i], 1e-12) << i;
    }
}

} // namespace
