// The soft radius of the spot tools: the tool's result lightness smoothed by
// a guided filter steered by the lightness before the tool, which takes back
// halos and noise the adjustment added while keeping the edges the picture
// had. Engine Lab units.
#pragma once

namespace kxengine {

class LabPlanes;

enum class SoftRadiusMode : int {
    Luminance = 0, // filters Y of the lightness, subsampling 4
    Linear = 1,    // filters L / 32768, subsampling chosen by the filter
};

// Rewrites target's lightness (height x width, as guideImage); nothing when
// softRadius is 0. Linear: radius max(1, int((25 div scale) f + 0.5)) with
// f = -1 / r for r < 0, else r + 1; epsilon 1e-4 for r < 0, else
// (epsHigh - epsLow) / 1000 r + epsLow. Luminance: radius
// int((0.8 r + radiusOffset) 10 / scale), epsilon (epsHigh - epsLow) / 100 r
// + epsLow, and the filtered Y back to lightness.
void softRadiusFilter(const LabPlanes& guideImage, LabPlanes& target, float softRadius, int height, int width,
                      float epsHigh, float epsLow, float radiusOffset, int scale, SoftRadiusMode mode);

} // namespace kxengine
