// What the kernel says of this process (Linux /proc): a field of
// /proc/self/status, such as the resident size, its peak or the thread
// count, and a new start of the resident peak.
#pragma once

#include <cstring>
#include <fstream>
#include <string>

#include "addresssanitizer.h"

namespace processstatus {

// Under the address sanitizer freed blocks wait in its quarantine, so the
// resident sizes are the sanitizer's rather than the program's.
constexpr bool residentSizesAreTheProgramsOwn = !addresssanitizer::active;

// The number a field of /proc/self/status starts with ("VmRSS" and "VmHWM"
// in kB, "Threads" a count), or -1.
inline long statusValue(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::size_t length = std::strlen(field);
    while (std::getline(status, line)) {
        if (line.compare(0, length, field) == 0 && line.size() > length && line[length] == ':') {
            return std::stol(line.substr(length + 1));
        }
    }
    return -1;
}

// Starts a new peak (VmHWM) from the present resident size (Linux 4.0 and
// later); false when the kernel refuses.
inline bool resetPeakResident()
{
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    return static_cast<bool>(clear);
}

} // namespace processstatus
