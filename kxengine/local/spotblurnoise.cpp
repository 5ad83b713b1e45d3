// The blur-and-noise block of a spot, in three steps: a blur (Gaussian,
// recursive or by the cosine transform, median or guided) of the chosen
// channels with luminance noise and film grain, merged inside the spot or,
// for the whole-image form, outside it; impulse-noise reduction of the
// spot's box; the wavelet denoise (spotdenoise.h). One mask, built on the
// whole picture, weights the blur, the noise steps or both. Engine Lab units.
#include <algorithm>
#include <cmath>
#include <memory>

#include "kxengine/array2D.h"
#include "kxengine/core/contiguousrows2d.h"
#include "kxengine/core/imagefloat.h"
#include "kxengine/core/labplanes.h"
#include "kxengine/filters/dctgaussianblur.h"
#include "kxengine/filters/gaussianblur.h"
#include "kxengine/filters/guidedfilter.h"
#include "kxengine/filters/medianfilter.h"
#include "kxengine/local/fftfriendlyarea.h"
#include "kxengine/local/spotbox.h"
#include "kxengine/local/spotcurveset.h"
#include "kxengine/local/spotdenoise.h"
#include "kxengine/local/spotluminancenoise.h"
#include "kxengine/local/spotmaskbuilder.h"
#include "kxengine/local/spotmaskdisplay.h"
#include "kxengine/local/spotmerge.h"
#include "kxengine/local/spottoolmask.h"
#include "kxengine/local/spotreferences.h"
#include "kxengine/local/spotshape.h"
#include "kxengine/local/spottools.h"
#include "kxengine/ops/imageops.h"
#include "kxengine/params/localadjustmentspot.h"
#include "kxengine/params/processingsettings.h"

