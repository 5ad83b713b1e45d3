// Colour gradients against colours worked out here in double precision: the
// end and flat colours, the blend along a segment, the gamut of the results,
// the hue arcs of the RGB gradient, and the table life cycle.
#include "kxengine/curves/colorgradientcurve.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "kxengine/colour/colortableset.h"
#include "kxengine/core/iccstore.h"
#include "kxengine/curves/curve.h"
#include "kxengine/curves/flatcurve.h"

using namespace kxengine;

namespace {

// Three components without a fixed meaning: RGB, XYZ or a row of the gradient's tables, depending
// on the function.
struct Triple {
    double a, b, c;
};

// HSV to RGB 0..65535, hue a fraction of a turn.
Triple rgbOfHsv(double h, double s, double v)
{
    // Wraps any hue into one turn, so −0.1 becomes 0.9.
    h -= std::floor(h);
    const double h6 = h * 6.0;
    // The remainder catches a hue that rounding has lifted to exactly 1, which would otherwise
    // give sector 6, one past the table.
    const int sector = static_cast<int>(std::floor(h6)) % 6;
    const double f = h6 - std::floor(h6);
    const double p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
    // One row per sixth of the circle. Hue 0.5 at full saturation gives sector 3 with f = 0, so p
    // = 0 and q = v = 1: cyan.
    const double table[6][3] = {{v, t, p}, {q, v, p}, {p, v, t}, {p, q, v}, {t, p, v}, {v, p, q}};
    return {table[sector][0] * 65535.0, table[sector][1] * 65535.0, table[sector][2] * 65535.0};
}

// Hue (fraction of a turn) of an RGB colour with some saturation.
double hueOfRgb(double r, double g, double b)
{
    // Undoes rgbOfHsv() for the hue. The channels must not all be equal, as d would then be 0. For
    // cyan, green is found as the maximum first: (65535 − 0) / 65535 + 2 = 3, and a sixth of that
    // is 0.5.
    const double mx = std::max(r, std::max(g, b)), mn = std::min(r, std::min(g, b));
    const double d = mx - mn;
    double h;
    if (mx == r) {
        h = (g - b) / d;
    } else if (mx == g) {
        h = (b - r) / d + 2.0;
    } else {
        h = (r - g) / d + 4.0;
    }
    h /= 6.0;
    // Reds that lean to blue come out slightly negative and are moved to the end of the turn, just
    // below 1.
    return h < 0 ? h + 1.0 : h;
}

Triple times(const double m[3][3], const Triple& v)
{
    return {m[0][0] * v.a + m[0][1] * v.b + m[0][2] * v.c, m[1][0] * v.a + m[1][1] * v.b + m[1][2] * v.c,
            m[2][0] * v.a + m[2][1] * v.b + m[2][2] * v.c};
}

// Returns a pointer to rows of three doubles, the form in which times() and the XYZ gradient
// builders take a matrix.
const double (*sRgbToXyz())[3]
{
    return ICCStore::instance()->rgbToXyzMatrix("sRGB");
}

const double (*xyzToSRgb())[3]
{
    return ICCStore::instance()->xyzToRgbMatrix("sRGB");
}

// XYZ of the HSV colour in sRGB.
Triple xyzOfHsv(double h, double s, double v)
{
    return times(sRgbToXyz(), rgbOfHsv(h, s, v));
}

// The colour expected at a control point: y is the hue, and the brightness is the mean of x and
// 0.5, so x = 0.3 gives 0.4. The 0.5 goes with the last argument that the XYZ calls in these tests
// pass.
Triple pointColour(double x, double y, double saturation)
{
    return xyzOfHsv(y, saturation, (x + 0.5) * 0.5);
}

// Reads the three tables at one index. They must be filled, as the index is not checked here.
Triple entry(const ColorGradientCurve& g, int i)
{
    return {g.lut1[i], g.lut2[i], g.lut3[i]};
}

void expectNear(const Triple& got, const Triple& want, double tol)
{
    EXPECT_NEAR(got.a, want.a, tol);
    EXPECT_NEAR(got.b, want.b, tol);
    EXPECT_NEAR(got.c, want.c, tol);
}

struct Point {
    double x, y;
};

// Control points with zero tangents: straight segments between them.
std::vector<double> listOf(const std::vector<Point>& points, double kind = 1.0)
{
    // The list starts with the curve kind, followed by four numbers for each point, so two points
    // make nine numbers.
    std::vector<double> list{kind};
    for (const Point& p : points) {
        list.insert(list.end(), {p.x, p.y, 0.0, 0.0});
    }
    return list;
}

// A hue curve with two points and a shape of the test's choosing: the weight
// between the points is 3t − 1, so it runs from −1 to 2.
class OvershootCurve : public Curve {
public:
    OvershootCurve(double y0, double y1) : y0_(y0), y1_(y1)
    {
        // The gradient takes its end colours from the control points, so the base class's arrays
        // must be filled as well as valueAt().
        pointCount = 2;
        pointX.reset(new double[2]{0.0, 1.0});
        pointY.reset(new double[2]{y0, y1});
    }
    // At t = 0 the weight is −1 and at t = 1 it is 2. With y0 = 0.05 and y1 = 0.45 the curve runs
    // from −0.35 to 0.85 and meets its own points' heights at t = 1/3 and 2/3.
    double valueAt(double t) const override { return y0_ + (y1_ - y0_) * (3.0 * t - 1.0); }
    void valuesAt(const std::vector<double>& xs, std::vector<double>& ys) const override
    {
        ys.resize(xs.size());
        std::transform(xs.begin(), xs.end(), ys.begin(), [this](double x) { return valueAt(x); });
    }
    bool isPassThrough() const override { return false; }

private:
    double y0_, y1_;
};

// Not pass-through, yet without a single control point.
class PointlessCurve : public Curve {
public:
    double valueAt(double) const override { return 0.3; }
    void valuesAt(const std::vector<double>& xs, std::vector<double>& ys) const override
    {
        ys.assign(xs.size(), 0.3);
    }
    // Reporting pass-through would end the sampling for that reason, and the lack of points would
    // go untested.
    bool isPassThrough() const override { return false; }
};

// Converts back to sRGB and checks the smallest and largest channel. The tolerance is in units of
// the 0..65535 scale.
bool insideSRgb(const Triple& xyz, double tol)
{
    const Triple rgb = times(xyzToSRgb(), xyz);
    const double lo = std::min(rgb.a, std::min(rgb.b, rgb.c));
    const double hi = std::max(rgb.a, std::max(rgb.b, rgb.c));
    return lo >= -tol && hi <= 65535.0 + tol;
}

class ColorGradient : public ::testing::Test {
protected:
    // Runs once before the suite's first test, so the tables are ready for the colour conversions
    // in all of them.
    static void SetUpTestSuite() { ColorMath::initTables(); }
};

} // namespace

