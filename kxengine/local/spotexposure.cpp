// The exposure tool of a spot: exposure compensation with highlight
// compression and the exposure tables (the exposure core), the exposure
// curve, a graduated filter, a gradient-domain tone mapping, a Poisson
// rebuild of the lightness from its thresholded Laplacian, shadows and a
// chroma compensation, merged into the spot (kind 1). In inverse mode the
// tool core adjusts the whole picture outside the spot. Engine Lab units.
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "kxengine/array2D.h"
#include "kxengine/core/allocationfailure.h"
#include "kxengine/core/fastmath.h"
#include "kxengine/core/imagefloat.h"
#include "kxengine/core/labplanes.h"
#include "kxengine/filters/medianfilter.h"
#include "kxengine/local/fftfriendlyarea.h"
#include "kxengine/local/poissonreconstruction.h"
#include "kxengine/local/spotcurveset.h"
#include "kxengine/local/spotexposure.h"
#include "kxengine/local/spotexposurechroma.h"
#include "kxengine/local/spotexposurecore.h"
#include "kxengine/local/spotgraduatedfilter.h"
#include "kxengine/local/spotrecordconversions.h"
#include "kxengine/local/spotmaskrequestbase.h"
#include "kxengine/local/spotmerge.h"
#include "kxengine/local/spottoolmask.h" // copySpotArea
#include "kxengine/local/spotstructure.h"
#include "kxengine/local/spottoolcore.h"
#include "kxengine/local/spottools.h"
#include "kxengine/ops/imageops.h"
#include "kxengine/params/fattalsettings.h"
#include "kxengine/params/processingsettings.h"

