// Contrast by detail levels in a spot: the detail-level pyramid on the
// working area's lightness, and optionally on its chroma, merged through the
// spot's transition and scope. Engine Lab units; multipliers 0 .. 4 per level.
#include <algorithm>
#include <cmath>
#include <memory>

#include "kxengine/core/contiguousrows2d.h"
#include "kxengine/core/labplanes.h"
#include "kxengine/local/softradiusfilter.h"
#include "kxengine/local/spotcurveset.h"
#include "kxengine/local/spotmaskdisplay.h"
#include "kxengine/local/spotmerge.h"
#include "kxengine/local/spottoolmask.h"
#include "kxengine/local/spotreferences.h"
#include "kxengine/local/spottools.h"
#include "kxengine/ops/imageops.h"
#include "kxengine/params/localadjustmentspot.h"

namespace kxengine {

namespace {

constexpr int kMinimumDetailArea = 65; // both sides must exceed it

bool allNeutral(const std::array<float, 6>& multipliers)
{
    return std::all_of(multipliers.begin(), multipliers.end(), [](float m) { return m == 1.f; });
}

// Step 1: nothing to do when every setting is neutral and no mask is shown.
bool detailLevelsNeutral(const SpotWorkingParameters& lp, int selector)
{
    return allNeutral(lp.detailLevelMultipliers) && lp.detailClarity == 0.f && lp.detailResidualContrast == 0.f &&
           !lp.detailLevelsMaskEnabled && selector != 2 && selector != 3 && selector != 4 && !lp.deltaEPreview;
}

MultiScaleMaskSettings detailMaskSettings(const SpotToolContext& ctx)
{
    const SpotWorkingParameters& lp = ctx.lp;
    return spotToolMaskSettings(ctx, ctx.curves.detailLevelsMask, SpotCurveSet::DetailLevelsTable,
                                {lp.detailLevelsMaskEnabled, lp.detailMaskChroma, lp.detailMaskRadius,
                                 static_cast<float>(ctx.spot.DetailLevelsMaskLaplacian), lp.detailMaskGamma,
                                 lp.detailMaskSlope, lp.detailMaskBlend});
}

// The chroma multipliers of the chroma pass: the lightness ones scaled
// towards 1 by the chroma strength, at least 0.01.
void chromaMultipliers(const std::array<float, 6>& lightness, float strength, float out[6])
{
    for (int k = 0; k < 6; ++k) {
        out[k] = std::max(0.01f, (lightness[k] - 1.f) * strength + 1.f);
    }
}

// difference = the pyramid's chroma - the area's chroma, brought to +-100
// by its largest magnitude (left as it is when the change is uniform 0).
void normalisedChromaChange(const LabPlanes& source, float* const* difference)
{
    const int w = source.width;
    const int h = source.height;
    float largest = 0.f;
    float smallest = 0.f;
    bool first = true;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const float a = source.a[y][x];
            const float b = source.b[y][x];
            const float d = source.L[y][x] - std::sqrt(a * a + b * b);
            difference[y][x] = d;
            largest = first ? d : std::max(largest, d);
            smallest = first ? d : std::min(smallest, d);
            first = false;
        }
    }
    const float hi = std::max(std::fabs(largest), std::fabs(smallest)) * 0.01f;
    if (hi > 0.f) {
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                difference[y][x] /= hi;
            }
        }
    }
}

} // namespace

