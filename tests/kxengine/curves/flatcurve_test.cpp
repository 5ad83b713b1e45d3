/*
 * Checks FlatCurve from outside, through its constructor, valueAt, isPassThrough, setNeutralLevel
 * and the public polylineX and polylineY vectors. A curve is built from a list that starts with a
 * kind and continues with x, y, left and right for each point, plus a periodic flag and a polyline
 * size. Shape tests write their points as FlatPoint, turn them into such a list with listOf and
 * compare valueAt with referenceFlat, which solves the segments directly instead of sampling them.
 * Fallback tests build or evaluate curves inside printedBy and check whether the captured text is
 * empty.
 */
#include "kxengine/curves/flatcurve.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "curvetesting.h"

using namespace kxengine;
using curvetesting::printedBy;

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

struct FlatPoint {
    double x, y, left, right;
};

// Puts kind 1 in front and then four numbers per point, in the order the constructor reads them,
// so two points give nine values. Points are not sorted here, which lets a test pass them in out
// of order.
std::vector<double> listOf(const std::vector<FlatPoint>& p)
{
    std::vector<double> list{1.0};
    for (const FlatPoint& q : p) {
        list.insert(list.end(), {q.x, q.y, q.left, q.right});
    }
    return list;
}

// y on a quadratic Bezier (s, c, e) at the x it passes, found by solving x(t).
double bezierAt(double sx, double sy, double cx, double cy, double ex, double ey, double x)
{
    // Coefficients of x(t) - x = a t^2 + b t + c, whose root is the parameter at which the curve
    // passes x.
    const double a = sx - 2 * cx + ex, b = 2 * (cx - sx), c = sx - x;
    // With a near zero x(t) is linear and the quadratic formula would divide by zero. Otherwise
    // the plus root is taken because the slope of x(t) there is +sqrt, the branch on which x
    // rises. The max keeps rounding at the ends from putting a tiny negative number under the
    // root.
    const double t = std::fabs(a) < 1e-14 ? -c / b : (-b + std::sqrt(std::max(b * b - 4 * a * c, 0.0))) / (2 * a);
    const double u = 1 - t;
    return sy * u * u + 2 * cy * u * t + ey * t * t;
}

// The flat curve's shape between ordered points: each segment in two halves
// meeting at its middle level, each half straight or a quadratic whose
// horizontal handle ends at the tangent's share of the interval.
double referenceFlat(const std::vector<FlatPoint>& p, double x)
{
    // The curve is level outside its points. These two returns also bound the search below, which
    // would otherwise run past the last point.
    if (x <= p.front().x) return p.front().y;
    if (x >= p.back().x) return p.back().y;
    std::size_t i = 0;
    while (x > p[i + 1].x) ++i;
    const FlatPoint& a = p[i];
    const FlatPoint& b = p[i + 1];
    const double r = a.right, l = b.left;
    // A half is straight when its tangent is zero or the segment is level. In a level segment both
    // halves are straight, whatever the tangents say.
    const bool startStraight = r == 0 || a.y == b.y;
    const bool endStraight = l == 0 || a.y == b.y;
    if (startStraight && endStraight) {
        return a.y + (x - a.x) / (b.x - a.x) * (b.y - a.y);
    }
    // Ends of the two handles; a straight half counts as a handle of length zero. From x 0.2 to
    // 0.8 with r 0.4 and l 0.3, xa is 0.44, xb is 0.62 and the halves meet at xm 0.53.
    const double xa = startStraight ? a.x : a.x + (b.x - a.x) * r;
    const double xb = endStraight ? b.x : b.x - (b.x - a.x) * l;
    const double xm = (xa + xb) / 2, ym = (a.y + b.y) / 2;
    // Tangents adding up to more than 1 make the handles overlap, so both control points move to
    // xm. From 0.4 to 1.0 with r 0.2 and l 1.0, xa 0.52 lies beyond xb 0.4 and both become 0.46.
    const bool join = r + l > 1;
    if (x <= xm) {
        if (startStraight) return a.y + (x - a.x) / (xm - a.x) * (ym - a.y);
        return bezierAt(a.x, a.y, join ? xm : xa, a.y, xm, ym, x);
    }
    if (endStraight) return ym + (x - xm) / (b.x - xm) * (b.y - ym);
    return bezierAt(xm, ym, join ? xm : xb, b.y, b.x, b.y, x);
}

} // namespace

