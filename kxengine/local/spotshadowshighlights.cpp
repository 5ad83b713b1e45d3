// The shadows/highlights tool of a spot, by its method: the global
// shadows/highlights operation ("std") or the tone equalizer ("tone") on the
// spot's working area, merged by the general merge; in inverse mode the
// whole picture through the tool core, the spot's inside untouched. Also the
// tone-equalizer adjustment the tool core runs for the inverse mode.
#include <cmath>
#include <memory>

#include "kxengine/array2D.h"
#include "kxengine/core/allocationfailure.h"
#include "kxengine/core/imagefloat.h"
#include "kxengine/core/labplanes.h"
#include "kxengine/local/fftfriendlyarea.h"
#include "kxengine/local/spotcurveset.h"
#include "kxengine/local/spotgraduatedfilter.h"
#include "kxengine/local/spotmaskrequestbase.h"
#include "kxengine/local/spotmerge.h"
#include "kxengine/local/spottoolmask.h" // copySpotArea
#include "kxengine/local/spottoolcore.h"
#include "kxengine/local/spottools.h"
#include "kxengine/local/toneequalizer.h"
#include "kxengine/ops/imageops.h"
#include "kxengine/params/processingsettings.h"

namespace kxengine {

namespace {

// Runs the spot's shadows/highlights work along two paths that share one mask request and one test
// for a changed transfer curve. The direct path copies the working area twice, keeps one copy as
// the merge reference, changes the other in place and merges it back. The inverse path hands the
// full picture to the tool core instead. Both may build a mask first, and a mask that ends up on
// display ends the spot before any adjustment. The references are refreshed only after the result
// is merged.
constexpr double kStandardGamma = 2.4;
constexpr double kStandardSlope = 12.92;

// Any of the five bands set.
bool equalizerInUse(const SpotWorkingParameters& lp)
{
    // A negative band counts as much as a positive one; only five zeros leave the equalizer out.
    for (int band : lp.toneEqualizerBands) {
        if (band != 0) {
            return true;
        }
    }
    return false;
}

// The spot's transfer curve is not the standard one.
bool spotTransferChanged(const LocalAdjustmentSpot& spot)
{
    // The comparison is exact, so the smallest departure from either constant switches the
    // transfer step on and makes the tool run.
    return spot.Gamma != kStandardGamma || spot.Slope != kStandardSlope;
}

// Passes the table's address, not a copy, so the curve set must outlive the request built from it.
SpotMaskCurve curveOf(const LUTf& table, bool used) { return SpotMaskCurve{&table, used}; }

// The request of the tool's mask over an area, without its preview flags.
SpotMaskRequest shadowsHighlightsMaskRequest(const SpotToolContext& ctx, int left, int top, int width, int height)
{
    const SpotWorkingParameters& lp = ctx.lp;
    const LocalAdjustmentSpot& spot = ctx.spot;
    const SpotCurveSet& curves = ctx.curves;
    // The shared base comes first because the assignments below replace its values with this
    // tool's own; calling it later would undo them.
    SpotMaskRequest r = spotMaskRequestBase(ctx, left, top, width, height);
    r.chromaCurve = curveOf(curves.shadowsHighlightsMask.chroma.lutCurve, curves.shadowsHighlightsMask.chromaInUse);
    r.lightnessCurve =
        curveOf(curves.shadowsHighlightsMask.lightness.lutCurve, curves.shadowsHighlightsMask.lightnessInUse);
    r.hueCurve = curveOf(curves.shadowsHighlightsMask.hue.lutCurve, curves.shadowsHighlightsMask.hueInUse);
    r.chromaFactor = lp.shadowsHighlightsMaskChroma;
    r.radius = lp.shadowsHighlightsMaskRadius;
    r.laplacianStrength = static_cast<float>(spot.ShadowsHighlightsMaskLaplacian);
    r.gamma = lp.shadowsHighlightsMaskGamma;
    r.slope = lp.shadowsHighlightsMaskSlope;
    // One blend setting drives both the lightness and the chroma of the mask.
    r.blendLightness = lp.shadowsHighlightsMaskBlend;
    r.blendChroma = lp.shadowsHighlightsMaskBlend;
    r.fattalAmount = static_cast<float>(spot.ShadowsHighlightsValue8);
    r.fattalAnchor = static_cast<float>(spot.ShadowsHighlightsValue9);
    r.lightnessTable = curveOf(curves.diagonalTables[SpotCurveSet::ShadowsHighlightsTable],
                               curves.diagonalInUse[SpotCurveSet::ShadowsHighlightsTable]);
    r.levelFadeInFrom = 1;
    r.levelFadeInTo = 1;
    r.levelFadeOutTo = 5;
    r.levelFadeOutFrom = 5;
    r.gradientChannel = -1;
    return r;
}

// Step 8 of the direct tool: the graduated filter of channel 2 over the
// area's lightness.
void gradeResult(const SpotWorkingParameters& lp, const SpotArea& area, LabPlanes& result)
{
    GraduatedFilterData data;
    // The filter is prepared with the area's origin in the picture, which is why the loop below
    // can pass plain area coordinates starting at 0.
    prepareSpotGraduatedFilter(lp, data, area.ystart, area.xstart, result.width, result.height,
                               ShadowsHighlightsGradient);
    for (int y = 0; y < result.height; ++y) {
        for (int x = 0; x < result.width; ++x) {
            // Only L is scaled, so a and b keep their values; the product is formed in double and
            // narrowed once.
            result.L[y][x] = static_cast<float>(static_cast<double>(result.L[y][x]) *
                                                static_cast<double>(ImageOps::graduatedFilterFactor(data, x, y)));
        }
    }
}

} // namespace

// Converts Lab to working RGB, optionally swaps the transfer curve, optionally equalizes, and
// converts back into the same planes. The curve change must precede the equalizer, which then sees
// the retoned values. With both switches off the picture still makes the round trip through RGB.
// An index outside the spot list returns false and leaves adjusted untouched.
bool adjustByToneEqualizer(ImageOps& ops, SpotWorkingParameters& lp, int spotIndex, LabPlanes& adjusted,
                           bool toneEqualizerActive, bool useSpotGamma, int scale)
{
    const LocalAdjustmentSpotList& spots = ops.settings->localAdjustments.Spots;
    if (spotIndex < 0 || static_cast<std::size_t>(spotIndex) >= spots.size()) {
        return false;
    }
    const LocalAdjustmentSpot& spot = spots[static_cast<std::size_t>(spotIndex)];
    const std::string& profile = ops.settings->colorManagement.WorkingProfile;
    const int w = adjusted.width;
    const int h = adjusted.height;
    Imagefloat rgb(w, h);
    checkAllocated(rgb, w, h, "tone equalizer picture");
    ops.labToRgb(&adjusted, &rgb, profile);
    if (useSpotGamma) {
        // Each call makes its own transform: handing the first one on to the
        // second would retone with the standard curve twice and drop the
        // spot's.
        ops.convertWorkingProfile(&rgb, &rgb, w, h, -5, profile, 2.4, 12.9231, nullptr, true, false, false);
        ops.convertWorkingProfile(&rgb, &rgb, w, h, 5, profile, static_cast<float>(spot.Gamma),
                                  static_cast<float>(spot.Slope), nullptr, false, true, false);
    }
    if (toneEqualizerActive) {
        // The equalizer is given values in unit range, so this scaling and the one back to full
        // range belong together; without the second, rgbToLab would read a nearly black picture.
        rgb.scaleToUnitRange();
        // The three arrays share the rows of rgb, so the equalizer's output lands in rgb directly
        // and needs no copy back. They must not outlive rgb.
        array2D<float> R(w, h, rgb.r.ptrs, ARRAY2D_SHARE_ROWS);
        array2D<float> G(w, h, rgb.g.ptrs, ARRAY2D_SHARE_ROWS);
        array2D<float> B(w, h, rgb.b.ptrs, ARRAY2D_SHARE_ROWS);
        toneEqualizer(R, G, B, lp, profile, scale);
        rgb.scaleToFullRange();
    }
    ops.rgbToLab(&rgb, &adjusted, profile);
    return true;
}

// Handles the normal, non-inverse form. It returns Continue without touching the picture when
// there is nothing to do, when the call does not allow tools or when the spot has no area here;
// EndSpot comes only from a displayed mask.
SpotBlockResult runSpotShadowsHighlights(SpotToolContext& ctx)
{
    SpotWorkingParameters& lp = ctx.lp;
    const LocalAdjustmentSpot& spot = ctx.spot;
    const int selector = lp.preview(SpotPreview::ShadowsHighlights);
    const bool bands = equalizerInUse(lp);
    const bool transfer = spotTransferChanged(spot);
    // Selectors 2 to 4 need the mask images even when the mask itself is switched off.
    const bool previewShown = selector == 2 || selector == 3 || selector == 4;
    // Highlights and shadows count only above 0, while the gradient counts with either sign. A
    // mask or preview request is enough by itself, even with every adjustment neutral.
    const bool work = lp.shadowsHighlightsHighlights > 0 || lp.shadowsHighlightsShadows > 0 || bands || transfer ||
                      lp.shadowsHighlightsGradientStrength != 0.f || previewShown ||
                      lp.shadowsHighlightsMaskEnabled || lp.deltaEPreview;
    if (!work || !ctx.callAllowsTools || !lp.shadowsHighlightsActive || lp.shadowsHighlightsInverse) {
        return SpotBlockResult::Continue;
    }
    LabPlanes& input = ctx.original;
    SpotArea area;
    if (!ctx.toolArea(area)) {
        return SpotBlockResult::Continue;
    }
    const int w = area.width();
    const int h = area.height();

    LabPlanes base(w, h, true);
    LabPlanes result(w, h, true);
    copySpotArea(input, area, base);
    // Both stay null when no mask is wanted, and the merge below then receives a null masked base.
    std::unique_ptr<LabPlanes> mask;
    std::unique_ptr<LabPlanes> maskedBase;
    if (previewShown || lp.shadowsHighlightsMaskEnabled) {
        mask = std::make_unique<LabPlanes>(w, h, true);
        maskedBase = std::make_unique<LabPlanes>(w, h, true);
        SpotMaskRequest r = shadowsHighlightsMaskRequest(ctx, area.xstart, area.ystart, w, h);
        setDirectMaskSwitches(r, ctx, lp.shadowsHighlightsMaskEnabled, selector, 4);
        // True means the spot is finished, so the adjustment and the merge are both skipped.
        if (buildAndShowSpotMask(ctx, r, base, *mask, *maskedBase)) {
            return SpotBlockResult::EndSpot;
        }
    }
    // The tool works on the area as the mask left the picture. A selector
    // this tool does not know is taken as 0: the result never starts from
    // the zeros of its allocation.
    copySpotArea(input, area, base);
    // From here base stays as the unadjusted side of the merge and only result is changed.
    copySpotArea(input, area, result);

    if (lp.shadowsHighlightsMethodCode == 0) {
        ctx.ops.applyShadowsHighlights(&result, lp.shadowsHighlightsActive, true, lp.shadowsHighlightsHighlights,
                                       lp.shadowsHighlightsShadows, lp.shadowsHighlightsRadius, ctx.scale,
                                       lp.shadowsHighlightsHighlightWidth, lp.shadowsHighlightsShadowWidth);
    }
    // The gradient sits between the two methods: it follows the shadows/highlights operation of
    // method 0 but precedes the equalizer of method 1, which therefore works on the graded
    // lightness. Moving it would change the result of method 1.
    if (lp.shadowsHighlightsGradientStrength != 0.f) {
        gradeResult(lp, area, result);
    }
    // This also runs with no band set, so a changed transfer curve alone takes effect under method
    // 1.
    if (lp.shadowsHighlightsMethodCode == 1) {
        adjustByToneEqualizer(ctx.ops, lp, ctx.spotIndex, result, bands, transfer, ctx.scale);
    }

    ctx.mergeAndRefresh(ShadowsHighlightsMerge, base, result, maskedBase.get(), input);
    return SpotBlockResult::Continue;
}

// Unlike the direct form, this one is gated by the call number (at most 2), reacts to selector 1
// only, and does not count the gradient or the colour-distance preview as work.
SpotBlockResult runSpotShadowsHighlightsInverse(SpotToolContext& ctx)
{
    SpotWorkingParameters& lp = ctx.lp;
    const LocalAdjustmentSpot& spot = ctx.spot;
    const int selector = lp.preview(SpotPreview::ShadowsHighlightsInverse);
    const bool bands = equalizerInUse(lp);
    const bool transfer = spotTransferChanged(spot);
    const bool work = lp.shadowsHighlightsHighlights > 0 || lp.shadowsHighlightsShadows > 0 || bands || transfer ||
                      selector == 1 || lp.shadowsHighlightsInverseMaskEnabled;
    if (!lp.shadowsHighlightsInverse || !work || ctx.callMode > 2 || !lp.shadowsHighlightsActive) {
        return SpotBlockResult::Continue;
    }
    LabPlanes& input = ctx.original;
    const int W = input.width;
    const int H = input.height;
    std::unique_ptr<LabPlanes> originalMask;
    if (lp.shadowsHighlightsInverseMaskEnabled || selector == 1) {
        originalMask = std::make_unique<LabPlanes>(W, H);
        // The request starts at 0, 0 and spans the full picture, matching the size of
        // originalMask.
        SpotMaskRequest r = shadowsHighlightsMaskRequest(ctx, 0, 0, W, H);
        r.lightnessShortcut = spot.SpotFlag9 ? 1 : 0; // invertedLightnessMask
        if (buildInverseMask(ctx, r, lp.shadowsHighlightsInverseMaskEnabled, selector, *originalMask)) {
            return SpotBlockResult::EndSpot;
        }
    }
    // The pointer is null without a mask. The references are passed by value here, before the
    // refresh below, so the core works from those that held before this tool.
    applySpotToolCore(ctx.ops, bands, transfer, ctx.spotIndex, ShadowsHighlightsCore, lp, originalMask.get(),
                      SpotToolCoreTables{}, input, ctx.transformed, ctx.cx, ctx.cy,
                      static_cast<float>(ctx.references.hue), static_cast<float>(ctx.references.chroma),
                      static_cast<float>(ctx.references.lightness), ctx.scale);
    ctx.refreshReferences();
    return SpotBlockResult::Continue;
}

} // namespace kxengine
