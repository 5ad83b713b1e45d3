// The process's resident memory as Linux reports it (/proc/self/status), and
// a fresh start of its peak, for tests and benchmarks that bound or report
// what an operation costs at its peak.
#pragma once

#include <cstring>
#include <fstream>
#include <string>

// A field of /proc/self/status in kB, or -1.
inline long statusKilobytes(const char* field)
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

// Starts a new peak (VmHWM, Linux 4.0 and later); false when the kernel refuses.
inline bool resetPeakResident()
{
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    return static_cast<bool>(clear);
}