TEST(FlatCurve, UnusableListsArePassThroughAtTheNeutralLevel)
{
    struct Row {
        const char* name;
        std::vector<double> list;
        bool periodic;
    };
    const Row rows[] = {
        {"empty", {}, false},
        {"four values", {1, 0.2, 0.7, 0.3}, false},
        {"kind 0", {0, 0.2, 0.7, 0.3, 0.3, 0.6, 0.5, 0.3, 0.3}, false},
        {"kind 2", {2, 0.2, 0.7, 0.3, 0.3, 0.6, 0.5, 0.3, 0.3}, true},
        {"every level neutral", {1, 0.2, 0.5, 0.3, 0.3, 0.6, 0.5, 0.3, 0.3}, true},
        {"periodic single point", {1, 0.2, 0.3, 0.3, 0.3}, true},
    };
    for (const Row& row : rows) {
        // These lists mean no curve rather than a broken one, so construction and evaluation must
        // stay silent.
        const std::string out = printedBy([&] {
            const FlatCurve c(row.list, row.periodic, 500);
            EXPECT_TRUE(c.isPassThrough()) << row.name;
            for (double x : {0.0, 0.2, 0.45, 1.0}) {
                EXPECT_EQ(c.valueAt(x), 0.5) << row.name;
            }
        });
        EXPECT_TRUE(out.empty()) << row.name << ": " << out;
    }
}

TEST(FlatCurve, BadListsFallBackToPassThroughWithOneReport)
{
    struct Row {
        const char* name;
        std::vector<double> list;
        bool periodic;
        int polylineSize;
    };
    const Row rows[] = {
        {"NaN level", {1, 0.2, kNaN, 0.3, 0.3, 0.6, 0.9, 0.3, 0.3}, false, 500},
        {"NaN x", {1, kNaN, 0.2, 0.3, 0.3, 0.6, 0.9, 0.3, 0.3}, true, 500},
        {"infinite tangent", {1, 0.2, 0.1, 0.3, INFINITY, 0.6, 0.9, 0.3, 0.3}, false, 500},
        {"NaN kind", {kNaN, 0.2, 0.1, 0.3, 0.3, 0.6, 0.9, 0.3, 0.3}, false, 500},
        {"negative polyline size", {1, 0.0, 0.2, 0.3, 0.3, 1.0, 0.8, 0.3, 0.3}, false, -10},
        {"negative polyline size, periodic", {1, 0.2, 0.2, 0.3, 0.3, 0.7, 0.8, 0.3, 0.3}, true, -1000},
    };
    for (const Row& row : rows) {
        // The curve is made inside the lambda but used after it, so it lives on the heap until the
        // delete at the end of the loop. The object was not created const, which makes the
        // const_cast below well defined.
        const FlatCurve* built = nullptr;
        const std::string out = printedBy([&] { built = new FlatCurve(row.list, row.periodic, row.polylineSize); });
        FlatCurve& c = *const_cast<FlatCurve*>(built);
        EXPECT_FALSE(out.empty()) << row.name;
        EXPECT_TRUE(c.isPassThrough()) << row.name;
        const std::string later = printedBy([&] {
            for (int i = 0; i <= 100; ++i) {
                // ASSERT_EQ returns only from the lambda, so a wrong value ends this loop while
                // the checks and the delete below still run.
                ASSERT_EQ(c.valueAt(i / 100.0), 0.5) << row.name;
            }
        });
        EXPECT_TRUE(later.empty()) << row.name << ": " << later;
        // Moving the level cannot revive a curve that cannot be drawn.
        printedBy([&] { EXPECT_TRUE(c.setNeutralLevel(0.0)) << row.name; });
        // A pass-through curve returns the current neutral level, not a fixed 0.5.
        EXPECT_EQ(c.valueAt(0.5), 0.0) << row.name;
        delete built;
    }
}

TEST(FlatCurve, StraightSegmentsNeedNoPointBudget)
{
    // The size -10 that spoils a curved list above does no harm here, because zero tangents leave
    // nothing to sample. At 0.25 the line gives 0.2 + 0.25 * 0.6 = 0.35.
    const FlatCurve c({1, 0, 0.2, 0, 0, 1, 0.8, 0, 0}, false, -10);
    EXPECT_FALSE(c.isPassThrough());
    EXPECT_DOUBLE_EQ(c.valueAt(0.25), 0.35);
}

