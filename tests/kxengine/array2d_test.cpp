/*
 * Checks that a plane's row pointers and its sample storage stay in step through construction,
 * resizing, copying, moving and freeing. An owning plane keeps its rows inside one block of
 * samples, which expectRowsAtStride verifies, while a sharing plane has no samples and points at
 * the caller's rows. The death tests match the text of a failed assertion, so they need a build in
 * which assertions are active.
 */
#include "kxengine/array2D.h"

#include <gtest/gtest.h>

#include <limits>
#include <new>
#include <vector>

using kxengine::array2D;
using kxengine::array2DGroup;
using kxengine::ARRAY2D_SHARE_ROWS;
using kxengine::ARRAY2D_ZERO_FILL;

namespace {

// Row i has to start at offset + i * width, so the rows follow one another without padding after
// the offset.
void expectRowsAtStride(const array2D<float>& a, std::ptrdiff_t offset)
{
    for (std::size_t i = 0; i < a.rows.size(); ++i) {
        EXPECT_EQ(a.rows[i], a.samples.data() + offset + std::ptrdiff_t(i) * a.width) << i;
    }
}

} // namespace

TEST(Array2D, OwningPlaneIsZeroedAndContiguous)
{
    for (unsigned flags : {0u, ARRAY2D_ZERO_FILL}) {
        const array2D<float> a(5, 3, flags);
        EXPECT_EQ(a.width, 5);
        EXPECT_EQ(a.getHeight(), 3);
        ASSERT_EQ(a.samples.size(), 15u);
        expectRowsAtStride(a, 0);
        for (float s : a.samples) {
            EXPECT_EQ(s, 0.f);
        }
    }
}

TEST(Array2D, CopiesTheCallersRows)
{
    std::vector<float> r0 = {1, 2, 3}, r1 = {4, 5, 6};
    float* source[] = {r0.data(), r1.data()};
    const array2D<float> a(3, 2, source, 0);
    ASSERT_EQ(a.samples.size(), 6u);
    expectRowsAtStride(a, 0);
    // Changing the source afterwards shows that the plane reads its own copy.
    r0[1] = 99;
    EXPECT_EQ(a[0][1], 2.f);
    EXPECT_EQ(a[1][2], 6.f);
}

TEST(Array2D, SharedRowsStayTheCallers)
{
    std::vector<float> r0 = {1, 2, 3}, r1 = {4, 5, 6};
    float* source[] = {r0.data(), r1.data()};
    {
        array2D<float> a(3, 2, source, ARRAY2D_SHARE_ROWS);
        EXPECT_TRUE(a.samples.empty());
        EXPECT_EQ(a[0], r0.data());
        EXPECT_EQ(a[1], r1.data());
        a[1][0] = 40;
        EXPECT_DEATH(a[2], "Assertion `\\(index >= 0\\) && \\(index < rows.size\\(\\)\\)' failed");
    }
    // The plane is gone, the caller's samples are not.
    EXPECT_EQ(r1[0], 40.f);
    EXPECT_EQ(r0[2], 3.f);
}

TEST(Array2D, ZeroHeightSourceIsNotRead)
{
    const array2D<float> a(4, 0, nullptr, 0);
    EXPECT_EQ(a.width, 4);
    EXPECT_EQ(a.getHeight(), 0);
}

TEST(Array2D, RowIndexOutsideThePlaneIsFatal)
{
    array2D<float> a(2, 2);
    EXPECT_DEATH(a[-1], "index >= 0");
    EXPECT_DEATH(a[2], "index < rows.size");
    const array2D<float>& c = a;
    EXPECT_DEATH(c[5], "index < rows.size");
}

TEST(Array2D, ResizePlacesRowsAfterTheOffset)
{
    array2D<float> a(2, 2);
    a.samples[3] = 8.f;
    // 2 + 4 * 3 = 14 samples, and row 2 starts at 2 + 2 * 4 = 10. Old samples keep their index in
    // the block, not their row and column.
    a.resize(4, 3, 2);
    EXPECT_EQ(a.width, 4);
    ASSERT_EQ(a.samples.size(), 14u);
    EXPECT_EQ(a[0], a.samples.data() + 2);
    EXPECT_EQ(a[2], a.samples.data() + 10);
    expectRowsAtStride(a, 2);
    EXPECT_EQ(a.samples[3], 8.f); // kept
    EXPECT_EQ(a.samples[13], 0.f); // new
}

