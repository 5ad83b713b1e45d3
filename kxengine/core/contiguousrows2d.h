// A float plane as a bare row-pointer table into one contiguous block of
// width * height floats: two allocations whatever the height, indexed [y][x].
// A height below 1 gives no table (null rows); a negative width counts as 0.
// Large blocks get the huge-page hint before they are first written.
#pragma once

#include <algorithm>
#include <cstddef>
#include <limits>
#include <new>

#include "kxengine/core/hugepageadvice.h"

namespace kxengine {

class ContiguousRows2D {
public:
    float** rows = nullptr;

    ContiguousRows2D(int width, int height, bool zeroFill = false) : rows(allocateRows(width, height, zeroFill)) {}

    ContiguousRows2D(const ContiguousRows2D&) = delete;
    ContiguousRows2D& operator=(const ContiguousRows2D&) = delete;

    ContiguousRows2D(ContiguousRows2D&& other) noexcept : rows(other.rows) { other.rows = nullptr; }

    ContiguousRows2D& operator=(ContiguousRows2D&& other) noexcept
    {
        if (this != &other) {
            freeRows(rows);
            rows = other.rows;
            other.rows = nullptr;
        }
        return *this;
    }

    ~ContiguousRows2D() { freeRows(rows); }

    operator float**() const { return rows; }

    // The row table; row 0 is the block. Release it with freeRows.
    static float** allocateRows(int width, int height, bool zeroFill)
    {
        if (height < 1) {
            return nullptr;
        }
        const std::size_t w = static_cast<std::size_t>(std::max(width, 0));
        const std::size_t h = static_cast<std::size_t>(height);
        if (w != 0 && h > std::numeric_limits<std::size_t>::max() / sizeof(float) / w) {
            throw std::bad_alloc();
        }
        float** table = new float*[h];
        float* block = nullptr;
        try {
            block = new float[w * h];
        } catch (...) {
            delete[] table;
            throw;
        }
        adviseHugePages(block, sizeof(float) * w * h);
        if (zeroFill) {
            std::fill_n(block, w * h, 0.f);
        }
        table[0] = block;
        for (std::size_t i = 1; i < h; ++i) {
            table[i] = table[i - 1] + w;
        }
        return table;
    }

    static void freeRows(float** table)
    {
        if (table) {
            delete[] table[0];
            delete[] table;
        }
    }
};

} // namespace kxengine
