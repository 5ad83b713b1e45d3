// The common mask of a spot, the last tool before the colour-shift step: the
// mask itself is the adjustment. The mask builder builds it with every mask
// operation and applies it with the tool's lightness and chroma blends; a
// guided filter set by the soft radius then pulls the result towards the
// structure the area had; the general merge (kind 20) writes it.
#include <cmath>
#include <memory>

#include "kxengine/local/spotrecordconversions.h"
#include "kxengine/array2D.h"
#include "kxengine/core/fastmath.h"
#include "kxengine/core/labplanes.h"
#include "kxengine/filters/guidedfilter.h"
#include "kxengine/local/fftfriendlyarea.h"
#include "kxengine/local/spotcurveset.h"
#include "kxengine/local/spotmaskbuilder.h"
#include "kxengine/local/spotmaskdisplay.h"
#include "kxengine/local/spotmerge.h"
#include "kxengine/local/spottoolmask.h"
#include "kxengine/local/spotreferences.h"
#include "kxengine/local/spotshape.h"
#include "kxengine/local/spottools.h"
#include "kxengine/params/localadjustmentspot.h"

namespace kxengine {

namespace {

// The table's address is passed on, not its values, so the curve set has to outlive the request.
SpotMaskCurve curveOf(const LUTf& table, bool used) { return SpotMaskCurve{&table, used}; }

// The mask request of the common mask: every mask operation of the spot's
// common-mask group.
SpotMaskRequest commonMaskRequest(const SpotToolContext& ctx, const SpotArea& area, int selector)
{
    const SpotWorkingParameters& lp = ctx.lp;
    const LocalAdjustmentSpot& spot = ctx.spot;
    const SpotCurveSet& curves = ctx.curves;
    SpotMaskRequest r;
    r.width = area.width();
    r.height = area.height();
    // The area's corner is relative to the image in memory; the image offsets set below are what
    // turn it into a full-picture position.
    r.areaLeft = area.xstart;
    r.areaTop = area.ystart;
    r.scale = ctx.scale;
    r.imageOffsetX = ctx.cx;
    r.imageOffsetY = ctx.cy;
    r.usePoissonLaplacian = spot.SpotFlag7; // maskPoissonLaplacian
    r.structureStrength = 0.02f * static_cast<float>(spot.CommonMaskStructure);
    r.structureAsTool = spot.CommonMaskStructureOnMask;
    r.chromaCurve = curveOf(curves.commonMask.chroma.lutCurve, curves.commonMask.chromaInUse);
    r.lightnessCurve = curveOf(curves.commonMask.lightness.lutCurve, curves.commonMask.lightnessInUse);
    r.hueCurve = curveOf(curves.commonMask.hue.lutCurve, curves.commonMask.hueInUse);
    r.hueRotationCurve = curveOf(curves.commonMaskHue2.lutCurve, curves.commonMaskHue2InUse);
    r.maskEnabled = lp.commonMaskEnabled;
    // The selector picks one display: 0 none, 2 the mask, 3 the colour difference. Value 1 sets
    // two flags together, the mask edit and the modified view.
    r.previewShowMask = selector == 2;
    r.previewDeltaE = selector == 3;
    r.previewMaskEdit = selector == 1;
    r.previewNone = selector == 0;
    r.previewModified = selector == 1;
    r.chromaFactor = static_cast<float>(spot.CommonMaskChroma);
    r.radius = static_cast<float>(spot.CommonMaskRadius);
    r.laplacianStrength = static_cast<float>(spot.CommonMaskLaplacian);
    r.gamma = static_cast<float>(spot.CommonMaskGamma);
    r.slope = static_cast<float>(spot.CommonMaskSlope);
    // While the mask itself is on show (selector 2) both blends are 0, whatever the spot asks for.
    r.blendLightness = selector == 2 ? 0.f : static_cast<float>(spot.CommonMaskBlend);
    r.blendChroma = selector == 2 ? 0.f : static_cast<float>(spot.CommonMaskBlendChroma);
    r.maskShadows = spotconvert::truncatedInt(spot.CommonMaskShadows);
    r.fattalAmount = 0.f;
    r.fattalAnchor = 50.f;
    r.lightnessTable = curveOf(curves.diagonalTables[SpotCurveSet::CommonMaskTable],
                               curves.diagonalInUse[SpotCurveSet::CommonMaskTable]);
    r.waveletCurve = curveOf(curves.wavelet[SpotCurveSet::CommonMaskLevels].lutCurve,
                             curves.waveletInUse[SpotCurveSet::CommonMaskLevels]);
    // The four threshold corners make a trapezoid over the levels: it rises from bottom left to
    // top left and falls from top right to bottom right. The fade-out therefore starts at TopRight
    // and ends at BottomRight.
    r.levelFadeInFrom = spot.CommonMaskThreshold.BottomLeft;
    r.levelFadeInTo = spot.CommonMaskThreshold.TopLeft;
    r.levelFadeOutTo = spot.CommonMaskThreshold.BottomRight;
    r.levelFadeOutFrom = spot.CommonMaskThreshold.TopRight;
    r.lightnessShortcut = lp.colorMergeMethodCode;
    r.deltaEBlend = spot.SpotFlag8; // maskDeltaEBlend
    r.hueReference = static_cast<float>(ctx.references.hue);
    r.chromaReference = static_cast<float>(ctx.references.chroma);
    r.lightnessReference = static_cast<float>(ctx.references.lightness);
    // The same scope value feeds the colour difference bounds here and the request's own scope
    // field below, so the two have to change together.
    const SpotScopeBounds bounds = spotScopeBounds(static_cast<float>(spot.SpotInt6), lp.scopeDecay);
    r.maxDeltaE = bounds.maxdE;
    r.minDeltaE = bounds.mindE;
    r.maxDeltaELimit = bounds.maxdElim;
    r.minDeltaELimit = bounds.mindElim;
    r.exponent = lp.scopeRampExponent;
    r.limitScope = 80.f;
    r.scope = spot.SpotInt6; // maskSensitivity
    r.useDctBlur = lp.commonMaskUseDct;
    r.blurRadius = lp.commonMaskBlurRadius;
    r.contrastThreshold = lp.commonMaskContrastThreshold;
    r.gradientChannel = 12;
    return r;
}

// Step 8: the result pulled towards the untouched area's structure.
void softenResult(const SpotToolContext& ctx, const LabPlanes& untouched, LabPlanes& result)
{
    const float r = static_cast<float>(ctx.spot.CommonMaskSoftRadius);
    // A soft radius of 0 leaves the result exactly as the mask builder made it.
    if (r == 0.f) {
        return;
    }
    const int w = result.width;
    const int h = result.height;
    // Only lightness and chroma are filtered. The hue is set aside per pixel and recombined at the
    // end, so smoothing cannot turn a colour.
    array2D<float> hue(w, h);
    array2D<float> lightness(w, h);
    array2D<float> chroma(w, h);
    array2D<float> guide(w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const float a = result.a[y][x];
            const float b = result.b[y][x];
            hue[y][x] = fastAtan2f(b, a);
            // Planes are scaled so that L* 100 (32768) becomes 1. The filter's epsilon is compared
            // with variances in this scale, so changing the scale would change the strength of the
            // smoothing.
            lightness[y][x] = result.L[y][x] / 32768.f;
            chroma[y][x] = std::sqrt(a * a + b * b) / 32768.f;
            guide[y][x] = untouched.L[y][x] / 32768.f;
        }
    }
    const SoftGuidedRadii radii = softGuidedRadii(r, ctx.scale);
    // Both planes are filtered in place, guided by the lightness from before the tool: edges
    // present there survive, and variation without a matching edge is smoothed. Lightness gets a
    // fifth of the epsilon used for chroma, so it follows the guide more closely.
    guidedFilterPlane(guide, chroma, chroma, radii.chroma, radii.epsilon, 0);
    guidedFilterPlane(guide, lightness, lightness, radii.lightness, 0.2f * radii.epsilon, 0);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const float c = chroma[y][x] * 32768.f;
            result.L[y][x] = lightness[y][x] * 32768.f;
            result.a[y][x] = c * std::cos(hue[y][x]);
            result.b[y][x] = c * std::sin(hue[y][x]);
        }
    }
}

} // namespace

