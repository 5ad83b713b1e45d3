// The shared steps of contrast by detail levels (the Lab, appearance and
// spot entries are ImageOps members): how many levels the multipliers ask
// for, how a reduced preview scale damps the fine levels, and the level
// build. Six levels of nominal scales 1, 2, 4, 8, 16, 32, finest first.
#pragma once

#include <vector>

#include "kxengine/array2D.h"

namespace kxengine {

constexpr int kDetailLevels = 6;

// 1 + the index of the last multiplier that differs from 1 by 0.001 or
// more; 0 when all six are neutral.
int detailLevelCount(const double multipliers[kDetailLevels]);

// Levels whose nominal scale 2^k is below scale keep only a share of their
// effect: the engine's finest-level damping (0..40 %) for level 0, the
// coarse damping (0..50 %) above. Other levels keep their multiplier.
void effectiveDetailMultipliers(const double multipliers[kDetailLevels], int scale, float out[kDetailLevels]);

// Levels 0 .. count - 1 of source, level k smoothed from level k - 1 with
// the spacing max(1, 2^k / scale); scale below 1 counts as 1.
std::vector<array2D<float>> buildDetailLevels(const float* const* source, int width, int height, int count,
                                              int scale);

} // namespace kxengine
