// The block pool: off by default, blocks of one size reused, the limit never
// exceeded, other sizes pushed out oldest first, everything freed when the
// limit goes to 0, and the storage classes going through it.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <vector>

#include "kxengine/core/blockpool.h"
#include "kxengine/core/imagefloat.h"
#include "kxengine/core/labplanes.h"
#include "kxengine/core/renderblockwarmup.h"

using namespace kxengine;

namespace {

constexpr std::size_t MiB = std::size_t(1) << 20;

// The pool is state shared by free functions, so a block kept by one test would still be there in
// the next. Setting the limit to 0 on both sides empties it. The fresh and reused counters are not
// assumed to restart, which is why the tests compare two readings.
class BlockPoolTest : public ::testing::Test {
protected:
    void SetUp() override { blockpool::setLimit(0); }
    void TearDown() override { blockpool::setLimit(0); }
};

} // namespace

TEST_F(BlockPoolTest, OffUntilGivenALimit)
{
    void* block = blockpool::obtain(20 * MiB);
    ASSERT_NE(block, nullptr);
    blockpool::giveBack(block, 20 * MiB);
    EXPECT_EQ(blockpool::statistics().keptBlocks, 0u);
    // A null block is accepted, so a caller whose allocation failed can give it back without a
    // check.
    blockpool::giveBack(nullptr, 20 * MiB);
}

TEST_F(BlockPoolTest, ABlockOfTheSameSizeIsHandedOutAgain)
{
    blockpool::setLimit(100 * MiB);
    // The counts between the two readings follow from the sizes: 20 MiB fresh, 21 MiB fresh, 20
    // MiB reused, so fresh grows by 2 and reused by 1.
    const blockpool::Statistics before = blockpool::statistics();
    char* block = static_cast<char*>(blockpool::obtain(20 * MiB));
    ASSERT_NE(block, nullptr);
    // The mark survives keeping and reuse, so a caller that needs zeros has to write them itself.
    block[0] = 42;
    blockpool::giveBack(block, 20 * MiB);
    EXPECT_EQ(blockpool::statistics().keptBytes, 20 * MiB);

    void* other = blockpool::obtain(21 * MiB);
    EXPECT_NE(other, block) << "only the exact size";
    blockpool::giveBack(other, 21 * MiB);
    char* again = static_cast<char*>(blockpool::obtain(20 * MiB));
    EXPECT_EQ(again, block);
    EXPECT_EQ(again[0], 42) << "contents are whatever was there";
    const blockpool::Statistics after = blockpool::statistics();
    EXPECT_EQ(after.reused - before.reused, 1u);
    EXPECT_EQ(after.fresh - before.fresh, 2u);
    EXPECT_EQ(after.keptBlocks, 1u) << "the other size, given back";
    blockpool::giveBack(again, 20 * MiB);
}

TEST_F(BlockPoolTest, SmallBlocksAreNeverKept)
{
    blockpool::setLimit(100 * MiB);
    const std::size_t small = blockpool::smallestPooledBlock - 1;
    blockpool::giveBack(blockpool::obtain(small), small);
    EXPECT_EQ(blockpool::statistics().keptBlocks, 0u);
}

TEST_F(BlockPoolTest, TheLimitIsNeverExceeded)
{
    // Room for two pictures of 18 MiB: a third of the same size is freed,
    // not kept, and pushes neither of the others out.
    blockpool::setLimit(blockpool::limitForPictures(1024, 1536, 2));
    // This is 18,874,368 bytes, exactly 18 MiB. The limit for two is 36 MiB plus 2 × 64 bytes, so
    // a third block, which would make 54 MiB, has no room.
    const std::size_t picture = 3 * 1024 * 4 * 1536;
    std::vector<void*> blocks;
    // The three are taken before the first goes back; otherwise the pool would hand the same block
    // out again and there would not be three addresses.
    for (int i = 0; i < 3; ++i) {
        blocks.push_back(blockpool::obtain(picture));
    }
    for (void* block : blocks) {
        // The first two are kept and the third is freed here, so blocks[2] must not be used after
        // this loop.
        blockpool::giveBack(block, picture);
        EXPECT_LE(blockpool::statistics().keptBytes, blockpool::limit());
    }
    EXPECT_EQ(blockpool::statistics().keptBlocks, 2u);
    EXPECT_EQ(blockpool::obtain(picture), blocks[1]) << "the youngest first";
    EXPECT_EQ(blockpool::obtain(picture), blocks[0]);
    blockpool::giveBack(blocks[0], picture);
    blockpool::giveBack(blocks[1], picture);

    // A block of another size makes room by freeing the oldest kept ones.
    void* other = blockpool::obtain(17 * MiB);
    // 18 + 18 + 17 MiB is over the limit of about 36 MiB. Dropping blocks[0], given back first,
    // leaves 18 + 17 = 35 MiB, so one block is freed and the count stays at 2.
    blockpool::giveBack(other, 17 * MiB);
    EXPECT_EQ(blockpool::statistics().keptBlocks, 2u);
    EXPECT_EQ(blockpool::statistics().keptBytes, picture + 17 * MiB);
    EXPECT_LE(blockpool::statistics().keptBytes, blockpool::limit());
    // Larger than the whole limit: never kept, nothing pushed out for it.
    const std::size_t huge = blockpool::limit() + 1;
    void* big = blockpool::obtain(huge);
    if (big) {
        blockpool::giveBack(big, huge);
    }
    EXPECT_EQ(blockpool::statistics().keptBlocks, 2u);

    // A lower limit trims, 0 frees everything.
    blockpool::setLimit(20 * MiB);
    // 35 MiB is over the new limit of 20 MiB; freeing the 18 MiB block is enough.
    EXPECT_EQ(blockpool::statistics().keptBytes, 17 * MiB) << "the older block went";
    EXPECT_EQ(blockpool::statistics().keptBlocks, 1u);
    blockpool::setLimit(0);
    EXPECT_EQ(blockpool::statistics().keptBytes, 0u);
    EXPECT_EQ(blockpool::statistics().keptBlocks, 0u);
}