TEST(Array2D, ResizeTurnsASharedPlaneIntoAnOwningOne)
{
    std::vector<float> r0(3, 1.f);
    float* source[] = {r0.data()};
    array2D<float> a(3, 1, source, ARRAY2D_SHARE_ROWS);
    a.resize(2, 2);
    ASSERT_EQ(a.samples.size(), 4u);
    expectRowsAtStride(a, 0);
    a[1][1] = 5.f;
    EXPECT_EQ(r0[0], 1.f);
}

TEST(Array2D, NegativeSizesGiveAnEmptyPlane)
{
    const array2D<float> a(-3, -2);
    EXPECT_EQ(a.width, 0);
    EXPECT_EQ(a.getHeight(), 0);
    EXPECT_TRUE(a.samples.empty());
    array2D<float> b(2, 2);
    // A negative offset counts as zero, leaving 3 * 2 = 6 samples.
    b.resize(3, 2, -5);
    EXPECT_EQ(b.samples.size(), 6u);
    expectRowsAtStride(b, 0);
}

TEST(Array2D, OversizedPlaneThrowsOutOfMemory)
{
    array2D<float> a;
    // The product would be 2^80, beyond a 64-bit size, so the overflow must be noticed and not
    // wrap to a small allocation.
    const std::ptrdiff_t big = std::ptrdiff_t(1) << 40;
    EXPECT_THROW(a.resize(big, big), std::bad_alloc);
    EXPECT_THROW(a.resize(1, 1, std::numeric_limits<std::ptrdiff_t>::max()), std::bad_alloc);
}

TEST(Array2D, CopyOwnsItsSamplesAndMoveKeepsRows)
{
    array2D<float> a(3, 2);
    a[1][2] = 7.f;
    // The 7 stays at samples[5], but row 1 now starts at 1 + 3 = 4, so it is read as a[1][1].
    a.resize(3, 2, 1);
    array2D<float> b = a;
    // The copy's rows must point into its own samples; pointers taken over from a would fail here.
    expectRowsAtStride(b, 1);
    b[0][0] = 1.f;
    EXPECT_EQ(a[0][0], 0.f);
    EXPECT_EQ(b[1][1], a[1][1]);

    const float* row1 = b[1];
    array2D<float> c = std::move(b);
    EXPECT_EQ(c[1], row1);
    EXPECT_EQ(b.getHeight(), 0);

    std::vector<float> r0(3, 2.f);
    float* source[] = {r0.data()};
    const array2D<float> shared(3, 1, source, ARRAY2D_SHARE_ROWS);
    array2D<float> d;
    // Copying a sharing plane copies its pointers, so d still reads the caller's row.
    d = shared;
    EXPECT_EQ(d[0], r0.data());
}

TEST(Array2D, FreeEmptiesThePlane)
{
    array2D<float> a(10, 10);
    a.free();
    EXPECT_EQ(a.width, 0);
    EXPECT_TRUE(a.rows.empty());
    EXPECT_TRUE(a.samples.empty());
    // Zero capacity shows that the memory was given back, not just the size reset.
    EXPECT_EQ(a.samples.capacity(), 0u);
}

TEST(Array2DGroup, PlanesOfOneSizeWithCheckedIndex)
{
    array2DGroup<6> g(4, 3, ARRAY2D_ZERO_FILL);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(g[i].width, 4);
        EXPECT_EQ(g[i].getHeight(), 3);
    }
    g[5][2][3] = 1.f;
    EXPECT_NE(g[4][2], g[5][2]);
    // The cast turns -1 into a huge value, so one comparison covers both ends.
    EXPECT_DEATH(g[6], "Assertion `static_cast<size_t>\\(index\\) < num' failed");
    EXPECT_DEATH(g[-1], "static_cast<size_t>\\(index\\) < num");
}
