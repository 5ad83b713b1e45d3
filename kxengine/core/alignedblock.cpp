#include "kxengine/core/alignedblock.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <utility>

namespace kxengine {

namespace {

// Pointer differences inside a block must fit ptrdiff_t.
std::atomic<std::size_t> blockSizeLimit{static_cast<std::size_t>(std::numeric_limits<std::ptrdiff_t>::max() / 2)};

void* alignUp(void* p, std::size_t alignment)
{
    const std::uintptr_t a = reinterpret_cast<std::uintptr_t>(p);
    return reinterpret_cast<void*>((a + alignment - 1) / alignment * alignment);
}

} // namespace

void AlignedBlock::setSizeLimit(std::size_t bytes) { blockSizeLimit.store(bytes, std::memory_order_relaxed); }

std::size_t AlignedBlock::sizeLimit() { return blockSizeLimit.load(std::memory_order_relaxed); }

AlignedBlock::~AlignedBlock() { std::free(raw); }

void AlignedBlock::makeEmpty()
{
    std::free(raw);
    raw = nullptr;
    data = nullptr;
    allocatedSize = 0;
    unitSize = 0;
    inUse = false;
}

bool AlignedBlock::resize(std::size_t count, int unit)
{
    if (unit <= 0) {
        unit = 8;
    }
    const std::size_t align = alignment > 0 ? static_cast<std::size_t>(alignment) : 1;
    const std::size_t limit = sizeLimit();
    if (count != 0 && (limit < align || count > (limit - align) / static_cast<std::size_t>(unit))) {
        makeEmpty();
        return false;
    }
    const std::size_t bytes = count * static_cast<std::size_t>(unit);
    if (bytes == allocatedSize) {
        return true;
    }
    if (count == 0) {
        makeEmpty();
        return true;
    }

    const bool shrinking = bytes < allocatedSize;
    unitSize = unit;
    allocatedSize = bytes;
    if (shrinking) {
        void* moved = std::realloc(raw, bytes + align);
        if (moved) {
            raw = moved;
            data = alignUp(raw, align);
            inUse = true;
            return true;
        }
    }
    std::free(raw);
    raw = std::malloc(bytes + align);
    if (!raw) {
        makeEmpty();
        return false;
    }
    data = alignUp(raw, align);
    inUse = true;
    return true;
}

void AlignedBlock::swap(AlignedBlock& other) noexcept
{
    std::swap(raw, other.raw);
    std::swap(alignment, other.alignment);
    std::swap(allocatedSize, other.allocatedSize);
    std::swap(unitSize, other.unitSize);
    std::swap(data, other.data);
    std::swap(inUse, other.inUse);
}

} // namespace kxengine
