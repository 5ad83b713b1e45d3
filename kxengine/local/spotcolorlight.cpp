// The colour-and-light block of a spot. Direct: the working area through the
// RGB tone curve and the Lab steps, the graduated filters and the soft radius
// (or the layer blend), merged by transition and colour scope (kind 0).
// Inverse: the whole picture through the tool core outside the spot. Engine
// Lab; RGB 0 .. 65535 in the working space.
#include <memory>

#include "kxengine/array2D.h"
#include "kxengine/core/allocationfailure.h"
#include "kxengine/core/imagefloat.h"
#include "kxengine/core/labplanes.h"
#include "kxengine/local/fftfriendlyarea.h"
#include "kxengine/local/softradiusfilter.h"
#include "kxengine/local/spotcolorlightsteps.h"
#include "kxengine/local/spotcurveset.h"
#include "kxengine/local/spotgraduatedfilter.h"
#include "kxengine/local/spotgraduatedsteps.h"
#include "kxengine/local/spotlayerblend.h"
#include "kxengine/local/spotmaskdisplay.h"
#include "kxengine/local/spotmerge.h"
#include "kxengine/local/spottoolmask.h"
#include "kxengine/local/spotrecordconversions.h"
#include "kxengine/local/spotreferences.h"
#include "kxengine/local/spotshape.h"
#include "kxengine/local/spotstructure.h"
#include "kxengine/local/spottoolcore.h"
#include "kxengine/local/spottools.h"
#include "kxengine/ops/imageops.h"
#include "kxengine/params/localadjustmentspot.h"
#include "kxengine/params/processingsettings.h"

