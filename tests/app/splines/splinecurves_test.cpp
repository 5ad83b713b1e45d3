// The spline curve classes and the widget's drawn geometry (without a
// display: what the strip and the grid are made of).
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/splines/interpolatingsplines.h"
#include "app/splines/splinecurves.h"
#include "app/splines/splinedrawing.h"
#include "capturestdout.h"

namespace {

// Builds curve records in memory, then checks the values computed by the spline classes and the
// vertices and grid lines made for drawing. A class copies the record when constructed and answers
// through valueAt, which returns 1 and writes y, or returns 0 and leaves y alone. The strip tests
// use the record directly: the first and last points are kept as they are, and the vertices
// between follow the curve. No display is needed, since the geometry comes back as plain vectors.
SplineCurveData curveThrough(std::vector<SplinePoint> points, int kind = 0)
{
    SplineCurveData data;
    data.kind = kind;
    data.name = QStringLiteral("curve");
    data.points = std::move(points);
    return data;
}

TEST(SplineCurves, CopiesTheRecord)
{
    const SplineCurveData data = curveThrough({{0.f, 1.f}, {2.5f, -3.f}});
    aaAaa::aaLinearSpline curve(data);
    EXPECT_EQ(curve.name, QStringLiteral("curve"));
    ASSERT_EQ(curve.count, 2);
    ASSERT_TRUE(curve.hasPoints());
    EXPECT_EQ(curve.xs[1], 2.5);
    EXPECT_EQ(curve.ys[1], -3.0);
    aaAaa::aaLinearSpline empty(curveThrough({}));
    EXPECT_FALSE(empty.hasPoints());
    // 7.0 is a marker: a refused evaluation must not overwrite the caller's value.
    double y = 7.0;
    EXPECT_EQ(empty.valueAt(1.0, &y), 0);
    EXPECT_EQ(y, 7.0);
}

TEST(SplineCurves, LinearClampsOutsideItsTwoPoints)
{
    // The third point has no influence. At x = 9 the result is 4, the y of the second point, not
    // -10 or an extrapolated 18.
    aaAaa::aaLinearSpline curve(curveThrough({{0.f, 0.f}, {2.f, 4.f}, {3.f, -10.f}}));
    struct Case {
        double x;
        double y;
    };
    for (const Case& c : {Case{1.0, 2.0}, Case{-5.0, 0.0}, Case{9.0, 4.0}}) {
        double y = 0.0;
        EXPECT_EQ(curve.valueAt(c.x, &y), 1);
        EXPECT_DOUBLE_EQ(y, c.y) << c.x;
    }
    aaAaa::aaLinearSpline single(curveThrough({{0.f, 1.f}}));
    double y = 7.0;
    EXPECT_EQ(single.valueAt(0.0, &y), 0);
}

TEST(SplineCurves, QuadraticWithAnEvenCountRefusesWithoutEndingTheProcess)
{
    // Quadratic pieces take points in threes and share their ends, so the count has to be odd;
    // four points leave one over.
    aaAaa::aaQuadraticSpline curve(curveThrough({{0.f, 0.f}, {1.f, 1.f}, {2.f, 4.f}, {3.f, 9.f}}));
    double y = 7.0;
    int result = 1;
    const std::string output = captureOutput([&] { result = curve.valueAt(1.5, &y); });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(y, 7.0);
    EXPECT_EQ(output, "\nSPLINE_QUADRATIC_VAL - Fatal error!\n  NDATA must be odd.\n");

    aaAaa::aaQuadraticSpline parabola(curveThrough({{0.f, 0.f}, {1.f, 1.f}, {2.f, 4.f}}));
    ASSERT_EQ(parabola.valueAt(1.5, &y), 1);
    EXPECT_DOUBLE_EQ(y, 2.25);
    // Two points are even as well, yet are accepted and joined by a line.
    aaAaa::aaQuadraticSpline line(curveThrough({{0.f, 0.f}, {2.f, 1.f}}));
    ASSERT_EQ(line.valueAt(1.0, &y), 1);
    EXPECT_DOUBLE_EQ(y, 0.5);
}

TEST(SplineCurves, CubicIsTheNaturalSplineAndNeedsIncreasingX)
{
    const SplineCurveData data = curveThrough({{0.f, 0.f}, {1.f, 1.f}, {2.f, 0.f}, {3.f, 1.f}});
    aaAaa::aaCubicSpline curve(data);
    ASSERT_NE(curve.secondDerivatives, nullptr);
    double y = 0.0;
    ASSERT_EQ(curve.valueAt(0.5, &y), 1);
    // Natural ends fix the outer second derivatives at 0, and the equations 4a + b = -12 and a +
    // 4b = 12 give a = -4 and b = 4 inside. At 0.5 the chord's 0.5 is raised by 4 / 16 to 0.75; at
    // 1.5 the two cancel and 0.5 remains.
    EXPECT_NEAR(y, 0.75, 1e-6);
    ASSERT_EQ(curve.valueAt(1.5, &y), 1);
    EXPECT_NEAR(y, 0.5, 1e-6);

    std::string output = captureOutput([&] {
        // The knots are checked during construction. On failure secondDerivatives stays null, and
        // later evaluations return 0.
        aaAaa::aaCubicSpline unordered(curveThrough({{0.f, 0.f}, {2.f, 1.f}, {1.f, 0.f}, {3.f, 1.f}}));
        EXPECT_EQ(unordered.secondDerivatives, nullptr);
        double untouched = 5.0;
        EXPECT_EQ(unordered.valueAt(1.0, &untouched), 0);
        EXPECT_EQ(untouched, 5.0);
    });
    EXPECT_NE(output.find("The knots must be strictly increasing"), std::string::npos);

    aaAaa::aaCubicSpline three(curveThrough({{0.f, 0.f}, {1.f, 1.f}, {2.f, 4.f}}));
    EXPECT_EQ(three.secondDerivatives, nullptr);
    // Three points give the parabola through them rather than a natural spline, and x = 3 is
    // extrapolated to 9. The two-point case below likewise extends its line, where aaLinearSpline
    // would clamp.
    ASSERT_EQ(three.valueAt(3.0, &y), 1);
    EXPECT_DOUBLE_EQ(y, 9.0);
    aaAaa::aaCubicSpline two(curveThrough({{0.f, 1.f}, {1.f, 3.f}}));
    ASSERT_EQ(two.valueAt(2.0, &y), 1);
    EXPECT_DOUBLE_EQ(y, 5.0);
    aaAaa::aaCubicSpline one(curveThrough({{0.f, 1.f}}));
    EXPECT_EQ(one.valueAt(0.0, &y), 0);
}

TEST(CurveStrip, WhatIsDrawnAndWhatIsNot)
{
    EXPECT_TRUE(curveStripVertices(nullptr, 1.0).empty());
    const SplineCurveData onePoint = curveThrough({{0.f, 0.f}});
    EXPECT_TRUE(curveStripVertices(&onePoint, 1.0).empty());
    // Two usable points are not enough: a record of kind 1 is not drawn here.
    const SplineCurveData otherKind = curveThrough({{0.f, 0.f}, {10.f, 10.f}}, 1);
    EXPECT_TRUE(curveStripVertices(&otherKind, 1.0).empty());
    EXPECT_FALSE(isDrawnCurve(&otherKind));
}

TEST(CurveStrip, FollowsTheCurveBetweenItsEnds)
{
    struct Case {
        const char* name;
        std::vector<SplinePoint> points;
        // The lambdas in the table capture nothing, so they convert to this plain function
        // pointer.
        double (*expected)(double);
    };
    const std::vector<Case> cases = {
        {"three points: the parabola", {{0.f, 0.f}, {10.f, 100.f}, {20.f, 400.f}}, [](double x) { return x * x; }},
        {"two points: the line", {{0.f, 5.f}, {20.f, 45.f}}, [](double x) { return 5.0 + 2.0 * x; }},
    };
    for (const Case& c : cases) {
        const SplineCurveData data = curveThrough(c.points);
        const std::vector<ScenePoint> strip = curveStripVertices(&data, 1.0);
        // 0, then 1 … 18 (below 20 − 1), then 20.
        ASSERT_EQ(strip.size(), 20u) << c.name;
        EXPECT_EQ(strip.front().x, 0.0);
        EXPECT_EQ(strip.back().x, 20.0);
        for (std::size_t i = 1; i + 1 < strip.size(); ++i) {
            EXPECT_DOUBLE_EQ(strip[i].x, double(i)) << c.name;
            EXPECT_NEAR(strip[i].y, c.expected(strip[i].x), 1e-3) << c.name << " at " << strip[i].x;
        }
    }
}

TEST(CurveStrip, LargeOrUnusableStepsGiveTheEndsOnly)
{
    const SplineCurveData data = curveThrough({{0.f, 0.f}, {5.f, 3.f}, {10.f, 1.f}, {12.f, 2.f}});
    // Inner vertices must lie below the last x less one step. With step 7 that limit is 12 - 7 =
    // 5, so 7 is already too far; zero, negative and NaN steps could never advance to the end.
    for (double step : {7.0, 0.0, -1.0, std::nan("")}) {
        const std::vector<ScenePoint> strip = curveStripVertices(&data, step);
        ASSERT_EQ(strip.size(), 2u) << step;
        EXPECT_EQ(strip[0].x, 0.0);
        EXPECT_EQ(strip[1].x, 12.0);
        EXPECT_EQ(strip[1].y, 2.0);
    }
}

TEST(CurveStrip, BoundedCurvesStayWithinTopAndBottom)
{
    SplineCurveData data = curveThrough({{0.f, 0.f}, {10.f, 100.f}, {20.f, 0.f}});
    data.bounded = true;
    data.top = 60.f;
    data.bottom = 10.f;
    // The unclamped parabola is x(20 - x): 51 at x = 3, 64 at x = 4 and 100 at its peak, so the
    // vertices from 4 to 16 are cut to 60.
    const std::vector<ScenePoint> strip = curveStripVertices(&data, 1.0);
    bool reachedTop = false;
    for (std::size_t i = 1; i + 1 < strip.size(); ++i) {
        EXPECT_LE(strip[i].y, 60.0);
        EXPECT_GE(strip[i].y, 10.0);
        reachedTop = reachedTop || strip[i].y == 60.0;
    }
    // Without this a strip lying wholly below the top would also pass the loop.
    EXPECT_TRUE(reachedTop);
    // The end points are drawn where they are.
    EXPECT_EQ(strip.front().y, 0.0);
}

TEST(Grid, SpacingAndLinesOutToTheEdges)
{
    struct Case {
        double extent;
        double spacing;
    };
    // The limits are exclusive: an extent of exactly 300, 220 or 80 still gets the finer spacing.
    for (const Case& c : {Case{301, 160}, Case{300, 80}, Case{221, 80}, Case{220, 40}, Case{81, 40}, Case{80, 20}}) {
        EXPECT_EQ(gridSpacing(c.extent), c.spacing) << c.extent;
    }
    // Extent 132 (spacing 40), a view from (−50, 130) to (250, −90).
    const std::vector<SceneSegment> lines = gridSegments(132.0, {-50.0, 130.0}, {250.0, -90.0});
    // Two axes; y = 40, 80, 120 and −40, −80; x = 40 … 240 and −40.
    ASSERT_EQ(lines.size(), 2u + 3u + 2u + 6u + 1u);
    // Lines end on a multiple of the spacing: 240 is the last multiple of 40 before the right edge
    // at 250.
    EXPECT_EQ(lines[0].to.x, 240.0);
    EXPECT_EQ(lines[1].to.y, 240.0);
    // The order is fixed: the two axes, then horizontal lines upwards (2 to 4) and downwards (5
    // and 6), then vertical lines to the right (7 to 12) and left (13).
    EXPECT_EQ(lines[2].from.y, 40.0);
    EXPECT_EQ(lines[4].from.y, 120.0);
    EXPECT_EQ(lines[6].from.y, -80.0);
    EXPECT_EQ(lines[12].from.x, 240.0);
    EXPECT_EQ(lines[13].from.x, -40.0);
    EXPECT_EQ(lines[13].to.y, 240.0);
}

} // namespace
