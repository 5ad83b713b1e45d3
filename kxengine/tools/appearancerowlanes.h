// Lane forms of the colour-appearance stage's row work: the forward row
// transform, the per-pixel adjustments and the inverse row transform with the
// Lab conversion and the gamut fit. Each runs its plain form's operations in
// every lane (branches become selects after both sides are computed), so it
// gives the plain form's bits; 4 lanes on SSE, 16 (two AVX2 registers) where
// the processor has AVX2. Internal to the stage's rows.
#pragma once

#include "kxengine/core/vfloat8.h"

namespace kxengine {

struct AppearanceScene;
struct AppearanceViewing;
struct AppearanceGamut;
struct AppearanceAdjustments;

namespace appearance_detail {

// Lane count of one group at the width.
int appearanceLaneGroup(LaneWidth width);

// Each handles the first pixels of a row in whole groups (the largest
// multiple of the group size up to count, itself a multiple of 4) and returns
// how many; the caller runs the rest through the plain forms. Rows of the
// six correlates come in the order J, C, h, Q, M, s.
int correlatesLaneGroups(const AppearanceScene& scene, const float* L, const float* a, const float* b, int count,
                         float* const out[6], LaneWidth width);
int adjustmentLaneGroups(const AppearanceAdjustments& adjustments, const float* const in[6], float* const out[6],
                         int count, LaneWidth width);
int labLaneGroups(const AppearanceViewing& viewing, const AppearanceGamut& gamut, const float* J, const float* C,
                  const float* h, int count, float* L, float* a, float* b, LaneWidth width);

// The plain gamut fit of one Lab colour (engine units), which the lane form
// falls back on for colours its first pass does not settle.
void fitIntoGamut(const AppearanceGamut& gamut, float& L, float& a, float& b);

} // namespace appearance_detail
} // namespace kxengine
