// A heap block whose usable start is aligned (16 bytes in every storage).
// Never throws: resize answers false when the allocator fails, and the block
// is then empty. Large blocks come from and go back to the block pool.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kxengine {

class AlignedBlock {
public:
    void* raw = nullptr;
    std::int8_t alignment;
    std::uint64_t allocatedSize = 0;
    std::int32_t unitSize = 0;
    void* data = nullptr;
    bool inUse = false;

    explicit AlignedBlock(std::int8_t alignment = 16) : alignment(alignment) {}
    ~AlignedBlock();
    AlignedBlock(const AlignedBlock&) = delete;
    AlignedBlock& operator=(const AlignedBlock&) = delete;

    // count elements of unitSize bytes (0 means 8). A count of 0 frees the
    // block. A block that moves does not carry its contents over.
    bool resize(std::size_t count, int unitSize = 0);
    void swap(AlignedBlock& other) noexcept;

    template <typename T>
    T* as() const
    {
        return static_cast<T*>(data);
    }

    // Largest block any resize asks the allocator for; bigger requests fail
    // like an exhausted allocator. Process-wide; lets memory-capped hosts and
    // tests reach the out-of-memory path deterministically.
    static void setSizeLimit(std::size_t bytes);
    static std::size_t sizeLimit();

private:
    void makeEmpty();
    std::size_t rawBytes() const;
};

} // namespace kxengine
