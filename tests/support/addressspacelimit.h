// Memory that cannot be had, for tests of allocation failures: in a child
// process (a death test), cap the address space a little above what is in
// use, so that the next large allocation fails while small ones still work.
// The address sanitizer's allocator does not return null under such a cap;
// sanitized builds skip these tests (addressSpaceLimitWorks).
#pragma once

#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>

#include "addresssanitizer.h"

namespace addressspace {

constexpr bool addressSpaceLimitWorks = !addresssanitizer::active;

// Large blocks straight from the system and back to it when freed (no
// dynamic threshold), so that memory a test freed before the cap is not
// silently reused under it. Call first in the child.
inline void largeBlocksUnpooled()
{
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
}

// Caps the process at its current size plus headroom bytes; false when the
// size cannot be read or the cap cannot be set.
inline bool limitToCurrentPlus(std::size_t headroom)
{
    unsigned long pages = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%lu", &pages) != 1) {
            pages = 0;
        }
        std::fclose(statm);
    }
    if (pages == 0) {
        return false;
    }
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) != 0) {
        return false;
    }
    limit.rlim_cur = pages * static_cast<unsigned long>(sysconf(_SC_PAGESIZE)) + headroom;
    return setrlimit(RLIMIT_AS, &limit) == 0;
}

} // namespace addressspace
