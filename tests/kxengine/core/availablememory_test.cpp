/*
 * Tests how much memory the process may still take, from the parsing of kernel text up to the real
 * machine. Text goes straight to the meminfo parser, while the control group readers get temporary
 * folders filled with files named as the kernel names them. Room is the limit less the usage,
 * where inactive file cache doesn't count as used. An empty optional means no limit or no answer,
 * which is distinct from a room of zero.
 */
#include "kxengine/core/availablememory.h"

#include <fstream>
#include <initializer_list>
#include <string>

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kxengine;

namespace {

struct GroupFile {
    // A null text writes no file, whereas an empty string would write an empty one, so a missing
    // file can be told from a blank one.
    const char* name;
    const char* text;
};

// A control group folder holding the files given (null text: left out).
void writeGroupFiles(const std::string& folder, std::initializer_list<GroupFile> files)
{
    for (const GroupFile& file : files) {
        if (file.text) {
            // The temporary stream closes at the end of this statement, so the text is on disk
            // before a reader opens the file.
            std::ofstream(folder + "/" + file.name) << file.text;
        }
    }
}

void writeGroupFiles(const QTemporaryDir& folder, std::initializer_list<GroupFile> files)
{
    writeGroupFiles(folder.path().toStdString(), files);
}

} // namespace

TEST(AvailableMemoryTest, ReadsTheAvailableLineOfMeminfo)
{
    // The number counts units of 1024 bytes, so 21959752 kB is 22486786048 bytes. The name must
    // match up to its colon, and a line without digits gives no value rather than zero.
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
    // Only inactive_file is taken off the usage: 8000000000 - (7900000000 - 4500000000) leaves
    // 4600000000. The file and active_file lines are there to be passed over; counting active_file
    // as well would give 6100000000.
    const char* const stat = "anon 1000000000\nfile 6000000000\nkernel 50000000\nactive_file 1500000000\n"
                             "inactive_file 4500000000\nslab 20000000\n";
    // Both subtractions stop at zero, as unsigned values would otherwise wrap to huge ones. Over
    // the limit, 2500000000 used against 1000000000 leaves 0; with 5000 cached against a usage of
    // 100, the use counts as 0 and the whole limit is room. A missing file or cache line gives no
    // value, not a guess.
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
        // A fresh folder for each row, so that a file left out is truly absent and not left over
        // from the row before.
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        writeGroupFiles(folder, {{"memory.max", c.max}, {"memory.current", c.current}, {"memory.stat", c.stat}});
        EXPECT_EQ(controlGroupRoomIn(folder.path().toStdString()), c.room) << c.name;
    }
}

// Version 1 names its files differently, and says "no limit" with a number.
TEST(AvailableMemoryTest, AVersionOneGroupsRoomLeavesOutTheFileCache)
{
    // This is 2^63 - 4096; taken as a real limit, it would yield an enormous room instead of none.
    const char* const unlimited = "9223372036854771712\n";
    // total_inactive_file wins over inactive_file: using the 100 in the second row would leave
    // just 100000100 bytes. The lower of the group's own limit and hierarchical_memory_limit
    // applies, so the third row gives 3000000000 - 1000000000. Rows without the hierarchical line
    // rely on the limit file alone.
    const struct {
        const char* name;
        const char* limit;
        const char* usage;
        const char* stat;
        std::optional<std::size_t> room;
    } cases[] = {
        {"the usage nears the limit by cached file reads", "8000000000\n", "7900000000\n",
         "cache 5000000000\nrss 2900000000\ninactive_file 4500000000\ntotal_inactive_file 4500000000\n",
         std::size_t(8000000000) - (7900000000 - 4500000000)},
        {"the hierarchy's cache counts over the group's own", "8000000000\n", "7900000000\n",
         "inactive_file 100\ntotal_inactive_file 4500000000\n", std::size_t(8000000000) - (7900000000 - 4500000000)},
        {"a group above limits it lower", unlimited, "1000000000\n",
         "hierarchical_memory_limit 3000000000\ntotal_inactive_file 0\n", std::size_t(2000000000)},
        {"no limit anywhere", unlimited, "1000000000\n",
         "hierarchical_memory_limit 9223372036854771712\ntotal_inactive_file 0\n", std::nullopt},
        {"over the limit", "1000000000\n", "3000000000\n", "total_inactive_file 5\n", std::size_t(0)},
        {"no memory.stat", "8000000000\n", "7900000000\n", nullptr, std::nullopt},
        {"no usage", "8000000000\n", nullptr, "total_inactive_file 5\n", std::nullopt},
    };
    for (const auto& c : cases) {
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        writeGroupFiles(folder, {{"memory.limit_in_bytes", c.limit}, {"memory.usage_in_bytes", c.usage},
                                 {"memory.stat", c.stat}});
        EXPECT_EQ(controlGroupV1RoomIn(folder.path().toStdString()), c.room) << c.name;
    }
}

