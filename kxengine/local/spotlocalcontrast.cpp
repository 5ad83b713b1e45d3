// Local contrast in a spot: "loc" runs the engine's local-contrast operator on
// the area's lightness, "wav" the spot wavelet tool with the residual chroma
// and clarity steps; both merge through the tool's mask and scope (kind 10).
#include "kxengine/local/spotlocalcontrast.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "kxengine/core/labplanes.h"
#include "kxengine/filters/gaussianblur.h"
#include "kxengine/filters/waveletpyramid.h"
#include "kxengine/local/fftfriendlyarea.h"
#include "kxengine/local/softradiusfilter.h"
#include "kxengine/local/spotcurveset.h"
#include "kxengine/local/spotmaskdisplay.h"
#include "kxengine/local/spotmerge.h"
#include "kxengine/local/spottoolmask.h"
#include "kxengine/local/spotreferences.h"
#include "kxengine/local/spottools.h"
#include "kxengine/ops/imageops.h"
#include "kxengine/params/localadjustmentspot.h"
#include "kxengine/params/localcontrastsettings.h"

namespace kxengine {

namespace {

// Raises local contrast in the area of one spot, either by an unsharp mask of the lightness or by
// wavelet pyramids with a clarity blend. runSpotLocalContrast drives it: settings and curves are
// read first, the gate and the area test may end the tool early, then an untouched base and a
// working result are copied from the picture. The optional mask is built from the base, the chosen
// method changes the result in place, and the merge receives both. A failed pyramid in the chroma
// step, or a true from the mask step, ends the spot before that merge.
constexpr int kMinimumLocalContrastArea = 31; // both sides must exceed it
constexpr double kPi = 3.14159265358979323846;

// What the "wav" method reads of the record beside the wavelet settings.
struct ClaritySettings {
    float lightness; // percent
    float chroma;    // percent
    float softRadius;
    float residualChroma;
    bool onOriginal;
};

// The values fill ClaritySettings by position, so their order must follow the order of its fields;
// the first four are all floats and a swap would still compile.
ClaritySettings claritySettings(const LocalAdjustmentSpot& spot)
{
    return {static_cast<float>(spot.LocalContrastValue24), static_cast<float>(spot.LocalContrastValue25),
            static_cast<float>(spot.LocalContrastValue26), static_cast<float>(spot.LocalContrastValue13),
            spot.LocalContrastFlag13};
}

// One open condition is enough, but a call mode above 3 or an inactive tool closes the gate before
// they are looked at. The curve flags come from spotWaveletCurves, which raises them for the
// wavelet method alone, while the blur and clarity amounts count for both methods.
bool toolGateOpen(const SpotToolContext& ctx, int selector, const SpotWaveletSettings& s, const SpotWaveletCurves& c,
                  const ClaritySettings& clarity)
{
    const SpotWorkingParameters& lp = ctx.lp;
    if (ctx.callMode > 3 || !lp.localContrastActive) {
        return false;
    }
    return lp.localContrastAmount > 0.f || c.contrastActive ||
           multiScaleMaskWanted(selector, lp.localContrastMaskEnabled) || lp.deltaEPreview || lp.waveletGradientStrength != 0.f || c.blurActive ||
           c.gainActive || c.compressionActive || c.dynamicRangeActive || lp.waveletEdgeEnabled ||
           s.residualBlur > 0.f || s.levelBlur > 0.f || s.residualContrast != 0.f || clarity.lightness != 0.f ||
           clarity.chroma != 0.f;
}

MultiScaleMaskSettings localContrastMaskSettings(const SpotToolContext& ctx)
{
    // No Poisson switch and no Laplacian, gamma or slope of its own.
    const SpotWorkingParameters& lp = ctx.lp;
    MultiScaleMaskSettings s = spotToolMaskSettings(
        ctx, ctx.curves.localContrastMask, SpotCurveSet::LocalContrastTable,
        {lp.localContrastMaskEnabled, lp.localContrastMaskChroma, lp.localContrastMaskRadius, 0.f, 1.f, 0.f,
         lp.localContrastMaskBlend});
    // Set after the helper has filled the struct, so it holds whatever the helper chose.
    s.usePoissonLaplacian = false;
    return s;
}

// "loc": unsharp mask of the lightness; with the transform fit on, over the
// fitted bfwr x bfhr corner by the DCT blur.
void localContrastByBlur(const SpotToolContext& ctx, LabPlanes& work, int bfwr, int bfhr)
{
    const LocalAdjustmentSpot& spot = ctx.spot;
    LocalContrastSettings settings;
    settings.Enabled = true;
    settings.Radius = spot.LocalContrastRadius;
    settings.Amount = spot.LocalContrastAmount;
    settings.Darkness = spot.LocalContrastDarkness;
    // The group's own lightness weighs the brightening changes.
    settings.Lightness = spot.LocalContrastLightness;
    const double scale = static_cast<double>(ctx.scale);
    // Without the fit the operator works in place on the whole image and the fitted extents go
    // unused.
    if (!ctx.lp.localContrastFftFit) {
        ctx.ops.applyLocalContrast(&work, work.L, settings, false, scale);
        return;
    }
    // The copies below read bfwr values from each of bfhr rows, so neither extent may exceed the
    // image. The caller gets the fitted extents and the area's size from separate calls.
    bfwr = std::min(bfwr, work.width);
    bfhr = std::min(bfhr, work.height);
    if (bfwr <= 0 || bfhr <= 0) {
        return;
    }
    LabPlanes fitted(bfwr, bfhr);
    for (int y = 0; y < bfhr; ++y) {
        std::copy(work.L[y], work.L[y] + bfwr, fitted.L[y]);
        std::copy(work.a[y], work.a[y] + bfwr, fitted.a[y]);
        std::copy(work.b[y], work.b[y] + bfwr, fitted.b[y]);
    }
    // The operator is handed a complete image, a and b included, but only the lightness is copied
    // back. Columns from bfwr on and rows from bfhr on keep the lightness they had.
    ctx.ops.applyLocalContrast(&fitted, fitted.L, settings, true, scale);
    for (int y = 0; y < bfhr; ++y) {
        std::copy(fitted.L[y], fitted.L[y] + bfwr, work.L[y]);
    }
}

// Step 8.5: the a and b residuals blurred and saturated; false when a
// pyramid cannot be had (the spot then ends without merging).
bool processChromaResiduals(const SpotWorkingParameters& lp, LabPlanes& work, const SpotWaveletSettings& s,
                            float residualChroma, int levelCount, int scale)
{
    const float r = s.residualBlur;
    // True here means nothing to do, and the tool goes on to the clarity step. The negated
    // comparison treats a NaN radius as no blur.
    if (residualChroma == 0.f && !(r > 0.f)) {
        return true;
    }
    // The percentage follows a sine, not a straight line: 0 gives a gain of 1, 50 gives about
    // 1.71, 100 gives 2 and -100 gives 0, which removes the residual chroma.
    const float gain = static_cast<float>(1.0 + std::sin(kPi * static_cast<double>(residualChroma) / 200.0));
    // One pyramid at a time: that of a is released before that of b is built. If b fails, a has
    // already been rewritten, which does no harm because the caller then drops the whole work
    // image.
    for (float* plane : {work.a[0], work.b[0]}) {
        WaveletPyramid pyramid(plane, work.width, work.height, levelCount, 1, scale, 1, lp.waveletFilterLength);
        if (pyramid.allocationFailed) {
            return false;
        }
        // The residual has the size of the last level, which gives the row stride and the element
        // count used below.
        const WaveletPyramidLevel& last = *pyramid.levels[pyramid.lastLevel];
        const int w = last.levelWidth;
        const int h = last.levelHeight;
        float* residual = pyramid.approximation;
        if (r > 0.f && !s.blurLightnessOnly && s.blurEnabled) {
            // The residual is one contiguous block, while the blur takes row pointers; source and
            // destination are the same rows, so it runs in place.
            std::vector<float*> rows(static_cast<std::size_t>(h));
            for (int y = 0; y < h; ++y) {
                rows[static_cast<std::size_t>(y)] = residual + static_cast<std::size_t>(y) * w;
            }
            gaussianFilterPlane(rows.data(), rows.data(), w, h, static_cast<double>(r));
        }
        if (residualChroma != 0.f) {
            const std::size_t n = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
            for (std::size_t k = 0; k < n; ++k) {
                residual[k] = std::clamp(residual[k] * gain, -42000.f, 42000.f);
            }
        }
        // Rebuilding can fail as well as building, hence the second test of the flag.
        pyramid.rebuildPlane(plane, 1.f);
        if (pyramid.allocationFailed) {
            return false;
        }
    }
    return true;
}

// "wav" on the work image; false when the spot ends without merging.
bool localContrastByWavelets(SpotToolContext& ctx, LabPlanes& work, LabPlanes& clarityCopy,
                             const LabPlanes& reference, const SpotWaveletSettings& s, const SpotWaveletCurves& c,
                             const ClaritySettings& clarity)
{
    const SpotWorkingParameters& lp = ctx.lp;
    const int scale = std::max(ctx.scale, 1);
    // Both amounts become fractions here and are passed by reference to waveletResidualOnly, which
    // may turn a 0 into 0.0001; the code below works with the changed values.
    float mL = clarity.lightness / 100.f;
    float mC = clarity.chroma / 100.f;
    const float R = clarity.softRadius;
    const int requested = spotWaveletLevelCount(work.width, work.height, scale, s.fadeOutEnd);
    bool executed = false;
    // With onOriginal the copy, made by the caller from the unprocessed area, is reduced as it is.
    // Otherwise it is refreshed further down, once the level and chroma steps have changed the
    // work image.
    if (clarity.onOriginal) {
        waveletResidualOnly(lp, mL, mC, executed, clarityCopy, requested, scale);
    }
    // The chroma and clarity pyramids are given requested, while the choice between clarity and
    // sharpening below tests levelCount after this call.
    int levelCount = requested;
    processSpotWaveletLevels(ctx.ops, lp, work, s, c, scale, levelCount);
    if (!processChromaResiduals(lp, work, s, clarity.residualChroma, requested, scale)) {
        return false;
    }
    if (!clarity.onOriginal) {
        clarityCopy.copyFrom(work);
        waveletResidualOnly(lp, mL, mC, executed, clarityCopy, requested, scale);
    }
    // Enough levels for a residual of its own: clarity against it; fewer:
    // sharpening against the details.
    float mL0 = mL;
    // With more than four levels the blend is L + m (L - residual): m 0.5, L 10000 and a residual
    // of 8000 give 11000.
    float mC0 = mC;
    bool chromaToo = true;
    if (levelCount <= 4) {
        // The copy now holds details, so the negative sign turns the subtraction below into an
        // addition: L + 1.5 m detail. An m of 0.5, L 10000 and a detail of 400 give 10300. The
        // limit of 4 must stay the same as in keepResidualOrDetails, which decides what the copy
        // contains.
        mL = -1.5f * mL;
        mC = -mC;
        mL0 = 0.f;
        mC0 = 0.f;
        chromaToo = false;
    }
    const bool contrastCurve = c.contrast.curve && c.contrast.curve->isInUse();
    const bool levelTools = s.compressionEnabled || s.dynamicRangeEnabled || s.blurEnabled || s.levelGainEnabled ||
                            lp.waveletGradientEnabled || lp.waveletEdgeEnabled || contrastCurve;
    // When only level tools are in use both amounts are 0, and the loop merely brings the results
    // of the level step back into range.
    if (executed || levelTools) {
        const std::size_t n = static_cast<std::size_t>(work.width) * static_cast<std::size_t>(work.height);
        // Each plane is walked as one run of width x height values from its first row, which
        // relies on rows that follow each other without gaps.
        float* L = work.L[0];
        float* a = work.a[0];
        float* b = work.b[0];
        const float* Lc = clarityCopy.L[0];
        const float* ac = clarityCopy.a[0];
        const float* bc = clarityCopy.b[0];
        for (std::size_t k = 0; k < n; ++k) {
            L[k] = std::clamp((1.f + mL0) * L[k] - mL * Lc[k], 0.f, 32767.f);
            a[k] = std::clamp((1.f + mC0) * a[k] - mC * ac[k], -42000.f, 42000.f);
            b[k] = std::clamp((1.f + mC0) * b[k] - mC * bc[k], -42000.f, 42000.f);
        }
    }
    if (R != 0.f && (levelTools || std::fabs(mL) > 0.001f)) {
        // The reference is the area as it was before the wavelet steps. The height comes before
        // the width in this call.
        softRadiusFilter(reference, work, R, work.height, work.width, 0.001f, 1e-5f, 1.f, scale,
                         chromaToo ? SoftRadiusMode::Linear : SoftRadiusMode::Luminance);
    }
    return true;
}

// Keeps only the details (levels <= 4) or only the residual of one plane;
// false when its pyramid cannot be had.
bool keepResidualOrDetails(const SpotWorkingParameters& lp, float* plane, int width, int height, int levelCount,
                           int scale)
{
    WaveletPyramid pyramid(plane, width, height, levelCount, 1, scale, 1, lp.waveletFilterLength);
    if (pyramid.allocationFailed) {
        return false;
    }
    // The count is that of the pyramid actually built, which decides the branch, not the count
    // asked for.
    const int levels = pyramid.lastLevel + 1;
    if (levels <= 4) {
        // Zeroing the residual leaves a signed plane of details around 0, so the rebuilt lightness
        // can be negative here.
        const WaveletPyramidLevel& last = *pyramid.levels[pyramid.lastLevel];
        std::fill_n(pyramid.approximation,
                    static_cast<std::size_t>(last.levelWidth) * static_cast<std::size_t>(last.levelHeight), 0.f);
    } else {
        for (int i = 0; i < levels; ++i) {
            const WaveletPyramidLevel& level = *pyramid.levels[i];
            const std::size_t n =
                static_cast<std::size_t>(level.levelWidth) * static_cast<std::size_t>(level.levelHeight);
            // The three detail planes of a level are 1 to 3; plane 0 is left alone.
            for (int d = 1; d <= 3; ++d) {
                std::fill_n(level.planes[d], n, 0.f);
            }
        }
    }
    // The plane is not written before this point, so a pyramid that fails to build leaves the
    // caller's data intact.
    pyramid.rebuildPlane(plane, 1.f);
    return !pyramid.allocationFailed;
}

} // namespace

SpotWaveletSettings spotWaveletSettings(const LocalAdjustmentSpot& spot, int scale)
{
    // A scale below 1 counts as 1, which also keeps the two divisions away from 0. A blur radius
    // of 30 at scale 3 becomes 10.
    const float s = static_cast<float>(std::max(scale, 1));
    SpotWaveletSettings w;
    w.residualContrast = static_cast<float>(spot.LocalContrastValue5);
    w.residualBlur = static_cast<float>(spot.WaveletResidualBlur) / s;
    w.levelBlur = static_cast<float>(spot.WaveletLevelBlur) / s;
    // The bottom corners are the outer ends of the level range and the top corners the inner ends
    // of its ramps. fadeOutEnd also caps the number of levels through spotWaveletLevelCount.
    w.firstLevel = spot.LocalContrastThreshold.BottomLeft;
    w.fadeInEnd = spot.LocalContrastThreshold.TopLeft;
    w.fadeOutEnd = spot.LocalContrastThreshold.BottomRight;
    w.fadeOutStart = spot.LocalContrastThreshold.TopRight;
    w.levelSigma = static_cast<float>(spot.LocalContrastValue15);
    w.levelOffset = static_cast<float>(spot.LocalContrastValue16);
    w.compressionThreshold = static_cast<float>(spot.LocalContrastValue18);
    w.chromaLevels = static_cast<float>(spot.LocalContrastValue19);
    w.chromaBlur = static_cast<float>(spot.LocalContrastValue20);
    w.compressionSigma = static_cast<float>(spot.LocalContrastValue21);
    w.compressionDelta = static_cast<float>(spot.LocalContrastValue22);
    w.blurLightnessOnly = spot.LocalContrastFlag5;
    w.blurEnabled = spot.WaveletBlurEnabled;
    w.levelGainEnabled = spot.LocalContrastFlag9;
    w.compressionEnabled = spot.LocalContrastFlag10;
    w.dynamicRangeEnabled = spot.LocalContrastFlag12;
    w.residualCompression = static_cast<float>(spot.WaveletResidualCompression);
    return w;
}

SpotWaveletCurves spotWaveletCurves(const SpotCurveSet& curves, bool waveletMethod)
{
    // Each entry points into the curve set instead of copying the curve, so the set must outlive
    // the returned struct.
    const auto curve = [&](int i) {
        return SpotLevelCurve{&curves.wavelet[static_cast<std::size_t>(i)],
                              curves.waveletInUse[static_cast<std::size_t>(i)]};
    };
    SpotWaveletCurves c;
    c.contrast = curve(SpotCurveSet::WaveletLevels1);
    c.blur = curve(SpotCurveSet::WaveletLevels2);
    c.gain = curve(SpotCurveSet::WaveletLevels3);
    c.compression = curve(SpotCurveSet::WaveletLevels4);
    c.dynamicRange = curve(SpotCurveSet::WaveletLevels5);
    c.edge = curve(SpotCurveSet::WaveletLevels6);
    if (waveletMethod) {
        // Each curve is compared with its own neutral height, and these differ: 0.5, 0 or 0.75.
        // The edge curve gets no flag; the gate looks at waveletEdgeEnabled instead.
        c.contrastActive = c.contrast.differsFrom(0.5f);
        c.blurActive = c.blur.differsFrom(0.f);
        c.gainActive = c.gain.differsFrom(0.5f);
        c.compressionActive = c.compression.differsFrom(0.f);
        c.dynamicRangeActive = c.dynamicRange.differsFrom(0.75f);
    }
    return c;
}

int spotWaveletLevelCount(int width, int height, int scale, int bottomRight)
{
    // The product is formed in 64 bits so that a large side times the scale cannot overflow an
    // int.
    const long long m = static_cast<long long>(std::min(width, height)) * std::max(scale, 1);
    int levels = 1;
    if (m > 1024) {
        levels = 10;
    } else {
        // The comparison is strict: a 500 x 300 area at scale 2 gives m = 600 and 9 levels, as 512
        // < 600, while m = 512 gives 8. From there a bottomRight of 5 would cut the 9 to 6.
        for (int L = 9; L >= 1; --L) {
            if ((1LL << L) < m) {
                levels = L;
                break;
            }
        }
    }
    return std::max(1, std::min(levels, bottomRight + 1));
}

void waveletResidualOnly(const SpotWorkingParameters& lp, float& clarityLightness, float& clarityChroma,
                         bool& executed, LabPlanes& image, int levelCount, int scale)
{
    if (clarityLightness == 0.f && clarityChroma == 0.f) {
        return;
    }
    // Both being 0 has been ruled out above, so one replacement is enough and both amounts are
    // non-zero afterwards.
    if (clarityLightness == 0.f) {
        clarityLightness = 0.0001f;
    } else if (clarityChroma == 0.f) {
        clarityChroma = 0.0001f;
    }
    // Set before the pyramids are built, so it records that clarity was requested, not that each
    // plane was reduced.
    executed = true;
    const int w = image.width;
    const int h = image.height;
    if (!keepResidualOrDetails(lp, image.L[0], w, h, levelCount, scale)) {
        return;
    }
    if (clarityChroma != 0.f && keepResidualOrDetails(lp, image.a[0], w, h, levelCount, scale)) {
        keepResidualOrDetails(lp, image.b[0], w, h, levelCount, scale);
    }
}

SpotBlockResult runSpotLocalContrast(SpotToolContext& ctx)
{
    SpotWorkingParameters& lp = ctx.lp;
    const LocalAdjustmentSpot& spot = ctx.spot;
    const int selector = lp.preview(SpotPreview::LocalContrast);
    const bool waveletMethod = lp.localContrastMethodCode == 1;
    const SpotWaveletCurves curves = spotWaveletCurves(ctx.curves, waveletMethod);
    const SpotWaveletSettings settings = spotWaveletSettings(spot, ctx.scale);
    const ClaritySettings clarity = claritySettings(spot);
    if (!toolGateOpen(ctx, selector, settings, curves, clarity)) {
        return SpotBlockResult::Continue;
    }
    LabPlanes& input = ctx.original;
    SpotArea area;
    // An area refused here leaves the picture unchanged, and the spot goes on with its next tool.
    if (!ctx.toolArea(area, kMinimumLocalContrastArea)) {
        return SpotBlockResult::Continue;
    }
    int bfw = area.width();
    int bfh = area.height();
    int bfwr = bfw;
    int bfhr = bfh;
    if (lp.localContrastFftFit) {
        // Must come before the copies are made: the area is worked out again afterwards from lp
        // and the centre, and base, result and masks all take that size.
        fitSpotToFftSize(kFftFriendlyLengthCount, bfh, bfw, bfhr, bfwr, lp, input.height, input.width, area.xstart,
                         area.ystart, area.xend, area.yend, ctx.cx, ctx.cy);
        // The merge measures the area from the fitted extents.
        area = spotWorkingArea(lp, input.width, input.height, ctx.cx, ctx.cy);
        bfw = area.width();
        bfh = area.height();
        if (bfw <= 0 || bfh <= 0) {
            return SpotBlockResult::Continue;
        }
    }

    // base stays as the unprocessed side of the merge, while result is the one the methods change.
    LabPlanes base(bfw, bfh);
    copySpotArea(input, area, base);
    LabPlanes result(base);
    // Both pointers stay null when no mask is wanted, and the merge is then given a null mask.
    std::unique_ptr<LabPlanes> mask;
    std::unique_ptr<LabPlanes> appliedMask;
    if (multiScaleMaskWanted(selector, lp.localContrastMaskEnabled)) {
        mask = std::make_unique<LabPlanes>(bfw, bfh, true);
        appliedMask = std::make_unique<LabPlanes>(bfw, bfh, true);
        if (buildAndShowSpotMask(ctx, multiScaleMaskRequest(ctx, area, selector, localContrastMaskSettings(ctx)),
                                 base, *mask, *appliedMask)) {
            return SpotBlockResult::EndSpot;
        }
    }

    if (!waveletMethod) {
        localContrastByBlur(ctx, result, bfwr, bfhr);
    } else {
        // Both copies are taken before result is changed: clarityCopy will be reduced to its
        // residual or details, reference stays as it is for the soft radius filter.
        LabPlanes clarityCopy(result);
        const LabPlanes reference(result);
        if (!localContrastByWavelets(ctx, result, clarityCopy, reference, settings, curves, clarity)) {
            return SpotBlockResult::EndSpot;
        }
    }
    ctx.mergeAndRefresh(LocalContrastMerge, base, result, appliedMask.get(), input);
    return SpotBlockResult::Continue;
}

} // namespace kxengine
