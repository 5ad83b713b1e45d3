// The dehaze-and-retinex block of a spot, two independent steps: haze
// removal of the spot's rectangle in the working RGB space, merged by the
// spot's transition and colour scope; and the multi-scale retinex of its
// lightness (spotretinex.h), merged as a change of lightness and, with the
// retinex chroma on, a chroma boost that follows the retinex strength. The
// render's call kind 2 runs the retinex on the spot's rectangle; the other
// call kinds run it on the whole preview. Engine Lab units in and out.
#include <algorithm>
#include <cmath>
#include <vector>

#include "kxengine/core/contiguousrows2d.h"
#include "kxengine/core/imagefloat.h"
#include "kxengine/core/labplanes.h"
#include "kxengine/curves/diagonalcurve.h"
#include "kxengine/local/fftfriendlyarea.h"
#include "kxengine/local/poissonreconstruction.h"
#include "kxengine/local/spotcurveset.h"
#include "kxengine/local/spotmerge.h"
#include "kxengine/local/spottoolmask.h"
#include "kxengine/local/spotreferences.h"
#include "kxengine/local/spotretinex.h"
#include "kxengine/local/spotshape.h"
#include "kxengine/local/spottools.h"
#include "kxengine/ops/imageops.h"
#include "kxengine/params/dehazesettings.h"
#include "kxengine/params/localadjustmentspot.h"
#include "kxengine/params/processingsettings.h"

namespace kxengine {

namespace {

void dehazeStep(SpotToolContext& ctx)
{
    SpotWorkingParameters& lp = ctx.lp;
    if (lp.dehazeStrength == 0 || !lp.dehazeRetinexActive) {
        return;
    }
    const LabPlanes& original = ctx.original;
    const SpotArea area = spotWorkingArea(lp, original.width, original.height, ctx.cx, ctx.cy);
    if (area.height() <= 4 || area.width() <= 4) {
        return;
    }
    LabPlanes before(area.width(), area.height());
    copySpotArea(original, area, before);
    LabPlanes result(before);
    Imagefloat image(area.width(), area.height());
    DehazeSettings dehaze;
    dehaze.Enabled = true;
    dehaze.Strength = lp.dehazeStrength;
    dehaze.ShowDepthMap = false;
    dehaze.Depth = lp.dehazeDepth;
    dehaze.Luminance = ctx.spot.RetinexFlag6; // dehazeLuminance
    const std::string& profile = ctx.ops.settings->colorManagement.WorkingProfile;
    ctx.ops.labToRgb(&result, &image, profile);
    ctx.ops.removeHazeInSpot(&image, dehaze);
    ctx.ops.rgbToLab(&image, &result, profile);
    ctx.mergeAndRefresh(DehazeMerge, before, result, nullptr, original);
}

// The colour-scope weight of each pixel, held to 0.3 .. 1.
void buildScopeMap(const SpotToolContext& ctx, const LabPlanes& base, float** map)
{
    const SpotWorkingParameters& lp = ctx.lp;
    const float S = static_cast<float>(lp.retinexSensitivity);
    const float d = lp.scopeDecay;
    const float q = lp.retinexScopeReduction;
    const int scope = static_cast<int>(S * q * 0.01f + (100.f - q));
    const SpotScopeBounds bounds = spotScopeBounds(S, d);
    const double hue = ctx.references.hue;
    const double chroma = ctx.references.chroma;
    const double aRef = chroma * std::cos(hue);
    const double bRef = chroma * std::sin(hue);
    const double lRef = ctx.references.lightness;
    for (int y = 0; y < base.height; ++y) {
        for (int x = 0; x < base.width; ++x) {
            const double dL = lRef - base.L[y][x] / 327.68;
            const double da = aRef - base.a[y][x] / 327.68;
            const double db = bRef - base.b[y][x] / 327.68;
            const float dE = static_cast<float>(std::sqrt(dL * dL + da * da + db * db));
            const float w = deltaEScopeWeight(dE, bounds.maxdE, bounds.mindE + 2.f, bounds.maxdElim,
                                              bounds.mindElim, lp.scopeRampExponent, scope);
            map[y][x] = std::clamp(w, 0.3f, 1.f);
        }
    }
}

// A difference scaled to -100 .. 100 (left at 0 when nothing
// changed).
void scaleDifference(float** diff, int width, int height)
{
    float lo = diff[0][0];
    float hi = diff[0][0];
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            lo = std::min(lo, diff[y][x]);
            hi = std::max(hi, diff[y][x]);
        }
    }
    const float k = 0.01f * std::max(std::fabs(hi), std::fabs(lo));
    if (!(k > 0.f)) {
        return;
    }
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            diff[y][x] /= k;
        }
    }
}

