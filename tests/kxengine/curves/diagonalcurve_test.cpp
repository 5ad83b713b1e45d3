/*
 * Builds DiagonalCurve objects of the different kinds from flat lists and compares their values
 * with independent reference formulas, known numbers or general properties such as a steady rise.
 * The references work directly on the control points: a natural spline solved as a linear system,
 * Bezier pieces solved for x, and a Catmull-Rom segment in Hermite form. Lists that reduce to
 * pass-through come in two groups, those accepted silently and those reported while the curve is
 * being built. printedBy separates the two by capturing standard output around construction and,
 * for reported lists, again around the lookups.
 */
#include "kxengine/curves/diagonalcurve.h"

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
const double kInf = std::numeric_limits<double>::infinity();

struct Pt {
    double x, y;
};

// Natural cubic spline through the points, from the textbook system in the
// interval widths h, solved by Gaussian elimination; clipped like the curve.
class ReferenceSpline {
public:
    // p_ is declared before m_, so m_ takes its size from the points already moved in. The points
    // must be in strictly rising x order, and there must be at least two.
    explicit ReferenceSpline(std::vector<Pt> p) : p_(std::move(p)), m_(p_.size(), 0.0)
    {
        const std::size_t n = p_.size();
        const std::size_t k = n - 2;
        // Row r is the equation of interior point r + 1, with the right-hand side in the extra
        // column k. The end second derivatives in m_ stay 0, which is the natural condition, and
        // is why the first and last rows drop a term.
        std::vector<std::vector<double>> a(k, std::vector<double>(k + 1, 0.0));
        for (std::size_t r = 0; r < k; ++r) {
            const std::size_t i = r + 1;
            const double h0 = p_[i].x - p_[i - 1].x, h1 = p_[i + 1].x - p_[i].x;
            if (r > 0) a[r][r - 1] = h0;
            a[r][r] = 2 * (h0 + h1);
            if (r + 1 < k) a[r][r + 1] = h1;
            a[r][k] = 6 * ((p_[i + 1].y - p_[i].y) / h1 - (p_[i].y - p_[i - 1].y) / h0);
        }
        for (std::size_t c = 0; c < k; ++c) {
            std::size_t pivot = c;
            for (std::size_t r = c + 1; r < k; ++r)
                if (std::fabs(a[r][c]) > std::fabs(a[pivot][c])) pivot = r;
            std::swap(a[c], a[pivot]);
            for (std::size_t r = c + 1; r < k; ++r) {
                const double f = a[r][c] / a[c][c];
                for (std::size_t j = c; j <= k; ++j) a[r][j] -= f * a[c][j];
            }
        }
        // Back substitution from the last unknown; m_ is offset by one because unknown c belongs
        // to point c + 1.
        for (std::size_t c = k; c-- > 0;) {
            double s = a[c][k];
            for (std::size_t j = c + 1; j < k; ++j) s -= a[c][j] * m_[j + 1];
            m_[c + 1] = s / a[c][c];
        }
    }

    double operator()(double x) const
    {
        if (x <= p_.front().x) return p_.front().y;
        if (x >= p_.back().x) return p_.back().y;
        std::size_t i = 0;
        while (x > p_[i + 1].x) ++i;
        const double h = p_[i + 1].x - p_[i].x;
        const double l = p_[i + 1].x - x, r = x - p_[i].x;
        // At x = p_[i].x, l is h and r is 0: the cubic term m h^2 / 6 cancels against the same
        // amount in the linear term and p_[i].y remains, so neighbouring pieces meet.
        const double v = m_[i] * l * l * l / (6 * h) + m_[i + 1] * r * r * r / (6 * h) +
                         (p_[i].y / h - m_[i] * h / 6) * l + (p_[i + 1].y / h - m_[i + 1] * h / 6) * r;
        return std::clamp(v, 0.0, 1.0);
    }

private:
    std::vector<Pt> p_;
    // Second derivative of the spline at each point, 0 at both ends.
    std::vector<double> m_;
};

