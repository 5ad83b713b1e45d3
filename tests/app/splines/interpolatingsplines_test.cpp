// Cubic, quadratic, linear and constant splines: the stated values, exact
// reproduction of polynomials of their degree, and the fatal conditions,
// which print their lines and return instead of ending the process.
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/splines/interpolatingsplines.h"
#include "capturestdout.h"

namespace {

using Polynomial = std::function<double(double)>;


TEST(SplineCubicSet, NaturalSplineThroughFourPoints)
{
    const double t[] = {0, 1, 2, 3};
    const double y[] = {0, 1, 0, 1};
    // Condition 2 fixes the second derivative at an end; the value 0 at both ends makes the spline
    // natural.
    std::unique_ptr<double[]> ypp(SPLINE_CUBIC_SET(4, t, y, 2, 0.0, 2, 0.0));
    ASSERT_NE(ypp, nullptr);
    // With unit spacing the inner equations are 4a + b = -12 and a + 4b = 12, which give a = -4
    // and b = 4.
    const double expected[] = {0, -4, 4, 0};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(ypp[i], expected[i], 1e-12) << i;
    }
    double yp = 0.0;
    double yppValue = 0.0;
    // The first piece is 5x/3 - 2x³/3, which gives 0.75 at 0.5 and -1 at -1.
    EXPECT_NEAR(splineCubicValue(4, t, 0.5, y, ypp.get(), &yp, &yppValue), 0.75, 1e-12);
    EXPECT_NEAR(splineCubicValue(4, t, 1.5, y, ypp.get(), &yp, &yppValue), 0.5, 1e-12);
    // Left of the data the first piece goes on.
    EXPECT_NEAR(splineCubicValue(4, t, -1.0, y, ypp.get(), &yp, &yppValue), -1.0, 1e-12);
}

// A cubic spline reproduces a cubic when the ends are held by its own first
// or second derivatives, and a parabola with parabolic ends.
TEST(SplineCubicSet, ReproducesPolynomialsOfItsEndConditions)
{
    // One end condition is used at both ends; endValue gives the derivative it asks for at a given
    // x.
    struct Case {
        const char* name;
        int condition;
        Polynomial f;
        Polynomial endValue;
    };
    // Its second derivative 6x is not zero at either end, so a natural spline would miss it; the
    // ends need the true values.
    const Polynomial cubic = [](double x) { return x * x * x - 2.0 * x + 1.0; };
    const std::vector<Case> cases = {
        {"first derivative", 1, cubic, [](double x) { return 3.0 * x * x - 2.0; }},
        {"second derivative", 2, cubic, [](double x) { return 6.0 * x; }},
        {"parabolic ends", 0, [](double x) { return 2.0 * x * x - x + 3.0; }, [](double) { return 0.0; }},
    };
    const std::vector<double> t = {-1.0, -0.2, 0.5, 1.1, 2.0, 2.4};
    const int n = int(t.size());
    for (const Case& c : cases) {
        std::vector<double> y;
        for (double x : t) {
            y.push_back(c.f(x));
        }
        // For the first derivative the end values are 3 - 2 = 1 at x = -1 and 3 * 5.76 - 2 = 15.28
        // at x = 2.4.
        std::unique_ptr<double[]> ypp(
            SPLINE_CUBIC_SET(n, t.data(), y.data(), c.condition, c.endValue(t.front()), c.condition,
                             c.endValue(t.back())));
        ASSERT_NE(ypp, nullptr) << c.name;
        for (double x = -1.0; x <= 2.4; x += 0.05) {
            double yp = 0.0;
            double yppValue = 0.0;
            EXPECT_NEAR(splineCubicValue(n, t.data(), x, y.data(), ypp.get(), &yp, &yppValue), c.f(x), 1e-9)
                << c.name << " at " << x;
        }
    }
}

