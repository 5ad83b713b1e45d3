/*
 * Checks how AppearancePlanes lays out its sample planes and who frees them. The planes follow
 * each other in one float block, and row tables point into it, so a sample is reached as
 * table[y][x]. The tests compare both routes to the same memory, copy between equal sizes, and
 * take over the buffers when the object gives up ownership.
 */
#include "kxengine/core/appearanceplanes.h"

#include <gtest/gtest.h>

#include <climits>
#include <new>

using kxengine::AppearancePlanes;

namespace {

// With x below 10 and y below 100, each sample gets its own value, so overlapping rows or planes
// would show: plane 2, y 1, x 3 holds offset + 2013.
void fill(AppearancePlanes& p, float offset)
{
    for (int plane = 0; plane < AppearancePlanes::planeCount; ++plane)
        for (int y = 0; y < p.height; ++y)
            for (int x = 0; x < p.width; ++x)
                p.rowTable(plane)[y][x] = offset + float(1000 * plane + 10 * y + x);
}

} // namespace

TEST(AppearancePlanesTest, OneBlockLayout)
{
    AppearancePlanes p(7, 3);
    ASSERT_TRUE(p.isOneBlock());
    const int n = 7 * 3;
    EXPECT_EQ(p.J[0], p.planes[0]);
    EXPECT_EQ(p.Q[0], p.planes[0] + n);
    // Plane 5, row 2 starts at 5 * 21 + 2 * 7 = 119 floats into the block.
    EXPECT_EQ(p.h[2], p.planes[0] + 5 * n + 2 * 7);
    for (int i = 1; i < AppearancePlanes::planeCount; ++i) {
        EXPECT_EQ(p.planes[i], nullptr);
    }
    // Every sample of every plane is its own.
    fill(p, 0.f);
    for (int plane = 0; plane < AppearancePlanes::planeCount; ++plane)
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 7; ++x)
                ASSERT_EQ(p.rowTable(plane)[y][x], float(1000 * plane + 10 * y + x));
}

TEST(AppearancePlanesTest, CopyFromSameSize)
{
    AppearancePlanes source(4, 5), target(4, 5);
    fill(source, 0.5f);
    target.copyFrom(source);
    for (int plane = 0; plane < AppearancePlanes::planeCount; ++plane)
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 4; ++x)
                ASSERT_EQ(target.rowTable(plane)[y][x], source.rowTable(plane)[y][x]);
}

TEST(AppearancePlanesTest, NotOwnerLeavesBuffers)
{
    float* block = nullptr;
    float** tables[AppearancePlanes::planeCount] = {};
    {
        AppearancePlanes p(2, 2);
        block = p.planes[0];
        for (int i = 0; i < AppearancePlanes::planeCount; ++i) {
            tables[i] = p.rowTable(i);
        }
        // Set before the scope ends, since the destructor reads it; the pointers saved above are
        // then the last way to reach the memory.
        p.notOwner = true;
    }
    // Still ours to use (the sanitizer build catches a use after free) and free.
    tables[5][1][1] = 42.f;
    // Plane 5, y 1, x 1 of a 2 by 2 image: 5 * 4 + 1 * 2 + 1 = 23.
    EXPECT_EQ(block[5 * 4 + 3], 42.f);
    delete[] block;
    for (float** t : tables) {
        delete[] t;
    }
}

TEST(AppearancePlanesTest, ImpossibleSizesThrow)
{
    EXPECT_THROW(AppearancePlanes(-2, 3), std::bad_alloc);
    EXPECT_THROW(AppearancePlanes(INT_MAX, INT_MAX), std::bad_alloc);
    AppearancePlanes empty(0, 0);
    empty.copyFrom(AppearancePlanes(0, 0));
}
