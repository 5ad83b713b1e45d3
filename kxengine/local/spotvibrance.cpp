// The vibrance block of a spot: on a copy of the working area the vibrance
// tool's graduated filters (hue, lightness, chroma), the vibrance operator
// with the spot's own settings and the warm/cool shift, merged into the
// picture by the spot's transition and colour scope (kind 2). Engine Lab.
#include <memory>

#include "kxengine/core/labplanes.h"
#include "kxengine/local/fftfriendlyarea.h"
#include "kxengine/local/spotcurveset.h"
#include "kxengine/local/spotgraduatedfilter.h"
#include "kxengine/local/spotgraduatedsteps.h"
#include "kxengine/local/spotmaskdisplay.h"
#include "kxengine/local/spotmerge.h"
#include "kxengine/local/spottoolmask.h"
#include "kxengine/local/spotreferences.h"
#include "kxengine/local/spottools.h"
#include "kxengine/local/spotwarmcool.h"
#include "kxengine/ops/imageops.h"
#include "kxengine/params/localadjustmentspot.h"
#include "kxengine/params/processingsettings.h"
#include "kxengine/params/vibrancesettings.h"

namespace kxengine {

namespace {

// The spot's vibrance group as the vibrance operator's settings.
VibranceSettings vibranceOf(const LocalAdjustmentSpot& spot)
{
    // Fields not assigned here keep the values a new VibranceSettings starts with.
    VibranceSettings v;
    v.Enabled = spot.VibranceEnabled;
    v.Pastels = spot.VibrancePastels;
    v.Saturated = spot.VibranceSaturated;
    v.PSThreshold = spot.VibrancePSThreshold;
    v.ProtectSkins = spot.VibranceProtectSkins;
    v.AvoidColorShift = spot.VibranceAvoidColorShift;
    v.PastSatTog = spot.VibrancePastSatTog;
    v.SkinTonesCurve = spot.VibranceSkinTonesCurve;
    return v;
}

MultiScaleMaskSettings vibranceMask(const SpotToolContext& ctx)
{
    const SpotWorkingParameters& lp = ctx.lp;
    // The braces fill SpotToolMaskFields by position: enabled, chroma, radius, laplacian, gamma,
    // slope, blend. Six of them are floats, so two in the wrong order would still compile. The
    // Laplacian strength comes from the spot record, not from the working parameters.
    return spotToolMaskSettings(ctx, ctx.curves.vibranceMask, SpotCurveSet::VibranceTable,
                                {lp.vibranceMaskEnabled, lp.vibranceMaskChroma, lp.vibranceMaskRadius,
                                 static_cast<float>(ctx.spot.VibranceMaskLaplacian), lp.vibranceMaskGamma,
                                 lp.vibranceMaskSlope, lp.vibranceMaskBlend});
}

// Nothing to do: no amount, no graduated filter, no warm/cool step, no mask
// and no preview that shows one.
bool vibranceIsNeutral(const SpotWorkingParameters& lp, bool maskWanted)
{
    // The amounts are compared with exactly 0, so even a tiny one counts as work. A wanted mask or
    // the colour-distance preview keeps the block running with every amount at 0.
    return lp.vibrancePastels == 0.f && lp.vibranceSaturated == 0.f && lp.vibranceGradientLightness == 0.f &&
           lp.vibranceGradientChroma == 0.f && lp.vibranceGradientHue == 0.f && lp.warmCool == 0 &&
           !maskWanted && !lp.deltaEPreview;
}

} // namespace

// Checks the gates, builds the mask if one is wanted, adjusts a copy of the area and merges it.
// Until the merge all work is on local planes, so the early returns before the mask step leave the
// picture alone.
SpotBlockResult runSpotVibrance(SpotToolContext& ctx)
{
    SpotWorkingParameters& lp = ctx.lp;
    const MultiScaleMaskSettings maskSettings = vibranceMask(ctx);
    const int selector = lp.preview(SpotPreview::Vibrance);
    // Selector 1 does not ask for a mask by itself; it gets one only when the tool's mask is
    // enabled.
    const bool maskWanted = multiScaleMaskWanted(selector, maskSettings.maskEnabled);
    if (!lp.vibranceActive || vibranceIsNeutral(lp, maskWanted) || !lp.vibranceToolActive ||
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
    LabPlanes source(w, h);
    std::unique_ptr<LabPlanes> mask;
    std::unique_ptr<LabPlanes> appliedMask;
    if (maskWanted) {
        copySpotArea(input, area, source);
        mask = std::make_unique<LabPlanes>(w, h);
        appliedMask = std::make_unique<LabPlanes>(w, h);
        // The mask is built from the area before any vibrance change. When the builder reports
        // that it showed a preview, the spot ends here without a merge.
        if (buildAndShowSpotMask(ctx, multiScaleMaskRequest(ctx, area, selector, maskSettings), source, *mask,
                                 *appliedMask)) {
            return SpotBlockResult::EndSpot;
        }
    }
    // Selector 3 goes on only with the mask enabled, as does any selector outside 0 to 4.
    if (!(selector == 0 || selector == 1 || selector == 2 || selector == 4 || lp.vibranceMaskEnabled)) {
        return SpotBlockResult::Continue;
    }

    // The mask builder may have rewritten the colours in source, so the area is copied afresh;
    // source must hold the unchanged area as the merge's base.
    copySpotArea(input, area, source);
    LabPlanes result(source);
    // The graduated filters run before the vibrance operator, which therefore works on the graded
    // colours. They are given the area's start because result is indexed from 0 while the area
    // lies somewhere within the picture.
    if (lp.vibranceGradientHue != 0.f) {
        gradeSpotHue(lp, VibranceHueGradient, result, area.xstart, area.ystart);
    }
    if (lp.vibranceGradientLightness != 0.f) {
        gradeSpotLightness(lp, VibranceLightnessGradient, result, area.xstart, area.ystart);
    }
    if (lp.vibranceGradientChroma != 0.f) {
        gradeSpotChroma(lp, VibranceChromaGradient, result, area.xstart, area.ystart);
    }
    const ProcessingSettings& record = *ctx.ops.settings;
    // The amounts come from the spot, but highlight reconstruction and the working profile come
    // from the settings of the whole picture.
    ctx.ops.applyVibrance(&result, vibranceOf(ctx.spot), record.exposure.HighlightReconstruction,
                          record.colorManagement.WorkingProfile);
    if (ctx.spot.WarmCool != 0) {
        warmCoolSpot(ctx.ops, ctx.spotIndex, result);
    }
    // appliedMask is still null when no mask was wanted, and the merge then runs without a mask
    // reference.
    ctx.mergeAndRefresh(VibranceMerge, source, result, appliedMask.get(), input);
    return SpotBlockResult::Continue;
}

} // namespace kxengine
