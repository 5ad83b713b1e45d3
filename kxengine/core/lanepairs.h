// Two neighbouring floats per lane in one 8-byte load, for 4 or 8 lanes: the
// ends of a table segment, or a (value, slope) node. Lane k reads
// base[offset[k]] into first and base[offset[k] + 1] into second; offsets are
// never negative.
#pragma once

#include <cstdint>
#include <cstring>

#include "kxengine/core/vfloat8.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

namespace kxengine {
namespace lanes {

template<typename V>
KX_LANES_INLINE void loadPairs(const float* base, MaskOf<V> offset, V& first, V& second)
{
    constexpr int n = laneCount<V>;
    static_assert(n == 4 || n == 8, "4 or 8 lanes");
    typedef HalfDoublesOf<V> D;
    // Eight lanes take offsets 0, 1, 4, 5 and 2, 3, 6, 7, so the even and odd
    // picks below stay within 128-bit halves.
    constexpr int order[8] = {0, 1, 4, 5, 2, 3, 6, 7};
    D low, high;
    for (int k = 0; k < n / 2; ++k) {
        const int lowLane = n == 8 ? order[k] : k;
        const int highLane = n == 8 ? order[k + 4] : k + n / 2;
        double pair;
        // Unsigned, so the offset needs no sign extension.
        std::memcpy(&pair, base + static_cast<std::uint32_t>(offset[lowLane]), sizeof pair);
        low[k] = pair;
        std::memcpy(&pair, base + static_cast<std::uint32_t>(offset[highLane]), sizeof pair);
        high[k] = pair;
    }
    const V a = (V)low;
    const V b = (V)high;
    if constexpr (n == 4) {
        first = __builtin_shufflevector(a, b, 0, 2, 4, 6);
        second = __builtin_shufflevector(a, b, 1, 3, 5, 7);
    } else {
        first = __builtin_shufflevector(a, b, 0, 2, 8, 10, 4, 6, 12, 14);
        second = __builtin_shufflevector(a, b, 1, 3, 9, 11, 5, 7, 13, 15);
    }
}

} // namespace lanes
} // namespace kxengine

#pragma GCC diagnostic pop