namespace kxengine {

namespace {

// The blur mask lives in these three slots of ctx.blurImages, all filled by buildBlurMask in one
// go. Later steps read just AppliedMask, through appliedMaskOr, which takes an empty slot to mean
// that there is no mask and falls back to the picture itself.
enum BlurImage : std::size_t { MaskSource = 0, BlurMask = 1, AppliedMask = 2 };

bool maskPreviewOrOn(const SpotWorkingParameters& lp)
{
    // buildBlurMask and blurStep both go through this test, so the decision to build the mask and
    // the decision to run the blur for the mask's sake cannot drift apart.
    return multiScaleMaskWanted(lp.preview(SpotPreview::Blur), lp.blurMaskEnabled);
}

// The mask of the whole picture, as the blur tool asks for it: the shared
// request with the structure, shadows/highlights and wavelet-level steps.
SpotMaskRequest blurMaskRequest(const SpotToolContext& ctx)
{
    const SpotWorkingParameters& lp = ctx.lp;
    const LocalAdjustmentSpot& spot = ctx.spot;
    const SpotCurveSet& curves = ctx.curves;
    const MultiScaleMaskSettings settings = spotToolMaskSettings(
        ctx, curves.blurNoiseMask, SpotCurveSet::BlurNoiseTable,
        {lp.blurMaskEnabled, lp.blurMaskChroma, lp.blurMaskRadius, static_cast<float>(spot.BlurNoiseMaskLaplacian),
         lp.blurMaskGamma, lp.blurMaskSlope, lp.blurMaskBlend});
    // The request spans ctx.transformed while buildBlurMask sizes its planes from ctx.original, so
    // the two pictures must have the same dimensions. Covering the whole picture also lets
    // appliedMaskOr place the mask at 0, 0 for any later step.
    const SpotArea whole{0, 0, ctx.transformed.width, ctx.transformed.height};
    SpotMaskRequest r = multiScaleMaskRequest(ctx, whole, lp.preview(SpotPreview::Blur), settings);
    // The setting is scaled by 1/50: a structure of 50 gives a strength of 1.0, and 100 gives 2.0.
    r.structureStrength = 0.02f * static_cast<float>(spot.BlurNoiseMaskStructure);
    r.structureAsTool = spot.BlurNoiseStructureOnMask;
    r.maskShadows = spot.BlurNoiseMaskShadows;
    r.maskHighlights = spot.BlurNoiseMaskHighlights;
    r.waveletCurve = {&curves.wavelet[SpotCurveSet::BlurNoiseLevels].lutCurve,
                      curves.waveletInUse[SpotCurveSet::BlurNoiseLevels]};
    r.gradientChannel = 0;
    return r;
}

// Steps 1 to 4: the mask over the whole picture. False when its preview
// was shown (the spot ends).
bool buildBlurMask(SpotToolContext& ctx)
{
    const SpotWorkingParameters& lp = ctx.lp;
    const bool maskNeeded = lp.blurActive && (ctx.blurSigma > 0.375f || lp.blurNoiseAmount > 0.1 ||
                                              lp.blurMethodCode == 1 || lp.guidedRadius > 1 || maskPreviewOrOn(lp));
    // Denoising alone is reason enough to build the mask, because impulseStep and denoiseSpot
    // weigh by it even when the blur is off.
    if (!(maskNeeded || lp.denoiseActive || lp.blurActive) || !maskPreviewOrOn(lp)) {
        // Without a mask on or shown the builder would change nothing.
        return true;
    }
    const LabPlanes& picture = ctx.original;
    auto& images = ctx.blurImages;
    images[MaskSource] = std::make_unique<LabPlanes>(picture.width, picture.height);
    images[BlurMask] = std::make_unique<LabPlanes>(picture.width, picture.height, true);
    images[AppliedMask] = std::make_unique<LabPlanes>(picture.width, picture.height);
    LabPlanes& source = *images[MaskSource];
    for (int y = 0; y < picture.height; ++y) {
        std::copy(picture.L[y], picture.L[y] + picture.width, source.L[y]);
    }
    // buildAndShowSpotMask returns true once it has put a preview up, so the answer is negated:
    // true here means that the spot goes on.
    return !buildAndShowSpotMask(ctx, blurMaskRequest(ctx), source, *images[BlurMask], *images[AppliedMask]);
}

// The mask the merges weigh by: the applied mask, or the picture without one.
PlacedLab appliedMaskOr(const SpotToolContext& ctx, bool useMask)
{
    // The returned PlacedLab refers to planes owned by ctx and must not outlive them. A caller
    // passes useMask as false to leave the mask out even though it was built.
    const LabPlanes* mask = ctx.blurImages[AppliedMask].get();
    return PlacedLab{useMask && mask ? mask : &ctx.original, 0, 0};
}

// The planes of the chosen channels: "lum" L, "chr" a and b, "all" the three.
template <typename F>
void forChannels(int channelsCode, LabPlanes& image, F&& f)
{
    // The two tests are independent: code 0 passes just this one, code 1 just the next, and
    // another value such as 2 passes both, so f runs on L, a and b in that order.
    if (channelsCode != 1) {
        f(image.L);
    }
    if (channelsCode != 0) {
        f(image.a);
        f(image.b);
    }
}

// Codes 0, 1 and 2 pick 3x3, 5x5 and 7x7, and the rest fall to 9x9. That would include -1, the
// code for no median, so blurStep has to filter it out before it calls medianStep.
MedianKernel medianKernelOf(int sizeCode)
{
    switch (sizeCode) {
    case 0: return MedianKernel::Square3x3;
    case 1: return MedianKernel::Square5x5;
    case 2: return MedianKernel::Square7x7;
    default: return MedianKernel::Square9x9;
    }
}

void gaussianBlurStep(SpotToolContext& ctx, LabPlanes& work, int fftWidth, int fftHeight, bool wholeImage)
{
    const SpotWorkingParameters& lp = ctx.lp;
    const float sigma = ctx.blurSigma;
    // blurStep repeats this condition when it fits the area to a transform size, so change both
    // together. A radius above 30 takes the cosine transform even if blurUseDct is off: 30 still
    // goes to the plain filter, 31 does not.
    if (lp.blurUseDct || lp.blurRadius > 30.0) {
        // The whole-image form is never fitted, so it uses the full plane. Otherwise the fitted
        // size applies, and the minimum keeps the transform from reading or writing past the
        // planes of work.
        const int w = wholeImage ? work.width : std::min(fftWidth, work.width);
        const int h = wholeImage ? work.height : std::min(fftHeight, work.height);
        // A transform that cannot be had leaves that plane unblurred.
        forChannels(lp.blurChannelsCode, work, [&](float** plane) { dctGaussianBlur(plane, plane, w, h, sigma); });
    } else {
        forChannels(lp.blurChannelsCode, work, [&](float** plane) {
            gaussianFilterPlane(plane, plane, work.width, work.height, static_cast<double>(sigma));
        });
    }
}

// Applies film grain by lending the Lab planes to an RGB image with no colour conversion: L
// travels in green, a in red and b in blue. The copy back must use the same pairing, or the
// channels would come out swapped. Unlike the blur and the median, this step does not look at
// blurChannelsCode.
void grainStep(SpotToolContext& ctx, LabPlanes& work)
{
    const int w = work.width;
    const int h = work.height;
    Imagefloat image(w, h);
    for (int y = 0; y < h; ++y) {
        std::copy(work.L[y], work.L[y] + w, image.g.ptrs[y]);
        std::copy(work.a[y], work.a[y] + w, image.r.ptrs[y]);
        std::copy(work.b[y], work.b[y] + w, image.b.ptrs[y]);
    }
    ctx.ops.applyFilmGrain(&image, ctx.spot.BlurNoiseInt7, ctx.spot.BlurNoiseInt8, 100, w, h); // iso, strength
    for (int y = 0; y < h; ++y) {
        std::copy(image.g.ptrs[y], image.g.ptrs[y] + w, work.L[y]);
        std::copy(image.r.ptrs[y], image.r.ptrs[y] + w, work.a[y]);
        std::copy(image.b.ptrs[y], image.b.ptrs[y] + w, work.b[y]);
    }
}

void medianStep(SpotToolContext& ctx, LabPlanes& work)
{
    const SpotWorkingParameters& lp = ctx.lp;
    // One scratch buffer of the plane's size serves the channels in turn, which works because
    // forChannels runs them one after another. Each plane is filtered in place.
    ContiguousRows2D buffer(work.width, work.height);
    const MedianKernel kernel = medianKernelOf(lp.medianSizeCode);
    forChannels(lp.blurChannelsCode, work, [&](float** plane) {
        ctx.ops.medianFilterPlane(plane, plane, work.width, work.height, kernel, lp.medianIterations, buffer);
    });
}

// Step 13: the guided filter in the working space, steered by a log of the
// lightness, blended back by guidedBlend.
void guidedStep(SpotToolContext& ctx, LabPlanes& work)
{
    const SpotWorkingParameters& lp = ctx.lp;
    const std::string& profile = ctx.ops.settings->colorManagement.WorkingProfile;
    const int w = work.width;
    const int h = work.height;
    Imagefloat image(w, h);
    ctx.ops.labToRgb(&work, &image, profile);
    // The filters overwrite their input, so they run on these copies. The unfiltered colours stay
    // in image for the blend further down.
    array2D<float> L(w, h);
    array2D<float> R(w, h);
    array2D<float> G(w, h);
    array2D<float> B(w, h);
    array2D<float> guide(w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            L[y][x] = work.L[y][x];
            R[y][x] = image.r.ptrs[y][x];
            G[y][x] = image.g.ptrs[y][x];
            B[y][x] = image.b.ptrs[y][x];
            // The guide is log10(1 + 9 * L / 32768), with 2.3025851 as ln 10. L of 0 gives 0,
            // 16384 gives about 0.74 and 32768 gives 1. The clamp at 0 matters because L below
            // about -3641 would make the logarithm's argument negative and the guide NaN.
            guide[y][x] = std::log(1.f + 9.f * std::max(work.L[y][x] / 32768.f, 0.f)) / 2.3025851f;
        }
    }
    // The radius is set for full size and shrinks with the preview scale by integer division: 10
    // at scale 3 becomes 3. At scale 20 it would become 0, so it is raised to 1.
    const int radius = std::max(lp.guidedRadius / ctx.scale, 1);
    // Each step up of the exponent halves eps: 0 gives 0.001 and 3 gives 0.000125.
    const float eps = std::pow(2.f, -lp.guidedEpsilonExponent) * 0.001f;
    // Lightness alone filters L and leaves R, G and B as they were. Chroma alone filters R and B
    // against the guide and keeps G. The last case filters all three through the Forward variant,
    // which does not take the guide.
    switch (lp.blurChannelsCode) {
    case 0: guidedFilterPlaneLog(guide, 10.f, L, radius, eps, 0); break;
    case 1:
        guidedFilterPlaneLog(guide, 10.f, R, radius, eps, 0);
        guidedFilterPlaneLog(guide, 10.f, B, radius, eps, 0);
        break;
    default:
        guidedFilterPlaneLogForward(10.f, G, radius, eps, 0);
        guidedFilterPlaneLogForward(10.f, R, radius, eps, 0);
        guidedFilterPlaneLogForward(10.f, B, radius, eps, 0);
        break;
    }
    // A blend of 0 keeps the unfiltered colour and 1 takes the filtered one. For channel code 0
    // the RGB copies were not filtered, so this loop changes nothing and the blend happens on L at
    // the end.
    const float s = lp.guidedBlend;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            float& r = image.r.ptrs[y][x];
            float& g = image.g.ptrs[y][x];
            float& b = image.b.ptrs[y][x];
            r = r + (R[y][x] - r) * s;
            g = g + (G[y][x] - g) * s;
            b = b + (B[y][x] - b) * s;
        }
    }
    // The copy has to be taken before rgbToLab overwrites work, since the lightness case below
    // still needs the original L.
    const LabPlanes unfiltered(work);
    ctx.ops.rgbToLab(&image, &work, profile);
    // For lightness alone, L is rebuilt from its unfiltered value and the filtered plane,
    // replacing the L that came back from RGB. The a and b planes keep the values of the round
    // trip.
    if (lp.blurChannelsCode == 0) {
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const float L0 = unfiltered.L[y][x];
                work.L[y][x] = L0 + (L[y][x] - L0) * s;
            }
        }
    }
}

