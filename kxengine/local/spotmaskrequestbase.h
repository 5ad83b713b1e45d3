// What the mask request of every tool takes from its spot and its area: the
// geometry, the Poisson-Laplacian switch, the references and the colour
// scope of the spot's mask sensitivity (maskSensitivity m, scopeDecay d:
// bounds 1.25 m (0.1 d + 1) + 5, 0.025 m d + 2, 100 (0.1 d + 1) + 5 and
// 2 d + 2, the ramp exponent, limit 80 and scope m). The tool sets the rest.
#pragma once

#include "kxengine/local/spotmaskbuilder.h"
#include "kxengine/local/spotreferences.h"
#include "kxengine/local/spotshape.h"
#include "kxengine/local/spottoolcontext.h"
#include "kxengine/params/localadjustmentspot.h"

namespace kxengine {

inline SpotMaskRequest spotMaskRequestBase(const SpotToolContext& ctx, int left, int top, int width, int height)
{
    const LocalAdjustmentSpot& spot = ctx.spot;
    SpotMaskRequest r;
    r.width = width;
    r.height = height;
    r.areaLeft = left;
    r.areaTop = top;
    r.scale = ctx.scale;
    r.imageOffsetX = ctx.cx;
    r.imageOffsetY = ctx.cy;
    r.usePoissonLaplacian = spot.SpotFlag7; // maskPoissonLaplacian
    r.hueReference = static_cast<float>(ctx.references.hue);
    r.chromaReference = static_cast<float>(ctx.references.chroma);
    r.lightnessReference = static_cast<float>(ctx.references.lightness);
    const SpotScopeBounds bounds = spotScopeBounds(static_cast<float>(spot.SpotInt6), ctx.lp.scopeDecay);
    r.maxDeltaE = bounds.maxdE;
    r.minDeltaE = bounds.mindE;
    r.maxDeltaELimit = bounds.maxdElim;
    r.minDeltaELimit = bounds.mindElim;
    r.exponent = ctx.lp.scopeRampExponent;
    r.limitScope = 80.f;
    r.scope = spot.SpotInt6; // maskSensitivity
    return r;
}

} // namespace kxengine
