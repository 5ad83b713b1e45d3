// One-dimensional lookup table with linear interpolation between entries.
// Two clip flags decide what a float lookup outside the table gives: the end
// entry, or the first/last segment extended. The array holds three spare
// elements past the end so the 4-lane lookup needs no per-lane bounds test.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <type_traits>
#include <utility>
#include <vector>

#include "kxengine/core/assertion.h"
#include "kxengine/core/vfloat.h"
#include "kxengine/core/vfloat8.h"

namespace kxengine {

inline constexpr unsigned LUT_CLIP_BELOW = 1;
inline constexpr unsigned LUT_CLIP_ABOVE = 2;

template<typename T>
class LUT {
public:
    std::int32_t maxIndex = 0;    // size - 2: last index that starts a segment
    float maxIndexF = 0.f;
    T* data = nullptr;            // size + 3 elements
    std::uint32_t clip = 0;
    std::uint32_t size = 0;
    std::uint32_t lastIndex = 0;  // size - 1
    std::int32_t owner = 1;
    vfloat maxIndexLanes = {};
    vfloat lastIndexLanes = {};
    vint lastIndexIntLanes = {};

    LUT() = default;

    explicit LUT(int s, unsigned flags = 0, bool clear = false) { allocate(s, flags, clear); }

    // A table holding the given values in order; used for small fixed responses.
    static LUT fromValues(const std::vector<T>& input, unsigned flags)
    {
        if (input.empty()) {
            std::printf("s=0!\n");
            std::fflush(stdout);
            KX_ASSERT(!input.empty());
        }
        LUT table(static_cast<int>(input.size()), flags);
        std::copy(input.begin(), input.end(), table.data);
        return table;
    }

    LUT(const LUT& other) { copyFrom(other); }

    LUT(LUT&& other) noexcept { takeFrom(other); }

    LUT& operator=(const LUT& other)
    {
        if (this != &other) {
            release();
            copyFrom(other);
        }
        return *this;
    }

    LUT& operator=(LUT&& other) noexcept
    {
        if (this != &other) {
            release();
            takeFrom(other);
        }
        return *this;
    }

    ~LUT() { release(); }

    // New contents are undefined unless clear is set.
    void allocate(int s, unsigned flags, bool clear = false)
    {
        if (s <= 0) {
            std::printf("s<=0!\n");
            std::fflush(stdout);
            KX_ASSERT(s > 0);
        }
        release();
        const std::size_t count = static_cast<std::size_t>(s);
        data = new T[count + 3];
        // The spares are read (never used) by lookups on the last segment of
        // tiny tables; keep them defined.
        std::fill_n(data + count, 3, T());
        if (clear) {
            std::fill_n(data, count, T());
        }
        setBounds(static_cast<std::uint32_t>(s), flags);
    }

    // Makes this table a view of source's entries with its own clip flags;
    // the view never frees what it shares, so source must outlive it.
    void shareDataFrom(const LUT& source, unsigned flags)
    {
        release();
        if (source.size == 0) {
            setEmpty();
            return;
        }
        data = source.data;
        setBounds(source.size, flags);
        owner = 0;
    }

    // Changes what out-of-range lookups give; the entries stay.
    void setClip(unsigned flags)
    {
        clip = flags;
        lookupClip = size == 1 ? (LUT_CLIP_BELOW | LUT_CLIP_ABOVE) : flags;
    }

    // Frees owned storage and returns to the empty state.
    void reset()
    {
        release();
        setEmpty();
    }

    // Entries 0 .. size - 1 become zero.
    void clear()
    {
        if (data) {
            std::fill_n(data, size, T());
        }
    }

    unsigned getClip() const { return clip; }
    std::uint32_t getSize() const { return size; }
    std::uint32_t getUpperBound() const { return lastIndex; }
    explicit operator bool() const { return size != 0; }

    // Entry access; the index is clamped to 0 .. lastIndex so a stray value
    // lands on an end entry instead of outside the array.
    template<typename I, std::enable_if_t<std::is_integral_v<I> && !std::is_same_v<I, bool>, int> = 0>
    T& operator[](I index)
    {
        return data[clampIndex(index)];
    }

    template<typename I, std::enable_if_t<std::is_integral_v<I> && !std::is_same_v<I, bool>, int> = 0>
    const T& operator[](I index) const
    {
        return data[clampIndex(index)];
    }

