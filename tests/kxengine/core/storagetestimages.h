// Test helpers for the pixel storages: a plain reference picture (vector of
// samples) and uniform get/set access to every storage template.
#pragma once

#include "kxengine/core/alignedblock.h"
#include "kxengine/core/chunkyrgbdata.h"
#include "kxengine/core/planarrgbdata.h"
#include "kxengine/core/planarwhateverdata.h"

#include <cstddef>
#include <type_traits>
#include <vector>

namespace storagetest {

// channels × height × width samples, as doubles.
struct Picture {
    int width = 0;
    int height = 0;
    int channels = 3;
    std::vector<double> v;

    // Samples start at 0. The product is formed in std::size_t from its first factor on, so large
    // pictures do not overflow int; negative sizes must not be passed.
    Picture(int w, int h, int c) : width(w), height(h), channels(c), v(std::size_t(w) * h * c) {}
    // Whole planes follow each other, each stored row by row. In a 5 × 3 picture, channel 1, row
    // 2, column 4 is (1 × 3 + 2) × 5 + 4 = 29, the last sample of that plane. Indexes are not
    // checked.
    double& at(int c, int y, int x) { return v[(std::size_t(c) * height + y) * width + x]; }
    double at(int c, int y, int x) const { return v[(std::size_t(c) * height + y) * width + x]; }
    // Sizes are compared as well, since 2 × 6 and 3 × 4 pictures can hold the same samples. A NaN
    // sample makes a picture unequal even to itself.
    bool operator==(const Picture& o) const
    {
        return width == o.width && height == o.height && channels == o.channels && v == o.v;
    }
};

// Distinct-looking sample values that fit every sample type (8-bit included).
inline double patternValue(int c, int y, int x) { return double((x * 7 + y * 13 + c * 101) % 251); }

// The added 0 to 2 breaks the plain linear pattern. The largest possible sample is 250 + 2 = 252,
// which still fits a byte.
inline Picture patternPicture(int w, int h, int c)
{
    Picture p(w, h, c);
    for (int ch = 0; ch < c; ++ch)
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                p.at(ch, y, x) = patternValue(ch, y, x) + (x + y) % 3;
    return p;
}

// Sample access for each storage.
template <typename S>
struct Access;

template <typename T>
struct Access<kxengine::PlanarRGBData<T>> {
    static constexpr int channels = 3;
    // Returns a reference, so store() writes and load() reads through the same function. A channel
    // other than 0 or 1 means blue.
    static T& at(kxengine::PlanarRGBData<T>& s, int c, int y, int x)
    {
        return c == 0 ? s.r(y, x) : c == 1 ? s.g(y, x) : s.b(y, x);
    }
};

template <typename T>
struct Access<kxengine::ChunkyRGBData<T>> {
    static constexpr int channels = 3;
    static T& at(kxengine::ChunkyRGBData<T>& s, int c, int y, int x)
    {
        return c == 0 ? s.r(y, x) : c == 1 ? s.g(y, x) : s.b(y, x);
    }
};

template <typename T>
struct Access<kxengine::PlanarWhateverData<T>> {
    // The channel index is ignored here. Storing a picture of three channels would write each over
    // the one before, so give it a picture with one.
    static constexpr int channels = 1;
    static T& at(kxengine::PlanarWhateverData<T>& s, int, int y, int x) { return s.rows(y, x); }
};

// Allocates to the picture's size, then converts sample by sample. Integer storages lose
// fractions, and the values must lie in the sample type's range, as converting others from double
// is undefined.
template <typename S>
void store(S& s, const Picture& p)
{
    s.allocate(p.width, p.height);
    for (int c = 0; c < p.channels; ++c)
        for (int y = 0; y < p.height; ++y)
            for (int x = 0; x < p.width; ++x)
                Access<S>::at(s, c, y, x) = static_cast<std::remove_reference_t<decltype(Access<S>::at(s, 0, 0, 0))>>(p.at(c, y, x));
}

// Negative sizes are read as 0, because Picture would turn them into an enormous vector length.
// The storage is taken as non-const since Access::at needs it so.
template <typename S>
Picture load(S& s)
{
    Picture p(s.width < 0 ? 0 : s.width, s.height < 0 ? 0 : s.height, Access<S>::channels);
    for (int c = 0; c < p.channels; ++c)
        for (int y = 0; y < p.height; ++y)
            for (int x = 0; x < p.width; ++x)
                p.at(c, y, x) = double(Access<S>::at(s, c, y, x));
    return p;
}

// Lowers the block size limit for one scope, so allocations fail on demand.
class BlockLimit {
public:
    // The old limit is saved in the initialiser list, before the body replaces it.
    explicit BlockLimit(std::size_t bytes) : saved(kxengine::AlignedBlock::sizeLimit())
    {
        kxengine::AlignedBlock::setSizeLimit(bytes);
    }
    // Runs on early exits too, such as a failed ASSERT, so the lowered limit does not reach the
    // next test. Nested limits unwind in reverse order.
    ~BlockLimit() { kxengine::AlignedBlock::setSizeLimit(saved); }

private:
    std::size_t saved;
};

} // namespace storagetest