// The NURBS kind's pieces: quadratic Bezier curves between the midpoints of
// the control polygon; y at x by solving x(t) = x on the piece holding x.
double referenceNurbs(const std::vector<Pt>& p, double x)
{
    const std::size_t n = p.size();
    // n points give n - 2 pieces, so three points are a single Bezier curve with the middle one as
    // its control point. The polygon's ends replace the midpoints in the first and last piece,
    // which makes the curve start and finish on them.
    for (std::size_t j = 0; j + 2 < n; ++j) {
        const Pt s = j == 0 ? p[0] : Pt{(p[j].x + p[j + 1].x) / 2, (p[j].y + p[j + 1].y) / 2};
        const Pt c = p[j + 1];
        const Pt e = j + 3 == n ? p[j + 2] : Pt{(p[j + 1].x + p[j + 2].x) / 2, (p[j + 1].y + p[j + 2].y) / 2};
        // The first piece containing x wins, which matters when the polygon folds back and x is
        // covered more than once.
        if (x < s.x || x > e.x) continue;
        const double qa = s.x - 2 * c.x + e.x, qb = 2 * (c.x - s.x), qc = s.x - x;
        // Of the two roots this takes the one where x(t) is not falling, as the derivative there
        // equals the square root. A nearly zero qa means x is linear in t and would break the
        // division.
        const double t = std::fabs(qa) < 1e-15 ? -qc / qb : (-qb + std::sqrt(qb * qb - 4 * qa * qc)) / (2 * qa);
        const double u = 1 - t;
        return s.y * u * u + 2 * c.y * u * t + e.y * t * t;
    }
    return x < p.front().x ? p.front().y : p.back().y;
}

// Non-uniform Catmull-Rom segment in Hermite form (tangents from the knot
// intervals), at the fraction s of the segment's knot interval.
Pt referenceCatmullRom(Pt p0, Pt p1, Pt p2, Pt p3, double s)
{
    // The knot interval is the distance to the power 0.375. Coincident points give an interval of
    // 0 and a division by zero in the tangents, so callers must pass distinct neighbours.
    auto d = [](Pt a, Pt b) { return std::pow(std::hypot(b.x - a.x, b.y - a.y), 0.375); };
    const double t01 = d(p0, p1), t12 = d(p1, p2), t23 = d(p2, p3);
    Pt m1, m2;
    m1.x = t12 * ((p1.x - p0.x) / t01 - (p2.x - p0.x) / (t01 + t12) + (p2.x - p1.x) / t12);
    m1.y = t12 * ((p1.y - p0.y) / t01 - (p2.y - p0.y) / (t01 + t12) + (p2.y - p1.y) / t12);
    m2.x = t12 * ((p2.x - p1.x) / t12 - (p3.x - p1.x) / (t12 + t23) + (p3.x - p2.x) / t23);
    m2.y = t12 * ((p2.y - p1.y) / t12 - (p3.y - p1.y) / (t12 + t23) + (p3.y - p2.y) / t23);
    const double s2 = s * s, s3 = s2 * s;
    // s = 0 leaves just h00 = 1 and yields p1; s = 1 leaves just h01 = 1 and yields p2.
    const double h00 = 2 * s3 - 3 * s2 + 1, h10 = s3 - 2 * s2 + s, h01 = -2 * s3 + 3 * s2, h11 = s3 - s2;
    return Pt{h00 * p1.x + h10 * m1.x + h01 * p2.x + h11 * m2.x, h00 * p1.y + h10 * m1.y + h01 * p2.y + h11 * m2.y};
}

// Flattens points into the list the constructor takes: kind 0 with (0.1, 0.2) and (0.4, 0.3)
// becomes {0, 0.1, 0.2, 0.4, 0.3}.
std::vector<double> listOf(int kind, const std::vector<Pt>& p)
{
    std::vector<double> list{static_cast<double>(kind)};
    for (const Pt& q : p) {
        list.push_back(q.x);
        list.push_back(q.y);
    }
    return list;
}

} // namespace

