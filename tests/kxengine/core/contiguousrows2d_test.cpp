/*
 * Checks a float plane whose rows share one block and are reached through a table of row pointers.
 * The tests go from the layout to the static allocateRows and freeRows pair, then to sizes without
 * rows or columns, and last to moves, after which the source must hold null so that the block has
 * one owner.
 */
#include "kxengine/core/contiguousrows2d.h"

#include <gtest/gtest.h>

#include <utility>

using kxengine::ContiguousRows2D;

TEST(ContiguousRows2D, RowsFollowEachOtherInOneBlock)
{
    const int w = 7, h = 5;
    ContiguousRows2D plane(w, h, true);
    float** rows = plane;
    ASSERT_NE(rows, nullptr);
    for (int y = 0; y < h; ++y) {
        EXPECT_EQ(rows[y], rows[0] + y * w);
        for (int x = 0; x < w; ++x) {
            EXPECT_EQ(rows[y][x], 0.f);
            rows[y][x] = float(y * w + x);
        }
    }
    // Every cell holds its own value: rows do not overlap.
    for (int i = 0; i < w * h; ++i) {
        EXPECT_EQ(rows[0][i], float(i));
    }
}

TEST(ContiguousRows2D, AllocateRowsStandsAlone)
{
    float** rows = ContiguousRows2D::allocateRows(3, 4, true);
    ASSERT_NE(rows, nullptr);
    // Three rows of 3 floats come first, so row 3 starts at 9.
    EXPECT_EQ(rows[3], rows[0] + 9);
    EXPECT_EQ(rows[3][2], 0.f);
    ContiguousRows2D::freeRows(rows);
}

TEST(ContiguousRows2D, DegenerateSizes)
{
    const ContiguousRows2D noRows(4, 0);
    EXPECT_EQ(noRows.rows, nullptr);
    const ContiguousRows2D negative(4, -2);
    EXPECT_EQ(negative.rows, nullptr);
    // Zero columns still give a row table; the rows then start at the same address.
    const ContiguousRows2D noColumns(0, 3);
    ASSERT_NE(noColumns.rows, nullptr);
    EXPECT_EQ(noColumns.rows[2], noColumns.rows[0]);
}

TEST(ContiguousRows2D, MoveTransfersOwnership)
{
    ContiguousRows2D a(2, 2, true);
    float** rows = a.rows;
    ContiguousRows2D b(std::move(a));
    EXPECT_EQ(a.rows, nullptr);
    EXPECT_EQ(b.rows, rows);
    ContiguousRows2D c(1, 1);
    c = std::move(b);
    EXPECT_EQ(c.rows, rows);
    EXPECT_EQ(b.rows, nullptr);
}