TEST(FlatCurve, NeutralLevelDecidesPassThrough)
{
    FlatCurve c({1, 0.2, 0.5, 0.3, 0.3, 0.6, 0.5, 0.3, 0.3}, false, 500);
    EXPECT_TRUE(c.isPassThrough());
    EXPECT_EQ(c.valueAt(0.3), 0.5);

    EXPECT_FALSE(c.setNeutralLevel(0.0));
    EXPECT_FALSE(c.isPassThrough());
    // The polyline is extended level to 0 and to 3. Between points of equal level no samples are
    // added.
    EXPECT_EQ(c.polylineX, (std::vector<double>{0.0, 0.2, 0.6, 3.0}));
    EXPECT_EQ(c.polylineY, (std::vector<double>{0.5, 0.5, 0.5, 0.5}));
    EXPECT_EQ(c.valueAt(0.3), 0.5);

    // The current level changes nothing.
    const std::vector<double> before = c.polylineX;
    EXPECT_FALSE(c.setNeutralLevel(0.0));
    EXPECT_EQ(c.polylineX, before);
    EXPECT_TRUE(c.setNeutralLevel(0.5));
    EXPECT_TRUE(c.setNeutralLevel(0.5));
    // Back at the neutral level the polyline is dropped, not just ignored.
    EXPECT_TRUE(c.polylineX.empty());

    struct Row {
        double nearZero;
        bool passThrough;
    };
    // Levels within a small tolerance of neutral count as neutral: 0.00000005 away does, 0.0000002
    // away does not.
    for (const Row& row : {Row{0.00000005, true}, Row{0.0000002, false}}) {
        FlatCurve d({1, 0.2, row.nearZero, 0.3, 0.3, 0.6, 0, 0.3, 0.3}, false, 500);
        EXPECT_EQ(d.setNeutralLevel(0.0), row.passThrough) << row.nearZero;
        EXPECT_EQ(d.isPassThrough(), row.passThrough) << row.nearZero;
    }
}

TEST(FlatCurve, ZeroTangentsDrawStraightLines)
{
    const FlatCurve c({1, 0, 0.2, 0, 0, 1, 0.8, 0, 0}, false, 500);
    // The first point already sits at 0, so only the closing entry at 3 is added.
    EXPECT_EQ(c.polylineX, (std::vector<double>{0.0, 1.0, 3.0}));
    EXPECT_EQ(c.polylineY, (std::vector<double>{0.2, 0.8, 0.8}));
    EXPECT_DOUBLE_EQ(c.valueAt(0.25), 0.35);
    EXPECT_DOUBLE_EQ(c.valueAt(1.5), 0.8);
}

TEST(FlatCurve, BumpHitsItsPointsAndRisesThenFalls)
{
    const FlatCurve c({1, 0, 0.5, 0.35, 0.35, 0.5, 0.8, 0.35, 0.35, 1, 0.5, 0.35, 0.35}, false, 500);
    EXPECT_EQ(c.polylineX.size(), 496u);
    // Equal tangents put the meeting of the halves at x 0.25, at the level (0.5 + 0.8) / 2 = 0.65.
    EXPECT_NEAR(c.valueAt(0.25), 0.65, 1e-12);
    EXPECT_NEAR(c.valueAt(0.5), 0.8, 1e-12);
    EXPECT_NEAR(c.valueAt(1.0), 0.5, 1e-12);
    // Horizontal handles: monotone between neighbouring points.
    double previous = c.valueAt(0.0);
    for (int i = 1; i <= 1000; ++i) {
        const double t = i / 1000.0;
        const double v = c.valueAt(t);
        if (t <= 0.5) {
            EXPECT_GE(v, previous) << t;
        } else {
            EXPECT_LE(v, previous) << t;
        }
        previous = v;
    }
}

