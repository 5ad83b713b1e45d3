// How much memory the machine can give the process now: what the system
// counts as available (the kernel's MemAvailable, which includes caches it
// can drop), bounded by the control group's limit when there is one.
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

} // namespace kxengine