// Step 14: the change of chroma, scaled to -100 .. 100 (left at 0 when
// nothing changed).
ContiguousRows2D chromaBoostMap(const LabPlanes& work, const LabPlanes& before, int left, int top)
{
    ContiguousRows2D map(work.width, work.height);
    float lo = 0.f;
    float hi = 0.f;
    for (int y = 0; y < work.height; ++y) {
        for (int x = 0; x < work.width; ++x) {
            // Chroma after the step less chroma before it, so a loss of colour is negative. work
            // is a cut-out that starts at left, top of before, hence the offset on one side only.
            const float m = std::sqrt(work.a[y][x] * work.a[y][x] + work.b[y][x] * work.b[y][x]) -
                            std::sqrt(before.a[top + y][left + x] * before.a[top + y][left + x] +
                                      before.b[top + y][left + x] * before.b[top + y][left + x]);
            map.rows[y][x] = m;
            // The range starts from the first sample rather than from 0, so lo and hi are values
            // that really occur in the map.
            if (x == 0 && y == 0) {
                lo = hi = m;
            }
            lo = std::min(lo, m);
            hi = std::max(hi, m);
        }
    }
    // The larger magnitude of the two ends maps to 100 and the sign is kept. With a range of -200
    // to 50, k is 2 and the ends become -100 and 25.
    const float k = 0.01f * std::max(std::fabs(hi), std::fabs(lo));
    // An unchanged chroma gives k of 0, and dividing by it would fill the map with NaN.
    if (k > 0.f) {
        for (int y = 0; y < work.height; ++y) {
            for (int x = 0; x < work.width; ++x) {
                map.rows[y][x] /= k;
            }
        }
    }
    return map;
}