TEST(FlatCurve, ShapeFollowsTheTangents)
{
    // In turn: handles that stay apart, handles that overlap, and a straight first half followed
    // by a segment with unequal overlapping handles.
    const std::vector<std::vector<FlatPoint>> cases = {
        {{0.2, 0.3, 0, 0.4}, {0.8, 0.9, 0.3, 0}},
        {{0.25, 0.2, 0.8, 0.8}, {0.75, 0.9, 0.8, 0.8}},
        {{0.0, 0.6, 0.5, 0.0}, {0.4, 0.1, 0.5, 0.2}, {1.0, 0.7, 1.0, 0.5}},
    };
    for (const auto& p : cases) {
        const FlatCurve c(listOf(p), false, 1000);
        ASSERT_FALSE(c.isPassThrough());
        for (int i = 0; i <= 500; ++i) {
            const double t = i / 500.0;
            // The tolerance covers the gap between the sampled polyline and the exact Bezier.
            EXPECT_NEAR(c.valueAt(t), referenceFlat(p, t), 2e-5) << t;
        }
    }
    // Handles longer than the interval meet at its middle.
    const FlatCurve join({1, 0.25, 0.2, 0.8, 0.8, 0.75, 0.9, 0.8, 0.8}, false, 500);
    EXPECT_NEAR(join.valueAt(0.5), 0.55, 1e-12);
}

TEST(FlatCurve, PeriodicCurveWrapsAtOne)
{
    const std::vector<FlatPoint> p = {{0.1, 0.3, 0.35, 0.35}, {0.6, 0.7, 0.35, 0.35}};
    const FlatCurve c(listOf(p), true, 1000);
    ASSERT_FALSE(c.isPassThrough());
    EXPECT_EQ(c.polylineX.front(), 0.1);
    // The last point before the closing entry is the first point one period on, 0.1 + 1.
    EXPECT_EQ(c.polylineX[c.polylineX.size() - 2], 1.1);
    EXPECT_EQ(c.polylineX.back(), 3.0);
    EXPECT_NEAR(c.valueAt(0.1), 0.3, 1e-12);
    EXPECT_NEAR(c.valueAt(0.6), 0.7, 1e-12);
    EXPECT_EQ(c.valueAt(0.05), c.valueAt(1.05));
    EXPECT_EQ(c.valueAt(0.0), c.valueAt(1.0));

    // Around the circle it is the same shape as the open curve through the
    // points and the first point one period on.
    const std::vector<FlatPoint> unrolled = {p[0], p[1], {1.1, 0.3, 0.35, 0.35}};
    for (int i = 0; i < 1000; ++i) {
        const double t = i / 1000.0;
        // Positions before the first point belong to the segment that wraps from 0.6 to 1.1, so
        // they are looked up one period later.
        const double onCircle = t < 0.1 ? t + 1.0 : t;
        EXPECT_NEAR(c.valueAt(t), referenceFlat(unrolled, onCircle), 2e-5) << t;
    }
    // The value must not jump where the period closes.
    EXPECT_NEAR(c.valueAt(1.0 - 1e-9), c.valueAt(0.0), 1e-6);
}

TEST(FlatCurve, SinglePointOffTheLevelHoldsItsLevel)
{
    // Off the neutral level one point is enough for an open curve, while the periodic single point
    // in the first test is a pass-through.
    const FlatCurve c({1, 0.4, 0.8, 0.3, 0.3}, false, 500);
    EXPECT_FALSE(c.isPassThrough());
    for (double x : {0.0, 0.4, 0.7, 1.0}) {
        EXPECT_EQ(c.valueAt(x), 0.8) << x;
    }
}

TEST(FlatCurve, UnorderedPointsAreSortedFirst)
{
    const std::vector<FlatPoint> sorted = {{0.1, 0.2, 0.3, 0.3}, {0.4, 0.8, 0.2, 0.4}, {0.7, 0.3, 0.5, 0.5}};
    // Whole points are moved, so each must keep its own tangents when sorted; exact equality below
    // would show a mix-up.
    const std::vector<FlatPoint> shuffled = {sorted[2], sorted[0], sorted[1]};
    for (bool periodic : {false, true}) {
        const FlatCurve a(listOf(sorted), periodic, 500);
        const FlatCurve b(listOf(shuffled), periodic, 500);
        EXPECT_TRUE(std::is_sorted(b.polylineX.begin(), b.polylineX.end())) << periodic;
        for (int i = 0; i <= 100; ++i) {
            EXPECT_EQ(a.valueAt(i / 100.0), b.valueAt(i / 100.0)) << periodic << " " << i;
        }
    }
}
