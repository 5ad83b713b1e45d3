// Edge-strength map of one wavelet detail plane: how coherent each
// coefficient is with its smoothed neighbourhood, blended with the largest
// coherence met so far. Contiguous width x height planes, values >= 0.
#pragma once

namespace kxengine {

// detail: the level's plane; out: the map (same size); scratch: rows of a
// plane of the same size. sensitivity a (0..100) blends the pixel's own
// ratio (100) with the running maximum (0); radius picks the smoothing
// kernel (75 and above: 5 x 5 from level 2 on, an all-zero map below);
// limitFactor caps the ratio at 1.5 limitFactor + a / 30. runningMaximum
// carries from pixel to pixel and call to call. The border band of the
// kernel's reach is set to 1.
void buildEdgeStrengthMap(const float* detail, float sensitivity, float radius, float* out, int level, int width,
                          int height, float limitFactor, float& runningMaximum, float* const* scratch);

} // namespace kxengine
