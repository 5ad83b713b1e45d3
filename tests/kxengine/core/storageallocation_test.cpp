// Allocation, release and copying of the pixel storages.
#include "storagetestimages.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>

using namespace kxengine;
using storagetest::Access;
using storagetest::BlockLimit;
using storagetest::load;
using storagetest::patternPicture;
using storagetest::store;

namespace {

// An address divisible by 16 can serve an aligned load of a 128-bit vector.
bool aligned16(const void* p) { return reinterpret_cast<std::uintptr_t>(p) % 16 == 0; }

} // namespace

// Holds no state of its own; it only lets each test below run once for every storage type in the
// list.
template <typename S>
class StorageAllocationTest : public ::testing::Test {
};

using AllocationTypes = ::testing::Types<PlanarRGBData<float>, PlanarRGBData<unsigned short>,
                                         ChunkyRGBData<unsigned char>, PlanarWhateverData<float>>;
TYPED_TEST_SUITE(StorageAllocationTest, AllocationTypes);

// An empty storage has the size -1 by -1, not 0 by 0, together with a null data pointer. The later
// tests look for this same state after a release or a failure.
TYPED_TEST(StorageAllocationTest, StartsEmpty)
{
    TypeParam s;
    EXPECT_EQ(s.width, -1);
    EXPECT_EQ(s.height, -1);
    EXPECT_EQ(s.getWidth(), -1);
    EXPECT_EQ(s.data, nullptr);
}

// Asking for the size already held must neither move nor clear the block, so samples stored before
// the call survive it.
TYPED_TEST(StorageAllocationTest, SameSizeKeepsSamples)
{
    const auto picture = patternPicture(9, 4, Access<TypeParam>::channels);
    TypeParam s;
    store(s, picture);
    const void* before = s.data;
    s.allocate(9, 4);
    EXPECT_EQ(s.data, before);
    EXPECT_EQ(load(s), picture);
}

TYPED_TEST(StorageAllocationTest, ZeroNegativeAndHugeSizesLeaveItEmpty)
{
    struct Case {
        const char* name;
        int w, h;
    };
    // The sizes fall into two groups: zero or negative ones, which describe no picture, and ones
    // too large to get. A row of INT_MAX samples times 4 rows is already over 8 billion samples,
    // far above the limit of 2^30 bytes set below.
    const Case cases[] = {
        {"zero height", 5, 0},   {"zero width", 0, 5},         {"zero both", 0, 0},
        {"negative width", -3, 4}, {"negative height", 4, -3}, {"overflowing", INT_MAX, INT_MAX},
        {"huge row", INT_MAX, 4},
    };
    // Sizes that do fit size_t fail at the block limit, as they would at an
    // exhausted allocator (the sanitizer's allocator would abort instead).
    storagetest::BlockLimit limit(std::size_t(1) << 30);
    for (const Case& c : cases) {
        TypeParam s;
        // Starting from a real 6x6 picture shows that a bad size drops the old picture too, and
        // does not merely leave a new object empty.
        s.allocate(6, 6);
        ASSERT_EQ(s.width, 6);
        s.allocate(c.w, c.h);
        EXPECT_EQ(s.width, -1) << c.name;
        EXPECT_EQ(s.height, -1) << c.name;
        EXPECT_EQ(s.data, nullptr) << c.name;
        // Still usable.
        s.allocate(2, 3);
        EXPECT_EQ(s.width, 2) << c.name;
        EXPECT_EQ(s.height, 3) << c.name;
    }
}

TYPED_TEST(StorageAllocationTest, ReleaseEmpties)
{
    TypeParam s;
    s.allocate(8, 8);
    s.release();
    EXPECT_EQ(s.width, -1);
    EXPECT_EQ(s.height, -1);
    EXPECT_EQ(s.data, nullptr);
    // The same calls through the base class must act on the whole storage, so the size seen
    // through the derived type returns to -1.
    ImageDatas& base = s;
    base.allocate(3, 3);
    base.release();
    EXPECT_EQ(s.width, -1);
}

TYPED_TEST(StorageAllocationTest, AllocationFailureLeavesItEmpty)
{
    TypeParam s;
    s.allocate(10, 10);
    {
        // The limit lasts only for this scope. 200x200 needs at least 40000 bytes even at one byte
        // per sample, so the second allocation fails while the earlier 10x10 one was let through.
        // The old picture is not kept.
        BlockLimit limit(4096);
        s.allocate(200, 200);
    }
    EXPECT_EQ(s.width, -1);
    EXPECT_EQ(s.height, -1);
    EXPECT_EQ(s.data, nullptr);
}

TYPED_TEST(StorageAllocationTest, EverySampleIsItsOwn)
{
    // Write every sample of every channel, then read all back: rows and planes
    // must neither overlap nor run past the block.
    for (int w : {1, 2, 3, 5, 8, 13, 17}) {
        // The mostly odd widths make rows whose length is not a multiple of 16 bytes, where a
        // wrong stride would let one row spill into the next.
        const auto picture = patternPicture(w, 5, Access<TypeParam>::channels);
        TypeParam s;
        store(s, picture);
        EXPECT_EQ(load(s), picture) << "width " << w;
    }
}

