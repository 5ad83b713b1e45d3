/*
 * Checks a threshold that turns a position x into a share of a maximum along one ramp, or along
 * two when FourPoints is set, and that can start at zero or at full. Hand-worked tables fix the
 * scalar multiplier first, and the last test then uses that scalar result as the reference for the
 * four-lane overload. Equality is checked separately for int and double points, with the right
 * pair counting when four points are in use. The thresholds are built through two constructors,
 * whose argument order is bottom before top and left before right.
 */
#include "kxengine/params/fourpointthreshold.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace {

using kxengine::FourPointThreshold;
using IntThreshold = FourPointThreshold<int>;
using RealThreshold = FourPointThreshold<double>;

// The number of arguments decides FourPoints: two points clear it and four points set it. The
// short form still gives the right pair a defined value of 0.
TEST(FourPointThreshold, ConstructorsSetPointsAndFlags)
{
    const IntThreshold two(0, 75, true);
    EXPECT_EQ(two.BottomLeft, 0);
    EXPECT_EQ(two.TopLeft, 75);
    EXPECT_EQ(two.BottomRight, 0);
    EXPECT_EQ(two.TopRight, 0);
    EXPECT_TRUE(two.StartsAtFull);
    EXPECT_FALSE(two.FourPoints);

    const IntThreshold four(20, 80, 2000, 1200, false);
    EXPECT_EQ(four.BottomRight, 2000);
    EXPECT_EQ(four.TopRight, 1200);
    EXPECT_FALSE(four.StartsAtFull);
    EXPECT_TRUE(four.FourPoints);
}

// Inside a ramp the result is the maximum times the distance from the bottom point, divided by the
// ramp's width. For points 20 and 80 at x = 50 with maximum 10, that is 10 * 30 / 60 = 5.
TEST(FourPointThreshold, MultiplierFollowsTheRamps)
{
    const IntThreshold rising(20, 80, false);
    const IntThreshold rise4(20, 80, 2000, 1200, false);
    const IntThreshold falling(80, 20, true);
    const IntThreshold fall4(80, 20, 1200, 2000, true);
    // Both right points sit at 500, so the second ramp has no width. A lookup at exactly 500 has
    // to return the plateau value and not divide by zero.
    const IntThreshold sharedRight(20, 80, 500, 500, false);
    const IntThreshold sharedRightFull(80, 20, 500, 500, true);
    const IntThreshold panel(60, 0, false); // what the editing panel writes

    struct Case {
        const char* name;
        IntThreshold t;
        float x;
        float maxValue;
        float expected;
    };
    // On the second ramp of rise4, x = 1600 lies halfway between 1200 and 2000, so 10 becomes 5.
    // On its first ramp, x = 35 is a quarter of the way from 20 to 80, so 4 becomes 1. Lookups at
    // the points themselves fix which side of each boundary they belong to. In the panel rows the
    // top point is 0, so the result is full from zero on although StartsAtFull is false.
    const Case cases[] = {
        {"below the ramp", rising, 0.f, 10.f, 0.f},
        {"at bottom left", rising, 20.f, 10.f, 0.f},
        {"midpoint of the first ramp", rising, 50.f, 10.f, 5.f},
        {"at top left", rising, 80.f, 10.f, 10.f},
        {"far right, two points", rising, 5000.f, 10.f, 10.f},
        {"negative maximum keeps its sign", rising, 50.f, -8.f, -4.f},
        {"four points, plateau", rise4, 600.f, 10.f, 10.f},
        {"four points, at top right", rise4, 1200.f, 10.f, 10.f},
        {"four points, second ramp midpoint", rise4, 1600.f, 10.f, 5.f},
        {"four points, at bottom right", rise4, 2000.f, 10.f, 0.f},
        {"four points, past bottom right", rise4, 2500.f, 10.f, 0.f},
        {"four points, first ramp", rise4, 35.f, 4.f, 1.f},
        {"right pair equal to x, rising", sharedRight, 500.f, 10.f, 10.f},
        {"starts at full, left", falling, 0.f, 10.f, 10.f},
        {"starts at full, at top left", falling, 20.f, 10.f, 10.f},
        {"starts at full, falling midpoint", falling, 50.f, 10.f, 5.f},
        {"starts at full, at bottom left", falling, 80.f, 10.f, 0.f},
        {"starts at full, right", falling, 900.f, 10.f, 0.f},
        {"starts at full, rising midpoint", fall4, 1600.f, 10.f, 5.f},
        {"starts at full, at top right", fall4, 2000.f, 10.f, 10.f},
        {"starts at full, past top right", fall4, 3000.f, 10.f, 10.f},
        {"right pair equal to x, full start", sharedRightFull, 500.f, 10.f, 0.f},
        {"panel values: full at zero", panel, 0.f, 10.f, 10.f},
        {"panel values: full at 2000", panel, 2000.f, 10.f, 10.f},
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(c.t.multiplierAt(c.x, c.maxValue), c.expected) << c.name;
    }
}