// The larger of the two orientations counts: 4016 × 2000 = 8,032,000 bytes a plane against 8000 ×
// 1001 = 8,008,000 when turned. Three planes and 64 more bytes make 24,096,064.
TEST_F(BlockPoolTest, LimitForPicturesCoversEitherOrientation)
{
    // 1001 floats pad to 4016 bytes a row.
    EXPECT_EQ(blockpool::limitForPictures(1001, 2000, 1), std::max<std::size_t>(4016 * 2000, 8000 * 1001) * 3 + 64);
    EXPECT_EQ(blockpool::limitForPictures(6000, 4000, 2), 2 * (std::size_t(6000) * 4000 * 12 + 64));
    EXPECT_EQ(blockpool::limitForPictures(0, 10, 2), 0u);
    EXPECT_EQ(blockpool::limitForPictures(10, 10, 0), 0u);
    // The exact value, about 2 × 12 × 2^60 bytes, does not fit in 64 bits; the result still has to
    // be huge.
    EXPECT_GT(blockpool::limitForPictures(1 << 30, 1 << 30, 2), std::size_t(1) << 62);
}

TEST_F(BlockPoolTest, PicturesGoThroughThePool)
{
    blockpool::setLimit(blockpool::limitForPictures(2000, 1500, 2));
    const float* first = nullptr;
    {
        Imagefloat picture(2000, 1500);
        // The address is kept past the picture's lifetime for comparison only and is not read
        // through.
        first = picture.r(0);
    }
    EXPECT_EQ(blockpool::statistics().keptBlocks, 1u);
    const float* labBlock = nullptr;
    {
        // A count of 2 afterwards shows that the planes took a block of their own: had they used
        // the picture's kept block, it would be 1.
        LabPlanes lab(2000, 1500);
        labBlock = lab.data;
        lab.L[1499][1999] = 7.f;
        lab.b[0][0] = 5.f;
        // b starts after two whole planes: 9,000,000 − 3,000,000 = element 6,000,000 of the one
        // block.
        EXPECT_EQ(lab.data[3 * 2000 * 1500 - 2000 * 1500], 5.f);
    }
    EXPECT_EQ(blockpool::statistics().keptBlocks, 2u);
    {
        // Each kind finds its own size again.
        LabPlanes lab(2000, 1500);
        EXPECT_EQ(lab.data, labBlock);
        Imagefloat picture(2000, 1500);
        EXPECT_EQ(picture.r(0), first);
        picture.allocate(1000, 1500);  // another size: the kept block goes back
        EXPECT_EQ(picture.getWidth(), 1000);
    }
    EXPECT_LE(blockpool::statistics().keptBytes, blockpool::limit());
}

TEST_F(BlockPoolTest, TheWarmUpLeavesTheBlocksARenderTakes)
{
    warmRenderBlocks(2000, 1500);
    EXPECT_EQ(blockpool::statistics().keptBlocks, 0u) << "nothing while the pool is off";

    blockpool::setLimit(blockpool::limitForPictures(2000, 1500, 2));
    warmRenderBlocks(2000, 1500);
    EXPECT_EQ(blockpool::statistics().keptBlocks, 2u);
    // Read after the warm-up, so that an allocation by the two objects below would show as a rise.
    const std::size_t fresh = blockpool::statistics().fresh;
    {
        Imagefloat picture(2000, 1500);
        LabPlanes lab(2000, 1500);
    }
    EXPECT_EQ(blockpool::statistics().fresh, fresh) << "both came from the warm-up";
}

