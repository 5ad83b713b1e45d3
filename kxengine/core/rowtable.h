// A table of row pointers into a plane, so a kernel reaches sample (y, x)
// with one table read and no multiplication. Indices are unchecked.
#pragma once

#include "kxengine/core/alignedblock.h"

#include <cstddef>

namespace kxengine {

template <typename T>
class RowTable {
public:
    AlignedBlock block{16};
    T** ptrs = nullptr;

    T* operator()(int y) const { return ptrs[y]; }
    T& operator()(int y, int x) const { return ptrs[y][x]; }
    T* operator[](int y) const { return ptrs[y]; }

    // Exactly height entries afterwards, or empty and false.
    bool resize(std::size_t height)
    {
        const bool ok = block.resize(height, sizeof(T*));
        ptrs = static_cast<T**>(block.data);
        return ok;
    }
    void release()
    {
        block.resize(0);
        ptrs = nullptr;
    }
    // Row y at base + y × strideBytes.
    void point(T* base, std::size_t height, std::size_t strideBytes)
    {
        char* row = reinterpret_cast<char*>(base);
        for (std::size_t y = 0; y < height; ++y, row += strideBytes) {
            ptrs[y] = reinterpret_cast<T*>(row);
        }
    }
    void swap(RowTable& other) noexcept
    {
        block.swap(other.block);
        T** p = ptrs;
        ptrs = other.ptrs;
        other.ptrs = p;
    }
};

} // namespace kxengine
