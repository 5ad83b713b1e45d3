// The wavelet denoise of a spot's blur-and-noise tool: the work area's L, a
// and b decomposed into wavelet pyramids, their detail shrunk level by level
// with noise variances from the spot's denoise settings (or from noise
// levels handed in), rebuilt, detail given back by the tiled DCT step
// (spotdctdenoise.h) and merged into the output by the denoise merge.
// Engine Lab units.
#pragma once

#include <array>

#include "kxengine/local/spotmergescope.h"

namespace kxengine {

class ImageOps;
struct SpotReferences;

struct SpotDenoiseRequest {
    int callKind = 2; // 1 the whole picture, 2 the spot's box; others do nothing
    int margin = 3;   // added to the box's extents (call kind 2)
    // A noise sigma per level for L, a and b, read with noiseSource 1 or 2.
    std::array<float, 7> lumaNoise{};
    std::array<float, 7> chromaNoiseA{};
    std::array<float, 7> chromaNoiseB{};
    int noiseSource = 0; // 0 the sliders, 1 the given sigmas with level weights, 2 at full weight
    bool enhancedQuality = false;
    int levels = 7; // 4 or 7
};

// The level weights of the luminance coarse levels (3, 4, 5 and 6) from c.
struct CoarseLumaWeights {
    float level3;
    float level4;
    float levels56;
};
CoarseLumaWeights coarseLumaWeights(float c);

// f(x) = 0.8 ((x / 125)(1 + x / 25))^2: a luminance slider's variance.
float lumaSliderVariance(float x);

// Whether the denoise step does anything for this spot (its gate).
bool spotDenoiseRuns(const SpotDenoiseRequest& request, const SpotWorkingParameters& lp);

// The step: nothing when its gate is closed; else it prints its timing line
// and, for a work area of 64 x 64 or more, merges into output. maskImage is
// the blur tool's applied mask (or the input picture when it has none).
void denoiseSpot(ImageOps& ops, const SpotDenoiseRequest& request, SpotWorkingParameters& lp,
                 const PlacedLab& maskImage, const SpotReferences& references, const LabPlanes& input,
                 LabPlanes& output, int cx, int cy, int scale);

} // namespace kxengine