namespace kxengine {

namespace {

// The colour mask: the common request with the tool's structure, hue
// rotation, shadows, wavelet levels, lightness shortcut and contrast term.
SpotMaskRequest colorLightMaskRequest(const SpotToolContext& ctx, const SpotArea& area, int selector, bool enabled)
{
    const SpotWorkingParameters& lp = ctx.lp;
    const LocalAdjustmentSpot& spot = ctx.spot;
    const SpotCurveSet& curves = ctx.curves;
    // enabled comes in as a parameter because the direct and inverse variants have separate mask
    // switches, while the other mask settings are shared by both.
    const MultiScaleMaskSettings m = spotToolMaskSettings(
        ctx, curves.colorLightMask, SpotCurveSet::ColorLightTable6,
        {enabled, lp.colorMaskChroma, lp.colorMaskRadius, static_cast<float>(spot.ColorLightMaskLaplacian),
         lp.colorMaskGamma, lp.colorMaskSlope, lp.colorMaskBlend});
    SpotMaskRequest r = multiScaleMaskRequest(ctx, area, selector, m);
    r.structureStrength = 0.02f * static_cast<float>(spot.ColorLightMaskStructure);
    r.structureAsTool = spot.ColorLightStructureOnMask; // colorMaskStructureAsTool
    r.hueRotationCurve = {&curves.colorLightHue2.lutCurve, curves.colorLightHue2InUse};
    r.maskShadows = spot.ColorLightMaskShadows;
    r.waveletCurve = {&curves.wavelet[SpotCurveSet::ColorLightLevels].lutCurve,
                      curves.waveletInUse[SpotCurveSet::ColorLightLevels]};
    // The four corners describe a trapezoid over the wavelet levels: the effect rises from
    // BottomLeft to TopLeft, holds, and falls from TopRight to BottomRight.
    r.levelFadeInFrom = spot.ColorLightThreshold.BottomLeft;
    r.levelFadeInTo = spot.ColorLightThreshold.TopLeft;
    r.levelFadeOutTo = spot.ColorLightThreshold.BottomRight;
    r.levelFadeOutFrom = spot.ColorLightThreshold.TopRight;
    r.lightnessShortcut = lp.colorMergeMethodCode;
    r.useDctBlur = lp.colorMaskUseDct;
    r.blurRadius = lp.colorMaskBlurRadius;
    r.contrastThreshold = lp.colorMaskContrastThreshold;
    return r;
}

// The inverse variant runs only when the tool core would change something
// (an amount, a lightness/contrast, chroma or lightness curve in use) or a
// mask is to be built or shown.
bool inverseHasWork(const SpotWorkingParameters& lp, const ColorLightTables& t)
{
    // The curves count as work only while a curve mode is chosen; runInverse applies the same
    // condition when it fills the tables for the core.
    const bool curves = lp.colorCurveModeCode != 0;
    return lp.colorChroma != 0 || lp.colorLightness != 0.f || lp.colorContrast != 0 ||
           (curves && (t.chromaByChroma.active() || t.lightnessByLightness.active())) ||
           lp.preview(SpotPreview::ColorInverse) == 1 || lp.colorInverseMaskEnabled;
}

// Decides whether the direct variant runs. Preview selectors 2 to 5 need the working area even
// with neutral settings, so they count as work, while selector 1 does not start the tool by
// itself.
bool directHasWork(const SpotWorkingParameters& lp, const ColorLightGrids& grids)
{
    const int preview = lp.preview(SpotPreview::Color);
    return lp.colorChroma != 0 || lp.colorLightness != 0.f || lp.colorContrast != 0 || grids.firstActive ||
           lp.colorMergeMethodCode > 0 || lp.colorGradientLightness != 0.f || lp.colorGradientChroma != 0.f ||
           lp.colorCurveModeCode != 0 || (preview >= 2 && preview <= 5) || lp.colorMaskEnabled || lp.deltaEPreview;
}

// Adjusts the picture outside the spot in three stages: an optional mask over the whole picture,
// the tables for the core, then the core itself. It needs no working area and no grids, which is
// why runSpotColorLight branches here before it builds them.
SpotBlockResult runInverse(SpotToolContext& ctx, const ColorLightTables& t, float chromaGamma)
{
    SpotWorkingParameters& lp = ctx.lp;
    if (!inverseHasWork(lp, t)) {
        return SpotBlockResult::Continue;
    }
    LabPlanes& input = ctx.original;
    const int W = input.width;
    const int H = input.height;
    const int selector = lp.preview(SpotPreview::ColorInverse);
    const bool wantMask = lp.colorInverseMaskEnabled || selector == 1;
    const SpotArea whole{0, 0, W, H};
    std::unique_ptr<LabPlanes> mask;
    std::unique_ptr<LabPlanes> appliedMask;
    // base is needed only while the mask is built and is freed at the end of this block. mask and
    // appliedMask are declared outside it because the core reads the applied mask later.
    if (wantMask) {
        LabPlanes base(W, H);
        copySpotArea(input, whole, base);
        mask = std::make_unique<LabPlanes>(W, H);
        appliedMask = std::make_unique<LabPlanes>(W, H);
        // Selector 0 is passed because the inverse preview has its own numbering, in which 1 shows
        // the mask. The flags are then set by hand, after the call, so that they replace what the
        // shared request chose.
        SpotMaskRequest r = colorLightMaskRequest(ctx, whole, 0, lp.colorInverseMaskEnabled);
        r.invertMask = true;
        r.previewShowMask = selector == 1;
        r.previewNone = selector == 0;
        r.previewModified = r.previewMaskEdit = r.previewDeltaE = false;
        r.deltaEBlend = false;
        if (buildAndShowSpotMask(ctx, r, base, *mask, *appliedMask, 1)) {
            return SpotBlockResult::EndSpot;
        }
    }
    // A preview was asked for without an enabled mask, so the adjustment itself is not applied.
    if (selector != 0 && !lp.colorInverseMaskEnabled) {
        return SpotBlockResult::Continue;
    }
    const bool curves = lp.colorCurveModeCode != 0;
    SpotToolCoreTables tables;
    tables.lightnessTable = t.lightnessContrast;
    tables.chromaTable = t.chromaByChroma.table;
    tables.chromaScale = chromaGamma;
    // The table pointers are filled in regardless, and these flags tell the core whether to use
    // them. With curve mode 0 both are false, whatever curves the spot holds.
    tables.chromaTableUsed = curves && t.chromaByChroma.used;
    tables.lightnessCurveTable = t.lightnessByLightness.table;
    tables.lightnessCurveUsed = curves && t.lightnessByLightness.used;
    const SpotReferences& refs = ctx.references;
    // The mask pointer is null unless the mask is enabled. When it is enabled, wantMask was true
    // above, so appliedMask is certain to exist.
    applySpotToolCore(ctx.ops, false, false, ctx.spotIndex, ColorLightCore, lp,
                      lp.colorInverseMaskEnabled ? appliedMask.get() : nullptr, tables, input, ctx.transformed,
                      ctx.cx, ctx.cy, static_cast<float>(refs.hue), static_cast<float>(refs.chroma),
                      static_cast<float>(refs.lightness), ctx.scale);
    ctx.refreshReferences();
    return SpotBlockResult::Continue;
}

// The structure shown instead of the tool: the map as lightness, grey inside
// the spot's shape.
void showStructure(SpotToolContext& ctx, const SpotArea& area, const array2D<float>& structure)
{
    const SpotWorkingParameters& lp = ctx.lp;
    const float t = lp.transitionValue / 100.f;
    for (int y = 0; y < area.height(); ++y) {
        for (int x = 0; x < area.width(); ++x) {
            int zone = 0;
            float weight = 1.f;
            // The shape is tested in full-picture coordinates, so the area's start and then cx or
            // cy are added. With x 5, xstart 20 and cx 100, the column tested is 125.
            spotTransitionWeight(static_cast<float>(x + area.xstart + ctx.cx),
                                 static_cast<float>(y + area.ystart + ctx.cy), t, lp, zone, weight);
            // Samples outside the shape keep the picture. The transition weight is not used, so
            // the map shows at full strength right up to the spot's edge.
            if (zone == kSpotOutside) {
                continue;
            }
            const float s = structure[y][x];
            // The map can leave the displayable range, so it is clamped to 0 .. 65535. Zero a and
            // b make the sample grey.
            ctx.transformed.L[y + area.ystart][x + area.xstart] = s < 0.f ? 0.f : (s > 65535.f ? 65535.f : s);
            ctx.transformed.a[y + area.ystart][x + area.xstart] = 0.f;
            ctx.transformed.b[y + area.ystart][x + area.xstart] = 0.f;
        }
    }
}

// The RGB tone curve on curved; with the transition-only switch its result is
// also written straight into the picture through the transition.
void applyRgbCurve(SpotToolContext& ctx, const SpotArea& area, const LUTf& table, LabPlanes& curved)
{
    const std::string& profile = ctx.ops.settings->colorManagement.WorkingProfile;
    const int w = area.width();
    const int h = area.height();
    const int mode = rgbCurveModeOf(ctx.spot.ColorLightText4); // colorRgbCurveMode
    {
        // The inner block frees this full-area RGB image before the transition loop. The
        // allocation check has to come before labToRgb writes into it.
        Imagefloat rgb(w, h);
        checkAllocated(rgb, w, h, "colour and light RGB curve");
        ctx.ops.labToRgb(&curved, &rgb, profile);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                rgbToneCurvePixel(rgb.r(y, x), rgb.g(y, x), rgb.b(y, x), table, mode);
            }
        }
        ctx.ops.rgbToLab(&rgb, &curved, profile);
    }
    // Without the switch the curve lives in curved alone, and the caller carries it on through the
    // Lab steps and the merge.
    if (!ctx.spot.ColorLightFlag5) { // colorRgbCurveTransitionOnly
        return;
    }
    const SpotWorkingParameters& lp = ctx.lp;
    const float t = lp.transitionValue / 100.f;
    for (int y = 0; y < h; ++y) {
        const int row = y + area.ystart;
        for (int x = 0; x < w; ++x) {
            const int col = x + area.xstart;
            int zone = 0;
            float f = 1.f;
            spotTransitionWeight(static_cast<float>(col + ctx.cx), static_cast<float>(row + ctx.cy), t, lp, zone, f);
            if (zone == kSpotOutside) {
                continue;
            }
            const LabPlanes& o = ctx.original;
            // A linear mix by the transition weight: with f 0.25, an original of 1000 and a curved
            // value of 2000 give 1250. The unchanged side is read from ctx.original, so earlier
            // content of transformed at this sample is replaced.
            ctx.transformed.L[row][col] = (1.f - f) * o.L[row][col] + f * curved.L[y][x];
            ctx.transformed.a[row][col] = (1.f - f) * o.a[row][col] + f * curved.a[y][x];
            ctx.transformed.b[row][col] = (1.f - f) * o.b[row][col] + f * curved.b[y][x];
        }
    }
}