TEST(DiagonalCurve, IdentityAndUnusableListsArePassThroughWithoutAReport)
{
    struct Row {
        const char* name;
        std::vector<double> list;
    };
    const Row rows[] = {
        {"empty", {}},
        {"no curve", {0}},
        {"two values", {1, 0.5}},
        {"spline on the diagonal", {1, 0, 0, 1, 1}},
        {"points within 9e-6 of the diagonal", {1, 0, 0.000008, 0.5, 0.500008, 1, 1}},
        {"linear on the diagonal", {0, 0, 0, 0.3, 0.3, 1, 1}},
        {"NURBS on the diagonal", {3, 0, 0, 0.4, 0.4, 1, 1}},
        {"unknown kind", {7, 0, 0.2, 1, 0.8}},
        {"pass-through kind", {-1, 0, 0.2, 1, 0.8}},
        {"parametric, zones 0", {2, 0.25, 0.5, 0.75, 0, 0, 0, 0}},
        {"parametric, zones 0, strength", {2, 0.25, 0.5, 0.75, 0, 0, 0, 0, 50}},
        {"parametric, ten values", {2, 0.25, 0.5, 0.75, 10, 0, 0, 0, 50, 1}},
        {"parametric, seven values", {2, 0.25, 0.5, 0.75, 10, 0, 0}},
    };
    for (const Row& row : rows) {
        // Construction and evaluation both run under the capture, so a message from either fails
        // the row. Queries outside 0 to 1 must come back unclamped too.
        const std::string out = printedBy([&] {
            const DiagonalCurve c(row.list, 100);
            EXPECT_TRUE(c.isPassThrough()) << row.name;
            for (double x : {-0.5, 0.0, 0.3, 1.0, 1.7}) {
                EXPECT_EQ(c.valueAt(x), x) << row.name;
            }
        });
        EXPECT_TRUE(out.empty()) << row.name << ": " << out;
    }
}

TEST(DiagonalCurve, BadListsFallBackToPassThroughWithOneReport)
{
    struct Row {
        const char* name;
        std::vector<double> list;
        int polylineSize;
    };
    const Row rows[] = {
        {"three values", {1, 0.5, 0.5}, 100},
        {"four values", {0, 0.2, 0.3, 0.4}, 100},
        {"four NURBS values", {3, 0.2, 0.3, 0.4}, 100},
        {"NaN y", {1, 0, 0, 0.5, kNaN, 1, 1}, 100},
        {"infinite x", {0, 0, 0, kInf, 0.5, 1, 1}, 100},
        {"NaN kind", {kNaN, 0, 0, 0.5, 0.7, 1, 1}, 100},
        {"NURBS points all equal", {3, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5}, 100},
        {"NURBS with NaN", {3, 0, 0, kNaN, 0.5, 1, 1}, 100},
        {"NURBS with a negative point budget", {3, 0, 0, 0.5, 0.7, 1, 1}, -100},
        {"Catmull-Rom with NaN", {4, 0, 0, 0.5, 0.7, kNaN, 1}, 100},
        {"spline points sharing x", {1, 0, 0, 0.5, 0.2, 0.5, 0.8, 1, 1}, 100},
        {"parametric split points unordered", {2, 0.6, 0.5, 0.75, 10, 0, 0, 0}, 100},
        {"parametric split points equal after clamping", {2, 0.995, 0.999, 1.5, 10, 0, 0, 0}, 100},
        {"parametric strength 200", {2, 0.25, 0.5, 0.75, 10, 0, 0, 0, 200}, 100},
        {"parametric NaN zone", {2, 0.25, 0.5, 0.75, kNaN, 0, 0, 0}, 100},
    };
    for (const Row& row : rows) {
        // The curve is built on the heap because it has to outlive the first capture and be
        // queried under a second one. The ASSERT_EQ further down returns from its lambda alone, so
        // the delete is still reached.
        const DiagonalCurve* built = nullptr;
        const std::string out = printedBy([&] { built = new DiagonalCurve(row.list, row.polylineSize); });
        const DiagonalCurve& c = *built;
        EXPECT_FALSE(out.empty()) << row.name;
        EXPECT_TRUE(c.isPassThrough()) << row.name;
        // The report is made once, when the curve is built, never per value.
        const std::string later = printedBy([&] {
            for (int i = 0; i <= 100; ++i) {
                ASSERT_EQ(c.valueAt(i / 100.0), i / 100.0) << row.name;
            }
        });
        EXPECT_TRUE(later.empty()) << row.name << ": " << later;
        delete built;
    }
}

