#include "kxengine/core/availablememory.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

#include <sys/stat.h>
#include <unistd.h>

namespace kxengine {

namespace {

std::string fileText(const std::string& path)
{
    std::ifstream in(path);
    return in ? std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()) : std::string();
}

// A whole number at the start of text; empty for "max" or anything else.
std::optional<std::size_t> leadingCount(const std::string& text)
{
    if (text.empty() || text[0] < '0' || text[0] > '9') {
        return std::nullopt;
    }
    return static_cast<std::size_t>(std::strtoull(text.c_str(), nullptr, 10));
}

// The value of a "key value" line of a memory.stat text.
std::optional<std::size_t> statValue(const std::string& stat, const std::string& key)
{
    std::istringstream lines(stat);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.size() > key.size() && line.compare(0, key.size(), key) == 0 && line[key.size()] == ' ') {
            return leadingCount(line.substr(key.size() + 1));
        }
    }
    return std::nullopt;
}

// The room under limit when used bytes are held, the file cache left out.
// The usage counts the page cache too, which the kernel drops before it
// refuses anyone: after much file reading it nears the limit while the room
// is still there. Without the cache's size the usage says nothing.
std::optional<std::size_t> roomUnder(std::optional<std::size_t> limit, std::optional<std::size_t> used,
                                     std::optional<std::size_t> cache)
{
    if (!limit || !used || !cache) {
        return std::nullopt;
    }
    const std::size_t held = *used > *cache ? *used - *cache : 0;
    return *limit > held ? *limit - held : 0;
}

// Version 1 writes about 2^63 (rounded to pages) for a group without a limit.
constexpr std::size_t unlimitedV1 = std::size_t(1) << 62;

std::optional<std::size_t> lesser(std::optional<std::size_t> a, std::optional<std::size_t> b)
{
    if (a && b) {
        return std::min(*a, *b);
    }
    return a ? a : b;
}

bool isFolder(const std::string& path)
{
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// The group path of a /proc/self/cgroup line ("id:controllers:path") for
// version 2 (id 0, no controllers) or for v1's memory controller.
std::optional<std::string> groupPathOf(const std::string& procSelfCgroup, bool version2)
{
    std::istringstream lines(procSelfCgroup);
    std::string line;
    while (std::getline(lines, line)) {
        const std::size_t first = line.find(':');
        const std::size_t second = first == std::string::npos ? first : line.find(':', first + 1);
        if (second == std::string::npos) {
            continue;
        }
        const std::string id = line.substr(0, first);
        const std::string controllers = line.substr(first + 1, second - first - 1);
        const std::string path = line.substr(second + 1);
        bool matches = false;
        if (version2) {
            matches = id == "0" && controllers.empty();
        } else {
            std::istringstream names(controllers);
            std::string name;
            while (std::getline(names, name, ',')) {
                matches = matches || name == "memory";
            }
        }
        if (matches && !path.empty() && path[0] == '/') {
            return path;
        }
    }
    return std::nullopt;
}

// The least room of the group at root + path and of every group above it.
template <typename RoomOf>
std::optional<std::size_t> leastRoomUp(const std::string& root, std::string path, RoomOf roomOf)
{
    // "/" and anything made of ".." stay at the root.
    if (path.find("/..") != std::string::npos || !isFolder(root + path)) {
        path.clear();
    }
    std::optional<std::size_t> least;
    for (;;) {
        while (!path.empty() && path.back() == '/') {
            path.pop_back();
        }
        least = lesser(least, roomOf(root + path));
        if (path.empty()) {
            return least;
        }
        path.erase(path.rfind('/'));
    }
}

} // namespace

std::optional<std::size_t> controlGroupRoomIn(const std::string& folder)
{
    return roomUnder(leadingCount(fileText(folder + "/memory.max")), leadingCount(fileText(folder + "/memory.current")),
                     statValue(fileText(folder + "/memory.stat"), "inactive_file"));
}

std::optional<std::size_t> controlGroupV1RoomIn(const std::string& folder)
{
    const std::string stat = fileText(folder + "/memory.stat");
    std::optional<std::size_t> limit =
        lesser(leadingCount(fileText(folder + "/memory.limit_in_bytes")), statValue(stat, "hierarchical_memory_limit"));
    if (limit && *limit >= unlimitedV1) {
        return std::nullopt;
    }
    std::optional<std::size_t> cache = statValue(stat, "total_inactive_file");
    if (!cache) {
        cache = statValue(stat, "inactive_file");
    }
    return roomUnder(limit, leadingCount(fileText(folder + "/memory.usage_in_bytes")), cache);
}

std::optional<std::size_t> controlGroupsRoom(const std::string& procSelfCgroup, const std::string& hierarchyRoot)
{
    std::optional<std::size_t> room;
    if (const std::optional<std::string> path = groupPathOf(procSelfCgroup, true)) {
        room = lesser(room, leastRoomUp(hierarchyRoot, *path, controlGroupRoomIn));
    }
    if (const std::optional<std::string> path = groupPathOf(procSelfCgroup, false)) {
        room = lesser(room, leastRoomUp(hierarchyRoot + "/memory", *path, controlGroupV1RoomIn));
    }
    return room;
}

std::optional<std::size_t> memAvailableOf(const std::string& meminfo)
{
    std::istringstream lines(meminfo);
    std::string line;
    while (std::getline(lines, line)) {
        static const std::string key = "MemAvailable:";
        if (line.compare(0, key.size(), key) == 0) {
            std::istringstream value(line.substr(key.size()));
            unsigned long long kibibytes = 0;
            if (value >> kibibytes) {
                return static_cast<std::size_t>(kibibytes) * 1024;
            }
        }
    }
    return std::nullopt;
}

std::optional<std::size_t> availableMemoryBytes()
{
    std::optional<std::size_t> available = memAvailableOf(fileText("/proc/meminfo"));
    if (!available) {
        // Free pages only: less than the kernel could give, never more.
        const long pages = ::sysconf(_SC_AVPHYS_PAGES);
        const long pageSize = ::sysconf(_SC_PAGESIZE);
        if (pages > 0 && pageSize > 0) {
            available = static_cast<std::size_t>(pages) * static_cast<std::size_t>(pageSize);
        }
    }
    if (const std::optional<std::size_t> room = controlGroupsRoom(fileText("/proc/self/cgroup"), "/sys/fs/cgroup")) {
        available = available ? std::min(*available, *room) : *room;
    }
    return available;
}

} // namespace kxengine