SpotBlockResult runSpotDetailLevels(SpotToolContext& ctx)
{
    SpotWorkingParameters& lp = ctx.lp;
    const int selector = lp.preview(SpotPreview::DetailLevels);
    if (detailLevelsNeutral(lp, selector) || !lp.detailLevelsActive || !ctx.callAllowsTools) {
        return SpotBlockResult::Continue;
    }
    LabPlanes& input = ctx.original;
    SpotArea area;
    if (!ctx.toolArea(area, kMinimumDetailArea)) {
        return SpotBlockResult::Continue;
    }
    const int w = area.width();
    const int h = area.height();
    LabPlanes source(w, h);
    LabPlanes base(w, h);
    ContiguousRows2D lightness(w, h);
    ContiguousRows2D difference(w, h, true);
    copySpotArea(input, area, base);
    source.copyFrom(base);

    const bool maskWanted = multiScaleMaskWanted(selector, lp.detailLevelsMaskEnabled);
    std::unique_ptr<LabPlanes> mask;
    std::unique_ptr<LabPlanes> appliedMask;
    if (maskWanted) {
        mask = std::make_unique<LabPlanes>(w, h, true);
        appliedMask = std::make_unique<LabPlanes>(w, h, true);
        if (buildAndShowSpotMask(ctx, multiScaleMaskRequest(ctx, area, selector, detailMaskSettings(ctx)), source,
                                 *mask, *appliedMask)) {
            return SpotBlockResult::EndSpot;
        }
    }

    // Step 7: the lightness pyramid (an unknown preview with the mask off
    // leaves the area as it was).
    std::array<float, 6>& m = lp.detailLevelMultipliers;
    if ((selector >= 0 && selector <= 4) || lp.detailLevelsMaskEnabled) {
        copySpotArea(input, area, base);
        for (int y = 0; y < h; ++y) {
            std::copy(base.L[y], base.L[y] + w, lightness.rows[y]);
            std::copy(base.a[y], base.a[y] + w, source.a[y]);
            std::copy(base.b[y], base.b[y] + w, source.b[y]);
        }
        // A clarity or residual contrast alone still runs the pyramid.
        if (m[5] == 1.f && (lp.detailClarity != 0.f || lp.detailResidualContrast != 0.f)) {
            m[5] = 1.001f;
        }
        ctx.ops.contrastByDetailLevelsSpot(lightness.rows, source.L, w, h, m.data(), lp.detailThreshold,
                                           lp.detailClarity, lp.detailResidualContrast, 0.0, ctx.scale);
        if (lp.detailSoftRadius > 0.f) {
            softRadiusFilter(base, source, lp.detailSoftRadius, h, w, 0.001f, 0.00001f, 0.5f, ctx.scale,
                             SoftRadiusMode::Linear);
        }
    }

    const PlacedLab result{&source, area.xstart, area.ystart};
    const PlacedLab maskPlace{appliedMask.get(), area.xstart, area.ystart};
    mergeDetailLevelsResult(DetailLightnessMerge, result, maskPlace, difference.rows,
                            static_cast<float>(ctx.references.hue), static_cast<float>(ctx.references.chroma),
                            static_cast<float>(ctx.references.lightness), lp, input, ctx.transformed, ctx.cx, ctx.cy,
                            ctx.scale);

    // Step 9: the chroma pass, measured on the same merged colours.
    if (selector != 1 && selector != 2 && lp.detailChroma > 0.f) {
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const float a = source.a[y][x];
                const float b = source.b[y][x];
                lightness.rows[y][x] = std::sqrt(a * a + b * b);
            }
            // Neutral chroma multipliers leave the destination as it is:
            // it must already hold the chroma.
            std::copy(lightness.rows[y], lightness.rows[y] + w, source.L[y]);
        }
        if ((0.5f * lp.detailClarity > 0.f || lp.detailResidualContrast != 0.f) && m[0] == 1.f) {
            m[0] = 1.01f;
        }
        float c[6];
        chromaMultipliers(m, lp.detailChroma, c);
        ctx.ops.contrastByDetailLevelsSpot(lightness.rows, source.L, w, h, c, lp.detailThreshold,
                                           0.5f * lp.detailClarity, 0.f, 0.0, ctx.scale);
        normalisedChromaChange(source, difference.rows);
        // The applied mask steers the chroma merge as it does the lightness.
        mergeDetailLevelsResult(DetailChromaMerge, result, maskPlace, difference.rows,
                                static_cast<float>(ctx.references.hue), static_cast<float>(ctx.references.chroma),
                                static_cast<float>(ctx.references.lightness), lp, input, ctx.transformed, ctx.cx,
                                ctx.cy, ctx.scale);
    }
    ctx.refreshReferences();
    return SpotBlockResult::Continue;
}

} // namespace kxengine