TEST(DiagonalCurve, EndPointsDraggedOntoEachOtherArePulledApart)
{
    // The second of two points at x = 0 is moved to 0.01 and kept, hence three points. At the
    // right end it is the first of the pair that moves, down to 0.99.
    const DiagonalCurve atZero({1, 0, 0, 0, 0, 1, 1}, 100);
    EXPECT_TRUE(atZero.isPassThrough());
    ASSERT_EQ(atZero.pointCount, 3);
    EXPECT_EQ(atZero.pointX[1], 0.01);

    const DiagonalCurve atOne({1, 1, 1, 1, 1}, 100);
    EXPECT_EQ(atOne.kind, DiagonalCurveKind::Linear);
    EXPECT_EQ(atOne.pointX[0], 0.99);
    EXPECT_EQ(atOne.valueAt(0.5), 1.0);
}

TEST(DiagonalCurve, TwoPointsOfAnyKindAreStraight)
{
    for (double kind : {1.0, 1.7, 3.0, 4.0}) {
        const DiagonalCurve c({kind, 0, 0.2, 1, 0.8}, 100);
        EXPECT_EQ(c.kind, DiagonalCurveKind::Linear) << kind;
        EXPECT_DOUBLE_EQ(c.valueAt(0.5), 0.5) << kind;
    }
}

TEST(DiagonalCurve, PolylineSizeSetsTheBucketCountAndIsCapped)
{
    struct Row {
        int requested;
        int buckets;
        int stored;
    };
    // Bucket counts switch at 50 and 500. Small and negative sizes are stored as given, while
    // 65501 is cut to 65500.
    const Row rows[] = {{-5, 10, -5}, {0, 10, 0}, {49, 10, 49}, {50, 100, 50},
                        {499, 100, 499}, {500, 1000, 500}, {65501, 1000, 65500}};
    for (const Row& row : rows) {
        const DiagonalCurve c({0, 0, 0.1, 1, 0.9}, row.requested);
        EXPECT_EQ(c.bucketCount, row.buckets) << row.requested;
        EXPECT_EQ(c.polylineSize, row.stored) << row.requested;
    }
}

TEST(DiagonalCurve, LinearCurveInterpolatesAndHoldsItsEnds)
{
    const std::vector<Pt> p = {{0.1, 0.2}, {0.4, 0.3}, {0.7, 0.9}, {0.9, 0.85}};
    const DiagonalCurve c(listOf(0, p), 100);
    ASSERT_EQ(c.kind, DiagonalCurveKind::Linear);
    // t runs from -0.25 to 1.25 and so covers both held ends; expected starts as the end value and
    // is replaced when a segment contains t.
    for (int i = 0; i <= 200; ++i) {
        const double t = -0.25 + i * 0.0075;
        double expected = t <= p.front().x ? p.front().y : p.back().y;
        for (std::size_t k = 0; k + 1 < p.size(); ++k) {
            if (t >= p[k].x && t <= p[k + 1].x) {
                expected = p[k].y + (t - p[k].x) / (p[k + 1].x - p[k].x) * (p[k + 1].y - p[k].y);
                break;
            }
        }
        EXPECT_NEAR(c.valueAt(t), expected, 1e-14) << t;
    }
}

