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
#include "kxengine/local/spotmultiscalemask.h"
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
    const SpotCurveSet& curves = ctx.curves;
    MultiScaleMaskSettings m;
    setMaskCurves(m, curves.toneMappingMask, curves.diagonalTables[SpotCurveSet::ToneMappingTable],
                  curves.diagonalInUse[SpotCurveSet::ToneMappingTable]);
    m.maskEnabled = lp.toneMappingMaskEnabled;
    m.usePoissonLaplacian = ctx.spot.SpotFlag7; // maskPoissonLaplacian
    m.chromaFactor = lp.toneMapMaskChroma;
    m.radius = lp.toneMapMaskRadius;
    m.laplacianStrength = static_cast<float>(ctx.spot.ToneMappingMaskLaplacian);
    m.gamma = lp.toneMapMaskGamma;
    m.slope = lp.toneMapMaskSlope;
    m.blend = lp.toneMapMaskBlend;
    return m;
}

// The mask from `from` (which the builder changes); true when the preview
// shows it, which ends the spot.
bool buildAndShow(SpotToolContext& ctx, const SpotArea& area, int selector, const MultiScaleMaskSettings& settings,
                  LabPlanes& from, LabPlanes& mask, LabPlanes& appliedMask)
{
    buildSpotMask(ctx.ops, multiScaleMaskRequest(ctx, area, selector, settings), ctx.lp, from, mask, appliedMask, ctx.original,
                  ctx.reserved);
    if (selector != 3) {
        return false;
    }
    showSpotMask(ctx.spot.SpotInt7, ctx.lp, area.xstart, area.ystart, ctx.cx, ctx.cy, area.width(), area.height(),
                 from.a, from.b, ctx.transformed, mask, 0);
    return true;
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
    const SpotArea area = spotWorkingArea(lp, input.width, input.height, ctx.cx, ctx.cy);
    const int w = area.width();
    const int h = area.height();
    if (w <= 4 || h <= 4) {
        return SpotBlockResult::Continue;
    }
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
        if (buildAndShow(ctx, area, selector, maskSettings, maskSource, *mask, *appliedMask)) {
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
        if (buildAndShow(ctx, area, selector, maskSettings, maskSource, *mask, *appliedMask)) {
            return SpotBlockResult::EndSpot;
        }
    }
    const SpotReferences& refs = ctx.references;
    mergeSpotResult(ctx.callMode, ToneMappingMerge, source, result, appliedMask.get(), static_cast<float>(refs.hue),
                    static_cast<float>(refs.chroma), static_cast<float>(refs.lightness),
                    static_cast<float>(refs.structure), 0.f, nullptr, lp, input, ctx.transformed, ctx.cx, ctx.cy,
                    ctx.scale);
    ctx.refreshReferences();
    return SpotBlockResult::Continue;
}

} // namespace kxengine
