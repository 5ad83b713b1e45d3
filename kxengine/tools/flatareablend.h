// The flat-area blend of the sharpening tools: where the contrast mask is 0
// the result is the (non-negative) base, where it is 1 the detail plane.
// Lightness on the engine's 0 .. 32768 scale; planes are W x H row tables.
#pragma once

#include <algorithm>

namespace kxengine {

// The flat-area blur sigma from which the blend runs; below it, none.
constexpr double kFlatAreaBlurFrom = 0.25;

// out = max(base, 0) + (detail - max(base, 0)) x mask; out may be base or
// detail.
inline void blendOverFlatBase(float** out, const float* const* base, const float* const* detail,
                              const float* const* mask, int W, int H)
{
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            const float floor = std::max(base[y][x], 0.f);
            out[y][x] = floor + (detail[y][x] - floor) * mask[y][x];
        }
    }
}

} // namespace kxengine