TEST(DiagonalCurve, LinearCurveWithALastXSharedByTwoPointsStaysFinite)
{
    // The second segment has no width, so its slope would divide by zero. At x = 1 the last
    // point's y wins, and 0.5 sits on the first segment, halfway from 0 to 0.5 in y.
    const DiagonalCurve c({0, 0, 0, 1, 0.5, 1, 1}, 100);
    EXPECT_EQ(c.valueAt(1.0), 1.0);
    EXPECT_DOUBLE_EQ(c.valueAt(0.5), 0.25);
}

TEST(DiagonalCurve, CubicSplineIsTheNaturalSpline)
{
    // The last case squeezes one interval to 0.00001. The second derivative at its middle point is
    // then near -150000, and the unclipped spline would rise into the thousands, so the match
    // depends on both sides clipping to 0..1.
    const std::vector<std::vector<Pt>> cases = {
        {{0, 0}, {0.5, 0.5}, {0.9, 0.9}},
        {{0, 0.05}, {0.25, 0.35}, {0.5, 0.55}, {0.75, 0.7}, {1, 0.95}},
        {{0.1, 0}, {0.3, 0.6}, {0.35, 0.4}, {0.8, 0.95}, {0.95, 0.2}},
        {{0, 0}, {0.00001, 0.5}, {1, 1}},
    };
    for (const auto& p : cases) {
        const DiagonalCurve c(listOf(1, p), 100);
        ASSERT_EQ(c.kind, DiagonalCurveKind::CubicSpline);
        const ReferenceSpline reference(p);
        for (int i = 0; i <= 400; ++i) {
            const double t = -0.1 + i * 0.003;
            EXPECT_NEAR(c.valueAt(t), reference(t), 1e-12) << t;
        }
        for (const Pt& q : p) {
            EXPECT_NEAR(c.valueAt(q.x), std::clamp(q.y, 0.0, 1.0), 1e-14);
        }
    }
}

TEST(DiagonalCurve, SplineNotEndingAtOneHoldsItsLastPoint)
{
    // These points lie on the diagonal, but past 0.9 the held value leaves it: 0.95 gives 0.9. The
    // list must therefore not be reduced to pass-through.
    const DiagonalCurve c({1, 0, 0, 0.5, 0.5, 0.9, 0.9}, 100);
    EXPECT_FALSE(c.isPassThrough());
    EXPECT_DOUBLE_EQ(c.valueAt(0.95), 0.9);
    EXPECT_DOUBLE_EQ(c.valueAt(0.5), 0.5);

    const DiagonalCurve nearDiagonal({1, 0, 0.00001, 0.5, 0.50001, 1, 1}, 100);
    EXPECT_EQ(nearDiagonal.kind, DiagonalCurveKind::CubicSpline);
}

TEST(DiagonalCurve, UnorderedPointsAreSortedFirst)
{
    const std::vector<Pt> sorted = {{0, 0.1}, {0.2, 0.3}, {0.5, 0.45}, {0.8, 0.9}, {1, 0.95}};
    const std::vector<Pt> shuffled = {sorted[3], sorted[0], sorted[4], sorted[2], sorted[1]};
    for (int kind : {0, 1, 4}) {
        const DiagonalCurve a(listOf(kind, sorted), 100);
        const DiagonalCurve b(listOf(kind, shuffled), 100);
        ASSERT_EQ(a.kind, b.kind) << kind;
        ASSERT_TRUE(std::is_sorted(b.pointX.get(), b.pointX.get() + b.pointCount)) << kind;
        for (int i = 0; i <= 100; ++i) {
            EXPECT_EQ(a.valueAt(i / 100.0), b.valueAt(i / 100.0)) << kind << " " << i;
        }
    }
    const DiagonalCurve linear({0, 1, 1, 0, 0, 0.5, 0.7}, 100);
    EXPECT_DOUBLE_EQ(linear.valueAt(0.25), 0.35);
}