TEST_F(ColorGradient, OnePointGivesItsColourEverywhere)
{
    ColorGradientCurve g;
    // This first build sets the last position to 0.7, a value the one-point build below could not
    // produce by itself.
    g.buildFromControlPointsXyz(listOf({{0.1, 0.2}, {0.7, 0.4}}), sRgbToXyz(), 0.8f, 0.5f);
    ASSERT_DOUBLE_EQ(g.lastPointX, 0.7);

    g.buildFromControlPointsXyz(listOf({{0.3, 0.6}}), sRgbToXyz(), 0.8f, 0.5f);
    ASSERT_TRUE(g.isInUse());
    // With 501 entries, index i stands for position i / 500.
    ASSERT_EQ(g.lut1.getSize(), 501u);
    const Triple want = pointColour(0.3, 0.6, 0.8);
    for (int i = 0; i <= 500; i += 25) {
        SCOPED_TRACE(i);
        expectNear(entry(g, i), want, 0.05);
    }
    EXPECT_DOUBLE_EQ(g.firstPointX, 0.3);
    // A single point is never moved on to, so the last position stays.
    EXPECT_DOUBLE_EQ(g.lastPointX, 0.7);
}

TEST_F(ColorGradient, EqualHuesGiveTheFlatColourBetweenTheirPoints)
{
    ColorGradientCurve g;
    g.buildFromControlPointsXyz(listOf({{0.2, 0.3}, {0.8, 0.3}}), sRgbToXyz(), 0.8f, 0.5f);
    ASSERT_TRUE(g.isInUse());
    const Triple before = pointColour(0.2, 0.3, 0.8);
    const Triple flat = xyzOfHsv(0.3, 0.8, 0.5);
    const Triple after = pointColour(0.8, 0.3, 0.8);
    // Position 0.2 is index 100 and 0.8 is index 400. Each of these still belongs to the stretch
    // before it, so the colour changes at 101 and at 401.
    struct Row {
        int index;
        Triple want;
    };
    // Positions up to and including a point belong before it.
    const Row rows[] = {{0, before}, {100, before}, {101, flat}, {250, flat},
                        {400, flat}, {401, after}, {500, after}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.index);
        expectNear(entry(g, row.index), row.want, 0.05);
    }
    // b is the luminance Y. The brightnesses 0.35, 0.5 and 0.65 must give clearly different
    // values, or the rows above could not tell the three stretches apart.
    EXPECT_GT(std::fabs(flat.b - before.b), 1000.0);
    EXPECT_GT(std::fabs(flat.b - after.b), 1000.0);
}

