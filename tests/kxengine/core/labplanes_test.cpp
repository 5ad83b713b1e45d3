/*
 * Checks the three-plane image buffer: its memory layout, copies, release and reallocation,
 * degenerate sizes and the clipped square average. A shared fill gives the planes related but
 * different values, so the copy and average tests can tell one plane from another. The average
 * test recomputes each mean with plain loops over a hand-written pixel range and compares the
 * results.
 */
#include "kxengine/core/labplanes.h"

#include <gtest/gtest.h>

#include <climits>
#include <new>

using kxengine::LabPlanes;

namespace {

// For widths up to 100 the value 100 * y + x is unique per pixel: row 2, column 3 holds 203 in L,
// -203 in a and 406 in b.
void fill(LabPlanes& lab)
{
    for (int y = 0; y < lab.height; ++y)
        for (int x = 0; x < lab.width; ++x) {
            lab.L[y][x] = float(100 * y + x);
            lab.a[y][x] = float(-(100 * y + x));
            lab.b[y][x] = float(2 * (100 * y + x));
        }
}

} // namespace

TEST(LabPlanesTest, PlanesAreOneContiguousBlock)
{
    LabPlanes lab(5, 3, true);
    const int n = 5 * 3;
    // With n = 15, plane b starts at 30 and its row 2 at 30 + 2 * 5 = 40.
    EXPECT_EQ(lab.L[0], lab.data);
    EXPECT_EQ(lab.a[0], lab.data + n);
    EXPECT_EQ(lab.b[2], lab.data + 2 * n + 2 * 5);
    for (int i = 0; i < 3 * n; ++i) {
        ASSERT_EQ(lab.data[i], 0.f);
    }
}

TEST(LabPlanesTest, CopiesAndClear)
{
    LabPlanes lab(4, 3);
    fill(lab);
    LabPlanes copy(lab);
    EXPECT_NE(copy.data, lab.data);
    EXPECT_EQ(copy.b[2][3], lab.b[2][3]);

    LabPlanes other(4, 3, true);
    other.copyFrom(lab);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) {
            EXPECT_EQ(other.L[y][x], lab.L[y][x]);
            EXPECT_EQ(other.a[y][x], lab.a[y][x]);
            EXPECT_EQ(other.b[y][x], lab.b[y][x]);
        }
    other.clear();
    EXPECT_EQ(other.b[2][3], 0.f);
}

TEST(LabPlanesTest, FreeAndReallocateKeepSize)
{
    LabPlanes lab(6, 2);
    lab.freeBuffers();
    EXPECT_EQ(lab.data, nullptr);
    EXPECT_EQ(lab.width, 6);
    lab.freeBuffers();  // twice is harmless
    lab.reallocate();
    EXPECT_EQ(lab.height, 2);
    lab.L[1][5] = 1.f;  // usable again
    EXPECT_EQ(lab.data[6 + 5], 1.f);
}

TEST(LabPlanesTest, EmptyAndImpossibleSizes)
{
    LabPlanes empty(0, 0);
    empty.clear();
    // Starting from 1 shows that the call really writes zeros for an empty image.
    float l = 1, a = 1, b = 1;
    empty.getSquareAverage(l, a, b, 0, 0, 3);
    EXPECT_EQ(l + a + b, 0.f);
    EXPECT_THROW(LabPlanes(-1, 4), std::bad_alloc);
    EXPECT_THROW(LabPlanes(INT_MAX, INT_MAX), std::bad_alloc);
}

TEST(LabPlanesTest, SquareAverage)
{
    LabPlanes lab(10, 8);
    fill(lab);
    struct Case {
        const char* name;
        int x, y, size;
        int x0, x1, y0, y1;  // inclusive range expected to count; x0 > x1 means none
    };
    // The expected window starts at x - size / 2 and spans size pixels before clipping: size 4 at
    // 5 covers 3 to 6, and size 5 at x = 9 covers 7 to 11, cut to 7 to 9.
    const Case cases[] = {
        {"corner, size 3", 0, 0, 3, 0, 1, 0, 1},
        {"even size 4 at 5,5", 5, 5, 4, 3, 6, 3, 6},
        {"size 1", 7, 2, 1, 7, 7, 2, 2},
        {"far outside", -10, -10, 3, 1, 0, 1, 0},
        {"bottom-right edge", 9, 7, 5, 7, 9, 5, 7},
        {"zero size", 4, 4, 0, 1, 0, 1, 0},
        {"huge size", 4, 4, INT_MAX, 0, 9, 0, 7},
    };
    for (const Case& c : cases) {
        double sL = 0, sA = 0, sB = 0;
        int n = 0;
        for (int y = c.y0; y <= c.y1; ++y)
            for (int x = c.x0; x <= c.x1; ++x) {
                sL += lab.L[y][x], sA += lab.a[y][x], sB += lab.b[y][x];
                ++n;
            }
        float l, a, b;
        lab.getSquareAverage(l, a, b, c.x, c.y, c.size);
        EXPECT_FLOAT_EQ(l, n ? float(sL / n) : 0.f) << c.name;
        EXPECT_FLOAT_EQ(a, n ? float(sA / n) : 0.f) << c.name;
        EXPECT_FLOAT_EQ(b, n ? float(sB / n) : 0.f) << c.name;
    }
}

// Both images hold 12 samples, so comparing totals would not notice the different shape.
TEST(LabPlanesTest, CopyFromOtherSizeIsFatal)
{
    LabPlanes lab(4, 3);
    LabPlanes other(3, 4);
    EXPECT_DEATH(lab.copyFrom(other), "other.width == width");
}
