#include "kxengine/core/alignedblock.h"

#include "kxengine/core/blockpool.h"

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

// Bytes of the raw allocation: the usable bytes and the alignment slack.
std::size_t AlignedBlock::rawBytes() const
{
    return raw ? static_cast<std::size_t>(allocatedSize) + (alignment > 0 ? std::size_t(alignment) : 1) : 0;
}

AlignedBlock::~AlignedBlock() { blockpool::giveBack(raw, rawBytes()); }

void AlignedBlock::makeEmpty()
{
    blockpool::giveBack(raw, rawBytes());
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
    // Shrunk in place, a large block would go back to the pool at a size no
    // render asks for again; with the pool on it takes one of the new size.
    if (shrinking && (bytes + align < blockpool::smallestPooledBlock || blockpool::limit() == 0)) {
        void* moved = std::realloc(raw, bytes + align);
        if (moved) {
            raw = moved;
            unitSize = unit;
            allocatedSize = bytes;
            data = alignUp(raw, align);
            inUse = true;
            return true;
        }
    }
    blockpool::giveBack(raw, rawBytes());
    unitSize = unit;
    allocatedSize = bytes;
    raw = blockpool::obtain(bytes + align);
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