    // Interpolating lookup. Below 0 (and for NaN) the first entry with
    // LUT_CLIP_BELOW, else the first segment extended; above maxIndexF the
    // last entry with LUT_CLIP_ABOVE, else the last segment extended.
    // The only tests are the range and clip tests; inside the table that is
    // two well-predicted compares (a fully branch-free form measured slower).
    template<typename F, std::enable_if_t<std::is_floating_point_v<F> && std::is_floating_point_v<T>, int> = 0>
    T operator[](F index) const
    {
        const float x = static_cast<float>(index);
        const bool below = !(x >= 0.f);
        const bool above = x > maxIndexF;
        const float xc = below ? 0.f : (above ? lookupTopF : x);
        const int i = static_cast<int>(xc);
        const T lo = data[i];
        const T hi = data[i + 1];
        const T v = lo + (x - static_cast<float>(i)) * (hi - lo);
        const bool clipped = (below && (lookupClip & LUT_CLIP_BELOW)) || (above && (lookupClip & LUT_CLIP_ABOVE));
        return clipped ? (below ? data[0] : data[lastIndex]) : v;
    }

    // Lane by lane the scalar lookup above, clip flags included, for 4 or 8
    // lanes (each lane gathers its own segment).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
    template<typename V, typename U = T, std::enable_if_t<std::is_same_v<U, float>, int> = 0>
    KX_LANES_INLINE V lookupEachLane(V x) const
    {
        typedef lanes::MaskOf<V> M;
        const M below = ~(x >= 0.f);
        const M above = x > maxIndexF;
        const V xc = lanes::select(below, lanes::splat<V>(0.f), lanes::select(above, lanes::splat<V>(lookupTopF), x));
        const M i = lanes::truncated(xc);
        const V lo = lanes::gather(data, i);
        const V hi = lanes::gather(data + 1, i);
        const V v = lo + (x - lanes::floatsOf(i)) * (hi - lo);
        const M none = lanes::splatInt<M>(0);
        const M clipped = ((lookupClip & LUT_CLIP_BELOW) ? below : none) | ((lookupClip & LUT_CLIP_ABOVE) ? above : none);
        const V end = lanes::select(below, lanes::splat<V>(data[0]), lanes::splat<V>(data[lastIndex]));
        return lanes::select(clipped, end, v);
    }
#pragma GCC diagnostic pop

    // 4-lane lookup: clamps at both ends whatever the clip flags, and unlike
    // the scalar form interpolates the last segment. Each lane loads four
    // consecutive entries from its index (inside the spares, as the index is
    // at most maxIndex); a transpose then gives the segment ends.
    template<typename U = T, std::enable_if_t<std::is_same_v<U, float>, int> = 0>
    vfloat operator[](vfloat x) const
    {
        const vfloat zero = F2V(0.f);
        const vint i = vtruncatef(vclampf(x, zero, maxIndexLanes));
        const vfloat f = vclampf(x, zero, lastIndexLanes) - vconvertf(i);
        const vfloat a = LVFU(data + i[0]);
        const vfloat b = LVFU(data + i[1]);
        const vfloat c = LVFU(data + i[2]);
        const vfloat d = LVFU(data + i[3]);
        const vfloat ab = interleaveLow(a, b);
        const vfloat cd = interleaveLow(c, d);
        const vfloat lo = lowHalves(ab, cd);
        const vfloat hi = highHalves(ab, cd);
        return lo + f * (hi - lo);
    }

    // Lookup over the 16-bit range, continued with slope 1 outside it.
    template<typename U = T, std::enable_if_t<std::is_same_v<U, float>, int> = 0>
    float applyExtended(float& v) const
    {
        if (v < 0.f) {
            v = (*this)[0.f] + v;
        } else if (v > 65535.f) {
            v = (*this)[65535.f] + (v - 65535.f);
        } else {
            v = (*this)[v];
        }
        return v;
    }

    // Adds the first count bins (all when count is 0 or too large) into the
    // target, bin i into bin trunc(i * (t - 1) / (n - 1)). Returns the last
    // target bin written, t - 1 when there is nothing to add, -1 for an empty
    // target.
    template<typename U = T, std::enable_if_t<std::is_same_v<U, unsigned>, int> = 0>
    std::int32_t rebinInto(LUT<unsigned>& target, unsigned count) const
    {
        const std::uint32_t n = (count > 0 && count < size) ? count : size;
        const std::uint32_t t = target.size;
        if (t == 0) {
            return -1;
        }
        const std::uint32_t last = t - 1;
        if (n == 0) {
            return static_cast<std::int32_t>(last);
        }
        if (n == 1) {
            target.data[0] += data[0];
            return 0;
        }
        const float ratio = static_cast<float>(last) / static_cast<float>(n - 1);
        for (std::uint32_t i = 0; i < n; ++i) {
            const std::uint32_t k = static_cast<std::uint32_t>(static_cast<float>(i) * ratio);
            target.data[std::min(k, last)] += data[i];
        }
        const std::uint32_t k = static_cast<std::uint32_t>(static_cast<float>(n - 1) * ratio);
        return static_cast<std::int32_t>(std::min(k, last));
    }

private:
    // Bounds the scalar lookup uses: a one-entry table has no segment, so it
    // clips on both sides and never indexes below 0.
    float lookupTopF = 0.f;
    std::uint32_t lookupClip = 0;