TEST(FourPointThreshold, IntEqualityIsSymmetric)
{
    const IntThreshold base(20, 80, 2000, 1200, false);
    // Copied from base with its right pair intact, so these two differ in the flag alone.
    IntThreshold twoPoints = base;
    twoPoints.FourPoints = false;

    struct Case {
        const char* name;
        IntThreshold a;
        IntThreshold b;
        bool equal;
    };
    IntThreshold otherRight = twoPoints;
    otherRight.BottomRight = 5;
    IntThreshold otherRight4 = base;
    otherRight4.TopRight = 1100;
    IntThreshold otherLeft = twoPoints;
    otherLeft.TopLeft = 81;
    IntThreshold otherStart = base;
    otherStart.StartsAtFull = true;

    // The right pair is ignored when both sides use two points, and a differing flag is enough to
    // make them unequal.
    const Case cases[] = {
        {"identical", base, base, true},
        {"two points, right pair differs", twoPoints, otherRight, true},
        {"four points, right pair differs", base, otherRight4, false},
        {"left pair differs", twoPoints, otherLeft, false},
        {"only one side uses four points", base, twoPoints, false},
        {"start flag differs", base, otherStart, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.a == c.b, c.equal) << c.name;
        // Swapping the operands catches a comparison that looks at FourPoints on one side alone.
        EXPECT_EQ(c.b == c.a, c.equal) << c.name << " (swapped)";
        EXPECT_EQ(c.a != c.b, !c.equal) << c.name;
    }
}

// Points of type double are compared with a small tolerance, between 1e-11 and 1e-9. NaN must
// still count as different, so the test has to be "close enough" and not "not too far apart".
TEST(FourPointThreshold, RealEqualityToleratesTinyDifferences)
{
    struct Case {
        const char* name;
        double shift;
        bool equal;
    };
    const Case cases[] = {
        {"1e-11 apart", 1e-11, true},
        {"1e-9 apart", 1e-9, false},
        {"NaN", std::numeric_limits<double>::quiet_NaN(), false},
    };
    for (const Case& c : cases) {
        // Four points are needed here, since with two the shifts of the right pair would be
        // ignored.
        const RealThreshold a(0.5, 1.0, 2.0, 1.5, false);
        for (int point = 0; point < 4; ++point) {
            RealThreshold b = a;
            // Addresses of the four members let one loop shift each point in turn.
            double* p[] = {&b.BottomLeft, &b.TopLeft, &b.BottomRight, &b.TopRight};
            *p[point] = std::isnan(c.shift) ? c.shift : *p[point] + c.shift;
            EXPECT_EQ(a == b, c.equal) << c.name << ", point " << point;
            EXPECT_EQ(b == a, c.equal) << c.name << ", point " << point << " (swapped)";
        }
    }

    RealThreshold twoPoints(0.5, 1.0, false);
    RealThreshold far = twoPoints;
    far.TopRight = 9.0;
    EXPECT_EQ(twoPoints, far) << "unused right pair";
}

} // namespace

// The vector overload must match the scalar one exactly, lane by lane, including where
// neighbouring lanes fall in different parts of the curve.
TEST(FourPointThreshold, FourLanesGiveTheScalarValues)
{
    const IntThreshold thresholds[] = {
        IntThreshold(20, 80, false),         IntThreshold(20, 80, 2000, 1200, false),
        IntThreshold(80, 20, true),          IntThreshold(80, 20, 1200, 2000, true),
        IntThreshold(20, 80, 500, 500, false), IntThreshold(80, 20, 500, 500, true),
        IntThreshold(60, 0, false),          IntThreshold(30, 30, false),
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Every point, its neighbours, both ramps, far values and NaN.
    const float xs[] = {-5.f, 0.f, 19.f, 20.f, 21.f, 30.f, 50.f, 79.5f, 80.f, 81.f, 499.f, 500.f, 501.f,
                        1199.f, 1200.f, 1201.f, 1600.f, 1999.9f, 2000.f, 2000.1f, 5000.f, nan};
    const float values[] = {10.f, -8.f, 3.3f, 0.f};
    for (const IntThreshold& t : thresholds) {
        // The window slides by one, so 22 positions give 19 overlapping groups of four. Most
        // positions thus pass through several lanes, and one group can hold values from both ramps
        // and the plateau.
        for (std::size_t i = 0; i + 3 < sizeof xs / sizeof xs[0]; ++i) {
            for (const float v : values) {
                const kxengine::vfloat x{xs[i], xs[i + 1], xs[i + 2], xs[i + 3]};
                // Each lane gets its own maximum. For v = 10 they are 10, -10, 20 and 11, so a
                // maximum taken from the wrong lane shows up.
                const kxengine::vfloat m{v, -v, 2.f * v, v + 1.f};
                const kxengine::vfloat lanes = t.multiplierAt(x, m);
                for (int k = 0; k < 4; ++k) {
                    const float scalar = t.multiplierAt(x[k], m[k]);
                    // NaN does not equal itself, so two NaN results are accepted as a match by a
                    // separate test.
                    EXPECT_TRUE(lanes[k] == scalar || (std::isnan(lanes[k]) && std::isnan(scalar)))
                        << t.BottomLeft << "/" << t.TopLeft << "/" << t.BottomRight << "/" << t.TopRight << " at "
                        << x[k] << ": " << lanes[k] << " vs " << scalar;
                }
            }
        }
    }
}