TEST(DiagonalCurve, ParametricCurvesMatchKnownValues)
{
    const DiagonalCurve a({2, 0.25, 0.5, 0.75, 0, 0, 0, 50}, 100);
    ASSERT_EQ(a.kind, DiagonalCurveKind::Parametric);
    EXPECT_NEAR(a.midpointValue, 0.5, 1e-12);
    EXPECT_NEAR(a.valueAt(0.25), 0.2890625, 1e-12);
    EXPECT_NEAR(a.valueAt(0.75), 0.75, 1e-12);
    EXPECT_NEAR(a.valueAt(1.0), 1.0, 1e-12);
    EXPECT_EQ(a.valueAt(1e-15), 0.0);

    const DiagonalCurve b({2, 0.25, 0.5, 0.75, 30, -20, 10, -40, 80}, 100);
    ASSERT_EQ(b.kind, DiagonalCurveKind::Parametric);
    EXPECT_NEAR(b.midpointValue, 0.4825, 1e-12);
    EXPECT_NEAR(b.valueAt(0.5), 0.4825, 1e-12);
    // The expected figures have seven decimals, hence the wider tolerance.
    EXPECT_NEAR(b.valueAt(0.25), 0.2354579, 5e-8);
    EXPECT_NEAR(b.valueAt(0.75), 0.7339966, 5e-8);
}

TEST(DiagonalCurve, ParametricCurvesRiseFromZeroToOne)
{
    // The optional ninth value is the strength. The rows go from 0 to 199, just below the 200 that
    // the bad-list test expects to be refused.
    const std::vector<std::vector<double>> lists = {
        {2, 0.25, 0.5, 0.75, 30, -20, 10, -40, 80},
        {2, 0.1, 0.3, 0.9, -100, 100, -100, 100},
        {2, 0.4, 0.6, 0.7, 100, 100, 100, 100, 150},
        {2, 0.2, 0.5, 0.8, -60, -60, 40, 70, 199},
        {2, 0.3, 0.45, 0.6, 20, 0, 0, -20, 0},
    };
    for (std::size_t k = 0; k < lists.size(); ++k) {
        SCOPED_TRACE(k);
        const DiagonalCurve c(lists[k], 100);
        ASSERT_EQ(c.kind, DiagonalCurveKind::Parametric);
        EXPECT_EQ(c.valueAt(0.0), 0.0);
        EXPECT_NEAR(c.valueAt(1.0), 1.0, 1e-12);
        double previous = 0.0;
        for (int i = 0; i <= 2000; ++i) {
            const double v = c.valueAt(i / 2000.0);
            ASSERT_TRUE(std::isfinite(v)) << i;
            EXPECT_GE(v, previous - 1e-12) << i;
            previous = v;
        }
    }
}

TEST(ParametricZoneBlend, MixesTheFourShapes)
{
    struct Row {
        double wa, wb, expected;
    };
    // The four corner rows add up to 1, so equal weights of one half average them to 1 / 4, which
    // is the input 0.25 itself.
    const Row rows[] = {{0, 0, 0.02734375}, {1, 1, 0.47265625}, {0, 1, 0.09375}, {1, 0, 0.40625}, {0.5, 0.5, 0.25}};
    for (const Row& row : rows) {
        EXPECT_NEAR(parametricZoneBlend(0.25, 1.0, row.wa, row.wb), row.expected, 1e-14) << row.wa << " " << row.wb;
    }
    // Equal weights of one half average the shapes to the diagonal.
    for (double r : {0.3, 1.0}) {
        for (int i = 0; i <= 20; ++i) {
            EXPECT_NEAR(parametricZoneBlend(i / 20.0, r, 0.5, 0.5), i / 20.0, 1e-13) << r << " " << i;
        }
    }
}

