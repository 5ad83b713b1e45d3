// The box of a spot: its bounding rectangle in the full picture, not
// clipped to it, from int(xc - lxL), int(yc - lyT) with int(lx + lxL) + 3
// columns and int(ly + lyT) + 3 rows (truncated toward zero). The excluding
// spot, the impulse denoise and the sharpening work on it.
#pragma once

#include <algorithm>
#include <climits>
#include <cmath>

#include "kxengine/local/spotrecordconversions.h"
#include "kxengine/local/spotworkingparameters.h"

namespace kxengine {

// A picture coordinate of the spot's geometry: v truncated toward zero, less
// offset, kept within half the int range (a record may place a spot far
// beyond any picture, and callers add lengths to it).
inline int spotCoordinate(float v, int offset = 0)
{
    const long long c = static_cast<long long>(spotconvert::truncatedInt(v)) - offset;
    return static_cast<int>(std::clamp<long long>(c, INT_MIN / 2, INT_MAX / 2));
}

struct SpotBox {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

inline SpotBox spotBox(const SpotWorkingParameters& lp)
{
    using spotconvert::truncatedInt;
    SpotBox box;
    box.left = spotCoordinate(lp.xc - lp.lxL);
    box.top = spotCoordinate(lp.yc - lp.lyT);
    // The sums saturate below the int range, so the + 3 cannot overflow.
    box.width = truncatedInt(std::fmin(static_cast<double>(lp.lx + lp.lxL), 2.0e9)) + 3;
    box.height = truncatedInt(std::fmin(static_cast<double>(lp.ly + lp.lyT), 2.0e9)) + 3;
    return box;
}

// Whether buffers of the box can be asked for: a positive size of at most
// 2^28 samples (more than a spot twice the size of a 60-megapixel picture).
inline bool spotBoxAllocatable(const SpotBox& box)
{
    return box.width > 0 && box.height > 0 && static_cast<double>(box.width) * box.height <= 268435456.0;
}

} // namespace kxengine