// The largest retinex chroma whose curve raises the chroma: 40 on the
// spot's rectangle, 100 on the whole preview. Above it the chroma merge
// runs with no change.
float retinexChromaCurveLimit(const SpotToolContext& ctx) { return ctx.callMode == 2 ? 40.f : 100.f; }

// Chroma raised by a curve that follows the retinex strength, written to
// result's a and b with its scaled change in chromaDiff; a retinex chroma
// above the limit leaves both as they are (base's colours, no change). A
// grey area (no chroma anywhere) has nothing to raise: false, no merge.
bool retinexChroma(const SpotToolContext& ctx, const LabPlanes& base, LabPlanes& result, float** chromaDiff)
{
    const float strength = static_cast<float>(ctx.spot.RetinexValue2); // retinexChroma
    const int w = base.width;
    const int h = base.height;
    ContiguousRows2D chroma(w, h);
    float M = 0.f;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            chroma.rows[y][x] = std::sqrt(base.a[y][x] * base.a[y][x] + base.b[y][x] * base.b[y][x]);
            M = std::max(M, chroma.rows[y][x]);
        }
    }
    if (!(M > 0.f)) {
        return false;
    }
    if (strength > retinexChromaCurveLimit(ctx)) {
        return true;
    }
    float g = ctx.lp.retinexStrength * strength / 100.f;
    if (strength <= 0.2f) {
        g /= 10.f;
    }
    const double e = g / 250.0;
    const DiagonalCurve curve({3.0, 0.0, 0.0, 0.2, 0.2 + e, 0.6, std::min(0.6 + e, 1.0), 1.0, 1.0}, 1000);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const float c = chroma.rows[y][x];
            const float ua = c != 0.f ? base.a[y][x] / c : 1.f;
            const float ub = c != 0.f ? base.b[y][x] / c : 0.f;
            const float raised = static_cast<float>(curve.valueAt(std::clamp(c / M, 0.f, 1.f))) * M;
            result.a[y][x] = ua * raised;
            result.b[y][x] = ub * raised;
            chromaDiff[y][x] = std::sqrt(result.a[y][x] * result.a[y][x] + result.b[y][x] * result.b[y][x]) - c;
        }
    }
    scaleDifference(chromaDiff, w, h);
    return true;
}

// The retinex's working area. The render's call kind 2 takes the spot's
// rectangle, fitted to transform-friendly sizes on request; the other call
// kinds take the whole preview. False when the area is too small.
bool retinexArea(SpotToolContext& ctx, SpotArea& area)
{
    SpotWorkingParameters& lp = ctx.lp;
    const LabPlanes& original = ctx.original;
    if (ctx.callMode != 2) {
        area = SpotArea{0, 0, original.width, original.height};
        return original.width >= 5 && original.height >= 5;
    }
    area = spotWorkingArea(lp, original.width, original.height, ctx.cx, ctx.cy);
    if (area.height() <= 5 || area.width() <= 4) {
        return false;
    }
    if (lp.retinexFftFit) {
        int bfh = area.height();
        int bfw = area.width();
        int bfhFft = bfh;
        int bfwFft = bfw;
        fitSpotToFftSize(kFftFriendlyLengthCount, bfh, bfw, bfhFft, bfwFft, lp, original.height, original.width,
                         area.xstart, area.ystart, area.xend, area.yend, ctx.cx, ctx.cy);
        area = spotWorkingArea(lp, original.width, original.height, ctx.cx, ctx.cy);
    }
    return true;
}

// The retinex mask's curves, lightness table and fields (read by the
// retinex straight from the spot, as the other tools' mask fields are).
MultiScaleMaskSettings retinexMaskSettings(const SpotToolContext& ctx)
{
    const LocalAdjustmentSpot& spot = ctx.spot;
    SpotToolMaskFields fields;
    fields.enabled = ctx.lp.retinexMaskEnabled;
    fields.blend = static_cast<float>(spot.RetinexInt5) / 100.f;
    fields.radius = static_cast<float>(spot.RetinexValue7);
    fields.chroma = static_cast<float>(spot.RetinexValue8);
    fields.gamma = static_cast<float>(spot.RetinexValue9);
    fields.slope = static_cast<float>(spot.RetinexValue10);
    fields.laplacian = static_cast<float>(spot.RetinexValue11);
    return spotToolMaskSettings(ctx, ctx.curves.retinexMask, SpotCurveSet::RetinexTable, fields);
}

// The chroma step runs for kind 2 and, over the whole preview, for kind 1. Any other
// kind has no chroma source for it, so it ends with the lightness merge.
bool retinexChromaRuns(const SpotToolContext& ctx)
{
    return ctx.spot.RetinexValue2 > 0.0 && (ctx.callMode == 2 || ctx.callMode == 1); // retinexChroma
}

