// Helpers of the Lab and appearance curve builders: table and histogram
// preparation and histogram bin arithmetic. Internal to those builders.
#pragma once

#include <algorithm>
#include <cstdint>

#include "kxengine/LUT.h"

namespace kxengine {
namespace labcurvetables {

// 1000 / skip, with skip below 1 counted as 1.
inline int polylineSizeFor(int skip)
{
    return 1000 / std::max(skip, 1);
}

// Gives table exactly entries entries, keeping its clip flags; a table of
// that size is reused as it is.
inline void prepareTable(LUTf& table, int entries)
{
    if (table.getSize() != static_cast<std::uint32_t>(entries) || !table.data) {
        table.allocate(entries, table.getClip());
    }
}

// Zeroes a histogram that has entries; an empty one stays empty (off).
inline void zeroHistogram(LUTu& histogram)
{
    if (histogram.data) {
        histogram.clear();
    }
}

// floor(v) as a bin of a non-empty histogram of size bins, clamped to it; a
// NaN lands in bin 0.
inline std::uint32_t binOf(float v, std::uint32_t size)
{
    const std::uint32_t last = size - 1;
    if (!(v > 0.f)) {
        return 0;
    }
    if (v >= static_cast<float>(last)) {
        return last;
    }
    return std::min(static_cast<std::uint32_t>(v), last);
}

} // namespace labcurvetables
} // namespace kxengine
