/*
 * Exercises the parts that curve classes share: reading the kind from a list, sanitizing lists,
 * finding a polyline segment through the bucket index, and filling the highlight compression
 * table. Curves are built from a flat list, kind first, and queried through valueAt or valuesAt.
 * The index test compares lookups with a linear scan of the curve's own polyline arrays, and the
 * table tests recompute the formula in double precision. Order matters in the overflow test, since
 * a curve reports its first lookup outside the index and stays silent afterwards.
 */
#include "kxengine/curves/curve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "kxengine/LUT.h"
#include "kxengine/curves/diagonalcurve.h"
#include "kxengine/curves/flatcurve.h"
#include "curvetesting.h"

using namespace kxengine;
using curvetesting::printedBy;

namespace {

// Polyline value by a plain scan: the segment whose start is the last point
// at or below t.
double scanPolyline(const Curve& c, double t)
{
    const std::vector<double>& x = c.polylineX;
    const std::vector<double>& y = c.polylineY;
    std::size_t i = 0;
    // Stopping at i + 2 keeps i + 1 a valid index and lets the last segment extend past its end. A
    // t below the first point leaves i at 0, so the first segment extends downwards.
    while (i + 2 < x.size() && x[i + 1] <= t) {
        ++i;
    }
    return y[i] + (t - x[i]) * (y[i + 1] - y[i]) / (x[i + 1] - x[i]);
}

} // namespace

TEST(CurveKind, FirstElementIsTruncatedTowardZero)
{
    struct Row {
        const char* name;
        double kind;
        DiagonalCurveKind expected;
    };
    const Row rows[] = {
        {"1.9 reads as spline", 1.9, DiagonalCurveKind::CubicSpline},
        {"-0.5 reads as linear", -0.5, DiagonalCurveKind::Linear},
        {"0.5 reads as linear", 0.5, DiagonalCurveKind::Linear},
        {"4.99 reads as Catmull-Rom", 4.99, DiagonalCurveKind::CatmullRom},
        {"-1.5 reads as pass-through", -1.5, DiagonalCurveKind::PassThrough},
        {"a huge value is no kind", 1e300, DiagonalCurveKind::PassThrough},
    };
    for (const Row& row : rows) {
        // Three points off the diagonal keep the kind visible: two points would turn the curve
        // into Linear, and points on the diagonal would make it pass-through whatever the first
        // element says.
        const DiagonalCurve c({row.kind, 0.0, 0.2, 0.5, 0.4, 1.0, 0.8}, 100);
        EXPECT_EQ(c.kind, row.expected) << row.name;
    }
    EXPECT_EQ(curveKindOf(-0.99), 0);
    EXPECT_EQ(curveKindOf(3.7), 3);
    EXPECT_NE(curveKindOf(std::numeric_limits<double>::quiet_NaN()), 1);
}

TEST(CurveValuesAt, FollowsValueAtAndTheInputSize)
{
    const DiagonalCurve c({0, 0.0, 0.2, 1.0, 0.6}, 100);
    // Stale values and a wrong size go in to show that the output is resized: ten elements must
    // become none here, and eight must become five below.
    std::vector<double> ys(10, 7.0);
    c.valuesAt({}, ys);
    EXPECT_TRUE(ys.empty());

    const std::vector<double> xs = {0.0, 0.25, 0.5, 1.0, 2.0};
    ys.assign(8, 7.0);
    c.valuesAt(xs, ys);
    ASSERT_EQ(ys.size(), xs.size());
    for (std::size_t i = 0; i < xs.size(); ++i) {
        EXPECT_DOUBLE_EQ(ys[i], c.valueAt(xs[i]));
    }
    EXPECT_DOUBLE_EQ(ys[1], 0.3);

    // A point takes four numbers here, so the list holds (0, 0.2) and (1, 0.8). With the other two
    // numbers at 0 the curve is straight between them, giving 0.2 + 0.25 * 0.6 = 0.35.
    const FlatCurve f({1, 0.0, 0.2, 0, 0, 1.0, 0.8, 0, 0}, false, 100);
    std::vector<double> fy;
    f.valuesAt(xs, fy);
    ASSERT_EQ(fy.size(), xs.size());
    EXPECT_DOUBLE_EQ(fy[1], 0.35);
}

