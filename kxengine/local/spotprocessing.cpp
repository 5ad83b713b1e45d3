// The per-spot driver of the local adjustments: decodes the spot, then runs
// its tool blocks in their fixed order until one ends the spot.
#include <cstdio>
#include <new>

#include "kxengine/core/labplanes.h"
#include "kxengine/local/fftfriendlyarea.h"
#include "kxengine/local/spotcurveset.h"
#include "kxengine/local/spotmerge.h"
#include "kxengine/local/spotreferences.h"
#include "kxengine/local/spottools.h"
#include "kxengine/ops/imageops.h"
#include "kxengine/params/processingsettings.h"

namespace kxengine {

namespace {

// One block of the driver: when its gate is open, its entry runs.
struct SpotBlockRow {
    // A gate takes the context as const and is asked twice for one spot: by anyToolBlockOpen
    // before the area fit, and again just before its block would run. It must therefore stay free
    // of side effects, and the second answer reflects whatever the fit and earlier blocks changed
    // in lp.
    bool (*gate)(const SpotToolContext&);
    SpotBlockResult (*run)(SpotToolContext&);
};

// In the order the blocks run. Each gate joins the block's run and mask
// gates; the entry checks the rest of its tool's conditions.
constexpr SpotBlockRow kToolBlocks[] = {
    {[](const SpotToolContext& c) { return c.lp.logEncodingActive; }, runSpotLogEncoding},
    {[](const SpotToolContext& c) { return c.lp.blurActive || c.lp.blurMaskEnabled || c.lp.denoiseActive; },
     runSpotBlurAndNoise},
    {[](const SpotToolContext& c) { return c.lp.detailLevelsActive || c.lp.detailLevelsMaskEnabled; },
     runSpotDetailLevels},
    {[](const SpotToolContext& c) {
         return c.lp.vibranceActive || c.lp.vibranceToolActive || c.lp.vibranceMaskEnabled;
     },
     runSpotVibrance},
    {[](const SpotToolContext& c) { return c.lp.toneMappingActive || c.lp.toneMappingMaskEnabled; },
     runSpotToneMapping},
    {[](const SpotToolContext& c) {
         // The inverse flag splits this tool over two rows, so at most one of them opens. With the
         // flag set, an enabled mask alone opens neither; the inverse row needs the tool itself
         // active.
         return (c.lp.shadowsHighlightsActive || c.lp.shadowsHighlightsMaskEnabled) && !c.lp.shadowsHighlightsInverse;
     },
     runSpotShadowsHighlights},
    {[](const SpotToolContext& c) { return c.lp.shadowsHighlightsActive && c.lp.shadowsHighlightsInverse; },
     runSpotShadowsHighlightsInverse},
    {[](const SpotToolContext& c) { return c.lp.softLightActive; }, runSpotSoftLight},
    {[](const SpotToolContext& c) { return c.lp.localContrastActive || c.lp.localContrastMaskEnabled; },
     runSpotLocalContrast},
    {[](const SpotToolContext& c) { return c.lp.sharpeningActive && c.scale == 1; }, runSpotSharpening},
    {[](const SpotToolContext& c) { return c.lp.dehazeRetinexActive || c.lp.retinexMaskEnabled; },
     runSpotDehazeRetinex},
    {[](const SpotToolContext& c) { return c.lp.exposureActive || c.lp.exposureMaskEnabled; }, runSpotExposure},
    {[](const SpotToolContext& c) { return c.lp.colorLightActive || c.lp.colorMaskEnabled; }, runSpotColorLight},
    {[](const SpotToolContext& c) { return c.lp.commonMaskActive || c.lp.commonMaskEnabled; }, runSpotCommonMask},
};

// Stops at the first open gate and runs nothing. The excluding step and the colour shift avoidance
// have no row in the table, so they don't count here.
bool anyToolBlockOpen(const SpotToolContext& ctx)
{
    for (const SpotBlockRow& row : kToolBlocks) {
        if (row.gate(ctx)) {
            return true;
        }
    }
    return false;
}

// The transform fit of the general merge's test, once and before any tool
// has sized its buffers by the working area, so that every tool and every
// merge of the spot see one area.
void fitAreaOnce(SpotToolContext& ctx)
{
    const SpotWorkingParameters& lp = ctx.lp;
    // The condition is written as a negated "all hold", so a NaN blur radius fails the comparison
    // and skips the fit, as does a radius of 0.2. The gates are walked last, once the cheap tests
    // have passed.
    if (!(lp.colorMaskBlurRadius >= 0.25f && lp.colorMaskUseDct && ctx.callMode == 2) || !anyToolBlockOpen(ctx)) {
        return;
    }
    const LabPlanes& picture = ctx.original;
    // The area and the four sizes are locals that vanish on return; only what the fit changes
    // through ctx lasts. Later toolArea calls derive their area from lp again, which is how they
    // come to agree with the fit.
    SpotArea area = spotWorkingArea(lp, picture.width, picture.height, ctx.cx, ctx.cy);
    int bfh = area.height();
    int bfw = area.width();
    int bfhr = bfh;
    int bfwr = bfw;
    fitSpotToFftSize(kFftFriendlyLengthCount, bfh, bfw, bfhr, bfwr, ctx.lp, picture.height, picture.width,
                     area.xstart, area.ystart, area.xend, area.yend, ctx.cx, ctx.cy);
}

// The excluding step comes before the fit and can end the spot by itself. An EndSpot from there or
// from any block also skips the colour shift avoidance, which runs only when the whole table has
// been passed.
void runSpotBlocks(SpotToolContext& ctx)
{
    if (runExcludingSpot(ctx) == SpotBlockResult::EndSpot) {
        return;
    }
    fitAreaOnce(ctx);
    for (const SpotBlockRow& row : kToolBlocks) {
        if (row.gate(ctx) && row.run(ctx) == SpotBlockResult::EndSpot) {
            return;
        }
    }
    runColorShiftAvoidance(ctx);
}

// Meant for a failed status only: everything but NoSuchSpot gets the second text, so a new status
// would need its own case here.
const char* decodeFailure(SpotDecodeStatus status)
{
    return status == SpotDecodeStatus::NoSuchSpot ? "no such spot" : "fewer than four extents";
}

} // namespace

void SpotToolContext::refreshReferences()
{
    if (!spot.RecomputeReferences) {
        return;
    }
    // The copy has to come before the measurement, which reads original: the references then
    // describe the picture as merged so far, and the next tool starts from it. Without
    // RecomputeReferences both original and the references stay as they were.
    original.copyFrom(transformed);
    float meanLuminance = 0.f; // measured again, and dropped
    ops.computeSpotReferences(spotIndex, &original, &original, 0, 0, original.width, original.height, scale,
                              references.hueBlurred, references.chromaBlurred, references.lightnessBlurred,
                              references.hue, references.chroma, references.lightness, references.structure,
                              meanLuminance, curves.denoiseLevelCurve(), curves.denoiseLevelCurveInUse());
}

// Fills area even when the answer is false. Both sides must exceed the minimum strictly: with a
// minimumSide of 10, an area of 10 by 50 is refused and one of 11 by 50 accepted.
bool SpotToolContext::toolArea(SpotArea& area, int minimumSide) const
{
    area = spotWorkingArea(lp, original.width, original.height, cx, cy);
    return area.width() > minimumSide && area.height() > minimumSide;
}

// The merge uses the references measured before it, and the refresh follows because it copies
// transformed over original. A tool that still needs the earlier content of original must read it
// before this call.
void SpotToolContext::mergeAndRefresh(int kind, const LabPlanes& base, LabPlanes& result,
                                      const LabPlanes* maskReference, const LabPlanes& input,
                                      const float* const* structureMap)
{
    mergeSpotResult(callMode, kind, base, result, maskReference, static_cast<float>(references.hue),
                    static_cast<float>(references.chroma), static_cast<float>(references.lightness),
                    static_cast<float>(references.structure), 0.f, structureMap, lp, input, transformed, cx, cy,
                    scale);
    refreshReferences();
}

void ImageOps::processSpot(int callMode, int spotIndex, float** sharpenPlane, LabPlanes* original, LabPlanes* transformed,
                           LabPlanes* reserved, LabPlanes* lastOriginal, int cx, int cy, int fullWidth, int fullHeight,
                           int scale, const SpotCurveSet& curves, SpotReferences& references, bool deltaEPreview,
                           const int maskPreviews[15], float retinexStatistics[8])
{
    const LocalAdjustmentSettings& group = settings->localAdjustments;
    if (!group.Enabled || !original || !transformed || !reserved || !lastOriginal) {
        return;
    }
    SpotPreviewSelectors previews{};
    // A null maskPreviews ends the loop at once and leaves the selectors at their initial values.
    // The 15 in the signature isn't enforced by the language; the loop reads kSpotPreviewCount
    // entries, so the caller must supply that many.
    for (int i = 0; maskPreviews && i < kSpotPreviewCount; ++i) {
        previews[static_cast<std::size_t>(i)] = maskPreviews[i];
    }
    SpotWorkingParameters lp;
    const SpotDecodeStatus status = decodeSpotParameters(spotIndex, fullWidth, fullHeight, group, lp, deltaEPreview,
                                                         previews, curves.denoiseLevelCurve(),
                                                         curves.denoiseLevelCurveInUse());
    // This return must stay ahead of the indexing of group.Spots below, which does no bounds check
    // of its own.
    if (status != SpotDecodeStatus::Decoded) {
        std::fprintf(stderr, "Local adjustment spot %d skipped: %s\n", spotIndex, decodeFailure(status));
        return;
    }
    references.meanLuminance = 0.f;
    // A scale below 1 counts as 1, which keeps the blur radius division below away from zero and
    // lets the sharpening gate, which asks for exactly 1, open.
    const int safeScale = scale < 1 ? 1 : scale;
    // Code 2 comes from the quality text "enhden" alone; "enh" gives 1 and is treated here like
    // the default.
    const bool enhancedQuality = lp.qualityCode == 2;
    // The values are matched by position, so their order must follow the declaration of
    // SpotToolContext. The blur radius is divided by 1.4 times the scale: a radius of 14 at scale
    // 2 becomes 14 / 2.8 = 5.
    SpotToolContext ctx{*this,
                        callMode,
                        spotIndex,
                        lp,
                        group.Spots[static_cast<std::size_t>(spotIndex)],
                        sharpenPlane,
                        *original,
                        *transformed,
                        *reserved,
                        *lastOriginal,
                        cx,
                        cy,
                        fullWidth,
                        fullHeight,
                        safeScale,
                        curves,
                        references,
                        retinexStatistics,
                        static_cast<float>(lp.blurRadius / static_cast<double>(1.4f * static_cast<float>(safeScale))),
                        enhancedQuality,
                        enhancedQuality ? 4 : 7,
                        callMode <= 3,
                        {}};
    // Only a failed allocation is caught; any other exception leaves processSpot. The colour shift
    // avoidance is among the steps lost when a block runs out of memory.
    try {
        runSpotBlocks(ctx);
    } catch (const std::bad_alloc& failure) {
        // What the blocks merged so far stays; the rest of the spot is left
        // out, and the render goes on.
        std::fprintf(stderr, "Local adjustment spot %d skipped: %s\n", spotIndex, failure.what());
    }
}

} // namespace kxengine
