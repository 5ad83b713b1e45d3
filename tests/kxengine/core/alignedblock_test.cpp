/*
 * Drives one AlignedBlock through its life: empty, sized, resized, released and failed. resize
 * takes a count and a unit size, and the fields afterwards must agree with each other. The same
 * state stands for never allocated, released and failed: null data, zero size and inUse false.
 */
#include "kxengine/core/alignedblock.h"

#include "storagetestimages.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

using kxengine::AlignedBlock;

namespace {

bool aligned16(const void* p) { return reinterpret_cast<std::uintptr_t>(p) % 16 == 0; }

} // namespace

TEST(AlignedBlockTest, EmptyAtStart)
{
    AlignedBlock block(16);
    EXPECT_EQ(block.raw, nullptr);
    EXPECT_EQ(block.data, nullptr);
    EXPECT_EQ(block.allocatedSize, 0u);
    EXPECT_EQ(block.alignment, 16);
    EXPECT_FALSE(block.inUse);
}

TEST(AlignedBlockTest, ResizeRules)
{
    AlignedBlock block(16);
    // 10 units of 8 bytes give the 80 checked below.
    ASSERT_TRUE(block.resize(10));  // unit 0 means 8
    EXPECT_EQ(block.allocatedSize, 80u);
    EXPECT_EQ(block.unitSize, 8);
    EXPECT_TRUE(block.inUse);
    EXPECT_TRUE(aligned16(block.data));
    std::memset(block.data, 0xab, 80);

    void* before = block.data;
    ASSERT_TRUE(block.resize(80, 1));  // same byte count: untouched
    EXPECT_EQ(block.data, before);
    EXPECT_EQ(static_cast<unsigned char*>(block.data)[79], 0xab);

    // None of these sizes is a multiple of 16, yet allocatedSize must be the exact request,
    // without alignment padding.
    for (std::size_t n : {3u, 1000u, 7u}) {  // shrink, grow, shrink
        ASSERT_TRUE(block.resize(n, 1));
        EXPECT_EQ(block.allocatedSize, n);
        EXPECT_TRUE(aligned16(block.data));
        std::memset(block.data, 1, n);  // every usable byte writable
    }

    // Resizing to zero succeeds and releases the memory.
    ASSERT_TRUE(block.resize(0, 1));
    EXPECT_EQ(block.raw, nullptr);
    EXPECT_EQ(block.data, nullptr);
    EXPECT_EQ(block.allocatedSize, 0u);
    EXPECT_EQ(block.unitSize, 0);
    EXPECT_FALSE(block.inUse);
}

TEST(AlignedBlockTest, FailureLeavesItEmpty)
{
    AlignedBlock block(16);
    ASSERT_TRUE(block.resize(100, 1));
    {
        storagetest::BlockLimit limit(64);
        // Unlike realloc, a failed resize gives up the old 100 bytes too.
        EXPECT_FALSE(block.resize(1000, 1));
    }
    EXPECT_EQ(block.data, nullptr);
    EXPECT_EQ(block.allocatedSize, 0u);
    EXPECT_FALSE(block.inUse);
    // Overflowing count × unit fails too.
    EXPECT_FALSE(block.resize(SIZE_MAX / 4, 8));
    // A failure isn't final: the same object can be sized again.
    EXPECT_TRUE(block.resize(4, 4));
}