TEST(PlanarRGBDataTest, RowsAreAlignedAndTablesFollowHeight)
{
    PlanarRGBData<float> s;
    for (int w : {1, 3, 4, 5, 7, 33}) {
        for (int h : {1, 2, 9}) {
            // One object goes through all sizes, up and down in height, so each row table must be
            // rebuilt and not left over from the size before.
            s.allocate(w, h);
            for (int y = 0; y < h; ++y) {
                EXPECT_TRUE(aligned16(s.r(y)) && aligned16(s.g(y)) && aligned16(s.b(y))) << w << "x" << h;
            }
            // The table holds exactly one pointer per row: 72 bytes for 9 rows where pointers take
            // 8 bytes.
            EXPECT_EQ(s.r.block.allocatedSize, std::uint64_t(h) * sizeof(float*));
            // The stride counts bytes and is padded: 5 floats take 20 bytes, so the next row
            // starts at least 32 bytes on.
            EXPECT_EQ(s.rowStride % 16, 0u);
            EXPECT_GE(s.rowStride, std::size_t(w) * sizeof(float));
        }
    }
    PlanarRGBData<unsigned short> u;
    u.allocate(3, 2);
    // Three 2-byte samples take 6 bytes, which are rounded up to 16.
    EXPECT_EQ(u.rowStride, 16u);
}

TEST(ChunkyRGBDataTest, SameByteCountKeepsBlockAndBytes)
{
    ChunkyRGBData<unsigned char> s;
    s.allocate(100, 50);
    // Marks byte i with i * 31 + 7, cut to 8 bits. After the reshape to 50 wide, green at row 1,
    // column 2 is byte 3 * 52 + 1 = 157, which holds 4874 mod 256 = 10.
    for (int i = 0; i < 100 * 50 * 3; ++i) {
        s.data[i] = static_cast<unsigned char>(i * 31 + 7);
    }
    const unsigned char* before = s.data;
    // Both shapes need 100 * 50 * 3 = 15000 bytes, so the block is reused and only the way it is
    // divided into rows changes.
    s.allocate(50, 100);
    EXPECT_EQ(s.data, before);
    EXPECT_EQ(s.width, 50);
    // Byte i of the block is now read in the new shape.
    EXPECT_EQ(s.g(1, 2), static_cast<unsigned char>((3 * (50 + 2) + 1) * 31 + 7));
    EXPECT_TRUE(aligned16(s.data));
}

TEST(ChunkyRGBDataTest, EmptyViews)
{
    ChunkyRGBData<unsigned char> s;
    s.allocate(4, 4);
    s.release();
    // The channel views must be reset along with the storage, or they would still point into the
    // released block.
    EXPECT_EQ(s.r.base, nullptr);
    EXPECT_EQ(s.b.width, -1);
}

template <typename S>
class StorageCopyTest : public ::testing::Test {
};

using CopyTypes = ::testing::Types<PlanarRGBData<float>, PlanarRGBData<unsigned short>, ChunkyRGBData<unsigned char>>;
TYPED_TEST_SUITE(StorageCopyTest, CopyTypes);

TYPED_TEST(StorageCopyTest, CopyIsExactAndResizesDestination)
{
    const auto picture = patternPicture(11, 6, 3);
    TypeParam source;
    store(source, picture);
    TypeParam dest;
    // Gives the destination a different shape first, so the copy has to change it to 11x6 and not
    // just fill what is there.
    dest.allocate(3, 40);
    source.copyData(&dest);
    EXPECT_EQ(load(dest), picture);
    // Copying a storage onto itself must leave its samples as they are.
    source.copyData(&source);
    EXPECT_EQ(load(source), picture);
}

TYPED_TEST(StorageCopyTest, NullDestinationIsFatal)
{
    TypeParam source;
    source.allocate(2, 2);
    // The call ends the process, so the death test runs it in a child and looks for the failed
    // condition's text in what that child writes to stderr.
    EXPECT_DEATH(source.copyData(nullptr), "dest != nullptr");
}

TEST(StorageCopyMessageTest, FailedCopyPrintsAndLeavesDestinationEmpty)
{
    PlanarRGBData<float> planar, planarDest;
    ChunkyRGBData<unsigned char> chunky, chunkyDest;
    planar.allocate(64, 64);
    chunky.allocate(64, 64);
    // Set only after both sources exist, so that the allocations inside copyData are the ones that
    // fail.
    BlockLimit limit(1024);
    ::testing::internal::CaptureStdout();
    planar.copyData(&planarDest);
    chunky.copyData(&chunkyDest);
    const std::string out = ::testing::internal::GetCapturedStdout();
    // The exact text matters, including the order, which is that of the two calls. A failed copy
    // returns normally and shows only through this message and the empty destination.
    EXPECT_EQ(out, "ERROR: PlanarRGBData::copyData >>> allocation failed!\n"
                   "ERROR: ChunkyRGBData::copyData >>> allocation failed!\n");
    EXPECT_EQ(planarDest.width, -1);
    EXPECT_EQ(chunkyDest.height, -1);
}