TEST(CurveReadControlPoint, OutsideThePointsGivesMinusOne)
{
    const DiagonalCurve linear({0, 0.0, 0.1, 0.5, 0.7, 1.0, 0.9}, 100);
    const DiagonalCurve parametric({2, 0.25, 0.5, 0.75, 10, 0, 0, 0}, 100);
    ASSERT_EQ(linear.controlPointCount(), 3);
    ASSERT_EQ(parametric.controlPointCount(), 0);

    double x = 0, y = 0;
    linear.readControlPoint(1, x, y);
    EXPECT_EQ(x, 0.5);
    EXPECT_EQ(y, 0.7);

    struct Row {
        const char* name;
        const Curve& curve;
        int index;
    };
    const Row rows[] = {
        {"index -1", linear, -1},
        {"index N", linear, 3},
        {"parametric curve", parametric, 0},
    };
    for (const Row& row : rows) {
        // Resetting the outputs shows that the -1 was written by this row's call.
        x = y = 0;
        row.curve.readControlPoint(row.index, x, y);
        EXPECT_EQ(x, -1.0) << row.name;
        EXPECT_EQ(y, -1.0) << row.name;
    }
}

TEST(SanitizeCurvePoints, NormalisesListsAsDocumented)
{
    struct Row {
        const char* name;
        std::vector<double> in;
        std::vector<double> out;
        bool replaced;
    };
    // The result flag means the list was replaced by {0}. Unordered splits are repaired in place,
    // with 0.3, 0.5, 0.5 becoming 0.25, 0.5, 0.75, and still return false.
    const Row rows[] = {
        {"empty", {}, {0}, true},
        {"single kind", {3}, {0}, true},
        {"single zero", {0}, {0}, true},
        {"even size", {1, 0, 0, 1}, {0}, true},
        {"unordered splits", {2, 0.3, 0.5, 0.5, 0, 0, 0, 0}, {2, 0.25, 0.5, 0.75, 0, 0, 0, 0}, false},
        {"short parametric", {2, 0.25, 0.5, 0.75, 0, 0, 0}, {0}, true},
        {"unknown kind untouched", {5, 0, 0, 1, 1}, {5, 0, 0, 1, 1}, false},
        {"good parametric untouched", {2, 0.2, 0.5, 0.8, 1, 2, 3, 4, 50}, {2, 0.2, 0.5, 0.8, 1, 2, 3, 4, 50}, false},
    };
    for (const Row& row : rows) {
        std::vector<double> list = row.in;
        EXPECT_EQ(sanitizeCurvePoints(list), row.replaced) << row.name;
        EXPECT_EQ(list, row.out) << row.name;
    }
}

TEST(ExpToeSegment, MatchesItsClosedFormAndEndSlopes)
{
    // m1 = 2, m2 = 0: k = 1, l = 3, E(x) = (2 - x) x^3.
    for (double x : {0.1, 0.25, 0.5, 0.8, 1.0}) {
        EXPECT_NEAR(expToeSegment(x, 2.0, 0.0), (2.0 - x) * x * x * x, 1e-14) << x;
    }
    EXPECT_NEAR(expToeSegment(0.5, 2.0, 0.0), 0.1875, 1e-15);
    EXPECT_EQ(expToeSegment(0.0, 2.0, 0.0), 0.0);

    // Other shapes still run from (0, 0) to (1, 1) with slope m2 at 0 and m1 at 1.
    struct Row {
        double m1, m2;
    };
    for (const Row& r : {Row{2.0, 0.5}, Row{3.0, 0.2}, Row{1.5, 0.0}}) {
        const double h = 1e-6;
        EXPECT_NEAR(expToeSegment(1.0, r.m1, r.m2), 1.0, 1e-13);
        EXPECT_EQ(expToeSegment(0.0, r.m1, r.m2), 0.0);
        EXPECT_NEAR((expToeSegment(1.0, r.m1, r.m2) - expToeSegment(1.0 - h, r.m1, r.m2)) / h, r.m1, 1e-4);
        EXPECT_NEAR(expToeSegment(h, r.m1, r.m2) / h, r.m2, 1e-4);
    }
}