    // {a0, b0, a1, b1}, {a0, a1, b0, b1} and {a2, a3, b2, b3}.
#if defined(__clang__)
    static vfloat interleaveLow(vfloat a, vfloat b) { return __builtin_shufflevector(a, b, 0, 4, 1, 5); }
    static vfloat lowHalves(vfloat a, vfloat b) { return __builtin_shufflevector(a, b, 0, 1, 4, 5); }
    static vfloat highHalves(vfloat a, vfloat b) { return __builtin_shufflevector(a, b, 2, 3, 6, 7); }
#else
    static vfloat interleaveLow(vfloat a, vfloat b) { return __builtin_shuffle(a, b, vint{0, 4, 1, 5}); }
    static vfloat lowHalves(vfloat a, vfloat b) { return __builtin_shuffle(a, b, vint{0, 1, 4, 5}); }
    static vfloat highHalves(vfloat a, vfloat b) { return __builtin_shuffle(a, b, vint{2, 3, 6, 7}); }
#endif

    template<typename I>
    std::size_t clampIndex(I index) const
    {
        if constexpr (std::is_signed_v<I>) {
            if (index < 0) {
                return 0;
            }
        }
        const std::uint64_t u = static_cast<std::uint64_t>(index);
        return u > lastIndex ? lastIndex : static_cast<std::size_t>(u);
    }

    void setBounds(std::uint32_t s, unsigned flags)
    {
        clip = flags;
        size = s;
        lastIndex = s - 1;
        maxIndex = static_cast<std::int32_t>(s) - 2;
        // Never round up: a truncated float index must stay a valid segment.
        float top = static_cast<float>(maxIndex);
        if (static_cast<double>(top) > static_cast<double>(maxIndex)) {
            top = std::nextafter(top, -std::numeric_limits<float>::infinity());
        }
        maxIndexF = top;
        owner = 1;
        maxIndexLanes = F2V(maxIndexF);
        lastIndexLanes = F2V(static_cast<float>(lastIndex));
        lastIndexIntLanes = I2V(static_cast<std::int32_t>(lastIndex));
        lookupTopF = std::max(maxIndexF, 0.f);
        lookupClip = s == 1 ? (LUT_CLIP_BELOW | LUT_CLIP_ABOVE) : flags;
    }

    void setEmpty()
    {
        maxIndex = 0;
        maxIndexF = 0.f;
        data = nullptr;
        clip = 0;
        size = 0;
        lastIndex = 0;
        owner = 1;
        maxIndexLanes = F2V(0.f);
        lastIndexLanes = F2V(0.f);
        lastIndexIntLanes = I2V(0);
        lookupTopF = 0.f;
        lookupClip = 0;
    }

    void release()
    {
        if (owner && data) {
            delete[] data;
        }
        data = nullptr;
    }

    void copyFrom(const LUT& other)
    {
        if (!other.data || other.size == 0) {
            setEmpty();
            return;
        }
        data = new T[static_cast<std::size_t>(other.size) + 3];
        std::copy(other.data, other.data + other.size, data);
        std::fill_n(data + other.size, 3, T());
        setBounds(other.size, other.clip);
    }

    void takeFrom(LUT& other)
    {
        maxIndex = other.maxIndex;
        maxIndexF = other.maxIndexF;
        data = other.data;
        clip = other.clip;
        size = other.size;
        lastIndex = other.lastIndex;
        owner = other.owner;
        maxIndexLanes = other.maxIndexLanes;
        lastIndexLanes = other.lastIndexLanes;
        lastIndexIntLanes = other.lastIndexIntLanes;
        lookupTopF = other.lookupTopF;
        lookupClip = other.lookupClip;
        other.setEmpty();
    }
};

using LUTf = LUT<float>;
using LUTu = LUT<unsigned>;
using LUTuc = LUT<std::uint8_t>;

} // namespace kxengine