void blurStep(SpotToolContext& ctx)
{
    SpotWorkingParameters& lp = ctx.lp;
    const int grainStrength = ctx.spot.BlurNoiseInt8;
    const int selector = lp.preview(SpotPreview::Blur);
    const bool maskOnBlur = maskPreviewOrOn(lp) && lp.blurMaskTargetCode != 1;
    // Both limits must be passed. A large radius whose sigma is 0.375 or less runs no Gaussian,
    // though the other methods, noise, grain or the mask may still carry the step on.
    const bool gaussian = ctx.blurSigma > 0.375f && lp.blurRadius > 1.6;
    if (!(gaussian || lp.blurNoiseAmount > 0.1 || lp.blurMethodCode == 1 || lp.guidedRadius > 0 ||
          grainStrength > 0 || maskOnBlur) ||
        !lp.blurActive) {
        return;
    }
    LabPlanes& original = ctx.original;
    SpotArea area = spotWorkingArea(lp, original.width, original.height, ctx.cx, ctx.cy);
    // An area of four samples or fewer on a side is skipped. The test comes before the whole-image
    // choice, so a tiny spot also stops the blur outside it.
    if (area.width() <= 4 || area.height() <= 4) {
        return;
    }
    const bool wholeImage = lp.blurWholeImage == 1;
    int fftWidth = area.width();
    int fftHeight = area.height();
    // Fitting may move the edges of area, so it has to come before left, top and the size of work
    // are taken from it.
    if (!wholeImage && (lp.blurUseDct || lp.blurRadius > 30.0)) {
        int bfh = area.height();
        int bfw = area.width();
        fitSpotToFftSize(kFftFriendlyLengthCount, bfh, bfw, fftHeight, fftWidth, lp, original.height,
                         original.width, area.xstart, area.ystart, area.xend, area.yend, ctx.cx, ctx.cy);
    }
    // With one of these preview selectors and no mask enabled, the blur leaves the picture alone.
    if ((selector == 3 || selector > 4) && !lp.blurMaskEnabled) {
        return;
    }
    const int left = wholeImage ? 0 : area.xstart;
    const int top = wholeImage ? 0 : area.ystart;
    LabPlanes work(wholeImage ? original.width : area.width(), wholeImage ? original.height : area.height());
    copySpotArea(original, SpotArea{left, top, left + work.width, top + work.height}, work);
    // The order within this method matters: noise and grain go on after the blur, which would
    // otherwise smooth them away. Both belong to this method alone; the median and guided branches
    // do not add them.
    if (lp.blurMethodCode == 0) {
        if (gaussian) {
            gaussianBlurStep(ctx, work, fftWidth, fftHeight, wholeImage);
        }
        if (static_cast<float>(lp.blurNoiseAmount) > 0.1f) {
            addLuminanceNoise(work, work, 0.f, static_cast<float>(lp.blurNoiseAmount), ctx.scale);
        }
        if (grainStrength >= 1) {
            grainStep(ctx, work);
        }
    } else if (lp.blurMethodCode == 1 && lp.medianSizeCode != -1) {
        // With the median method chosen but size code -1, this call is skipped, yet the unfiltered
        // copy still goes on to the merge below.
        medianStep(ctx, work);
    } else if (lp.blurMethodCode == 2 && lp.guidedRadius >= 1) {
        guidedStep(ctx, work);
    }
    const ContiguousRows2D map = chromaBoostMap(work, original, left, top);
    // Target code 1 keeps the mask out of the blur merge, and the original picture is handed over
    // in its place. impulseStep and the wavelet denoise ask for the mask regardless of this code.
    const PlacedLab maskReference = appliedMaskOr(ctx, lp.blurMaskTargetCode != 1);
    const SpotReferences& r = ctx.references;
    const float hue = static_cast<float>(r.hue);
    const float chroma = static_cast<float>(r.chroma);
    const float lightness = static_cast<float>(r.lightness);
    if (wholeImage) {
        mergeBlurResultInverse(maskReference, map, lp, hue, chroma, lightness, original, ctx.transformed, work,
                               ctx.cx, ctx.cy, ctx.scale);
    } else {
        mergeBlurResult(PlacedLab{&work, left, top}, maskReference, map, hue, chroma, lightness, lp, original,
                        ctx.transformed, ctx.cx, ctx.cy, ctx.scale);
    }
    // The impulse and wavelet steps read ctx.references next, so the refresh has to follow the
    // merge and precede them.
    ctx.refreshReferences();
}

