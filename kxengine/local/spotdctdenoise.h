// Second stage of a spot's denoise: what the wavelet shrink took from a
// channel (noisy copy − channel) holds noise and fine detail; a block-DCT
// shrink on overlapping 64 x 64 tiles keeps the detail and adds it back,
// optionally weighted by a detail mask of local contrast and gradient
// attenuation. Engine Lab units for L (0 .. 32768) and for a, b.
#pragma once

namespace kxengine {

struct SpotWorkingParameters;

// The shrink's noise variance: luminance (kind 0) (32 (50 P + P^2))^2,
// chroma (kind 1) 100 (32 P^2)^2, with P = 100 − min(detail, 99.9); any
// other kind 1. t receives min(detail, 99.9) (0 for other kinds).
float spotDctNoiseVariance(const SpotWorkingParameters& lp, int channelKind, float& t);

// channel (width x height, at least 64 x 64 in use, any size works) gets
// the kept detail of noisyCopy − channel. False, with channel unchanged,
// when the transforms or buffers cannot be had.
bool dctDenoiseSpot(int width, int height, float** channel, const float* const* noisyCopy,
                    const SpotWorkingParameters& lp, int channelKind);

} // namespace kxengine
