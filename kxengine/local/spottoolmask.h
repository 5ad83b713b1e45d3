// The mask request most spot tools share: the tool's three mask curves and
// lightness table, its mask switch and preview selector, chroma factor,
// radius, Laplacian, gamma, slope and one blend for lightness and chroma;
// everything else at the common form (no inversion, no structure, no hue
// rotation, no shadows, highlights or gradient-domain step, no wavelet step,
// the spot's colour-distance blend and scope bounds of its mask sensitivity,
// no contrast term, no graduated filter).
#pragma once

#include "kxengine/local/fftfriendlyarea.h"
#include "kxengine/local/spotmaskbuilder.h"

namespace kxengine {

struct SpotToolContext;

struct SpotToolMaskSettings {
    SpotMaskCurve chroma;
    SpotMaskCurve lightness;
    SpotMaskCurve hue;
    SpotMaskCurve lightnessTable;
    bool enabled = false;
    int selector = 0; // 0 none, 1 modified, 2 mask edit, 3 show the mask, 4 colour-distance preview
    float chromaFactor = 0.f;
    float radius = 0.f;
    float laplacian = 0.f;
    float gamma = 1.f;
    float slope = 0.f;
    float blend = 0.f;
};

// The selector values that need the mask buffers: 2, 3 and 4, or the mask on.
inline bool spotToolMaskNeeded(const SpotToolMaskSettings& s)
{
    return s.enabled || s.selector == 2 || s.selector == 3 || s.selector == 4;
}

SpotMaskRequest spotToolMaskRequest(const SpotToolContext& ctx, const SpotArea& area,
                                    const SpotToolMaskSettings& settings);

} // namespace kxengine
