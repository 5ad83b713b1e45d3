// Hermite cubics and the monotone PCHIP interpolant.
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/splines/hermitesplines.h"
#include "capturestdout.h"

namespace {

TEST(Chfev, CubicFromEndValuesAndSlopesCountsPointsOutside)
{
    // f(x) = x³ on [1, 2]: values 1, 8 and slopes 3, 12.
    const double xe[] = {0.0, 1.0, 1.25, 1.5, 2.0, 3.0};
    double fe[6];
    // Starting from -1 shows that the counts are set afresh: merely adding to them would end at 0,
    // not 1.
    int next[2] = {-1, -1};
    ASSERT_EQ(CHFEV(1.0, 2.0, 1.0, 8.0, 3.0, 12.0, 6, xe, fe, next), 0);
    for (int i = 0; i < 6; ++i) {
        // The points 0 and 3 lie outside [1, 2] but still get the value of the same cubic, 0 and
        // 27. The ends 1 and 2 count as inside.
        EXPECT_NEAR(fe[i], xe[i] * xe[i] * xe[i], 1e-12) << xe[i];
    }
    EXPECT_EQ(next[0], 1);
    EXPECT_EQ(next[1], 1);

    int status = 0;
    std::string output = captureOutput([&] { status = CHFEV(1.0, 2.0, 1.0, 8.0, 3.0, 12.0, 0, xe, fe, next); });
    EXPECT_EQ(status, -1);
    EXPECT_EQ(output, "\nCHFEV - Fatal error!\n  Number of evaluation points is less than 1.\n  NE = 0\n");
    // The end values stay as before and the point count is valid again, so X1 = X2 is the one
    // thing wrong and gives its own status.
    output = captureOutput([&] { status = CHFEV(1.0, 1.0, 1.0, 8.0, 3.0, 12.0, 6, xe, fe, next); });
    EXPECT_EQ(status, -2);
    EXPECT_EQ(output, "\nCHFEV - Fatal error!\n  The interval [X1,X2] is of zero length.\n");
}

// Monotone data with a flat stretch and a jump: the interpolant passes
// through every point and never turns back between them.
TEST(Pchip, MonotoneDataGiveAMonotoneInterpolant)
{
    // The data are flat from 1 to 2 and rise by 3.8 within 0.5 from 3 to 3.5, places where a plain
    // cubic could overshoot.
    const std::vector<double> x = {0.0, 1.0, 2.0, 3.0, 3.5, 5.0, 6.0, 8.0};
    const std::vector<double> f = {0.0, 0.1, 0.1, 0.2, 4.0, 4.1, 7.0, 7.2};
    const int n = int(x.size());
    std::vector<double> d(n);
    // The slopes in d must be set before SPLINE_PCHIP_VAL is called, since that call takes them as
    // input.
    ASSERT_EQ(SPLINE_PCHIP_SET(n, x.data(), f.data(), d.data()), 0);
    // Zero slope where a secant is flat.
    EXPECT_EQ(d[1], 0.0);
    EXPECT_EQ(d[2], 0.0);

    std::vector<double> xe;
    // The shortest interval is 0.5 wide, so each one gets about 50 samples or more and a small dip
    // would show.
    for (double v = 0.0; v <= 8.0; v += 0.01) {
        xe.push_back(v);
    }
    std::vector<double> fe(xe.size());
    ASSERT_EQ(SPLINE_PCHIP_VAL(n, x.data(), f.data(), d.data(), int(xe.size()), xe.data(), fe.data()), 0);
    for (std::size_t i = 1; i < fe.size(); ++i) {
        // The slack allows for rounding on the flat stretch, where neighbouring values should be
        // equal.
        EXPECT_GE(fe[i], fe[i - 1] - 1e-12) << xe[i];
    }
    std::vector<double> atKnots(n);
    ASSERT_EQ(SPLINE_PCHIP_VAL(n, x.data(), f.data(), d.data(), n, x.data(), atKnots.data()), 0);
    for (int i = 0; i < n; ++i) {
        EXPECT_NEAR(atKnots[i], f[i], 1e-12) << i;
    }
}

TEST(Pchip, StraightDataStayStraightAndTwoPointsTakeTheSecant)
{
    // The secants are 1 / 0.5, 3 / 1.5 and 2 / 1, all 2, although the spacing is uneven.
    const double x[] = {0.0, 0.5, 2.0, 3.0};
    const double f[] = {1.0, 2.0, 5.0, 7.0};
    double d[4];
    ASSERT_EQ(SPLINE_PCHIP_SET(4, x, f, d), 0);
    for (double slope : d) {
        EXPECT_NEAR(slope, 2.0, 1e-12);
    }
    // Uses the first two points again. Only d[0] and d[1] belong to this call; the rest of d is
    // left from the one before.
    ASSERT_EQ(SPLINE_PCHIP_SET(2, x, f, d), 0);
    EXPECT_EQ(d[0], 2.0);
    EXPECT_EQ(d[1], 2.0);
}

// Points given out of order, and beyond both ends, get the same values as
// when each is evaluated alone.
TEST(Pchip, UnorderedEvaluationPointsAreRebracketed)
{
    const double x[] = {0.0, 1.0, 2.0, 4.0, 5.0};
    const double f[] = {0.0, 1.0, 0.0, 2.0, 1.0};
    double d[5];
    ASSERT_EQ(SPLINE_PCHIP_SET(5, x, f, d), 0);
    // Neighbouring entries fall in different intervals, going back as well as forward, so a search
    // that only moved right would fail. The points -1 and 6 lie outside the data.
    const std::vector<double> xe = {4.5, 0.5, 3.0, -1.0, 1.5, 6.0, 0.2};
    std::vector<double> fe(xe.size());
    // Points beyond the ends are not an error: the status is still 0.
    ASSERT_EQ(SPLINE_PCHIP_VAL(5, x, f, d, int(xe.size()), xe.data(), fe.data()), 0);
    for (std::size_t i = 0; i < xe.size(); ++i) {
        double alone = 0.0;
        ASSERT_EQ(SPLINE_PCHIP_VAL(5, x, f, d, 1, &xe[i], &alone), 0);
        EXPECT_DOUBLE_EQ(fe[i], alone) << xe[i];
    }
}

TEST(Pchip, RefusedInput)
{
    // The first two points are valid and the third repeats an abscissa, so the count passed in
    // picks the fault: 1 is too few, 3 meets the repeat, 2 is accepted.
    const double x[] = {0.0, 1.0, 1.0};
    const double f[] = {0.0, 1.0, 2.0};
    double d[3];
    double fe[1];
    struct Case {
        const char* name;
        int status;
        std::string output;
        // Holds the call back until the loop runs it under capture. The lambdas refer to the
        // arrays of this test, so they must not outlive it.
        std::function<int()> call;
    };
    const std::vector<Case> cases = {
        {"one point", -1, "\nSPLINE_PCHIP_SET - Fatal error!\n  Number of data points less than 2.\n",
         [&] { return SPLINE_PCHIP_SET(1, x, f, d); }},
        {"repeated x", -3, "\nSPLINE_PCHIP_SET - Fatal error!\n  X array not strictly increasing.\n",
         [&] { return SPLINE_PCHIP_SET(3, x, f, d); }},
        {"value of repeated x", -3, "\nSPLINE_PCHIP_VAL - Fatal error!\n  X array not strictly increasing.\n",
         [&] { return SPLINE_PCHIP_VAL(3, x, f, d, 1, x, fe); }},
        {"no points to evaluate", -4, "\nSPLINE_PCHIP_VAL - Fatal error!\n  Number of evaluation points less than 1.\n",
         [&] { return SPLINE_PCHIP_VAL(2, x, f, d, 0, x, fe); }},
    };
    for (const Case& c : cases) {
        // Zero differs from every expected status, so a call that sets nothing cannot pass.
        int status = 0;
        EXPECT_EQ(captureOutput([&] { status = c.call(); }), c.output) << c.name;
        EXPECT_EQ(status, c.status) << c.name;
    }
}

TEST(HermiteSpline, ReproducesACubicFromItsValuesAndSlopes)
{
    const auto f = [](double x) { return 2.0 * x * x * x - x * x + 0.5; };
    // The derivative of f, written out by hand; the two must change together or the data no longer
    // describe one cubic.
    const auto slope = [](double x) { return 6.0 * x * x - 2.0 * x; };
    const std::vector<double> t = {-1.0, 0.0, 0.4, 1.5, 2.0};
    std::vector<double> y;
    std::vector<double> yp;
    for (double v : t) {
        y.push_back(f(v));
        yp.push_back(slope(v));
    }
    const int n = int(t.size());
    std::unique_ptr<double[]> c(splineHermiteSet(n, t.data(), y.data(), yp.data()));
    // Each point owns four entries in c. The last point starts no interval, so its final two,
    // c[18] and c[19] for five points, are zero.
    EXPECT_EQ(c[4 * (n - 1) + 2], 0.0);
    EXPECT_EQ(c[4 * (n - 1) + 3], 0.0);
    // Runs 0.5 past both ends, where the end pieces must carry on the same cubic.
    for (double v = -1.5; v <= 2.5; v += 0.1) {
        double s = 0.0;
        double sp = 0.0;
        splineHermiteValue(n, t.data(), c.get(), v, &s, &sp);
        EXPECT_NEAR(s, f(v), 1e-10) << v;
        EXPECT_NEAR(sp, slope(v), 1e-10) << v;
    }
}

} // namespace