TEST_F(ColorGradient, DifferentHuesBlendAlongTheSegment)
{
    ColorGradientCurve g;
    g.buildFromControlPointsXyz(listOf({{0.1, 0.1}, {0.9, 0.6}}), sRgbToXyz(), 0.9f, 0.5f);
    ASSERT_TRUE(g.isInUse());
    const Triple p0 = pointColour(0.1, 0.1, 0.9), p1 = pointColour(0.9, 0.6, 0.9);
    // Index 50 is the first point's position and still has its colour, so the blend starts at 51.
    // Steps of 7 end exactly on 450, the second point, where the weight is 1.
    for (int i = 51; i <= 450; i += 7) {
        SCOPED_TRACE(i);
        // The distance from the first point over the segment's length: index 250 gives (0.5 − 0.1)
        // / 0.8 = 0.5.
        const double w = (i / 500.0 - 0.1) / 0.8;
        // A blend of two colours of the space stays in it: the fit has
        // nothing to do, and only the Lab round trip's rounding remains.
        const Triple want{p0.a + w * (p1.a - p0.a), p0.b + w * (p1.b - p0.b), p0.c + w * (p1.c - p0.c)};
        expectNear(entry(g, i), want, 1.0);
    }
    expectNear(entry(g, 0), p0, 0.05);
    expectNear(entry(g, 500), p1, 0.05);
    EXPECT_DOUBLE_EQ(g.firstPointX, 0.1);
    EXPECT_DOUBLE_EQ(g.lastPointX, 0.9);
}

TEST_F(ColorGradient, OvershootingBlendsAreFittedIntoTheWorkingSpace)
{
    // Weights below 0 and above 1 push the blend out of the space (and some
    // components below zero); every stored colour must still be inside.
    const OvershootCurve curve(0.05, 0.45);
    ColorGradientCurve g;
    g.sampleHueCurveXyz(curve, sRgbToXyz(), 1.0f, 0.5f);
    ASSERT_TRUE(g.isInUse());
    int outsideBeforeFit = 0;
    // The points sit at x = 0 and 1, so their brightnesses are 0.25 and 0.75, both at full
    // saturation and thus on the edge of the space.
    const Triple p0 = pointColour(0.0, 0.05, 1.0), p1 = pointColour(1.0, 0.45, 1.0);
    // Index 0 lies on the first point and so has that point's colour instead of a blend.
    for (int i = 1; i <= 500; ++i) {
        SCOPED_TRACE(i);
        const double w = 3.0 * (i / 500.0) - 1.0;
        // Negative components are raised to 0 here, so the comparison below starts from a valid
        // XYZ.
        const Triple blend{std::max(0.0, p0.a + w * (p1.a - p0.a)), std::max(0.0, p0.b + w * (p1.b - p0.b)),
                           std::max(0.0, p0.c + w * (p1.c - p0.c))};
        if (!insideSRgb(blend, 0.0)) {
            ++outsideBeforeFit;
        }
        const Triple e = entry(g, i);
        EXPECT_TRUE(std::isfinite(e.a) && std::isfinite(e.b) && std::isfinite(e.c));
        EXPECT_TRUE(insideSRgb(e, 2.0));
        // Weights from 0 to 1, indexes 167 to 333, mix two colours of the space and stay inside
        // it. There the fit must leave the blend as it is.
        if (w >= 0.0 && w <= 1.0) {
            expectNear(e, blend, 1.0);
        }
    }
    // Guards the test itself: if few blends left the space, the checks above would pass without
    // the fit doing anything.
    EXPECT_GT(outsideBeforeFit, 100);
}

