// The huge-page hint changes no byte of the block, inside or around the
// advised pages, whatever the block's size and alignment.
#include "kxengine/core/hugepageadvice.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <vector>

using namespace kxengine;

TEST(HugePageAdvice, ContentsSurviveForAnySizeAndOffset)
{
    // A block wider than a few huge pages, advised from odd offsets and for
    // lengths with and without a whole huge page inside.
    const std::size_t bytes = 3 * hugePageBytes + 12345;
    std::vector<std::uint8_t> block(bytes);
    for (std::size_t i = 0; i < bytes; ++i) {
        block[i] = static_cast<std::uint8_t>(i * 2654435761u >> 24);
    }
    const std::vector<std::uint8_t> before = block;
    const std::size_t cases[][2] = {{0, bytes}, {1, bytes - 1}, {4093, 2 * hugePageBytes + 7}, {17, hugePageBytes - 1},
                                    {0, 0}, {bytes - 1, 1}};
    for (const auto& c : cases) {
        adviseHugePages(block.data() + c[0], c[1]);
    }
    adviseHugePages(nullptr, bytes);
    EXPECT_EQ(block, before);
    // Still writable after the advice.
    block[hugePageBytes + 3] ^= 0xff;
    EXPECT_NE(block[hugePageBytes + 3], before[hugePageBytes + 3]);
}
