// Array helpers, random numbers, tridiagonal matrices and printing of the
// spline library.
#include <cmath>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/splines/splinearrays.h"
#include "app/splines/splineprinting.h"
#include "app/splines/splinerandom.h"
#include "app/splines/tridiagonal.h"
#include "capturestdout.h"

namespace {

// Checks the spline library's helpers against slower references, small tables and exact printed
// text. The interval search is compared with the linear bracketIndex, and the tridiagonal product
// with a sum over tridiagonalEntry before the solver has to undo that product. Random routines
// advance the seed passed to them, so the expected numbers depend on the order of calls. Arrays
// returned by the library belong to the caller and are held in unique_ptr<double[]>.
TEST(Bracket3, FindsTheSameIntervalAsTheLinearSearchFromAnyHint)
{
    const std::vector<double> t = {0.0, 1.0, 1.5, 4.0, 4.5, 7.0, 8.0, 10.0};
    const int n = int(t.size());
    // The hints run from -2 to 10 for 8 points, so values outside the valid indices must work too;
    // a hint may affect the path of the search but not its result.
    for (int hint = -2; hint <= n + 2; ++hint) {
        // Steps of 0.25 are exact in binary and hit every knot, where both searches must choose
        // the same side, as well as values beyond both ends.
        for (double x = -3.0; x <= 12.0; x += 0.25) {
            int expected = 0;
            int right = 0;
            bracketIndex(n, t.data(), x, &expected, &right);
            int left = hint;
            ASSERT_EQ(R8VEC_BRACKET3(n, t.data(), x, &left), 0);
            EXPECT_EQ(left, expected) << "hint " << hint << " at " << x;
            EXPECT_EQ(right, expected + 1);
        }
    }
    int left = 3;
    ASSERT_EQ(R8VEC_BRACKET3(n, t.data(), std::nan(""), &left), 0);
    // Indices count from 1, so n - 1 = 7 is the last interval, the pair 7 and 8.
    EXPECT_EQ(left, n - 1);
}

TEST(Bracket3, OnePointIsRefused)
{
    const double t[] = {1.0};
    int left = 1;
    int status = 0;
    const std::string output = captureOutput([&] { status = R8VEC_BRACKET3(1, t, 0.5, &left); });
    EXPECT_EQ(status, 1);
    EXPECT_EQ(output, "\nR8VEC_BRACKET3 - Fatal error!\n  N must be at least 2.\n");
}

TEST(OrderType, Table)
{
    struct Case {
        const char* name;
        std::vector<double> x;
        int order;
        // The index at which the scan ended, which is the function's return value: {1, 3, 2, 4}
        // stops at 2, where the fall from 3 to 2 contradicts the earlier rise.
        int stoppedAt;
    };
    const std::vector<Case> cases = {
        {"all equal", {2, 2, 2}, 0, 2},
        {"strictly ascending", {1, 2, 3}, 2, 2},
        {"ascending", {1, 1, 2, 2, 3}, 1, 4},
        {"strictly descending", {3, 2, 1}, 4, 2},
        {"descending", {3, 3, 1}, 3, 2},
        {"no order", {1, 3, 2, 4}, -1, 2},
        {"not a number", {1, std::nan(""), 2}, -1, 1},
        {"empty", {}, -1, 0},
    };
    for (const Case& c : cases) {
        // 99 is no order code, so the function must write one even for an empty vector.
        int order = 99;
        EXPECT_EQ(orderType(int(c.x.size()), c.x.data(), &order), c.stoppedAt) << c.name;
        EXPECT_EQ(order, c.order) << c.name;
    }
}

TEST(SmallVectors, CountsSortsAndFills)
{
    const double x[] = {1.0, 1.05, 2.0, 1.0, 3.0};
    EXPECT_EQ(distinctCount(5, x, 0.0), 4);
    // With tolerance 0.1 the value 1.05 merges with 1.0, leaving 1, 2 and 3. The second 1.0 is not
    // next to the first, so the input need not be sorted.
    EXPECT_EQ(distinctCount(5, x, 0.1), 3);
    EXPECT_EQ(distinctCount(0, x, 0.0), 0);

    double a[] = {3.0, -1.0, 2.0, 2.0, 0.5};
    bubbleSortAscending(5, a);
    EXPECT_EQ(std::vector<double>(a, a + 5), (std::vector<double>{-1.0, 0.5, 2.0, 2.0, 3.0}));

    std::unique_ptr<double[]> even(evenlySpaced(5, 1.0, 3.0));
    EXPECT_EQ(std::vector<double>(even.get(), even.get() + 5), (std::vector<double>{1.0, 1.5, 2.0, 2.5, 3.0}));
    std::unique_ptr<double[]> single(evenlySpaced(1, 1.0, 3.0));
    // A single point lands in the middle, (1 + 3) / 2, as there is no spacing to divide by n - 1.
    EXPECT_EQ(single[0], 2.0);
    EXPECT_EQ(evenlySpaced(0, 1.0, 3.0), nullptr);

    std::unique_ptr<double[]> indicator(indicatorVector(3));
    EXPECT_EQ(std::vector<double>(indicator.get(), indicator.get() + 3), (std::vector<double>{1.0, 2.0, 3.0}));
    zeroVector(3, indicator.get());
    EXPECT_EQ(std::vector<double>(indicator.get(), indicator.get() + 3), (std::vector<double>(3, 0.0)));
}

TEST(SmallScalars, SignsExtremesAndTrimmedLength)
{
    EXPECT_EQ(signProductTest(-2.0, 3.0), -1);
    EXPECT_EQ(signProductTest(0.0, 3.0), 0);
    EXPECT_EQ(signProductTest(-2.0, -0.5), 1);
    EXPECT_EQ(maxInt(2, 5), 5);
    EXPECT_EQ(minInt(2, 5), 2);
    EXPECT_EQ(maxDouble(-1.5, -2.5), -1.5);
    EXPECT_EQ(minDouble(-1.5, -2.5), -2.5);
    EXPECT_EQ(trimmedLength("title   "), 5);
    EXPECT_EQ(trimmedLength("   "), 0);
    EXPECT_EQ(trimmedLength(nullptr), 0);
}

TEST(UniformRandom, MinimalStandardSequence)
{
    int seed = 1;
    EXPECT_NEAR(uniformRandom01(&seed), 7.826e-06, 1e-9);
    // The seed is replaced by 16807 times itself modulo 2^31 - 1, and the result is the new seed
    // over that modulus: 16807 / 2147483647 is about 7.826e-06.
    EXPECT_EQ(seed, 16807);
    // The generator's published check: the 10 000th seed from 1.
    seed = 1;
    for (int i = 0; i < 10000; ++i) {
        uniformRandom01(&seed);
    }
    EXPECT_EQ(seed, 1043618065);
    // Zero is a fixed point of the multiplication, so a zero seed yields 0 for ever.
    int zero = 0;
    EXPECT_EQ(uniformRandom01(&zero), 0.0);
    EXPECT_EQ(zero, 0);

    seed = 7;
    std::unique_ptr<double[]> v(uniformRandomVector(100, -2.0, 3.0, &seed));
    for (int i = 0; i < 100; ++i) {
        EXPECT_GE(v[i], -2.0);
        EXPECT_LT(v[i], 3.0);
    }
}

TEST(Tridiagonal, RandomMatrixSolveRoundTrip)
{
    const int n = 12;
    int seed = 123456789;
    std::unique_ptr<double[]> a(randomTridiagonal(n, &seed));
    // Each column takes three slots: the entry above the diagonal, the diagonal and the entry
    // below. The first and last slots fall outside the matrix and stay 0.
    EXPECT_EQ(a[0], 0.0);
    EXPECT_EQ(a[3 * (n - 1) + 2], 0.0);
    // Diagonally dominant, so elimination without pivoting is stable.
    for (int j = 0; j < n; ++j) {
        a[3 * j + 1] += 2.0;
    }
    std::vector<double> x(n);
    for (int i = 0; i < n; ++i) {
        x[i] = std::sin(double(i)) * 3.0;
    }
    std::unique_ptr<double[]> b(tridiagonalTimesVector(n, a.get(), x.data()));
    // The product against a dense reference.
    for (int i = 0; i < n; ++i) {
        double sum = 0.0;
        // The bounds clip the three-wide band at the first and last row.
        for (int j = std::max(0, i - 1); j <= std::min(n - 1, i + 1); ++j) {
            sum += tridiagonalEntry(a.get(), i, j) * x[j];
        }
        EXPECT_DOUBLE_EQ(b[i], sum);
    }
    std::unique_ptr<double[]> solved(tridiagonalSolve(n, a.get(), b.get()));
    ASSERT_NE(solved, nullptr);
    for (int i = 0; i < n; ++i) {
        EXPECT_NEAR(solved[i], x[i], 1e-12) << i;
    }
}

TEST(Tridiagonal, ZeroDiagonalGivesNull)
{
    // [[0, 1], [1, 0]]: a zero on the diagonal from the start.
    double a[] = {0, 0, 1, 1, 0, 0};
    const double b[] = {1, 1};
    // The system has the solution (1, 1), but reaching it would take a row swap, and the solver
    // does not pivot.
    EXPECT_EQ(tridiagonalSolve(2, a, b), nullptr);
    // [[1, 1], [1, 1]]: elimination cancels the second diagonal.
    double singular[] = {0, 1, 1, 1, 1, 0};
    // The second pivot is 1 - 1 * 1 / 1 = 0.
    EXPECT_EQ(tridiagonalSolve(2, singular, b), nullptr);
}

TEST(SplinePrinting, VectorAndTridiagonalLayout)
{
    const double v[] = {1.5, -2.0};
    EXPECT_EQ(captureOutput([&] { printVector(2, v, "Values"); }),
              "\nValues\n\n     1             1.5\n     2              -2\n");
    // A title of blanks is dropped together with its surrounding empty lines.
    EXPECT_EQ(captureOutput([&] { printVector(1, v, "  "); }), "\n     1             1.5\n");

    // [[1, 2, 0], [3, 4, 5], [0, 6, 7]].
    const double a[] = {0, 1, 3, 2, 4, 6, 5, 7, 0};
    // An entry takes 12 columns and two spaces; outside the band the same 14 columns stay blank,
    // keeping the columns aligned.
    const std::string blank(14, ' ');
    const std::string expected = std::string("\nA\n\n\n  Col: ") + "      1       " + "      2       "
                                 + "      3       " + "\n  Row\n  ---\n"
                                 + "     1  " + "           1  " + "           2  " + blank + "\n"
                                 + "     2  " + "           3  " + "           4  " + "           5  " + "\n"
                                 + "     3  " + blank + "           6  " + "           7  " + "\n";
    EXPECT_EQ(captureOutput([&] { printTridiagonal(3, a, "A"); }), expected);
}

TEST(SplinePrinting, TimestampFormat)
{
    // The clock differs on each run, so only the shape of the text can be checked.
    const std::string output = captureOutput([] { printTimestamp(); });
    EXPECT_TRUE(std::regex_match(output, std::regex("[0-9]{2} [A-Z][a-z]+ [0-9]{4} [0-9]{2}:[0-9]{2}:[0-9]{2} (AM|PM)\n")))
        << output;
}

} // namespace
