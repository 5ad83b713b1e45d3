// The two forms of the perceptual mode's row kernel: the plain one, a pixel
// at a time through the scalar appearance transforms (the reference, and the
// last pixels of a row), and the lane one, 4 or 16 neighbouring pixels at a
// time, which gives the plain form's values bit for bit. Values as in
// perceptualtonecurve.h. Internal to the tone-curve files.
#pragma once

#include <cstddef>

#include "kxengine/core/vfloat8.h"
#include "kxengine/curves/perceptualtonecurve.h"

namespace kxengine {
namespace perceptual_detail {

// ProPhoto luminance weights.
constexpr float kLumR = 0.2880402f;
constexpr float kLumG = 0.7118741f;
constexpr float kLumB = 0.0000857f;

// Engine units to the model's scale (Y of white 100) and back to ProPhoto.
constexpr float kToModel = 0.0015259022f;
constexpr float kFromModel = 655.35f;

// Pixels 0 .. count - 1 of the rows, one after another. The curve must be
// filled (the caller checks).
void applyPixelByPixel(const ToneCurve& curve, const PerceptualApplyState& state, float* r, float* g, float* b,
                       std::size_t count);

// The whole groups of lanes among pixels 0 .. count - 1 (4 lanes for Sse, 16
// as two vectors for Avx2; Avx2 where the processor lacks it runs Sse);
// returns how many pixels it did, the rest being for applyPixelByPixel.
std::size_t applyLaneGroups(const ToneCurve& curve, const PerceptualApplyState& state, float* r, float* g, float* b,
                            std::size_t count, LaneWidth width);

} // namespace perceptual_detail
} // namespace kxengine