// Works on copies of the spot's area: base holds the input, curved the input after the RGB curve,
// and result the outcome of the Lab steps. The structure map and the mask are taken from base
// before the adjustments, and either the layer blend or the ordinary merge brings result into the
// picture. A shown preview returns EndSpot on the way.
SpotBlockResult runDirect(SpotToolContext& ctx, const ColorLightTables& t, const ColorLightGrids& grids,
                          float chromaGamma)
{
    SpotWorkingParameters& lp = ctx.lp;
    LabPlanes& input = ctx.original;
    SpotArea area;
    if (!ctx.toolArea(area)) {
        return SpotBlockResult::Continue;
    }
    int w = area.width();
    int h = area.height();
    // The mask's cosine-transform blur wants a friendly size, so the area is fitted to one before
    // any buffer is cut from it.
    if (lp.colorMaskBlurRadius >= 0.25f && lp.colorMaskUseDct && ctx.callMode == 2) {
        int wr = w;
        int hr = h;
        fitSpotToFftSize(kFftFriendlyLengthCount, h, w, hr, wr, lp, input.height, input.width, area.xstart,
                         area.ystart, area.xend, area.yend, ctx.cx, ctx.cy);
        // Fitting can move the edges of area, so the size is read from it again. The planes below
        // must match area exactly, and an area left without samples ends the tool.
        w = area.width();
        h = area.height();
        if (w <= 0 || h <= 0) {
            return SpotBlockResult::Continue;
        }
    }
    const int selector = lp.preview(SpotPreview::Color);
    LabPlanes base(w, h);
    copySpotArea(input, area, base);
    // The RGB curve works on the area as it was before the mask builder
    // reworks base.
    std::unique_ptr<LabPlanes> curved;
    if (t.rgb.active() && lp.colorCurveModeCode != 0) {
        curved = std::make_unique<LabPlanes>(base);
    }
    std::unique_ptr<LabPlanes> mask;
    std::unique_ptr<LabPlanes> appliedMask;
    // Previews 2, 3 and 5 need the mask planes even if the mask is switched off. In the other
    // cases both pointers stay null, and the steps below take that as no mask.
    if (selector == 2 || selector == 3 || selector == 5 || lp.colorMaskEnabled) {
        mask = std::make_unique<LabPlanes>(w, h, true);
        appliedMask = std::make_unique<LabPlanes>(w, h);
    }

    // Structure map.
    array2D<float> structure;
    // Integer division scales the radius to the preview, and the guard avoids dividing by 0. A
    // circleRadius of 30 at scale 2 gives r 15 and reach 31, so both sides of the area must exceed
    // 62. An r below 2 uses a reach of 5, which needs sides above 10.
    const int r = lp.circleRadius / std::max(ctx.scale, 1);
    const int reach = r < 2 ? 5 : 2 * r + 1;
    if (2 * reach < std::min(w, h) && lp.colorStructureStrength > 0.f) {
        structure = array2D<float>(w, h);
        // The map has to be built here, while base still holds the plain input, because the mask
        // builder below reworks it.
        buildStructureMap(w, h, base, 3.f / (1.4f * static_cast<float>(ctx.scale)), 0.5f * lp.colorStructureStrength,
                          structure, ctx.scale);
        if (selector == 4) {
            showStructure(ctx, area, structure);
            return SpotBlockResult::EndSpot;
        }
    }
    // A null pointer tells the later steps that no structure map was made. The row pointers belong
    // to structure, which therefore has to stay alive until the merge.
    const float* const* structureMap = structure.rows.empty() ? nullptr : structure.rows.data();

    // Mask (the selectors of this tool: 3 shows, 5 the colour-distance
    // preview; the builder's deltaE flag takes 5).
    if (mask) {
        SpotMaskRequest req = colorLightMaskRequest(ctx, area, selector, lp.colorMaskEnabled);
        req.previewDeltaE = selector == 5;
        req.previewShowMask = selector == 3;
        req.previewMaskEdit = selector == 2;
        req.previewModified = selector == 1;
        req.previewNone = selector == 0;
        if (buildAndShowSpotMask(ctx, req, base, *mask, *appliedMask)) {
            return SpotBlockResult::EndSpot;
        }
    }
    // Reached with selector 4 when no map was built, because the area is too small or the strength
    // is 0. The spot still ends, so the tool's adjustment never appears in place of the structure.
    if (selector == 4) {
        return SpotBlockResult::EndSpot;
    }
    // Selector 3 and those above 5 stop here when the mask is off, leaving the picture without the
    // adjustment.
    if (!(selector <= 2 || selector == 5 || lp.colorMaskEnabled)) {
        return SpotBlockResult::Continue;
    }

    // RGB tone curve, then the Lab steps into the result.
    if (curved) {
        // curved exists only if t.rgb.active() held, and dereferencing the table relies on that.
        applyRgbCurve(ctx, area, *t.rgb.table, *curved);
    }
    // The Lab steps start from the RGB curve's output when there is one, otherwise from base in
    // the state the mask builder left it.
    const LabPlanes& adjustBase = curved ? *curved : base;
    LabPlanes result(w, h);
    adjustColorLightArea(adjustBase, result, lp, t, grids, chromaGamma);

    // For these merge codes the layer blend replaces everything after it: the graduated filters,
    // the soft radius and the ordinary merge are all skipped. It therefore needs its own refresh,
    // which the other path gets from mergeAndRefresh.
    if (lp.colorMergeMethodCode >= MergeReservedLayer && lp.colorMergeMethodCode <= MergeFlatLayer) {
        blendColorLightLayer(ctx, area, grids, result, appliedMask.get(), structureMap);
        ctx.refreshReferences();
        return SpotBlockResult::Continue;
    }
    // result starts at 0, 0 but the gradients belong to the picture, so the start of the area is
    // passed along to place them.
    gradeColorLightArea(lp, ColorChromaGradientPlain, result, area.xstart, area.ystart);
    // Runs after the gradients so that they are filtered too, and before the merge. The height
    // goes in ahead of the width here, unlike in buildStructureMap.
    if (lp.colorSoftRadius > 0.f) {
        softRadiusFilter(base, result, lp.colorSoftRadius, h, w, 0.001f, 0.00001f, 0.5f, ctx.scale,
                         SoftRadiusMode::Linear);
    }
    // base is passed rather than curved, so the difference between it and result includes the RGB
    // curve as well as the Lab steps.
    ctx.mergeAndRefresh(ColorLightMerge, base, result, appliedMask.get(), input, structureMap);
    return SpotBlockResult::Continue;
}

} // namespace

// Picks the variant and leaves early when there is nothing to do. The tables and the chroma gamma
// are shared by both variants and built once; the grids serve the direct one alone, so they are
// built after the inverse branch. Both objects live here for the length of the call, and the
// variants hold just references to them.
SpotBlockResult runSpotColorLight(SpotToolContext& ctx)
{
    const SpotWorkingParameters& lp = ctx.lp;
    if (!lp.colorLightActive) {
        return SpotBlockResult::Continue;
    }
    const ColorLightTables tables = colorLightTables(ctx.curves);
    const float chromaGamma = colorLightChromaGamma(ctx.ops.settings->colorManagement.WorkingProfile);
    if (lp.colorInverse) {
        return runInverse(ctx, tables, chromaGamma);
    }
    const ColorLightGrids grids = colorLightGrids(lp);
    if (!directHasWork(lp, grids)) {
        return SpotBlockResult::Continue;
    }
    return runDirect(ctx, tables, grids, chromaGamma);
}

} // namespace kxengine
