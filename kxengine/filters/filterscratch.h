// Per-call scratch of the filters: one heap block aligned to a cache line,
// freed when the call returns. Raw storage, so lane-vector types need no
// template argument (their alignment attributes would be dropped there).
#pragma once

#include <cstddef>
#include <limits>
#include <new>

namespace kxengine {

class FilterScratch {
public:
    static constexpr std::size_t kAlignment = 64;

    explicit FilterScratch(std::size_t bytes)
    {
        if (bytes != 0) {
            data_ = ::operator new(bytes, std::align_val_t{kAlignment});
        }
    }
    ~FilterScratch()
    {
        if (data_) {
            ::operator delete(data_, std::align_val_t{kAlignment});
        }
    }
    FilterScratch(const FilterScratch&) = delete;
    FilterScratch& operator=(const FilterScratch&) = delete;

    template<typename T>
    T* as() const
    {
        return static_cast<T*>(data_);
    }

    // count * unit, throwing the array-length error when it overflows.
    static std::size_t bytesFor(std::size_t count, std::size_t unit)
    {
        if (unit != 0 && count > std::numeric_limits<std::size_t>::max() / unit) {
            throw std::bad_array_new_length();
        }
        return count * unit;
    }

private:
    void* data_ = nullptr;
};

} // namespace kxengine