SpotBlockResult runSpotCommonMask(SpotToolContext& ctx)
{
    SpotWorkingParameters& lp = ctx.lp;
    LabPlanes& input = ctx.original;
    // Not const, because the transform fit below may shrink it; width and height are read again
    // afterwards.
    SpotArea area = spotWorkingArea(lp, input.width, input.height, ctx.cx, ctx.cy);
    if (!lp.commonMaskActive || area.width() <= 4 || area.height() <= 4) {
        return SpotBlockResult::Continue;
    }
    // Only a transform blur with a radius of at least 0.25 in call mode 2 needs friendly lengths.
    // The fit shrinks the area and also the spot extents in lp, which is a reference into ctx, so
    // later steps that read ctx see the smaller spot. It has to come before the buffers are sized.
    if (lp.commonMaskBlurRadius >= 0.25f && lp.commonMaskUseDct && ctx.callMode == 2) {
        int bfh = area.height();
        int bfw = area.width();
        int bfhr = bfh;
        int bfwr = bfw;
        fitSpotToFftSize(kFftFriendlyLengthCount, bfh, bfw, bfhr, bfwr, lp, input.height, input.width, area.xstart,
                         area.ystart, area.xend, area.yend, ctx.cx, ctx.cy);
    }
    if (ctx.callMode > 3) {
        return SpotBlockResult::Continue;
    }
    // A copy of the whole picture as the tool found it, taken before the merge gets to work on
    // ctx.
    const LabPlanes inputCopy(input);
    const int w = area.width();
    const int h = area.height();
    const int selector = lp.preview(SpotPreview::CommonMask);
    // Mask planes are needed to show something or to apply the mask. With neither, base stays a
    // plain copy of the area, and the merge receives a null masked base.
    const bool maskBuffers = selector == 1 || selector == 2 || selector == 3 || lp.commonMaskEnabled;
    // Three copies of the same area with different roles: base is handed to the mask builder,
    // result is what gets softened and merged, and untouched stays as it was, to serve as the
    // filter's guide and as the merge's reference.
    LabPlanes base(w, h);
    LabPlanes result(w, h);
    LabPlanes untouched(w, h);
    copySpotArea(input, area, base);
    copySpotArea(input, area, result);
    copySpotArea(input, area, untouched);
    std::unique_ptr<LabPlanes> mask;
    std::unique_ptr<LabPlanes> maskedBase;
    if (maskBuffers) {
        mask = std::make_unique<LabPlanes>(w, h, true);
        maskedBase = std::make_unique<LabPlanes>(w, h, true);
    }

    if (mask) {
        // A true return ends the spot here: softening and merging are skipped, and so are the
        // tools that would follow.
        if (buildAndShowSpotMask(ctx, commonMaskRequest(ctx, area, selector), base, *mask, *maskedBase)) {
            return SpotBlockResult::EndSpot;
        }
    }
    // The builder works on base, so its outcome has to be brought over before softening; otherwise
    // result would still hold the untouched area.
    result.copyFrom(base);
    softenResult(ctx, untouched, result);
    ctx.mergeAndRefresh(CommonMaskMerge, untouched, result, maskedBase.get(), inputCopy);
    return SpotBlockResult::Continue;
}

} // namespace kxengine
