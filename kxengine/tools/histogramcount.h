// Counting a value into a display or measure histogram of the tools.
#pragma once

#include <algorithm>

#include "kxengine/LUT.h"

namespace kxengine {

// Adds 1 at bin trunc(position): NaN and negatives land in bin 0, values past
// the table in its last bin; a table without storage counts nothing.
// The bin of a position in a table whose last bin is last.
inline unsigned histogramBin(float position, float last)
{
    return static_cast<unsigned>(position > 0.f ? std::min(position, last) : 0.f);
}

inline void countInto(LUTu& histogram, float position)
{
    if (histogram.getSize() == 0) {
        return;
    }
    ++histogram[histogramBin(position, static_cast<float>(histogram.getUpperBound()))];
}

} // namespace kxengine
