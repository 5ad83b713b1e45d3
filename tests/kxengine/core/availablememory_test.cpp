#include "kxengine/core/availablememory.h"

#include <fstream>
#include <string>

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kxengine;

namespace {

// A control group folder holding the files given (null: left out).
void writeGroupFiles(const QTemporaryDir& folder, const char* max, const char* current, const char* stat)
{
    const struct {
        const char* name;
        const char* text;
    } files[] = {{"memory.max", max}, {"memory.current", current}, {"memory.stat", stat}};
    for (const auto& file : files) {
        if (file.text) {
            std::ofstream(folder.filePath(file.name).toStdString()) << file.text;
        }
    }
}

} // namespace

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

TEST(AvailableMemoryTest, TheControlGroupsRoomLeavesOutTheFileCache)
{
    const char* const stat = "anon 1000000000\nfile 6000000000\nkernel 50000000\nactive_file 1500000000\n"
                             "inactive_file 4500000000\nslab 20000000\n";
    const struct {
        const char* name;
        const char* max;
        const char* current;
        const char* stat;
        std::optional<std::size_t> room;
    } cases[] = {
        {"the usage nears the limit by cached file reads", "8000000000\n", "7900000000\n", stat,
         std::size_t(8000000000) - (7900000000 - 4500000000)},
        {"no cache to speak of", "8000000000\n", "3000000000\n", "anon 3000000000\ninactive_file 0\n",
         std::size_t(5000000000)},
        {"over the limit", "1000000000\n", "3000000000\n", "inactive_file 500000000\n", std::size_t(0)},
        {"more cache than usage counted", "1000000000\n", "100\n", "inactive_file 5000\n", std::size_t(1000000000)},
        {"no limit", "max\n", "7900000000\n", stat, std::nullopt},
        {"no memory.stat", "8000000000\n", "7900000000\n", nullptr, std::nullopt},
        {"a memory.stat without the cache line", "8000000000\n", "7900000000\n", "anon 5\nfile 7\n",
         std::nullopt},
        {"a line that only begins alike", "8000000000\n", "7900000000\n", "inactive_filed 5\n", std::nullopt},
        {"no usage", "8000000000\n", nullptr, stat, std::nullopt},
        {"no files at all", nullptr, nullptr, nullptr, std::nullopt},
    };
    for (const auto& c : cases) {
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        writeGroupFiles(folder, c.max, c.current, c.stat);
        EXPECT_EQ(controlGroupRoomIn(folder.path().toStdString()), c.room) << c.name;
    }
}

TEST(AvailableMemoryTest, TheMachineSaysSomethingPlausible)
{
    const std::optional<std::size_t> available = availableMemoryBytes();
    ASSERT_TRUE(available.has_value());
    EXPECT_GT(*available, std::size_t(16) << 20);
}
