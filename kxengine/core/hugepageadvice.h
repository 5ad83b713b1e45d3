// Huge-page advice for the render's full-size pictures. A 24 MP float picture
// written for the first time faults once per 4 KiB page (some 70 000 faults,
// and as many pages to unmap when it is freed), which costs more than the
// pass that writes it; on 2 MiB pages it faults a few hundred times. The
// advice is only a hint: the contents and the result do not depend on it.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace kxengine {

constexpr std::size_t hugePageBytes = std::size_t(2) << 20;

// Advises the whole 2 MiB pages lying inside [begin, begin + bytes), so that
// no neighbouring allocation is touched; call it before the block is first
// written. Blocks holding no whole huge page are left alone.
inline void adviseHugePages(const void* begin, std::size_t bytes)
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    const std::uintptr_t first = reinterpret_cast<std::uintptr_t>(begin);
    if (!begin || bytes < hugePageBytes || first > UINTPTR_MAX - bytes) {
        return;
    }
    const std::uintptr_t mask = ~static_cast<std::uintptr_t>(hugePageBytes - 1);
    const std::uintptr_t start = (first + hugePageBytes - 1) & mask;
    const std::uintptr_t end = (first + bytes) & mask;
    if (end > start) {
        madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
    }
#else
    (void)begin;
    (void)bytes;
#endif
}

} // namespace kxengine
