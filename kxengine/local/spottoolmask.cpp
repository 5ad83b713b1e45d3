// The common mask request of the spot tools.
#include "kxengine/local/spottoolmask.h"

#include "kxengine/local/spotreferences.h"
#include "kxengine/local/spotshape.h"
#include "kxengine/local/spottoolcontext.h"
#include "kxengine/params/localadjustmentspot.h"

namespace kxengine {

SpotMaskRequest spotToolMaskRequest(const SpotToolContext& ctx, const SpotArea& area,
                                    const SpotToolMaskSettings& settings)
{
    const SpotWorkingParameters& lp = ctx.lp;
    const LocalAdjustmentSpot& spot = ctx.spot;
    SpotMaskRequest r;
    r.width = area.width();
    r.height = area.height();
    r.areaLeft = area.xstart;
    r.areaTop = area.ystart;
    r.scale = ctx.scale;
    r.imageOffsetX = ctx.cx;
    r.imageOffsetY = ctx.cy;
    r.usePoissonLaplacian = spot.SpotFlag7; // maskPoissonLaplacian
    r.chromaCurve = settings.chroma;
    r.lightnessCurve = settings.lightness;
    r.hueCurve = settings.hue;
    r.maskEnabled = settings.enabled;
    r.previewNone = settings.selector == 0;
    r.previewModified = settings.selector == 1;
    r.previewMaskEdit = settings.selector == 2;
    r.previewShowMask = settings.selector == 3;
    r.previewDeltaE = settings.selector == 4;
    r.chromaFactor = settings.chromaFactor;
    r.radius = settings.radius;
    r.laplacianStrength = settings.laplacian;
    r.gamma = settings.gamma;
    r.slope = settings.slope;
    r.blendLightness = settings.blend;
    r.blendChroma = settings.blend;
    r.lightnessTable = settings.lightnessTable;
    r.levelFadeInFrom = 1;
    r.levelFadeInTo = 1;
    r.levelFadeOutTo = 5;
    r.levelFadeOutFrom = 5;
    r.deltaEBlend = spot.SpotFlag8; // maskDeltaEBlend
    r.hueReference = static_cast<float>(ctx.references.hue);
    r.chromaReference = static_cast<float>(ctx.references.chroma);
    r.lightnessReference = static_cast<float>(ctx.references.lightness);
    const SpotScopeBounds bounds = spotScopeBounds(static_cast<float>(spot.SpotInt6), lp.scopeDecay);
    r.maxDeltaE = bounds.maxdE;
    r.minDeltaE = bounds.mindE;
    r.maxDeltaELimit = bounds.maxdElim;
    r.minDeltaELimit = bounds.mindElim;
    r.exponent = lp.scopeRampExponent;
    r.limitScope = 80.f;
    r.scope = spot.SpotInt6; // maskSensitivity
    return r;
}

} // namespace kxengine