TEST(DiagonalCurve, NurbsCurveFollowsItsBezierPieces)
{
    const DiagonalCurve small({3, 0.2, 0.1, 0.6, 0.8, 0.9, 0.95}, 40);
    ASSERT_EQ(small.kind, DiagonalCurveKind::Nurbs);
    EXPECT_EQ(small.bucketCount, 10);
    // The flat run from x = 0 to the first control point holds 0.1, and a closing point at x = 3
    // holds 0.95, so lookups after the last control point stay level.
    EXPECT_EQ(small.polylineX.front(), 0.0);
    EXPECT_EQ(small.polylineY.front(), 0.1);
    EXPECT_EQ(small.polylineX.back(), 3.0);
    EXPECT_EQ(small.polylineY.back(), 0.95);
    EXPECT_DOUBLE_EQ(small.valueAt(0.1), 0.1);
    EXPECT_DOUBLE_EQ(small.valueAt(0.9), 0.95);
    EXPECT_DOUBLE_EQ(small.valueAt(1.0), 0.95);
    // With 10 buckets, -0.1 is a full bucket below zero and so outside the index.
    const std::string out = printedBy([&] { EXPECT_EQ(small.valueAt(-0.1), -0.1); });
    EXPECT_NE(out.find("OVERFLOW"), std::string::npos);

    const std::vector<Pt> p = {{0, 0}, {0.2, 0.5}, {0.6, 0.55}, {0.85, 0.9}, {1, 1}};
    const DiagonalCurve c(listOf(3, p), 1000);
    ASSERT_EQ(c.kind, DiagonalCurveKind::Nurbs);
    double previous = -1;
    for (int i = 0; i <= 1000; ++i) {
        const double t = i / 1000.0;
        const double v = c.valueAt(t);
        EXPECT_NEAR(v, referenceNurbs(p, t), 2e-5) << t;
        // An ascending control polygon gives a rising curve.
        EXPECT_GE(v, previous) << t;
        previous = v;
    }
}

TEST(DiagonalCurve, NurbsPolygonRunningPastOneKeepsItsFirstBranch)
{
    // The exposure builder's brightness polygon at brightness -100: x runs
    // past 1 and back.
    const std::vector<Pt> p = {{0, 0}, {0.1 + 100.0 / 150, 0.1}, {0.7 + 100.0 / 300, 0.7}, {1, 1}};
    // The last piece goes from x = 0.9 by way of 1.033 to 1, so it peaks near 1.0067 at t = 0.8
    // and crosses x = 1 twice, at t = 0.6 and t = 1. The polyline must still have sorted x, as the
    // segment lookup relies on it.
    const DiagonalCurve c(listOf(3, p), 1000);
    ASSERT_EQ(c.kind, DiagonalCurveKind::Nurbs);
    EXPECT_TRUE(std::is_sorted(c.polylineX.begin(), c.polylineX.end()));
    double previous = -1;
    for (int i = 0; i <= 1000; ++i) {
        const double t = i / 1000.0;
        const double v = c.valueAt(t);
        ASSERT_TRUE(std::isfinite(v)) << t;
        EXPECT_GE(v, previous) << t;
        previous = v;
        // Below the fold the curve is the Bezier pieces' first branch.
        if (t <= 0.99) {
            EXPECT_NEAR(v, referenceNurbs(p, t), 2e-5) << t;
        }
    }
}

TEST(DiagonalCurve, NurbsPolylineLongerThan16BitIndicesStillLooksUpRight)
{
    // Sub-curves too short for a point of their own still add their end, so
    // a long enough list outgrows 16-bit polyline indices.
    std::vector<Pt> p;
    for (int i = 0; i <= 70000; ++i) {
        const double x = i / 70000.0;
        p.push_back({x, x * x});
    }
    // 70001 points make 69999 pieces, more than the requested 65500 points; with an end added per
    // piece the polyline passes 65536.
    const DiagonalCurve c(listOf(3, p), 65500);
    ASSERT_EQ(c.kind, DiagonalCurveKind::Nurbs);
    ASSERT_GT(c.polylineX.size(), 65536u);
    for (int i = 0; i <= 997; ++i) {
        const double t = i / 997.0;
        EXPECT_NEAR(c.valueAt(t), t * t, 1e-4) << t;
    }
}