TEST_F(ColorGradient, RgbGradientTakesTheShorterArc)
{
    struct Row {
        const char* name;
        double from, to;
        Triple middle; // colour at the middle sample
        double arcLo, arcHi; // every hue lies in this arc (wrapping past 1)
    };
    // From 0.9 to 0.1 is 0.8 directly but only 0.2 across red, so the middle is hue 0 in either
    // direction. At half a turn both arcs are equally long, and the one without a wrap is
    // expected.
    const Row rows[] = {
        {"0.9 to 0.1 through red", 0.9, 0.1, {65535, 0, 0}, 0.9, 1.1},
        {"0.1 to 0.9 through red", 0.1, 0.9, {65535, 0, 0}, 0.9, 1.1},
        {"half a turn goes straight through cyan", 0.25, 0.75, {0, 65535, 65535}, 0.25, 0.75},
        {"a short arc without wrap", 0.2, 0.4, rgbOfHsv(0.3, 1, 1), 0.2, 0.4},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ColorGradientCurve g;
        g.buildFromControlPointsRgb(listOf({{0.0, row.from}, {1.0, row.to}}));
        ASSERT_TRUE(g.isInUse());
        expectNear(entry(g, 250), row.middle, 2.0);
        for (int i = 0; i <= 500; ++i) {
            const Triple c = entry(g, i);
            // Pure hues: one channel full, one empty.
            EXPECT_NEAR(std::max(c.a, std::max(c.b, c.c)), 65535.0, 0.5) << i;
            EXPECT_NEAR(std::min(c.a, std::min(c.b, c.c)), 0.0, 0.5) << i;
            double h = hueOfRgb(c.a, c.b, c.c);
            // Hues past red restart at 0, so 0.05 becomes 1.05 and fits the arc 0.9 to 1.1. In an
            // arc without a wrap, a hue that is too low is lifted above the upper end and fails
            // there.
            if (h < row.arcLo - 1e-4) {
                h += 1.0;
            }
            EXPECT_GE(h, row.arcLo - 1e-4) << i;
            EXPECT_LE(h, row.arcHi + 1e-4) << i;
        }
    }
}

TEST_F(ColorGradient, RgbSamplingLeavesThePointPositions)
{
    ColorGradientCurve g;
    g.buildFromControlPointsXyz(listOf({{0.2, 0.1}, {0.6, 0.5}}), sRgbToXyz(), 0.8f, 0.5f);
    // Uses other positions than the XYZ build, so an RGB build that recorded its own would show
    // 0.1 and 0.9.
    g.buildFromControlPointsRgb(listOf({{0.1, 0.3}, {0.9, 0.7}}));
    EXPECT_DOUBLE_EQ(g.firstPointX, 0.2);
    EXPECT_DOUBLE_EQ(g.lastPointX, 0.6);
}

