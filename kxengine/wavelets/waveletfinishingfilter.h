// The finishing filter of the wavelet-levels pass: an edge-preserving
// guided smoothing of the whole lightness plane (engine units), weighted by
// a hue curve and, by level, by how far each detail stands out, then mixed
// with the unfiltered lightness. a and b are not changed.
#pragma once

namespace kxengine {

class LabPlanes;
struct SampledCurve;
struct WaveletLevelSettings;

struct FinishingFilterSettings {
    float radius = 0.f;        // pixels at full size
    float strength = 0.f;      // mix 0..1 (values outside are limited)
    int epsilonExponent = 0;   // regularisation 0.001 * 2^-e
    float levelBlend = 0.f;    // fraction; > 0 blends by level
};

// lumaLevels: the levels of the level blend; skip: the preview divisor.
void applyWaveletFinishingFilter(LabPlanes& picture, const FinishingFilterSettings& filter,
                                 const WaveletLevelSettings& settings, const SampledCurve& hueCurve, int lumaLevels,
                                 int skip);

} // namespace kxengine