TEST(DiagonalCurve, CatmullRomPolylineIsTheCentripetalSpline)
{
    const std::vector<Pt> p = {{0, 0}, {0.3, 0.5}, {0.6, 0.55}, {1, 1}};
    // The requested size of 10 does not limit this kind: the polyline gets 65000 points, shared by
    // width in x, so the two segments 0.3 wide take 19500 each and the last takes 26000.
    const DiagonalCurve c(listOf(4, p), 10);
    ASSERT_EQ(c.kind, DiagonalCurveKind::CatmullRom);
    ASSERT_EQ(c.polylineX.size(), 65000u);
    EXPECT_EQ(c.valueAt(0.3), 0.5);
    EXPECT_EQ(c.valueAt(2.0), 1.0);

    // Segment 0 starts from the virtual point continuing the first slope.
    const Pt first = {-0.01 * 0.3, -0.01 * 0.3 * 0.5 / 0.3};
    struct Segment {
        std::size_t start, count;
        Pt p0, p1, p2, p3;
    };
    const Segment segments[] = {{0, 19500, first, p[0], p[1], p[2]}, {19500, 19500, p[0], p[1], p[2], p[3]}};
    for (const Segment& s : segments) {
        // Samples avoid the first and last point of a segment, which must equal the control points
        // exactly and are checked below. With the parameter k / count, the formula alone would
        // leave point count - 1 short of the segment's end.
        for (std::size_t k : {std::size_t{1}, std::size_t{97}, s.count / 3, s.count / 2, s.count - 2}) {
            const Pt expected = referenceCatmullRom(s.p0, s.p1, s.p2, s.p3, static_cast<double>(k) / s.count);
            EXPECT_NEAR(c.polylineX[s.start + k], expected.x, 1e-12) << k;
            EXPECT_NEAR(c.polylineY[s.start + k], expected.y, 1e-12) << k;
        }
        EXPECT_EQ(c.polylineX[s.start], s.p1.x);
        EXPECT_EQ(c.polylineX[s.start + s.count - 1], s.p2.x);
    }
}

TEST(DiagonalCurve, CatmullRomEdgesAndFlatSegments)
{
    const DiagonalCurve flat({4, 0, 0, 0.4, 0, 0.7, 0.8, 1, 1}, 10);
    // Both ends of this segment are at y = 0 and the curve must stay there exactly, although a
    // plain spline's tangent at (0.4, 0) would lean towards the rise and pull the curve below 0.
    for (int i = 0; i <= 400; ++i) {
        EXPECT_EQ(flat.valueAt(i / 1000.0), 0.0) << i;
    }

    const DiagonalCurve inner({4, 0.1, 0.2, 0.5, 0.5, 0.9, 1}, 10);
    EXPECT_EQ(inner.valueAt(0.05), 0.2);
    EXPECT_EQ(inner.valueAt(1.5), 1.0);
}

TEST(DiagonalCurve, CatmullRomSurvivesCoincidentAndFarPoints)
{
    // The repeated middle point gives a knot interval of 0, which would put 0 / 0 in the tangents
    // and NaN in the polyline if it were divided through.
    const DiagonalCurve coincident({4, 0, 0, 0.5, 0.3, 0.5, 0.3, 1, 1}, 100);
    ASSERT_EQ(coincident.kind, DiagonalCurveKind::CatmullRom);
    for (double y : coincident.polylineY) {
        ASSERT_TRUE(std::isfinite(y));
    }
    EXPECT_NEAR(coincident.valueAt(0.5), 0.3, 1e-12);

    // Points far outside 0..1 share the usual point budget.
    const DiagonalCurve far({4, 0, 0, 0.5, 0.5, 1000, 1}, 100);
    // At 65000 points per unit of x, a width of 1000 would ask for 65 million.
    EXPECT_LE(far.polylineX.size(), 65000u + 16u);
    EXPECT_TRUE(std::isfinite(far.valueAt(0.25)));
}
