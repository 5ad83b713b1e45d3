// What the mask request of every tool takes from its spot and its area: the
// geometry, the Poisson-Laplacian switch, the references and the colour
// scope of the spot's mask sensitivity (maskSensitivity m, scopeDecay d:
// bounds 1.25 m (0.1 d + 1) + 5, 0.025 m d + 2, 100 (0.1 d + 1) + 5 and
// 2 d + 2, the ramp exponent, limit 80 and scope m). The tool sets the rest.
// Also the mask steps of a direct and an inverse tool: the preview flags,
// the mask and its display.
#pragma once

#include "kxengine/core/labplanes.h"
#include "kxengine/local/spotmaskbuilder.h"
#include "kxengine/local/spotmaskdisplay.h"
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

// The switches of a direct tool's mask: its enabled switch, the spot's
// colour-distance blend and the preview flags of its selector: 0 none, 1 the
// modifications, 2 edit the mask, 3 show it, and the tool's own value that
// shows the colour scope.
inline void setDirectMaskSwitches(SpotMaskRequest& r, const SpotToolContext& ctx, bool maskEnabled, int selector,
                                  int showScope)
{
    r.maskEnabled = maskEnabled;
    r.previewNone = selector == 0;
    r.previewModified = selector == 1;
    r.previewMaskEdit = selector == 2;
    r.previewShowMask = selector == 3;
    r.previewDeltaE = selector == showScope;
    r.deltaEBlend = ctx.spot.SpotFlag8; // maskDeltaEBlend
}

// Builds a tool's mask over its area (the request's geometry) from base
// (which the builder changes) and, when the request shows the mask, draws it
// into the output picture (inverse: showSpotMask's flag): true then, and the
// spot ends.
inline bool buildAndShowSpotMask(SpotToolContext& ctx, const SpotMaskRequest& r, LabPlanes& base, LabPlanes& mask,
                                 LabPlanes& originalMask, int inverse = 0)
{
    buildSpotMask(ctx.ops, r, ctx.lp, base, mask, originalMask, ctx.original, ctx.reserved);
    if (!r.previewShowMask) {
        return false;
    }
    showSpotMask(ctx.spot.SpotInt7, ctx.lp, r.areaLeft, r.areaTop, ctx.cx, ctx.cy, r.width, r.height, base.a, base.b,
                 ctx.transformed, mask, inverse);
    return true;
}

// The mask step of an inverse tool over the whole picture: the mask of its
// enabled switch and its preview selector (0 none, 1 show the mask), built
// into originalMask. When the preview shows it, it is drawn over the output
// picture: true then, and the spot ends.
inline bool buildInverseMask(SpotToolContext& ctx, SpotMaskRequest r, bool maskEnabled, int selector,
                             LabPlanes& originalMask)
{
    const int W = ctx.original.width;
    const int H = ctx.original.height;
    LabPlanes base(ctx.original);
    LabPlanes mask(W, H, true);
    r.inverseMerge = 1;
    r.maskEnabled = maskEnabled;
    r.previewShowMask = selector == 1;
    r.previewNone = selector == 0;
    return buildAndShowSpotMask(ctx, r, base, mask, originalMask, 1);
}

} // namespace kxengine
