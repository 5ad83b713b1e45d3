#include "kxengine/core/availablememory.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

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

} // namespace

std::optional<std::size_t> controlGroupRoomIn(const std::string& folder)
{
    const std::optional<std::size_t> limit = leadingCount(fileText(folder + "/memory.max"));
    const std::optional<std::size_t> used = leadingCount(fileText(folder + "/memory.current"));
    // The usage counts the page cache too, which the kernel drops before it
    // refuses anyone: after much file reading it nears the limit while the
    // room is still there. Without the cache's size the usage says nothing.
    const std::optional<std::size_t> cache = statValue(fileText(folder + "/memory.stat"), "inactive_file");
    if (!limit || !used || !cache) {
        return std::nullopt;
    }
    const std::size_t held = *used > *cache ? *used - *cache : 0;
    return *limit > held ? *limit - held : 0;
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
    if (const std::optional<std::size_t> room = controlGroupRoomIn("/sys/fs/cgroup")) {
        available = available ? std::min(*available, *room) : *room;
    }
    return available;
}

} // namespace kxengine
