// The soft-light block of a spot: "soft" blends the working area with
// itself in working-space RGB by the strength; "reti" rebuilds the area's
// lightness from its thresholded Laplacian (a local dodge and burn steered
// by the colour distance to the spot's references). Either is merged by the
// spot's transition and colour scope (kind 3). Engine Lab.
#include <algorithm>
#include <vector>

#include "kxengine/core/labplanes.h"
#include "kxengine/local/fftfriendlyarea.h"
#include "kxengine/local/poissonreconstruction.h"
#include "kxengine/local/spotmaskdisplay.h"
#include "kxengine/local/spotmerge.h"
#include "kxengine/local/spottoolmask.h"
#include "kxengine/local/spotrecordconversions.h"
#include "kxengine/local/spotreferences.h"
#include "kxengine/local/spottools.h"
#include "kxengine/ops/imageops.h"
#include "kxengine/params/softlightsettings.h"

namespace kxengine {

namespace {

constexpr int kRetinexLikeMethod = 1;

// The lightness of the transform size's part of result (bfwr x bfhr) rebuilt
// from its Laplacian; left as it is when the rebuild cannot be had.
void rebuildLightness(const SpotToolContext& ctx, LabPlanes& result, int bfwr, int bfhr)
{
    const SpotWorkingParameters& lp = ctx.lp;
    const std::size_t count = static_cast<std::size_t>(bfwr) * static_cast<std::size_t>(bfhr);
    std::vector<float> in(count);
    std::vector<float> out(count);
    std::vector<float> weights(count);
    const SpotReferences& refs = ctx.references;
    colorDistanceRampMap(weights.data(), lp.softLightLaplaceScope, bfwr, bfhr, result, static_cast<float>(refs.hue),
                         static_cast<float>(refs.chroma) * 327.68f, static_cast<float>(refs.lightness) * 327.68f);
    for (int y = 0; y < bfhr; ++y) {
        std::copy(result.L[y], result.L[y] + bfwr, in.begin() + static_cast<std::ptrdiff_t>(y) * bfwr);
    }
    const int preview = lp.preview(SpotPreview::SoftLight);
    const PoissonView view = static_cast<PoissonView>(preview >= 0 && preview < 5 ? preview : 0);
    if (!poissonReconstruct(in.data(), out.data(), bfwr, bfhr, 8.f * lp.softLightStrength, 1.f, weights.data(), view,
                            true, true)) {
        return;
    }
    for (int y = 0; y < bfhr; ++y) {
        std::copy(out.begin() + static_cast<std::ptrdiff_t>(y) * bfwr,
                  out.begin() + static_cast<std::ptrdiff_t>(y + 1) * bfwr, result.L[y]);
    }
}

} // namespace

SpotBlockResult runSpotSoftLight(SpotToolContext& ctx)
{
    SpotWorkingParameters& lp = ctx.lp;
    // A strength of 1 % changes nothing.
    if (!(lp.softLightStrength > 1.f) || !ctx.callAllowsTools || !lp.softLightActive) {
        return SpotBlockResult::Continue;
    }
    LabPlanes& input = ctx.original;
    SpotArea area;
    if (!ctx.toolArea(area)) {
        return SpotBlockResult::Continue;
    }
    int bfw = area.width();
    int bfh = area.height();
    int bfwr = bfw;
    int bfhr = bfh;
    if (lp.softLightMethodCode == kRetinexLikeMethod) {
        fitSpotToFftSize(kFftFriendlyLengthCount, bfh, bfw, bfhr, bfwr, lp, input.height, input.width, area.xstart,
                         area.ystart, area.xend, area.yend, ctx.cx, ctx.cy);
    }
    LabPlanes base(bfw, bfh);
    copySpotArea(input, area, base);
    LabPlanes result(base);
    if (lp.softLightMethodCode == kRetinexLikeMethod) {
        rebuildLightness(ctx, result, bfwr, bfhr);
    } else {
        SoftLightSettings settings;
        settings.Enabled = true;
        settings.Strength = spotconvert::truncatedInt(lp.softLightStrength);
        ctx.ops.applySoftLight(&result, settings);
    }
    ctx.mergeAndRefresh(SoftLightMerge, base, result, nullptr, input);
    return SpotBlockResult::Continue;
}

} // namespace kxengine