TEST_F(ColorGradient, ListsThatGiveNoCurve)
{
    const std::vector<double> good = listOf({{0.1, 0.2}, {0.9, 0.8}});
    struct Row {
        const char* name;
        std::vector<double> list;
        // Separates two outcomes: a refused list leaves the earlier gradient untouched, while an
        // accepted one that yields a pass-through curve empties the tables.
        bool empties; // accepted, but the flat curve is pass-through
    };
    // Kind 0 is refused, yet 0.5 is accepted and only then acts as 0, giving a curve that is
    // pass-through. A hue of 0.5 at every point has the same effect with a valid kind.
    const Row rows[] = {
        {"empty list", {}, false},
        {"kind 0", listOf({{0.1, 0.2}}, 0.0), false},
        {"kind 2", listOf({{0.1, 0.2}}, 2.0), false},
        {"negative kind", listOf({{0.1, 0.2}}, -1.0), false},
        {"NaN kind", listOf({{0.1, 0.2}}, std::numeric_limits<double>::quiet_NaN()), false},
        {"kind 0.5 reads as 0", listOf({{0.1, 0.2}}, 0.5), true},
        {"every hue at the neutral level", listOf({{0.1, 0.5}, {0.9, 0.5}}), true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The XYZ and the RGB builders must treat these lists alike. Each starts from a good
        // gradient, so that there is something to keep or to empty.
        for (const bool xyz : {true, false}) {
            ColorGradientCurve g;
            if (xyz) {
                g.buildFromControlPointsXyz(good, sRgbToXyz(), 0.8f, 0.5f);
            } else {
                g.buildFromControlPointsRgb(good);
            }
            const Triple kept = entry(g, 123);
            if (xyz) {
                g.buildFromControlPointsXyz(row.list, sRgbToXyz(), 0.8f, 0.5f);
            } else {
                g.buildFromControlPointsRgb(row.list);
            }
            if (row.empties) {
                EXPECT_FALSE(g.isInUse());
                EXPECT_EQ(g.lut2.getSize(), 0u);
                EXPECT_EQ(g.lut3.getSize(), 0u);
            } else {
                ASSERT_TRUE(g.isInUse());
                // A tolerance of 0 asks for the identical values.
                expectNear(entry(g, 123), kept, 0.0);
            }
        }
    }
}

TEST_F(ColorGradient, SecondSamplingOverwritesInPlace)
{
    ColorGradientCurve g;
    g.buildFromControlPointsXyz(listOf({{0.1, 0.2}, {0.9, 0.8}}), sRgbToXyz(), 0.8f, 0.5f);
    // Remembers where the table lives; a rebuild must write into the same memory, so that a
    // pointer to it stays valid.
    const float* data = g.lut1.data;
    const Triple first = entry(g, 300);
    g.buildFromControlPointsXyz(listOf({{0.3, 0.6}}), sRgbToXyz(), 0.8f, 0.5f);
    EXPECT_EQ(g.lut1.data, data);
    expectNear(entry(g, 300), pointColour(0.3, 0.6, 0.8), 0.05);
    // Shows that the entry really changed, since an unchanged pointer would also fit a build that
    // did nothing.
    EXPECT_GT(std::fabs(entry(g, 300).a - first.a), 100.0);
}

TEST_F(ColorGradient, CurveWithoutControlPointsEmptiesTheTables)
{
    ColorGradientCurve g;
    g.buildFromControlPointsRgb(listOf({{0.1, 0.2}, {0.9, 0.8}}));
    ASSERT_TRUE(g.isInUse());
    // The curve claims to be in use but has no point to take a colour from. Unlike a refused list,
    // it must not leave the previous gradient in place.
    const PointlessCurve curve;
    g.sampleRgbCurve(curve);
    EXPECT_FALSE(g.isInUse());
    g.sampleHueCurveXyz(curve, sRgbToXyz(), 0.8f, 0.5f);
    EXPECT_FALSE(g.isInUse());
}

TEST_F(ColorGradient, ColorAtReadsTheTablesClampedAtTheEnds)
{
    ColorGradientCurve g;
    // Starting at −1 shows that an unbuilt gradient writes zeros instead of leaving the outputs
    // alone.
    float c1 = -1.f, c2 = -1.f, c3 = -1.f;
    g.colorAt(0.5f, c1, c2, c3);
    EXPECT_EQ(c1, 0.f);
    EXPECT_EQ(c2, 0.f);
    EXPECT_EQ(c3, 0.f);

    g.buildFromControlPointsRgb(listOf({{0.0, 0.0}, {1.0, 0.3}}));
    ASSERT_TRUE(g.isInUse());
    struct Row {
        float x;
        int index;
    };
    // A position times 500 is the index: 0.25 gives 125. Positions outside 0 to 1 take the nearer
    // end, and NaN reads the first entry.
    const Row rows[] = {{0.f, 0}, {0.25f, 125}, {1.f, 500}, {1.5f, 500}, {-0.5f, 0},
                        {std::numeric_limits<float>::quiet_NaN(), 0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.x);
        g.colorAt(row.x, c1, c2, c3);
        expectNear({c1, c2, c3}, entry(g, row.index), 1e-2);
    }
    // Half-way between two entries, the mean of both.
    g.colorAt(0.201f, c1, c2, c3);
    // 0.201 × 500 = 100.5, midway between these two entries. The tolerance of 0.5 leaves room for
    // the float position's rounding.
    const Triple lo = entry(g, 100), hi = entry(g, 101);
    expectNear({c1, c2, c3}, {(lo.a + hi.a) / 2, (lo.b + hi.b) / 2, (lo.c + hi.c) / 2}, 0.5);
}

TEST_F(ColorGradient, ClearEmptiesAndKeepsThePositions)
{
    ColorGradientCurve g;
    g.buildFromControlPointsXyz(listOf({{0.2, 0.1}, {0.6, 0.5}}), sRgbToXyz(), 0.8f, 0.5f);
    // Clearing empties the tables but not the recorded positions, so those alone do not tell
    // whether a gradient is present; isInUse() does.
    g.clear();
    EXPECT_FALSE(g.isInUse());
    EXPECT_EQ(g.lut2.getSize(), 0u);
    EXPECT_EQ(g.lut3.getSize(), 0u);
    EXPECT_DOUBLE_EQ(g.firstPointX, 0.2);
    EXPECT_DOUBLE_EQ(g.lastPointX, 0.6);
    // Usable again after clearing.
    g.buildFromControlPointsRgb(listOf({{0.2, 0.1}}));
    EXPECT_TRUE(g.isInUse());
}