TEST(SegmentIndex, LookupsAgreeWithAPlainScanOfThePolyline)
{
    // The sizes select 10, 100 and 1000 buckets in turn, so coarse and fine indexes are both
    // covered.
    for (int size : {40, 300, 1000}) {
        const DiagonalCurve c({3, 0.0, 0.0, 0.2, 0.5, 0.6, 0.55, 0.85, 0.9, 1.0, 1.0}, size);
        ASSERT_EQ(c.kind, DiagonalCurveKind::Nurbs);
        ASSERT_EQ(c.segmentIndex.size(), c.bucketCount + 2u);
        for (int i = 0; i <= 1000; ++i) {
            // The offset moves samples off the multiples of 0.001, where bucket edges lie for the
            // three sizes. It also pushes the last sample to 1.00037, which the check below drops.
            const double t = i / 1000.0 + 0.00037;
            if (t > 1.0) {
                break;
            }
            EXPECT_NEAR(c.valueAt(t), scanPolyline(c, t), 1e-12) << "size " << size << " t " << t;
        }
    }
}

TEST(SegmentIndex, QueriesJustBelowZeroExtendTheFirstSegment)
{
    const DiagonalCurve c({3, 0.0, 0.1, 0.4, 0.6, 1.0, 1.0}, 1000);
    ASSERT_EQ(c.bucketCount, 1000);
    const double slope = (c.polylineY[1] - c.polylineY[0]) / (c.polylineX[1] - c.polylineX[0]);
    // Half a bucket below zero, with buckets 0.001 wide. The value must continue the first
    // segment's slope, neither held at the first y nor returned as the bare query.
    const double t = -0.0005;
    EXPECT_NEAR(c.valueAt(t), c.polylineY[0] + (t - c.polylineX[0]) * slope, 1e-15);
}

TEST(SegmentIndex, QueriesOutsideTheIndexReturnTheQueryAndReportOnce)
{
    const DiagonalCurve c({3, 0.0, 0.1, 0.4, 0.6, 1.0, 1.0}, 1000);
    double first = 0;
    // This has to be the curve's first lookup outside the index, because an earlier one would use
    // up the single report.
    const std::string out = printedBy([&] { first = c.valueAt(-0.5); });
    EXPECT_EQ(first, -0.5);
    EXPECT_NE(out.find("OVERFLOW: hash #"), std::string::npos) << out;
    EXPECT_NE(out.find("-0.50000000"), std::string::npos) << out;

    // Lookups run per pixel: later overflows stay silent.
    const std::string later = printedBy([&] {
        for (int i = 0; i < 1000; ++i) {
            EXPECT_EQ(c.valueAt(-0.5 - i), -0.5 - i);
        }
        EXPECT_EQ(c.valueAt(5.0), 5.0);
        EXPECT_TRUE(std::isnan(c.valueAt(std::numeric_limits<double>::quiet_NaN())));
        EXPECT_EQ(c.valueAt(1e300), 1e300);
    });
    EXPECT_TRUE(later.empty()) << later;
}

TEST(SegmentIndex, TheLastBucketHoldsTheLastLevel)
{
    // 1 + step <= t < 1 + 2 step lands on the sentinel point itself.
    const DiagonalCurve c({3, 0.0, 0.1, 0.4, 0.6, 1.0, 0.8}, 1000);
    // With 1000 buckets, 1.0015 falls in bucket 1001, the last of the index's 1002 entries, and
    // 1.0005 in bucket 1000, on the flat run between the last point and the sentinel.
    EXPECT_EQ(c.valueAt(1.0015), 0.8);
    EXPECT_NEAR(c.valueAt(1.0005), 0.8, 1e-15);
}