TEST(SplineCubicSet, RefusedInputPrintsItsLinesAndReturnsNull)
{
    struct Case {
        const char* name;
        std::vector<double> t;
        int ibcbeg;
        int ibcend;
        std::string message;
    };
    // Each case breaks one rule and keeps the others, so the message shows which check refused it.
    // The knot indices in the text count from 0.
    const std::vector<Case> cases = {
        {"knots not increasing", {0, 1, 1}, 2, 2,
         "\nSPLINE_CUBIC_SET - Fatal error!\n  The knots must be strictly increasing, but\n  T(1) = 1\n"
         "  T(2) = 1\n"},
        {"one point", {0}, 2, 2,
         "\nSPLINE_CUBIC_SET - Fatal error!\n  The number of data points N must be at least 2.\n"
         "  The input value is 1.\n"},
        {"start condition", {0, 1, 2}, 3, 2,
         "\nSPLINE_CUBIC_SET - Fatal error!\n  IBCBEG must be 0, 1 or 2.\n  The input value is 3.\n"},
        {"end condition", {0, 1, 2}, 2, -1,
         "\nSPLINE_CUBIC_SET - Fatal error!\n  IBCEND must be 0, 1 or 2.\n  The input value is -1.\n"},
    };
    for (const Case& c : cases) {
        // As long as the knots of the case, so both arrays match the count passed in.
        const std::vector<double> y(c.t.size(), 1.0);
        double* result = nullptr;
        const std::string output = captureOutput([&] {
            result = SPLINE_CUBIC_SET(int(c.t.size()), c.t.data(), y.data(), c.ibcbeg, 0.0, c.ibcend, 0.0);
        });
        EXPECT_EQ(result, nullptr) << c.name;
        EXPECT_EQ(output, c.message) << c.name;
        // Frees the array if a call wrongly succeeds; deleting a null pointer does nothing.
        delete[] result;
    }
}

TEST(SplineCubicSet, TwoPointsWithParabolicEndsAreAStraightLine)
{
    const double t[] = {0, 2};
    const double y[] = {1, 5};
    std::unique_ptr<double[]> ypp(SPLINE_CUBIC_SET(2, t, y, 0, 0.0, 0, 0.0));
    ASSERT_NE(ypp, nullptr);
    EXPECT_EQ(ypp[0], 0.0);
    EXPECT_EQ(ypp[1], 0.0);
    double yp = 0.0;
    double yppValue = 0.0;
    EXPECT_DOUBLE_EQ(splineCubicValue(2, t, 1.0, y, ypp.get(), &yp, &yppValue), 3.0);
}

TEST(SplineCubicValueHinted, AgreesWithTheSearchWhateverTheHint)
{
    const std::vector<double> t = {0.0, 0.7, 1.0, 2.5, 3.0, 4.2, 5.0};
    const std::vector<double> y = {1.0, -1.0, 0.5, 2.0, 0.0, 1.0, 3.0};
    const int n = int(t.size());
    std::unique_ptr<double[]> ypp(SPLINE_CUBIC_SET(n, t.data(), y.data(), 2, 0.0, 2, 0.0));
    ASSERT_NE(ypp, nullptr);
    // The hints include values that name no interval, such as -1 and n + 1, so a bad hint must
    // cost no more than a search.
    for (int hint = -1; hint <= n + 1; ++hint) {
        for (double x = -1.0; x < 6.0; x += 0.13) {
            // A fresh copy for each point: the routine gets its address and may change it, and the
            // next point would then not start from the hint under test.
            int left = hint;
            double value = 0.0;
            double yp = 0.0;
            double yppValue = 0.0;
            ASSERT_EQ(splineCubicValueHinted(n, t.data(), x, &left, y.data(), ypp.get(), &value, &yp, &yppValue), 0);
            double ypRef = 0.0;
            double yppRef = 0.0;
            EXPECT_NEAR(value, splineCubicValue(n, t.data(), x, y.data(), ypp.get(), &ypRef, &yppRef), 1e-12);
            EXPECT_NEAR(yp, ypRef, 1e-12);
        }
    }
}

TEST(SplineQuadraticValue, ParabolaValuesAndSlopes)
{
    const double t[] = {0, 1, 2};
    const double y[] = {0, 1, 4};
    struct Case {
        double at;
        double value;
        double slope;
    };
    // The data are x², so the slope is 2x. The points 3 and -1 lie outside and continue the same
    // parabola.
    for (const Case& c : {Case{1.5, 2.25, 3.0}, Case{3.0, 9.0, 6.0}, Case{-1.0, 1.0, -2.0}}) {
        double value = 0.0;
        double slope = 0.0;
        ASSERT_EQ(SPLINE_QUADRATIC_VAL(3, t, y, c.at, &value, &slope), 0);
        EXPECT_NEAR(value, c.value, 1e-12) << c.at;
        EXPECT_NEAR(slope, c.slope, 1e-12) << c.at;
    }
}

