// How much memory the machine can give the process now: what the system
// counts as available (the kernel's MemAvailable, which includes caches it
// can drop), bounded by the room its control groups leave, in either
// version of them (v2's memory.max, v1's memory.limit_in_bytes), the
// process's own group and every group above it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace kxengine {

// Empty when the system does not say.
std::optional<std::size_t> availableMemoryBytes();

// The MemAvailable line of a /proc/meminfo text in bytes; empty without one.
std::optional<std::size_t> memAvailableOf(const std::string& meminfo);

// What a control group (version 2) folder still allows: memory.max less
// memory.current, the reclaimable file cache of memory.stat not counted as
// used. Empty without a limit ("max") or when a file cannot be read.
std::optional<std::size_t> controlGroupRoomIn(const std::string& folder);

// The same for a version 1 memory folder: memory.limit_in_bytes (or the
// lower hierarchical_memory_limit of memory.stat) less memory.usage_in_bytes,
// the inactive file cache (total_inactive_file, else inactive_file) not
// counted. The kernel writes its largest figure for "no limit": empty then.
std::optional<std::size_t> controlGroupV1RoomIn(const std::string& folder);

// The least room of the groups a /proc/self/cgroup text names, each looked
// up under hierarchyRoot (v2 there, v1 in its "memory" folder) together
// with every group above it up to that root. A group's own folder missing
// (a container that shows only its own group as the root) leaves the root
// alone. Empty when no group there has a limit.
std::optional<std::size_t> controlGroupsRoom(const std::string& procSelfCgroup, const std::string& hierarchyRoot);

} // namespace kxengine
