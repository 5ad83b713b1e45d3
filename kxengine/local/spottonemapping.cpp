// The tone-mapping block of a spot: the working area tone-mapped by the
// spot's edge-preserving settings and merged by the spot's transition and
// colour scope (kind 8). The mask is built from the untouched area, or with
// the "mask after" switch from the tone-mapped one. Not run while the
// record's own edge-preserving tone mapping is on. Engine Lab.
#include <memory>

#include "kxengine/core/labplanes.h"
#include "kxengine/local/fftfriendlyarea.h"
#include "kxengine/local/spotcurveset.h"
#include "kxengine/local/spotmaskdisplay.h"
#include "kxengine/local/spotmerge.h"
#include "kxengine/local/spottoolmask.h"
#include "kxengine/local/spotreferences.h"
#include "kxengine/local/spottools.h"
#include "kxengine/ops/imageops.h"
#include "kxengine/params/localadjustmentspot.h"
#include "kxengine/params/processingsettings.h"

namespace kxengine {

namespace {

MultiScaleMaskSettings toneMappingMask(const SpotToolContext& ctx)
{
    const SpotWorkingParameters& lp = ctx.lp;
    return spotToolMaskSettings(ctx, ctx.curves.toneMappingMask, SpotCurveSet::ToneMappingTable,
                                {lp.toneMappingMaskEnabled, lp.toneMapMaskChroma, lp.toneMapMaskRadius,
                                 static_cast<float>(ctx.spot.ToneMappingMaskLaplacian), lp.toneMapMaskGamma,
                                 lp.toneMapMaskSlope, lp.toneMapMaskBlend});
}

} // namespace

SpotBlockResult runSpotToneMapping(SpotToolContext& ctx)
{
    SpotWorkingParameters& lp = ctx.lp;
    const MultiScaleMaskSettings maskSettings = toneMappingMask(ctx);
    const int selector = lp.preview(SpotPreview::ToneMapping);
    const bool maskWanted = multiScaleMaskWanted(selector, maskSettings.maskEnabled);
    const bool hasWork = lp.toneMappingStrength != 0.f || maskWanted || lp.deltaEPreview;
    if (!hasWork || !lp.toneMappingActive || ctx.ops.settings->edgePreservingToneMap.Enabled ||
        !ctx.callAllowsTools) {
        return SpotBlockResult::Continue;
    }
    LabPlanes& input = ctx.original;
    SpotArea area;
    if (!ctx.toolArea(area)) {
        return SpotBlockResult::Continue;
    }
    const int w = area.width();
    const int h = area.height();
    const bool maskAfter = ctx.spot.ToneMappingFlag5; // toneMappingMaskAfter
    LabPlanes source(w, h);
    copySpotArea(input, area, source);
    std::unique_ptr<LabPlanes> mask;
    std::unique_ptr<LabPlanes> appliedMask;
    if (maskWanted) {
        mask = std::make_unique<LabPlanes>(w, h);
        appliedMask = std::make_unique<LabPlanes>(w, h);
    }
    if (mask && !maskAfter) {
        LabPlanes maskSource(source);
        if (buildAndShowSpotMask(ctx, multiScaleMaskRequest(ctx, area, selector, maskSettings), maskSource, *mask,
                                 *appliedMask)) {
            return SpotBlockResult::EndSpot;
        }
    }
    if (!((selector >= 0 && selector <= 4) || lp.toneMappingMaskEnabled)) {
        return SpotBlockResult::Continue;
    }
    // Settings the mapping cannot use leave result as the area.
    LabPlanes result(source);
    {
        // The mapping leaves its input's lightness on its own scale: it gets
        // a copy, so that source stays the merge's base.
        LabPlanes mapped(source);
        ctx.ops.toneMapSpotEdgePreserving(ctx.spotIndex, &mapped, &result, 0, ctx.scale);
    }
    if (mask && maskAfter) {
        // The builder rewrites the colours of what it masks: mask a copy.
        LabPlanes maskSource(result);
        if (buildAndShowSpotMask(ctx, multiScaleMaskRequest(ctx, area, selector, maskSettings), maskSource, *mask,
                                 *appliedMask)) {
            return SpotBlockResult::EndSpot;
        }
    }
    ctx.mergeAndRefresh(ToneMappingMerge, source, result, appliedMask.get(), input);
    return SpotBlockResult::Continue;
}

} // namespace kxengine