TEST(SplineQuadraticValue, UsesTheParabolaOfEachPointTriple)
{
    // Two parabolas: x² on points 0..2, then −x² + 8x − 8 on points 2..4.
    const double t[] = {0, 1, 2, 3, 4};
    const double y[] = {0, 1, 4, 7, 8};
    // Both formulas give 4 at x = 2, so it does not matter which side the shared point falls on.
    // At 2.5 the second gives 5.75, while a parabola through points 1 to 3 would give 5.5.
    const auto expected = [](double x) { return x < 2.0 ? x * x : -x * x + 8.0 * x - 8.0; };
    for (double x = 0.0; x <= 4.0; x += 0.25) {
        double value = 0.0;
        double slope = 0.0;
        ASSERT_EQ(SPLINE_QUADRATIC_VAL(5, t, y, x, &value, &slope), 0);
        EXPECT_NEAR(value, expected(x), 1e-12) << x;
    }
}

TEST(SplineQuadraticValue, RefusedCountsReturnInsteadOfEndingTheProcess)
{
    const double t[] = {0, 1, 2, 3};
    const double y[] = {0, 1, 4, 9};
    struct Case {
        int n;
        const char* line;
    };
    // A count of 2 is both even and too small; the expected line shows that the size is checked
    // before the parity.
    for (const Case& c : {Case{4, "  NDATA must be odd.\n"}, Case{2, "  NDATA < 3.\n"}}) {
        // Marker values: the refused call must leave value as it was.
        double value = -7.0;
        double slope = -7.0;
        int status = 0;
        const std::string output = captureOutput([&] { status = SPLINE_QUADRATIC_VAL(c.n, t, y, 1.5, &value, &slope); });
        EXPECT_EQ(status, 1) << c.n;
        EXPECT_EQ(output, std::string("\nSPLINE_QUADRATIC_VAL - Fatal error!\n") + c.line);
        EXPECT_EQ(value, -7.0);
    }
    // The last two abscissas are equal, so the triple has no parabola.
    const double flat[] = {0, 1, 1};
    double value = 0.0;
    double slope = 0.0;
    const std::string output = captureOutput([&] { EXPECT_EQ(SPLINE_QUADRATIC_VAL(3, flat, y, 0.5, &value, &slope), 1); });
    // Only this line is looked for, so the rest of the printed text is not fixed by the test.
    EXPECT_NE(output.find("  T2 <= T1 or T3 <= T2.\n"), std::string::npos);
}

TEST(ParabolaValue2, EachComponentAndTheRefusals)
{
    // Two components stored component-fastest: x² and 3 − x.
    const double t[] = {0, 1, 2, 3};
    const double y[] = {0, 3, 1, 2, 4, 1, 9, 0};
    double value[2] = {0, 0};
    // LEFT = 2 picks the points at 1, 2 and 3. Counting starts at 1, as 0 is refused below, and 2
    // is the highest value four points allow.
    ASSERT_EQ(PARABOLA_VAL2(2, 4, t, y, 2, 2.5, value), 0);
    EXPECT_NEAR(value[0], 6.25, 1e-12);
    EXPECT_NEAR(value[1], 0.5, 1e-12);

    struct Case {
        int ndim;
        int left;
        const char* line;
    };
    for (const Case& c : {Case{2, 0, "  LEFT < 0.\n"}, Case{2, 3, " NDATA-2 < LEFT.\n"}, Case{0, 1, " NDIM < 1.\n"}}) {
        int status = 0;
        const std::string output = captureOutput([&] { status = PARABOLA_VAL2(c.ndim, 4, t, y, c.left, 1.0, value); });
        EXPECT_EQ(status, 1);
        EXPECT_EQ(output, std::string("\nPARABOLA_VAL2 - Fatal error!\n") + c.line);
    }
}

