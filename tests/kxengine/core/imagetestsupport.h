// Helpers for the image-class tests: uniform sample access to the three image
// classes and a guard that makes storage allocations fail for a while.
#pragma once

#include <cstddef>

#include "kxengine/core/alignedblock.h"
#include "kxengine/iimage.h"

namespace imagetest {

inline double sample(const kxengine::Image8& im, int c, int y, int x)
{
    return c == 0 ? im.r(y, x) : c == 1 ? im.g(y, x) : im.b(y, x);
}
inline double sample(const kxengine::Image16& im, int c, int y, int x)
{
    return c == 0 ? im.r(y, x) : c == 1 ? im.g(y, x) : im.b(y, x);
}
inline double sample(const kxengine::Imagefloat& im, int c, int y, int x)
{
    return c == 0 ? im.r(y, x) : c == 1 ? im.g(y, x) : im.b(y, x);
}

template <typename Image>
void setSample(Image& im, int c, int y, int x, double v)
{
    using T = typename std::remove_reference<decltype(im.r(0, 0))>::type;
    (c == 0 ? im.r(y, x) : c == 1 ? im.g(y, x) : im.b(y, x)) = static_cast<T>(v);
}

// Distinct values per channel and position that fit 8 bits.
inline int pattern(int c, int y, int x) { return (x * 37 + y * 11 + c * 83 + x * y) % 256; }

template <typename Image>
void fillPattern(Image& im, double scale = 1.0)
{
    for (int c = 0; c < 3; ++c)
        for (int y = 0; y < im.height; ++y)
            for (int x = 0; x < im.width; ++x)
                setSample(im, c, y, x, pattern(c, y, x) * scale);
}

// Storage allocations above `bytes` fail while the guard lives.
class AllocationLimit {
public:
    explicit AllocationLimit(std::size_t bytes) : saved(kxengine::AlignedBlock::sizeLimit())
    {
        kxengine::AlignedBlock::setSizeLimit(bytes);
    }
    ~AllocationLimit() { kxengine::AlignedBlock::setSizeLimit(saved); }
    AllocationLimit(const AllocationLimit&) = delete;
    AllocationLimit& operator=(const AllocationLimit&) = delete;

private:
    std::size_t saved;
};

} // namespace imagetest
