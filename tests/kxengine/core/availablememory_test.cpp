#include "kxengine/core/availablememory.h"

#include <gtest/gtest.h>

using namespace kxengine;

TEST(AvailableMemoryTest, ReadsTheAvailableLineOfMeminfo)
{
    const struct {
        const char* name;
        const char* text;
        std::optional<std::size_t> bytes;
    } cases[] = {
        {"among other lines",
         "MemTotal:       24678056 kB\nMemFree:         1000 kB\nMemAvailable:   21959752 kB\nBuffers: 5 kB\n",
         std::size_t(21959752) * 1024},
        {"the first line", "MemAvailable: 1 kB\n", std::size_t(1024)},
        {"an older kernel without the line", "MemTotal: 100 kB\nMemFree: 50 kB\n", std::nullopt},
        {"a line that only begins alike", "MemAvailableSoon: 7 kB\n", std::nullopt},
        {"no number", "MemAvailable: kB\n", std::nullopt},
        {"nothing", "", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(memAvailableOf(c.text), c.bytes) << c.name;
    }
}

TEST(AvailableMemoryTest, TheMachineSaysSomethingPlausible)
{
    const std::optional<std::size_t> available = availableMemoryBytes();
    ASSERT_TRUE(available.has_value());
    EXPECT_GT(*available, std::size_t(16) << 20);
}