TEST(SplineLinearValue, ValuesSlopesAndExtrapolation)
{
    const double t[] = {0, 1, 2};
    const double y[] = {0, 2, 2};
    struct Case {
        double at;
        double value;
        double slope;
    };
    // Outside the data the end pieces go on: the flat one keeps 2 at x = 3, the first one with
    // slope 2 reaches -2 at x = -1.
    for (const Case& c : {Case{0.5, 1.0, 2.0}, Case{3.0, 2.0, 0.0}, Case{-1.0, -2.0, 2.0}}) {
        double value = 0.0;
        double slope = 0.0;
        splineLinearValue(3, t, y, c.at, &value, &slope);
        EXPECT_DOUBLE_EQ(value, c.value) << c.at;
        EXPECT_DOUBLE_EQ(slope, c.slope) << c.at;
    }
}

// A fine midpoint sum of the extended interpolant.
double slowIntegral(int n, const double* t, const double* y, double a, double b)
{
    // The midpoint rule is exact on straight stretches, so the error comes only from steps that
    // contain a knot and shrinks with h². Over the widest range, 7, it stays near 1e-9, under the
    // 1e-8 allowed below; far fewer steps would break that.
    const int steps = 200000;
    // Negative when b < a, which gives the sum the reversed sign of a backward integral, and zero
    // when a = b.
    const double h = (b - a) / steps;
    double sum = 0.0;
    for (int i = 0; i < steps; ++i) {
        double value = 0.0;
        double slope = 0.0;
        splineLinearValue(n, t, y, a + (i + 0.5) * h, &value, &slope);
        sum += value * h;
    }
    return sum;
}

TEST(SplineLinearIntegral, MatchesASlowSumInsideAndBeyondTheEnds)
{
    const double t[] = {0.0, 1.0, 2.5, 3.0};
    const double y[] = {1.0, 3.0, -1.0, 0.5};
    struct Case {
        double a;
        double b;
    };
    // Covers limits inside the data, beyond both ends, exactly on knots, in reverse order and
    // equal.
    for (const Case& c : {Case{0.2, 2.7}, Case{-2.0, 5.0}, Case{1.0, 2.5}, Case{2.8, 0.1}, Case{1.3, 1.3}}) {
        EXPECT_NEAR(splineLinearIntegral(4, t, y, c.a, c.b), slowIntegral(4, t, y, c.a, c.b), 1e-8)
            << c.a << " to " << c.b;
    }
    // The comparison above allows a small error; an empty range must give exactly zero.
    EXPECT_EQ(splineLinearIntegral(4, t, y, 1.3, 1.3), 0.0);
}

TEST(SplineLinearIntegralSet, ItsValuesHaveTheGivenIntegrals)
{
    // Six bounds enclose five intervals, each with its own integral; the intervals differ in
    // width.
    const double bounds[] = {0.0, 1.0, 1.5, 3.0, 4.0, 6.0};
    const double integrals[] = {2.0, -1.0, 4.0, 0.5, 3.0};
    double x[5];
    double y[5];
    ASSERT_TRUE(splineLinearIntegralSet(5, bounds, integrals, x, y));
    for (int i = 0; i < 5; ++i) {
        EXPECT_DOUBLE_EQ(x[i], 0.5 * (bounds[i] + bounds[i + 1]));
        // The knots are the interval midpoints, 0.5 to 5, so the integrals over the first and last
        // intervals rely on the extended end pieces. The first starts at 0 and the last ends at 6.
        EXPECT_NEAR(splineLinearIntegral(5, x, y, bounds[i], bounds[i + 1]), integrals[i], 1e-12) << i;
    }
}

TEST(SplineConstantValue, StepsAtTheBreakpoints)
{
    // Three values need two breakpoints, one fewer than the count passed in.
    const double breakpoints[] = {1.0, 2.0};
    const double y[] = {10.0, 20.0, 30.0};
    struct Case {
        double at;
        double value;
    };
    // A breakpoint belongs to the step on its left: 1.0 still gives 10 and 2.0 still gives 20.
    for (const Case& c : {Case{0.0, 10.0}, Case{1.0, 10.0}, Case{1.5, 20.0}, Case{2.0, 20.0}, Case{2.1, 30.0}}) {
        EXPECT_EQ(splineConstantValue(3, breakpoints, y, c.at), c.value) << c.at;
    }
}

} // namespace