TEST(FillHighlightCompression, WithoutCompressionEveryEntryIsTheMultiplier)
{
    LUT<float> table(65536, LUT_CLIP_BELOW | LUT_CLIP_ABOVE);
    fillHighlightCompression(1.0, 0.0, 50.0, table);
    EXPECT_EQ(table.getClip(), LUT_CLIP_BELOW);
    ASSERT_EQ(table.getSize(), 65536u);
    for (int i = 0; i < 65536; i += 97) {
        ASSERT_EQ(table[i], 2.0f) << i;
    }
    // The stride of 97 ends at 65475, so the last entry needs its own check.
    EXPECT_EQ(table[65535], 2.0f);
}

TEST(FillHighlightCompression, CompressesAboveTheShoulderOnly)
{
    struct Row {
        double exposure, compression, threshold;
    };
    for (const Row& r : {Row{0.5, 50, 40}, Row{-1.0, 80, 0}, Row{0.0, 100, 100}, Row{2.0, 30, -50}}) {
        LUT<float> table(65536, 0);
        fillHighlightCompression(r.exposure, r.compression, r.threshold, table);

        const double scale = static_cast<float>(std::pow(2.0, r.exposure));
        const double comp =
            static_cast<float>((r.exposure > 0 ? r.compression * (r.exposure + 1) : r.compression) / 100.0);
        // For exposure 2 and threshold -50 this is -0.25 * 65536 / 4 + 0.1 = -4095.9, so that row
        // compresses from entry 0. In these rows the 0.1 also keeps the shoulder off whole
        // numbers, so i - shoulder is nonzero in the division below.
        const double shoulder =
            static_cast<float>(r.threshold / 200.0 * (scale > 1 ? 65536.0 / scale : 65536.0) + 0.1);
        const double range = 65536.0 - shoulder;

        double previousExposed = -1.0;
        for (int i = 0; i < 65536; ++i) {
            // As i nears the shoulder, log1p(r * scale) / r tends to scale, so the two branches
            // meet without a jump.
            const double expected = i < shoulder ? scale
                                                 : std::log1p((i - shoulder) * comp / range * scale) /
                                                       ((i - shoulder) * comp / range);
            // The first compressed entry is computed in single precision.
            const double tolerance = i == static_cast<int>(std::floor(shoulder + 1)) ? 1e-2 : 2e-6;
            ASSERT_NEAR(table[i], expected, tolerance * expected) << "exposure " << r.exposure << " i " << i;
            // The multiplier falls, the exposed value still rises (past the
            // single-precision entry).
            const double exposed = static_cast<double>(table[i]) * i;
            if (tolerance < 1e-3) {
                ASSERT_GE(exposed, previousExposed * (1 - 1e-6)) << i;
            }
            previousExposed = exposed;
        }
    }
}

TEST(FillHighlightCompression, SmallAndEmptyTablesAreSafe)
{
    LUT<float> empty;
    fillHighlightCompression(1.0, 50.0, 10.0, empty);
    EXPECT_EQ(empty.getSize(), 0u);

    // Indices past the end land on the last entry: it holds the value of 65535.
    LUT<float> small(100, 0);
    fillHighlightCompression(0.0, 100.0, 0.0, small);
    // r is just under 1 for index 65535, so the last entry must be about log 2 = 0.693, not the
    // milder value that index 99 itself would give.
    const double comp = 1.0, shoulder = static_cast<float>(0.1), range = 65536.0 - shoulder;
    const double r = (65535 - shoulder) * comp / range;
    EXPECT_NEAR(small[99], std::log1p(r) / r, 1e-6);
    EXPECT_EQ(small[0], 1.0f);
}