// The groups /proc/self/cgroup names, found under a stand-in hierarchy: the
// least room of the process's group and those above it, in either version.
TEST(AvailableMemoryTest, TheProcessesGroupsAreFoundInEitherVersion)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const std::string top = root.path().toStdString();
    // mkpath also creates missing parent folders. The lambda returns nothing because ASSERT_TRUE
    // needs a void function, and a failure there leaves only the lambda.
    const auto group = [&](const std::string& relative, std::initializer_list<GroupFile> files) {
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(top + relative)));
        writeGroupFiles(top + relative, files);
    };
    // Holds the cache line of both versions, so one text serves all groups; with zero cache, room
    // is simply limit less usage.
    const char* const noCache = "total_inactive_file 0\ninactive_file 0\n";
    // v1: an unlimited group inside a limited one (3 GB, 1 GB used).
    group("/memory/jobs", {{"memory.limit_in_bytes", "3000000000"}, {"memory.usage_in_bytes", "1000000000"},
                           {"memory.stat", noCache}});
    // On its own this group has no limit, so the 2000000000 expected below can come only from its
    // parent.
    group("/memory/jobs/one", {{"memory.limit_in_bytes", "9223372036854771712"},
                               {"memory.usage_in_bytes", "500000000"}, {"memory.stat", noCache}});
    // v2: a group of 5 GB, 1 GB used.
    group("/apps", {{"memory.max", "5000000000"}, {"memory.current", "1000000000"}, {"memory.stat", noCache}});
    group("/apps/viewer", {{"memory.max", "max"}, {"memory.current", "10"}, {"memory.stat", noCache}});

    // Each line reads id:controllers:path. Version 1 paths are looked up under the memory folder,
    // version 2 paths, whose controller field is empty, directly under the top. In the first row
    // the version 2 group is the top itself, which holds no files and so adds no limit. With both
    // versions present, 2000000000 beats 4000000000. The cpu row names an existing group path, but
    // without the memory controller it must not count.
    const struct {
        const char* name;
        const char* cgroup;
        std::optional<std::size_t> room;
    } cases[] = {
        {"version 1, limited above the process's group", "12:pids:/x\n4:memory:/jobs/one\n0::/\n",
         std::size_t(2000000000)},
        {"version 1 beside other controllers", "4:cpu,memory:/jobs/one\n", std::size_t(2000000000)},
        {"version 2, limited above the process's group", "0::/apps/viewer\n", std::size_t(4000000000)},
        {"both: the lesser", "4:memory:/jobs/one\n0::/apps/viewer\n", std::size_t(2000000000)},
        {"a group not shown here: the root, without a limit", "4:memory:/elsewhere/group\n", std::nullopt},
        {"no memory controller", "3:cpu:/jobs/one\n", std::nullopt},
        {"nothing", "", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(controlGroupsRoom(c.cgroup, top), c.room) << c.name;
    }
}

TEST(AvailableMemoryTest, TheMachineSaysSomethingPlausible)
{
    // Reads the real system, so no exact value can be expected.
    const std::optional<std::size_t> available = availableMemoryBytes();
    ASSERT_TRUE(available.has_value());
    // The floor is 16 MiB, 16777216 bytes, low enough for a busy machine yet enough to expose a kB
    // count taken for bytes on many.
    EXPECT_GT(*available, std::size_t(16) << 20);
}