namespace kxengine {

namespace {

// The exposure curve, read at 2 L, when it is in use; else null.
const LUTf* exposureCurve(const SpotCurveSet& curves)
{
    // The flag alone is not enough, since an empty table must not be indexed. Callers take a null
    // result as no curve and choose their branch by it.
    const LUTf& table = curves.diagonalTables[SpotCurveSet::ExposureTable1];
    return curves.diagonalInUse[SpotCurveSet::ExposureTable1] && table.getSize() != 0 ? &table : nullptr;
}

// Settings that make either variant run.
bool exposureHasWork(const SpotWorkingParameters& lp, const LocalAdjustmentSpot& spot, bool curveActive)
{
    // A negative black counts as work, while shadows and highlight compression count only above 0.
    // The limits for the Laplacian and the tone mapping are the ones runDirectExposure tests
    // before those steps. The graduated filter is left out here because only the direct variant
    // applies it, so runSpotExposure tests it there.
    return lp.exposureCompensation != 0.f || lp.exposureBlack != 0 || lp.exposureShadows > 0 ||
           lp.exposureHighlightCompression > 0 || lp.exposureLaplacian > 0.1f || spot.ExposureFattalAmount > 1.0 ||
           curveActive;
}

// A compensation of 0 with shadows or highlight compression to process
// becomes 0.001.
void markZeroExposure(SpotWorkingParameters& lp)
{
    // The change stays in lp for the steps that follow. 0.001 EV is a gain of about 1.0007, and
    // the chroma step of runDirectExposure still treats this value as no exposure.
    if ((lp.exposureShadows > 0 || lp.exposureHighlightCompression > 0) && lp.exposureCompensation == 0.f) {
        lp.exposureCompensation = 0.001f;
    }
}

// The result points at the table instead of holding it, so the curve set must outlive the request.
SpotMaskCurve curveOf(const LUTf& table, bool used) { return SpotMaskCurve{&table, used}; }

// The request of the exposure mask over an area, without its preview flags.
SpotMaskRequest exposureMaskRequest(const SpotToolContext& ctx, int left, int top, int width, int height)
{
    // Both variants build their request here: the direct one for its fitted area, the inverse one
    // for the whole picture. The shared base comes first because the assignments below override
    // parts of it.
    const SpotWorkingParameters& lp = ctx.lp;
    const SpotCurveSet& curves = ctx.curves;
    SpotMaskRequest r = spotMaskRequestBase(ctx, left, top, width, height);
    r.chromaCurve = curveOf(curves.exposureMask.chroma.lutCurve, curves.exposureMask.chromaInUse);
    r.lightnessCurve = curveOf(curves.exposureMask.lightness.lutCurve, curves.exposureMask.lightnessInUse);
    r.hueCurve = curveOf(curves.exposureMask.hue.lutCurve, curves.exposureMask.hueInUse);
    r.chromaFactor = lp.exposureMaskChroma;
    r.radius = lp.exposureMaskRadius;
    r.laplacianStrength = static_cast<float>(ctx.spot.ExposureMaskLaplacian);
    r.gamma = lp.exposureMaskGamma;
    r.slope = lp.exposureMaskSlope;
    r.blendLightness = lp.exposureMaskBlend;
    r.blendChroma = lp.exposureMaskBlend;
    r.fattalAmount = 0.f;
    r.fattalAnchor = 50.f;
    r.lightnessTable = curveOf(curves.diagonalTables[SpotCurveSet::ExposureTable2],
                               curves.diagonalInUse[SpotCurveSet::ExposureTable2]);
    r.levelFadeInFrom = 1;
    r.levelFadeInTo = 1;
    r.levelFadeOutTo = 5;
    r.levelFadeOutFrom = 5;
    r.gradientChannel = ExposureMaskGradient;
    return r;
}

// The top-left width x height lightness of lab as one contiguous plane, and
// back.
std::vector<float> packLightness(const LabPlanes& lab, int width, int height)
{
    // The plane has a stride of width, which may be less than the row length of lab, so rows are
    // copied one at a time. width and height must not exceed those of lab. The products are formed
    // in wide types so that a large picture does not overflow int.
    std::vector<float> plane(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        std::copy(lab.L[y], lab.L[y] + width, plane.begin() + static_cast<std::ptrdiff_t>(y) * width);
    }
    return plane;
}
// Expects a plane packed with the same width and height. Samples of lab to the right of or below
// that rectangle keep their values, which matters when the transform area is smaller than the
// spot's area.
void unpackLightness(const std::vector<float>& plane, int width, int height, LabPlanes& lab)
{
    for (int y = 0; y < height; ++y) {
        const auto row = plane.begin() + static_cast<std::ptrdiff_t>(y) * width;
        std::copy(row, row + width, lab.L[y]);
    }
}

// Step E4: the structure map of the area, and its preview (true: the spot
// ends).
bool structureStep(SpotToolContext& ctx, const SpotArea& area, const LabPlanes& base, array2D<float>& structureMap)
{
    const SpotWorkingParameters& lp = ctx.lp;
    const int sk = ctx.scale;
    // The radius is brought to the preview scale by integer division. A scaled radius of 10 gives
    // a reach of 21, so the area must be more than 42 samples wide and high. A smaller area, or a
    // strength of 0, leaves the map empty, and the merge then gets a null pointer for it.
    const int r = ctx.lp.circleRadius / sk;
    const int reach = r < 2 ? 5 : 2 * r + 1;
    const int w = area.width();
    const int h = area.height();
    if (2 * reach < w && 2 * reach < h && lp.exposureStructureStrength > 0.f) {
        buildStructureMap(w, h, base, 3.f / (1.4f * static_cast<float>(sk)), 0.5f * lp.exposureStructureStrength,
                          structureMap, sk);
        if (lp.preview(SpotPreview::Exposure) == 4) {
            LabPlanes& out = ctx.transformed;
            for (int y = 0; y < h; ++y) {
                for (int x = 0; x < w; ++x) {
                    int zone;
                    float t;
                    // Only the zone is used here, not the transition weight t. Pixels outside the
                    // spot keep what the transformed picture holds; the others show the map as a
                    // neutral grey, since a and b become 0.
                    mergeTransition(lp, area.ystart + y, area.xstart + x, ctx.cx, ctx.cy, zone, t);
                    if (zone != kSpotOutside) {
                        out.L[area.ystart + y][area.xstart + x] = clampL(structureMap[y][x]);
                        out.a[area.ystart + y][area.xstart + x] = 0.f;
                        out.b[area.ystart + y][area.xstart + x] = 0.f;
                    }
                }
            }
            return true;
        }
    }
    return false;
}

// Step E10: gradient-domain tone mapping of the transform area, its
// lightness then matched to the mean and deviation it had.
void fattalStep(SpotToolContext& ctx, LabPlanes& result, int width, int height)
{
    const LocalAdjustmentSpot& spot = ctx.spot;
    // The lightness has to be saved now, because the conversion back from RGB overwrites result,
    // and these values are the target of the matching below.
    const std::vector<float> before = packLightness(result, width, height);
    FattalSettings fattal;
    fattal.Enabled = true;
    fattal.Threshold = spotconvert::truncatedInt(spot.ExposureFattalThreshold);
    fattal.Amount = spotconvert::truncatedInt(spot.ExposureFattalAmount);
    fattal.Anchor = 50;
    const std::string& profile = ctx.ops.settings->colorManagement.WorkingProfile;
    Imagefloat rgb(width, height);
    checkAllocated(rgb, width, height, "exposure tone-mapping picture");
    // The tone mapping works on RGB, so the area makes a round trip through the working profile.
    // This changes a and b as well; only the lightness is matched afterwards.
    ctx.ops.labToRgb(&result, &rgb, profile);
    ctx.ops.ToneMapFattal02(&rgb, &fattal, 3, 0, nullptr, 0, 0, 1);
    ctx.ops.rgbToLab(&rgb, &result, profile);
    std::vector<float> after = packLightness(result, width, height);
    // The matching works on the packed copy. If it returns false, the copy is dropped and result
    // keeps the lightness that came back from the tone mapping.
    if (matchMeanAndDeviation(after.data(), before.data(), width * height,
                              static_cast<float>(spot.ExposureFattalBlend),
                              static_cast<float>(spot.ExposureFattalMeanWeight))) {
        unpackLightness(after, width, height, result);
    }
}

} // namespace

int exposureMedianKernel(const std::string& mode, int black, float linear)
{
    const bool med = mode == "med";
    const bool medhi = mode == "medhi";
    // A code of 0 is a real kernel, so callers must test for a negative value to find out that no
    // median is wanted.
    if ((!med && !medhi) || black >= -100 || linear <= 0.01f) {
        return -1;
    }
    // With black -16000 and a boost of 1, e is -18000. For "medhi" this gives 2, because the
    // comparisons are strict; for "med" e becomes -7200 and the code is 0.
    float e = static_cast<float>(black) - 2000.f * linear;
    if (med) {
        e *= 0.4f;
    }
    return e < -18000.f ? 3 : (e < -15000.f ? 2 : (e < -10000.f ? 1 : 0));
}

namespace {

// x^g of a lightness on 0 .. 32768 by the fast forms; 0 where the power
// underflows.
float lightnessPower(float L, float g)
{
    // A lightness of 8192 with g = 0.5 is 0.25 to the power 0.5, so 16384. e^-104 is too small for
    // even a denormal float, hence the cut to 0.
    const float v = fastLogf(L / 32768.f) * g;
    return v <= -104.f ? 0.f : 32768.f * fastExpf(v);
}

// Step E11: the lightness of the transform area rebuilt from its Laplacian
// above 12 x exposureLaplacian, in a gamma encoding. A gamma that is not a
// positive number (its reciprocal undoes the encoding) encodes nothing.
void laplacianStep(SpotToolContext& ctx, LabPlanes& result, int width, int height)
{
    const SpotWorkingParameters& lp = ctx.lp;
    const int kernel = exposureMedianKernel(ctx.spot.ExposureText2, lp.exposureBlack, lp.exposureLinear);
    // The median runs in place and before the packing, so the rebuild starts from the filtered
    // lightness. The chosen kernel serves the lightness only; a and b take the small cross.
    if (kernel >= 0) {
        ctx.ops.medianFilterPlane(result.L, result.L, width, height, static_cast<MedianKernel>(kernel), 1, nullptr);
        ctx.ops.medianFilterPlane(result.a, result.a, width, height, MedianKernel::Cross3x3, 1, nullptr);
        ctx.ops.medianFilterPlane(result.b, result.b, width, height, MedianKernel::Cross3x3, 1, nullptr);
    }
    const float pdeGamma = static_cast<float>(ctx.spot.ExposureLaplacianGamma);
    // The fallback of 1 protects the reciprocal below from a gamma of 0, a negative one, an
    // infinity or a NaN.
    const float g = pdeGamma > 0.f && std::isfinite(pdeGamma) ? pdeGamma : 1.f;
    std::vector<float> in = packLightness(result, width, height);
    for (float& L : in) {
        // Clamping first keeps the base of the power within 0 to 1, so values above 32768 are
        // clipped there.
        L = lightnessPower(std::min(std::max(L, 0.f), 32768.f), g);
    }
    std::vector<float> out(in.size());
    // On failure result keeps its lightness, including the effect of a median that has already
    // run. The threshold applies to the encoded lightness: an exposureLaplacian of 50 gives 600.
    if (!poissonReconstructPlain(in.data(), in.data(), out.data(), width, height, 12.f * lp.exposureLaplacian,
                                 lp.exposureLaplacianMix)) {
        return;
    }
    // The rebuild can undershoot 0, where the logarithm has no value: such a
    // pixel becomes black.
    const float inverse = 1.f / g;
    for (float& L : out) {
        L = lightnessPower(std::max(L, 0.f), inverse);
    }
    unpackLightness(out, width, height, result);
}

// Adjusts a copy of the spot's area and merges it into the transformed picture. The order matters,
// as each lightness step works on what the one before left in result. EndSpot means that a preview
// has taken the place of the normal result; Continue lets the spot go on, even when nothing was
// changed.
SpotBlockResult runDirectExposure(SpotToolContext& ctx, const LUTf* curve)
{
    SpotWorkingParameters& lp = ctx.lp;
    const LocalAdjustmentSpot& spot = ctx.spot;
    LabPlanes& original = ctx.original;
    // E1, E2: the rectangle, always fitted to transform-friendly lengths.
    SpotArea area = spotWorkingArea(lp, original.width, original.height, ctx.cx, ctx.cy);
    int bfh = area.height();
    int bfw = area.width();
    if (bfh <= 4 || bfw <= 4) {
        return SpotBlockResult::Continue;
    }
    int bfhFft = bfh;
    int bfwFft = bfw;
    // This has to come before the buffers are allocated and filled, since they take their size and
    // origin from the fitted rectangle. The transform sizes go to the core, the tone mapping and
    // the Laplacian rebuild, while the other steps cover the full bfw x bfh.
    fitSpotToFftSize(kFftFriendlyLengthCount, bfh, bfw, bfhFft, bfwFft, lp, original.height, original.width,
                     area.xstart, area.ystart, area.xend, area.yend, ctx.cx, ctx.cy);

    // E3, E4.
    const int selector = lp.preview(SpotPreview::Exposure);
    LabPlanes base(bfw, bfh);
    LabPlanes result(bfw, bfh);
    copySpotArea(original, area, base);
    array2D<float> structureMap;
    if (structureStep(ctx, area, base, structureMap)) {
        return SpotBlockResult::EndSpot;
    }

    // E5, E6: the mask and its previews.
    std::unique_ptr<LabPlanes> mask;
    std::unique_ptr<LabPlanes> originalMask;
    // Previews 2, 3 and 5 need the mask even when it is switched off. In the remaining cases both
    // pointers stay null, and the merge receives a null mask.
    if (selector == 2 || selector == 3 || selector == 5 || lp.exposureMaskEnabled) {
        mask = std::make_unique<LabPlanes>(bfw, bfh, true);
        originalMask = std::make_unique<LabPlanes>(bfw, bfh, true);
        SpotMaskRequest r = exposureMaskRequest(ctx, area.xstart, area.ystart, bfw, bfh);
        setDirectMaskSwitches(r, ctx, lp.exposureMaskEnabled, selector, 5);
        if (buildAndShowSpotMask(ctx, r, base, *mask, *originalMask)) {
            return SpotBlockResult::EndSpot;
        }
    }
    // Preview 4 ends the spot even if the area was too small for a structure map, so no exposure
    // is merged under it.
    if (selector == 4) {
        return SpotBlockResult::EndSpot;
    }
    if (selector > 5 && !lp.exposureMaskEnabled) {
        return SpotBlockResult::Continue;
    }

    // E7, E8: the exposure core, after the curve when there is one.
    copySpotArea(original, area, result);
    const float hueRef = static_cast<float>(ctx.references.hue);
    const float chromaRef = static_cast<float>(ctx.references.chroma);
    const float lightnessRef = static_cast<float>(ctx.references.lightness);
    if (curve) {
        for (int y = 0; y < bfh; ++y) {
            for (int x = 0; x < bfw; ++x) {
                // The table is indexed on twice the lightness scale and its value halved again: a
                // lightness of 16384 reads entry 32768, and an identity curve returns 16384.
                result.L[y][x] = (*curve)[2.f * base.L[y][x]] * 0.5f;
            }
        }
        if (lp.exposureCompensation == 0.f) {
            lp.exposureCompensation = 0.001f;
        }
        // Input and output are the same planes, so the gain is applied on top of the curve, and
        // base keeps the spot's own lightness.
        exposureSpotCore(lp, bfh, bfw, bfhFft, bfwFft, result, result, ctx.curves.highlightTable,
                         ctx.curves.shadowTable, ctx.curves.toneTable, hueRef, lightnessRef, chromaRef);
    } else if (lp.exposureCompensation != 0.f || lp.exposureLaplacian > 0.1f) {
        // The input is base here. When the core takes its standard variant and rebuilds the
        // lightness, it writes the rebuilt values back into base, so the chroma step and the merge
        // below compare against those values.
        exposureSpotCore(lp, bfh, bfw, bfhFft, bfwFft, base, result, ctx.curves.highlightTable,
                         ctx.curves.shadowTable, ctx.curves.toneTable, hueRef, lightnessRef, chromaRef);
    }

    // E9 .. E12.
    if (lp.exposureGradientStrength != 0.f) {
        GraduatedFilterData data;
        // The filter is prepared with the area's origin in the picture, row first, while the
        // factor is then read with coordinates local to the area.
        prepareSpotGraduatedFilter(lp, data, area.ystart, area.xstart, bfw, bfh, ExposureGradient);
        for (int y = 0; y < bfh; ++y) {
            for (int x = 0; x < bfw; ++x) {
                result.L[y][x] *= ImageOps::graduatedFilterFactor(data, x, y);
            }
        }
    }
    if (spot.ExposureFattalAmount > 1.0) {
        fattalStep(ctx, result, bfwFft, bfhFft);
    }
    if (lp.exposureLaplacian > 0.1f) {
        laplacianStep(ctx, result, bfwFft, bfhFft);
    }
    markZeroExposure(lp);
    if (lp.exposureShadows > 0) {
        ctx.ops.applyShadowsHighlights(&result, true, true, 0, lp.exposureShadows, 40, ctx.scale, 0,
                                       lp.exposureShadowWidth);
    }

    // E13: the chroma follows the lightness when the exposure changed it.
    const bool exposed = lp.exposureCompensation != 0.f && lp.exposureCompensation != 0.001f;
    // A compensation of 0.001 is only the marker for zero and does not count. With an amount of
    // 0.5 the gain is 0.7, so a lightness going from 10000 to 12000 multiplies a and b by 1.14.
    if (lp.exposureChromaCompensation != 0.f && (exposed || curve || lp.exposureLaplacian > 0.1f)) {
        compensateExposureChroma(lp.exposureChromaCompensation, base, result, bfw, bfh);
    }

    // E14, E15.
    mergeSpotResult(ctx.callMode, ExposureMerge, base, result, originalMask.get(), hueRef, chromaRef, lightnessRef,
                    static_cast<float>(ctx.references.structure), 0.f,
                    structureMap.getHeight() > 0 ? structureMap.rows.data() : nullptr, lp, original,
                    ctx.transformed, ctx.cx, ctx.cy, ctx.scale);
    // The references are refreshed last: the core and the merge above must share the hue, chroma
    // and lightness read before the exposure was applied.
    ctx.refreshReferences();
    return SpotBlockResult::Continue;
}

// Works on the whole picture without a cut-out area or a transform fit; the tool core separates
// the spot from its surroundings. The graduated filter, tone mapping and chroma steps of the
// direct variant are not run here.
SpotBlockResult runInverseExposure(SpotToolContext& ctx, const LUTf* curve)
{
    SpotWorkingParameters& lp = ctx.lp;
    LabPlanes& original = ctx.original;
    const int W = original.width;
    const int H = original.height;
    const int selector = lp.preview(SpotPreview::ExposureInverse);
    // I1 .. I3.
    std::unique_ptr<LabPlanes> originalMask;
    // Preview 1 needs the mask even when it is off. Otherwise the pointer stays null and the tool
    // core works without one.
    if (lp.exposureInverseMaskEnabled || selector == 1) {
        originalMask = std::make_unique<LabPlanes>(W, H);
        if (buildInverseMask(ctx, exposureMaskRequest(ctx, 0, 0, W, H), lp.exposureInverseMaskEnabled, selector,
                             *originalMask)) {
            return SpotBlockResult::EndSpot;
        }
    }
    // I4, I5: the tool core reads the exposure tables and the curve only.
    markZeroExposure(lp);
    SpotToolCoreTables tables;
    // The exposure adjustment gives up when one of these three tables is null or empty, whereas
    // the curve may be null. The structure holds pointers, so the curve set must stay alive during
    // the call.
    tables.highlightTable = &ctx.curves.highlightTable;
    tables.shadowTable = &ctx.curves.shadowTable;
    tables.toneTable = &ctx.curves.toneTable;
    tables.exposureCurveTable = curve;
    applySpotToolCore(ctx.ops, false, false, ctx.spotIndex, ExposureToolCore, lp, originalMask.get(), tables,
                      original, ctx.transformed, ctx.cx, ctx.cy, static_cast<float>(ctx.references.hue),
                      static_cast<float>(ctx.references.chroma), static_cast<float>(ctx.references.lightness),
                      ctx.scale);
    ctx.refreshReferences();
    return SpotBlockResult::Continue;
}

} // namespace

// Decides whether the tool has anything to do and hands over to one variant. The decision is made
// before either variant runs, because both may replace a compensation of 0 by 0.001 in the shared
// parameters.
SpotBlockResult runSpotExposure(SpotToolContext& ctx)
{
    const SpotWorkingParameters& lp = ctx.lp;
    if (!lp.exposureActive) {
        return SpotBlockResult::Continue;
    }
    const LUTf* curve = exposureCurve(ctx.curves);
    const bool work = exposureHasWork(lp, ctx.spot, curve != nullptr);
    if (!lp.exposureInverse) {
        const int selector = lp.preview(SpotPreview::Exposure);
        // Previews 2 to 5 have something to show without any exposure change, so they alone are
        // enough to start the direct variant.
        const bool shown = selector >= 2 && selector <= 5;
        if (!work && lp.exposureGradientStrength == 0.f && !shown && !lp.exposureMaskEnabled && !lp.deltaEPreview) {
            return SpotBlockResult::Continue;
        }
        return runDirectExposure(ctx, curve);
    }
    // The inverse variant has a mask switch and a preview of its own. The gradient strength and
    // the deltaE preview do not start it.
    if (!work && !lp.exposureInverseMaskEnabled && lp.preview(SpotPreview::ExposureInverse) != 1) {
        return SpotBlockResult::Continue;
    }
    return runInverseExposure(ctx, curve);
}

} // namespace kxengine
