// A 2-D plane: a row-pointer table over one contiguous sample vector (one
// allocation per plane, rows at stride width), or over a caller's rows.
// Row access is bounds-asserted; sizes are 64-bit so large planes index
// correctly. Negative sizes or offsets count as 0.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <limits>
#include <new>
#include <vector>

#include "kxengine/core/assertion.h"

namespace kxengine {

inline constexpr unsigned ARRAY2D_ZERO_FILL = 1;
inline constexpr unsigned ARRAY2D_SHARE_ROWS = 2;

template<typename T>
class array2D {
public:
    std::ptrdiff_t width = 0;
    std::vector<T*> rows;
    std::vector<T> samples; // empty when the rows are shared

    array2D() = default;

    // New samples are 0 whatever the flags.
    array2D(std::ptrdiff_t w, std::ptrdiff_t h, unsigned flags = 0)
    {
        (void)flags;
        resize(w, h, 0);
    }

    // Copies the caller's rows, or with ARRAY2D_SHARE_ROWS keeps its row
    // pointers and owns no samples.
    array2D(std::ptrdiff_t w, std::ptrdiff_t h, T** source, unsigned flags)
    {
        w = std::max<std::ptrdiff_t>(w, 0);
        h = std::max<std::ptrdiff_t>(h, 0);
        width = w;
        if (h == 0) {
            return;
        }
        KX_ASSERT(source != nullptr);
        if (flags & ARRAY2D_SHARE_ROWS) {
            rows.assign(source, source + h);
            return;
        }
        samples.resize(checkedCount(w, h, 0));
        rows.resize(static_cast<std::size_t>(h));
        for (std::ptrdiff_t i = 0; i < h; ++i) {
            T* row = samples.data() + i * w;
            rows[static_cast<std::size_t>(i)] = row;
            std::copy(source[i], source[i] + w, row);
        }
    }

    // Copies own their samples; a shared plane's copy shares the same rows.
    array2D(const array2D& other) : width(other.width), rows(other.rows), samples(other.samples) { rebaseRows(other); }

    array2D(array2D&& other) noexcept
        : width(other.width), rows(std::move(other.rows)), samples(std::move(other.samples))
    {
        other.width = 0;
        other.rows.clear();
        other.samples.clear();
    }

    array2D& operator=(const array2D& other)
    {
        if (this != &other) {
            width = other.width;
            rows = other.rows;
            samples = other.samples;
            rebaseRows(other);
        }
        return *this;
    }

    array2D& operator=(array2D&& other) noexcept
    {
        if (this != &other) {
            // Moving a vector keeps its buffer, so the row pointers stay valid.
            width = other.width;
            rows = std::move(other.rows);
            samples = std::move(other.samples);
            other.width = 0;
            other.rows.clear();
            other.samples.clear();
        }
        return *this;
    }

    // Kept samples stay, new ones are 0; row i starts at sample
    // offset + i * width. A shared plane becomes an owning one.
    void resize(std::ptrdiff_t w, std::ptrdiff_t h, std::ptrdiff_t offset = 0)
    {
        w = std::max<std::ptrdiff_t>(w, 0);
        h = std::max<std::ptrdiff_t>(h, 0);
        offset = std::max<std::ptrdiff_t>(offset, 0);
        const std::size_t count = checkedCount(w, h, offset);
        width = w;
        samples.resize(count);
        rows.resize(static_cast<std::size_t>(h));
        T* base = count ? samples.data() + offset : nullptr;
        for (std::ptrdiff_t i = 0; i < h; ++i) {
            rows[static_cast<std::size_t>(i)] = base ? base + i * w : nullptr;
        }
    }

    // Empties the plane and gives its memory back.
    void free()
    {
        width = 0;
        std::vector<T*>().swap(rows);
        std::vector<T>().swap(samples);
    }

    std::ptrdiff_t getWidth() const { return width; }
    std::ptrdiff_t getHeight() const { return static_cast<std::ptrdiff_t>(rows.size()); }

    // Signed index against the unsigned size: safe, the first test rules out
    // negatives before the conversion.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wsign-compare"
    T* operator[](std::ptrdiff_t index)
    {
        KX_ASSERT((index >= 0) && (index < rows.size()));
        return rows[static_cast<std::size_t>(index)];
    }

    const T* operator[](std::ptrdiff_t index) const
    {
        KX_ASSERT((index >= 0) && (index < rows.size()));
        return rows[static_cast<std::size_t>(index)];
    }
#pragma GCC diagnostic pop

private:
    static std::size_t checkedCount(std::ptrdiff_t w, std::ptrdiff_t h, std::ptrdiff_t offset)
    {
        const std::size_t limit = std::min<std::size_t>(std::numeric_limits<std::ptrdiff_t>::max() / sizeof(T),
                                                        std::vector<T>().max_size());
        const std::size_t uw = static_cast<std::size_t>(w);
        const std::size_t uh = static_cast<std::size_t>(h);
        const std::size_t uo = static_cast<std::size_t>(offset);
        if ((uh != 0 && uw > limit / uh) || uo > limit - uw * uh) {
            throw std::bad_alloc();
        }
        return uw * uh + uo;
    }

    // After copying, rows must point into our samples at the same positions.
    void rebaseRows(const array2D& other)
    {
        if (other.samples.empty()) {
            return;
        }
        // An owning plane's rows all point into its samples.
        const T* begin = other.samples.data();
        for (T*& row : rows) {
            row = samples.data() + (row - begin);
        }
    }
};

// A fixed number of planes of one size, allocated together.
template<std::size_t num>
class array2DGroup {
public:
    array2DGroup(std::ptrdiff_t w, std::ptrdiff_t h, unsigned flags = 0)
    {
        for (array2D<float>& plane : planes) {
            plane = array2D<float>(w, h, flags);
        }
    }

    array2D<float>& operator[](std::ptrdiff_t index)
    {
        KX_ASSERT(static_cast<size_t>(index) < num);
        return planes[static_cast<std::size_t>(index)];
    }

    const array2D<float>& operator[](std::ptrdiff_t index) const
    {
        KX_ASSERT(static_cast<size_t>(index) < num);
        return planes[static_cast<std::size_t>(index)];
    }

private:
    std::array<array2D<float>, num> planes;
};

} // namespace kxengine