// Steps 17 and 18: impulse noise of the spot's box (call 2) or the picture.
void impulseStep(SpotToolContext& ctx)
{
    SpotWorkingParameters& lp = ctx.lp;
    // Written as a negated comparison so that a NaN threshold also leaves the step.
    if (!(lp.impulseThreshold > 0.f) || !lp.denoiseActive) {
        return;
    }
    const LabPlanes& original = ctx.original;
    const SpotBox box = spotBox(lp);
    // Only call mode 2 allocates the box, so only there can its size stop the step. The limit is
    // 268435456 samples, just reached by a box of 16384 by 16384.
    if (ctx.callMode == 2 && !spotBoxAllocatable(box)) {
        return;
    }
    std::unique_ptr<LabPlanes> area;
    int left = 0;
    int top = 0;
    if (ctx.callMode == 2) {
        area = std::make_unique<LabPlanes>(box.width, box.height, true);
        // The box is in full-picture coordinates, and subtracting cx and cy moves it into those of
        // original. With box.left 100 and cx 40, left is 60, so column 75 lands in column 15 of
        // area. left and top can be negative, as the box is not clipped to the picture.
        left = box.left - ctx.cx;
        top = box.top - ctx.cy;
        const SpotArea spot = spotWorkingArea(lp, original.width, original.height, ctx.cx, ctx.cy);
        // Copies the working area alone, since the box may reach past the picture where original
        // has no samples. The indices rely on that area lying within the box.
        for (int row = spot.ystart; row < spot.yend; ++row) {
            for (int col = spot.xstart; col < spot.xend; ++col) {
                area->L[row - top][col - left] = original.L[row][col];
                area->a[row - top][col - left] = original.a[row][col];
                area->b[row - top][col - left] = original.b[row][col];
            }
        }
    } else {
        area = std::make_unique<LabPlanes>(original);
    }
    // The test uses the spot's box even when area holds the whole picture. For a smaller box the
    // filter is skipped but the merge still runs on the unfiltered copy. The threshold is divided
    // by 20, so 50 becomes 2.5.
    if (box.width > 8 && box.height > 8) {
        ctx.ops.reduceImpulseNoiseLab(area.get(), static_cast<double>(lp.impulseThreshold) / 20.0);
    }
    const SpotReferences& r = ctx.references;
    mergeDenoiseResult(lp, appliedMaskOr(ctx, true), lp.qualityCode == 2 ? 4 : 7, static_cast<float>(r.hueBlurred),
                       static_cast<float>(r.lightnessBlurred), static_cast<float>(r.chromaBlurred), original,
                       ctx.transformed, PlacedLab{area.get(), left, top}, ctx.cx, ctx.cy, ctx.scale);
    ctx.refreshReferences();
}

} // namespace

// Runs the steps in a fixed order: the mask comes first because the later merges weigh by it, and
// a shown preview ends the spot before any of them touches the picture. blurStep and impulseStep
// decide for themselves whether they have work, while the wavelet denoise is gated here.
SpotBlockResult runSpotBlurAndNoise(SpotToolContext& ctx)
{
    if (!buildBlurMask(ctx)) {
        return SpotBlockResult::EndSpot;
    }
    blurStep(ctx);
    impulseStep(ctx);
    if (ctx.lp.denoiseActive) {
        SpotDenoiseRequest request;
        request.callKind = ctx.callMode;
        request.enhancedQuality = ctx.enhancedQuality;
        request.levels = ctx.denoiseLevelCount;
        denoiseSpot(ctx.ops, request, ctx.lp, appliedMaskOr(ctx, true), ctx.references, ctx.original,
                    ctx.transformed, ctx.cx, ctx.cy, ctx.scale);
        ctx.refreshReferences();
    }
    return SpotBlockResult::Continue;
}

} // namespace kxengine