TEST_F(BlockPoolTest, OnlyAPhotoOfOrdinarySizeIsWarmed)
{
    // 2^40 bytes is far over four times the blocks of the sizes listed, so in the rows that use it
    // the picture size alone decides.
    const std::size_t plenty = std::size_t(1) << 40;
    const struct {
        const char* name;
        int width, height;
        std::optional<std::size_t> available;
        bool warmed;
    } cases[] = {
        {"24 MP", 6000, 4000, plenty, true},
        {"24 MP, memory unknown", 6000, 4000, std::nullopt, true},
        {"24 MP with under four times its blocks at hand", 6000, 4000, renderBlockBytes(6000, 4000) * 4 - 1, false},
        {"44 MP, just within the bound", 8192, 5362, plenty, true},
        {"64 MP", 8000, 8000, plenty, false},
        {"no picture", 0, 4000, plenty, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(warmUpWorthwhile(c.width, c.height, c.available), c.warmed) << c.name;
    }
    // A 64 MP photo opened leaves the pool empty (its export fills it).
    blockpool::setLimit(blockpool::limitForPictures(8000, 8000, 2));
    // The limit has room for two such pictures, so the pool stays empty because of the picture's
    // size and not for lack of room.
    warmRenderBlocks(8000, 8000);
    EXPECT_EQ(blockpool::statistics().keptBytes, 0u);
}

TEST_F(BlockPoolTest, APictureTakesTheSmallestKeptBlockThatHoldsIt)
{
    blockpool::setLimit(100 * MiB);
    void* large = blockpool::obtain(40 * MiB);
    void* middle = blockpool::obtain(30 * MiB);
    blockpool::giveBack(large, 40 * MiB);
    blockpool::giveBack(middle, 30 * MiB);

    std::size_t bytes = 0;
    // bytes receives the block's real size, not the size asked for. The caller has to keep it for
    // giveBack.
    EXPECT_EQ(blockpool::obtainAtLeast(20 * MiB, bytes), middle);
    EXPECT_EQ(bytes, 30 * MiB);
    std::size_t otherBytes = 0;
    EXPECT_EQ(blockpool::obtainAtLeast(20 * MiB, otherBytes), large);
    EXPECT_EQ(otherBytes, 40 * MiB);
    // None left that fits: a fresh block of the size asked for.
    const std::size_t freshBefore = blockpool::statistics().fresh;
    std::size_t freshBytes = 0;
    void* fresh = blockpool::obtainAtLeast(20 * MiB, freshBytes);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(freshBytes, 20 * MiB);
    EXPECT_EQ(blockpool::statistics().fresh, freshBefore + 1);

    // Given back at their own sizes, an exact request finds them again.
    blockpool::giveBack(middle, bytes);
    // 30 + 40 + 20 = 90 MiB fits under 100 MiB, so nothing is pushed out and the 40 MiB block is
    // still there for the exact request.
    blockpool::giveBack(large, otherBytes);
    blockpool::giveBack(fresh, freshBytes);
    EXPECT_LE(blockpool::statistics().keptBytes, blockpool::limit());
    EXPECT_EQ(blockpool::obtain(40 * MiB), large);
    blockpool::giveBack(large, 40 * MiB);
}

TEST_F(BlockPoolTest, ObtainKeptOnlyHandsOutWhatIsKept)
{
    blockpool::setLimit(100 * MiB);
    std::size_t bytes = 0;
    const blockpool::Statistics before = blockpool::statistics();
    EXPECT_EQ(blockpool::obtainKept(20 * MiB, bytes), nullptr) << "nothing kept: no allocation either";
    blockpool::giveBack(blockpool::obtain(30 * MiB), 30 * MiB);
    blockpool::giveBack(blockpool::obtain(50 * MiB), 50 * MiB);
    void* block = blockpool::obtainKept(20 * MiB, bytes);
    EXPECT_NE(block, nullptr);
    EXPECT_EQ(bytes, 30 * MiB) << "the smallest that fits";
    blockpool::giveBack(block, bytes);
    EXPECT_EQ(blockpool::obtainKept(60 * MiB, bytes), nullptr);
    // The kept 50 MiB block would hold this; the request is refused because it lies below the
    // pooling threshold.
    EXPECT_EQ(blockpool::obtainKept(blockpool::smallestPooledBlock - 1, bytes), nullptr) << "small ones never";
    const blockpool::Statistics after = blockpool::statistics();
    EXPECT_EQ(after.fresh - before.fresh, 2u) << "only the two obtain() had to allocate";
    EXPECT_EQ(after.reused - before.reused, 1u);
}
