// Bernstein polynomials, Bézier curves, the basis functions and matrices
// and the splines built on them: identities between the forms and exact
// reproduction of the data they must interpolate.
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/splines/basismatrices.h"
#include "app/splines/basissplines.h"
#include "app/splines/bernstein.h"
#include "capturestdout.h"

namespace {

using Matrix = std::unique_ptr<double[]>;

// Builds the coefficient as a running product: after step i, c holds C(n - k + i, i). For n = 4, k
// = 2 it goes 1, 3, 6. With k = 0 the loop is skipped and the result is 1.
double binomial(int n, int k)
{
    double c = 1.0;
    for (int i = 1; i <= k; ++i) {
        // Multiplying before dividing keeps c a whole number at every step, so small degrees come
        // out exact; dividing first would round.
        c = c * (n - k + i) / i;
    }
    return c;
}

TEST(Bernstein, ValuesAgainstTheClosedForm)
{
    for (int n : {0, 1, 3, 7}) {
        for (double x : {0.0, 0.2, 0.5, 0.9, 1.0}) {
            // Matrix takes over the returned array and frees it with delete[]; here it holds the n
            // + 1 basis values, not a matrix.
            Matrix b(bernsteinValues01(n, x));
            double sum = 0.0;
            for (int i = 0; i <= n; ++i) {
                // At x = 0 and x = 1 the closed form needs 0 to the power 0, which std::pow gives
                // as 1.
                EXPECT_NEAR(b[i], binomial(n, i) * std::pow(x, i) * std::pow(1.0 - x, n - i), 1e-14);
                sum += b[i];
            }
            EXPECT_NEAR(sum, 1.0, 1e-14);
        }
    }
    // On [a, b] they are the unit ones at the mapped point.
    Matrix onInterval(BPAB(4, 2.0, 6.0, 3.0));
    // The point 3 on [2, 6] maps to (3 - 2) / (6 - 2) = 0.25.
    Matrix unit(bernsteinValues01(4, 0.25));
    for (int i = 0; i <= 4; ++i) {
        EXPECT_NEAR(onInterval[i], unit[i], 1e-14);
    }
}

TEST(Bernstein, PolynomialValuesAndTheNullInterval)
{
    // Coefficients i/n give the identity polynomial x on [0, 1].
    const double y[] = {0.0, 1.0 / 3.0, 2.0 / 3.0, 1.0};
    double value = 0.0;
    // BEZ_VAL takes the point before the interval, bernsteinPolynomialValue takes it after the
    // coefficients. All of these are doubles, so a mixed-up order still compiles.
    ASSERT_EQ(BEZ_VAL(3, 0.3, 0.0, 1.0, y, &value), 0);
    EXPECT_NEAR(value, 0.3, 1e-14);
    ASSERT_EQ(bernsteinPolynomialValue(3, 0.0, 1.0, y, 0.7, &value), 0);
    EXPECT_NEAR(value, 0.7, 1e-14);

    // A marker no successful call here would give: finding it unchanged below shows that the
    // refused call leaves the output alone.
    value = -1.0;
    int status = 0;
    EXPECT_EQ(captureOutput([&] { status = BEZ_VAL(3, 0.3, 2.0, 2.0, y, &value); }),
              "\nBEZ_VAL - Fatal error!\n  Null interval, A = B = 2\n");
    EXPECT_EQ(status, 1);
    EXPECT_EQ(value, -1.0);
    // The expected text names BPAB, not the function called, and it is compared in full, line
    // breaks included.
    EXPECT_EQ(captureOutput([&] { status = bernsteinPolynomialValue(3, 2.0, 2.0, y, 0.3, &value); }),
              "\nBPAB - Fatal error!\n  A = B = 2\n");
    EXPECT_EQ(status, 1);
}

TEST(Bezier, CurveStartsAndEndsAtItsEndControlPoints)
{
    const double xs[] = {0.0, 1.0, 3.0, 4.0};
    const double ys[] = {0.0, 2.0, 2.0, 0.0};
    double x = 0.0;
    double y = 0.0;
    bezierCurveValue(3, 0.0, xs, ys, &x, &y);
    EXPECT_DOUBLE_EQ(x, 0.0);
    EXPECT_DOUBLE_EQ(y, 0.0);
    bezierCurveValue(3, 1.0, xs, ys, &x, &y);
    EXPECT_DOUBLE_EQ(x, 4.0);
    EXPECT_DOUBLE_EQ(y, 0.0);
    // At the middle the cubic weights are 1/8, 3/8, 3/8, 1/8, so x = (0 + 3 + 9 + 4) / 8 = 2 and y
    // = (6 + 6) / 8 = 1.5.
    bezierCurveValue(3, 0.5, xs, ys, &x, &y);
    EXPECT_NEAR(x, 2.0, 1e-14);
    EXPECT_NEAR(y, 1.5, 1e-14);
}

TEST(BasisFunctions, UniformBSplinesSumToOneAndBetaReducesToThem)
{
    const double knots[] = {-4, -3, -2, -1, 0, 1, 2, 3, 4, 5};
    // On [0, 1) the functions starting at knots -3 to 0 are the nonzero ones. The one starting at
    // 1 also fits in the table, so a last t rounded to about 1 still sums to one.
    for (double t = 0.0; t < 1.0; t += 0.05) {
        double sum = 0.0;
        // Each function reads five knots from knots + k, so k stops at 5, where the last knot read
        // is index 9.
        for (int k = 0; k + 4 < 10; ++k) {
            sum += bsplineBasisValue(knots + k, t);
            EXPECT_NEAR(betaSplineBasisValue(1.0, 0.0, knots + k, t), bsplineBasisValue(knots + k, t), 1e-14);
        }
        EXPECT_NEAR(sum, 1.0, 1e-14) << t;
        double betaSum = 0.0;
        for (int k = 0; k + 4 < 10; ++k) {
            // With other shape parameters the single values differ from the B-spline's, but their
            // sum must still be one.
            betaSum += betaSplineBasisValue(2.0, 3.0, knots + k, t);
        }
        EXPECT_NEAR(betaSum, 1.0, 1e-14) << t;
    }
    // The first function lives on -4 to 0: it is exactly zero at its left end and beyond its right
    // end, and peaks at the middle knot -2.
    EXPECT_EQ(bsplineBasisValue(knots, -4.0), 0.0);
    EXPECT_EQ(bsplineBasisValue(knots, 7.0), 0.0);
    EXPECT_NEAR(bsplineBasisValue(knots, -2.0), 4.0 / 6.0, 1e-14);
}

void expectSameMatrix(const double* a, const double* b, int m, const char* name)
{
    // Walks the m by m entries in storage order; for matrices stored by columns, a reported entry
    // i is row i % m, column i / m.
    for (int i = 0; i < m * m; ++i) {
        EXPECT_NEAR(a[i], b[i], 1e-14) << name << " entry " << i;
    }
}

TEST(BasisMatrices, SpecialCasesAgree)
{
    // The temporary owners live until the whole call ends, so the pointers from get() stay valid
    // inside it. Keeping such a pointer for a later statement would leave it dangling.
    expectSameMatrix(Matrix(betaSplineBasisMatrix(1.0, 0.0)).get(), Matrix(bsplineBasisMatrix()).get(), 4,
                     "beta (1, 0) and B");
    expectSameMatrix(Matrix(overhauserBasisMatrixNonuniform(1.0, 1.0)).get(),
                     Matrix(overhauserBasisMatrixUniform()).get(), 4, "Overhauser equal chords");
    // The matrices for the end intervals are 3 by 3 and match the uniform ones at 0.5, where the
    // interior matrix needs 1 and 1.
    expectSameMatrix(Matrix(overhauserBasisMatrixNonuniformFirst(0.5)).get(),
                     Matrix(overhauserBasisMatrixUniformFirst()).get(), 3, "first interval");
    expectSameMatrix(Matrix(overhauserBasisMatrixNonuniformLast(0.5)).get(),
                     Matrix(overhauserBasisMatrixUniformLast()).get(), 3, "last interval");
    // Stored by columns: row 0 (u³) of the Bézier matrix is −1, 3, −3, 1.
    Matrix bezier(bezierBasisMatrix());
    // Row r, column j sits at r + 4 * j, so steps of 4 walk along one row.
    EXPECT_EQ(bezier[0], -1.0);
    EXPECT_EQ(bezier[4], 3.0);
    EXPECT_EQ(bezier[8], -3.0);
    EXPECT_EQ(bezier[12], 1.0);
    // Hermite: p(0) = P0, p(1) = P1 from the last two rows' sums.
    Matrix hermite(hermiteBasisMatrix());
    EXPECT_EQ(hermite[3], 1.0);
    // The sum of column 0 is the weight of P0 at u = 1, where P0 must have no influence.
    EXPECT_EQ(hermite[0] + hermite[1] + hermite[2] + hermite[3], 0.0);
}

// The nonuniform interior matrix interpolates its two middle points for
// any chord ratios.
TEST(BasisMatrices, NonuniformOverhauserInterpolatesTheInterval)
{
    const double y[] = {2.0, -1.0, 4.0, 0.5};
    for (double alpha : {0.3, 1.0, 2.5}) {
        for (double beta : {0.4, 1.0, 3.0}) {
            Matrix m(overhauserBasisMatrixNonuniform(alpha, beta));
            double at0 = 0.0;
            double at1 = 0.0;
            for (int j = 0; j < 4; ++j) {
                // At u = 0 the powers u³, u², u, 1 are 0, 0, 0, 1, so row 3 alone counts; at u = 1
                // all are 1 and each column is summed.
                at0 += m[3 + 4 * j] * y[j];
                at1 += (m[0 + 4 * j] + m[1 + 4 * j] + m[2 + 4 * j] + m[3 + 4 * j]) * y[j];
            }
            EXPECT_NEAR(at0, y[1], 1e-12);
            EXPECT_NEAR(at1, y[2], 1e-12);
        }
    }
}

TEST(BasisSplines, BSplineAndBetaSplineKeepStraightData)
{
    const double t[] = {0, 1, 2, 3, 4, 5};
    const double y[] = {1, 3, 5, 7, 9, 11};
    // The range runs half a step past both ends, so the extension there must keep the line too: x
    // = -0.5 gives 0.
    for (double x = -0.5; x <= 5.5; x += 0.1) {
        EXPECT_NEAR(splineBValue(6, t, y, x), 1.0 + 2.0 * x, 1e-12) << x;
        EXPECT_NEAR(splineBetaValue(1.0, 0.0, 6, t, y, x), splineBValue(6, t, y, x), 1e-12) << x;
    }
    // Other shape parameters still keep a constant.
    const double flat[] = {2, 2, 2, 2, 2, 2};
    EXPECT_NEAR(splineBetaValue(1.7, 4.0, 6, t, flat, 2.3), 2.0, 1e-12);
}

TEST(OverhauserSplines, InterpolateTheirPoints)
{
    const double t[] = {0, 1, 2, 3, 4};
    const double y[] = {0.0, 2.0, -1.0, 3.0, 1.0};
    for (int i = 0; i < 5; ++i) {
        double value = 0.0;
        ASSERT_EQ(SPLINE_OVERHAUSER_UNI_VAL(5, t, y, t[i], &value), 0);
        EXPECT_NEAR(value, y[i], 1e-12) << i;
        // This routine writes one value per component, so even a single component goes through an
        // array.
        double blended[1] = {0.0};
        ASSERT_EQ(SPLINE_OVERHAUSER_VAL(1, 5, t, y, t[i], blended), 0);
        EXPECT_NEAR(blended[0], y[i], 1e-12) << i;
    }
    // Evenly spaced points on a line have equal chords: the nonuniform
    // spline is the uniform one, and both keep the line.
    const double line[] = {1.0, 1.5, 2.0, 2.5, 3.0};
    // A step of 0.25 is exact in binary, so the loop really reaches the last knot at 4.
    for (double x = 0.0; x <= 4.0; x += 0.25) {
        double uniform = 0.0;
        double nonuniform = 0.0;
        ASSERT_EQ(SPLINE_OVERHAUSER_UNI_VAL(5, t, line, x, &uniform), 0);
        ASSERT_EQ(SPLINE_OVERHAUSER_NONUNI_VAL(5, t, line, x, &nonuniform), 0);
        EXPECT_NEAR(uniform, 1.0 + 0.5 * x, 1e-12) << x;
        EXPECT_NEAR(nonuniform, uniform, 1e-12) << x;
    }
}

TEST(OverhauserSplines, BlendedParabolasKeepAParabolaInEachComponent)
{
    const double t[] = {0.0, 0.5, 1.5, 2.0, 3.5};
    std::vector<double> y;
    for (double v : t) {
        // Components of one point lie side by side: v = 1.5 stores 2.25 and then -2.
        y.push_back(v * v);
        y.push_back(1.0 - 2.0 * v);
    }
    for (double x = 0.0; x <= 3.5; x += 0.1) {
        double value[2];
        ASSERT_EQ(SPLINE_OVERHAUSER_VAL(2, 5, t, y.data(), x, value), 0);
        // A parabola through three points of a parabola is that parabola, so blending two of them
        // changes nothing, even with uneven knots.
        EXPECT_NEAR(value[0], x * x, 1e-12) << x;
        EXPECT_NEAR(value[1], 1.0 - 2.0 * x, 1e-12) << x;
    }
}

TEST(OverhauserSplines, RefusedInput)
{
    const double t[] = {0.0, 1.0, 1.0, 2.0};
    const double y[] = {0.0, 1.0, 2.0, 3.0};
    double value[1] = {0.0};
    int status = 0;
    EXPECT_EQ(captureOutput([&] { status = SPLINE_OVERHAUSER_VAL(1, 4, t, y, 0.5, value); }),
              "\nSPLINE_OVERHAUSER_VAL - Fatal error!\n  The data abscissas are not strictly ascending.\n");
    EXPECT_EQ(status, 1);
    // The first two abscissas are ascending, so the count is what gets refused here.
    EXPECT_EQ(captureOutput([&] { status = SPLINE_OVERHAUSER_VAL(1, 2, t, y, 0.5, value); }),
              "\nSPLINE_OVERHAUSER_VAL - Fatal error!\n  NDATA < 3.\n");
    EXPECT_EQ(status, 1);
    EXPECT_EQ(captureOutput([&] { status = SPLINE_OVERHAUSER_UNI_VAL(2, t, y, 0.5, value); }),
              "\nSPLINE_OVERHAUSER_UNI_VAL - Fatal error!\n  NDATA < 3.\n");
    EXPECT_EQ(status, 1);
    EXPECT_EQ(captureOutput([&] { status = SPLINE_OVERHAUSER_NONUNI_VAL(2, t, y, 0.5, value); }),
              "\nSPLINE_OVERHAUSER_NONUNI_VAL - Fatal error!\n  NDATA < 3.\n");
    EXPECT_EQ(status, 1);
}

} // namespace
