// A step's working planes: the pool's idle blocks first (several planes
// from one block), the rest fresh; on release the pool's blocks go back and
// the fresh planes are freed, never kept.
#include <gtest/gtest.h>

#include <limits>

#include "kxengine/core/blockpool.h"
#include "kxengine/core/workingplanes.h"

using namespace kxengine;

namespace {

constexpr std::size_t MiB = std::size_t(1) << 20;
// 4 MiB floats: 16 MiB planes, as large as the pool keeps.
constexpr std::size_t samples = 4 * MiB;
constexpr std::size_t planeBytes = samples * sizeof(float);

class WorkingPlanesTest : public ::testing::Test {
protected:
    void SetUp() override { blockpool::setLimit(0); }
    void TearDown() override { blockpool::setLimit(0); }
};

TEST_F(WorkingPlanesTest, IdleBlocksServeFirstAndGoBack)
{
    blockpool::setLimit(200 * MiB);
    // A picture block of three planes and a little slack, kept idle.
    const std::size_t picture = 3 * planeBytes + 16;
    char* const kept = static_cast<char*>(blockpool::obtain(picture));
    ASSERT_NE(kept, nullptr);
    blockpool::giveBack(kept, picture);
    {
        WorkingPlanes planes;
        ASSERT_TRUE(planes.obtain(5, samples));
        ASSERT_EQ(planes.count(), 5);
        EXPECT_EQ(blockpool::statistics().keptBlocks, 0u) << "taken while the step runs";
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(reinterpret_cast<char*>(planes[k]), kept + k * planeBytes) << "plane " << k;
        }
        EXPECT_NE(planes[3], nullptr);
        EXPECT_NE(planes[4], nullptr);
        for (int k = 0; k < planes.count(); ++k) {
            planes[k][0] = static_cast<float>(k);
            planes[k][samples - 1] = static_cast<float>(k);
        }
    }
    const blockpool::Statistics after = blockpool::statistics();
    EXPECT_EQ(after.keptBlocks, 1u) << "the fresh planes are freed, not kept";
    EXPECT_EQ(after.keptBytes, picture);
    void* again = blockpool::obtain(picture);
    EXPECT_EQ(again, kept);
    blockpool::giveBack(again, picture);
}

TEST_F(WorkingPlanesTest, WithoutThePoolEverythingIsFresh)
{
    WorkingPlanes planes;
    ASSERT_TRUE(planes.obtain(2, 1000));
    EXPECT_NE(planes[0], planes[1]);
    planes.release();
    EXPECT_EQ(planes.count(), 0);
    EXPECT_EQ(blockpool::statistics().keptBlocks, 0u);
}

TEST_F(WorkingPlanesTest, ImpossibleSizesAreRefusedAndHoldNothing)
{
    WorkingPlanes planes;
    ASSERT_TRUE(planes.obtain(1, 16));
    EXPECT_FALSE(planes.obtain(3, std::numeric_limits<std::size_t>::max() / 8));
    EXPECT_EQ(planes.count(), 0);
    EXPECT_TRUE(planes.obtain(0, 16));
    EXPECT_EQ(planes.count(), 0);
}

} // namespace