void retinexStep(SpotToolContext& ctx)
{
    SpotWorkingParameters& lp = ctx.lp;
    if (!(lp.retinexStrength >= 0.2f) || !lp.dehazeRetinexActive) {
        return;
    }
    const LabPlanes& original = ctx.original;
    SpotArea area;
    if (!retinexArea(ctx, area)) {
        return;
    }
    const int w = area.width();
    const int h = area.height();
    LabPlanes base(w, h);
    copySpotArea(original, area, base);
    // The mask area starts as the picture; the copy and the mask before the
    // retinex exist only when the mask on steers the lightness merge.
    const bool maskBefore = lp.retinexMaskEnabled && !lp.retinexMaskAfter;
    LabPlanes maskArea(base);
    std::unique_ptr<LabPlanes> originalCopy = maskBefore ? std::make_unique<LabPlanes>(base) : nullptr;
    std::unique_ptr<LabPlanes> originalMask = maskBefore ? std::make_unique<LabPlanes>(w, h, true) : nullptr;
    const int selector = lp.preview(SpotPreview::Retinex);
    SpotRetinexMask mask;
    mask.ops = &ctx.ops;
    mask.lp = &lp;
    mask.request = multiScaleMaskRequest(ctx, area, selector, retinexMaskSettings(ctx));
    mask.after = lp.retinexMaskAfter;
    mask.base = &base;
    mask.maskArea = &maskArea;
    mask.original = originalCopy.get();
    mask.originalMask = originalMask.get();
    mask.picture = &ctx.original;
    mask.reserved = &ctx.reserved;

    ContiguousRows2D scopeMap(w, h);
    buildScopeMap(ctx, base, scopeMap);
    LabPlanes result(base);
    SpotRetinexSettings settings;
    settings.scaleCount = static_cast<int>(lp.retinexMode);
    settings.radius = lp.retinexAuxA;
    settings.strength = lp.retinexStrength;
    settings.scale = ctx.scale;
    settings.transmission = &ctx.curves.retinexTransmission;
    settings.gain = &ctx.curves.retinexGain;
    settings.mask = multiScaleMaskWanted(selector, lp.retinexMaskEnabled) ? &mask : nullptr;
    MSRLocal(settings, result.L, scopeMap, w, h, ctx.retinexStatistics);
    if (lp.retinexEqualize) {
        std::vector<float> values(static_cast<std::size_t>(w) * h);
        std::vector<float> reference(values.size());
        for (int y = 0; y < h; ++y) {
            std::copy(result.L[y], result.L[y] + w, values.begin() + static_cast<std::ptrdiff_t>(y) * w);
            std::copy(base.L[y], base.L[y] + w, reference.begin() + static_cast<std::ptrdiff_t>(y) * w);
        }
        matchMeanAndDeviation(values.data(), reference.data(), w * h, 1.f, 1.f);
        for (int y = 0; y < h; ++y) {
            std::copy(values.begin() + static_cast<std::ptrdiff_t>(y) * w,
                      values.begin() + static_cast<std::ptrdiff_t>(y + 1) * w, result.L[y]);
        }
    }
    ContiguousRows2D lightDiff(w, h);
    ContiguousRows2D chromaDiff(w, h, true);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            lightDiff.rows[y][x] = result.L[y][x] - base.L[y][x];
        }
    }
    scaleDifference(lightDiff, w, h);

    const SpotReferences& r = ctx.references;
    const PlacedLab placedMask{&maskArea, area.xstart, area.ystart};
    const PlacedLab placedOriginalMask{originalMask.get(), area.xstart, area.ystart};
    // The light map's gain applies to the rectangle as it was: the retinex
    // reaches the lightness through the light map alone.
    mergeRetinexResult(RetinexLightMerge, PlacedLab{&base, area.xstart, area.ystart}, placedMask,
                       placedOriginalMask, lightDiff, chromaDiff, static_cast<float>(r.hue),
                       static_cast<float>(r.chroma), static_cast<float>(r.lightness), lp, original, ctx.transformed,
                       ctx.cx, ctx.cy, ctx.scale);
    ctx.refreshReferences();
    if (retinexChromaRuns(ctx) && retinexChroma(ctx, base, result, chromaDiff)) {
        mergeRetinexResult(RetinexChromaMerge, PlacedLab{&result, area.xstart, area.ystart}, placedMask,
                           placedOriginalMask, lightDiff, chromaDiff, static_cast<float>(r.hue),
                           static_cast<float>(r.chroma), static_cast<float>(r.lightness), lp, ctx.original,
                           ctx.transformed, ctx.cx, ctx.cy, ctx.scale);
        ctx.refreshReferences();
    }
}

} // namespace

SpotBlockResult runSpotDehazeRetinex(SpotToolContext& ctx)
{
    dehazeStep(ctx);
    retinexStep(ctx);
    return SpotBlockResult::Continue;
}

} // namespace kxengine
