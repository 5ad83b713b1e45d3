// Sharpening in a spot: deconvolution of the lightness (engine units,
// 0 .. 32768) over the spot's box, merged into the inside of the spot by its
// transition and colour scope; the inverse form sharpens the whole picture
// and changes its outside. Full-size renders only (scale 1).
#include <algorithm>
#include <cstdio>

#include "kxengine/core/contiguousrows2d.h"
#include "kxengine/core/labplanes.h"
#include "kxengine/local/spotbox.h"
#include "kxengine/local/spotmerge.h"
#include "kxengine/local/spotreferences.h"
#include "kxengine/local/spottools.h"
#include "kxengine/ops/imageops.h"
#include "kxengine/params/localadjustmentspot.h"

namespace kxengine {

namespace {

// The deconvolution with the spot's raw settings (radius and blur as the
// record holds them), at scale 1. destination must already hold the source:
// an amount of 0 or less leaves it as it is.
void deconvolve(const SpotToolContext& ctx, float** source, float** work, int width, int height, float** destination)
{
    const LocalAdjustmentSpot& spot = ctx.spot;
    ctx.ops.sharpenSpot(source, work, width, height, destination, spot.SharpenDamping, spot.SharpenRadius,
                        spot.SharpenIterations, spot.SharpenAmount, spot.SharpenContrast, spot.SharpenBlurRadius, 1);
}

void copyPlane(const float* const* from, float** to, int width, int height)
{
    for (int y = 0; y < height; ++y) {
        std::copy(from[y], from[y] + width, to[y]);
    }
}

// The whole picture: the inverse form, and the normal form for call numbers
// other than 2.
SpotBlockResult sharpenWholePicture(SpotToolContext& ctx, bool inverse)
{
    LabPlanes& input = ctx.original;
    const int W = input.width;
    const int H = input.height;
    ContiguousRows2D sharpened(W, H);
    copyPlane(input.L, sharpened, W, H);
    ContiguousRows2D ownWork(ctx.sharpenPlane ? 0 : W, ctx.sharpenPlane ? 0 : H);
    deconvolve(ctx, input.L, ctx.sharpenPlane ? ctx.sharpenPlane : ownWork.rows, W, H, sharpened);
    const SpotReferences& r = ctx.references;
    const auto merge = inverse ? mergeSharpenResultInverse : mergeSharpenResult;
    merge(sharpened, 0, 0, W, H, static_cast<float>(r.hue), static_cast<float>(r.chroma),
          static_cast<float>(r.lightness), ctx.lp, input, ctx.transformed, ctx.cx, ctx.cy, 1);
    ctx.refreshReferences();
    return SpotBlockResult::Continue;
}

} // namespace

SpotBlockResult runSpotSharpening(SpotToolContext& ctx)
{
    SpotWorkingParameters& lp = ctx.lp;
    if (!(lp.sharpenRadius > 0.42) || ctx.callMode > 2 || !lp.sharpeningActive || ctx.scale != 1) {
        return SpotBlockResult::Continue;
    }
    if (lp.sharpenInverse || ctx.callMode != 2) {
        return sharpenWholePicture(ctx, lp.sharpenInverse);
    }
    LabPlanes& input = ctx.original;
    const SpotReferences& r = ctx.references;
    const SpotBox box = spotBox(lp);
    if (box.width < 39 || box.height < 39) {
        // Too small to sharpen: only this tool is left out.
        std::printf("too small KX-spot - minimum size 39 * 39\n");
        return SpotBlockResult::Continue;
    }
    if (!spotBoxAllocatable(box)) {
        return SpotBlockResult::Continue;
    }
    // The box's lightness, 0 where the box leaves the processed picture.
    ContiguousRows2D source(box.width, box.height, true);
    const int left = box.left - ctx.cx;
    const int top = box.top - ctx.cy;
    const int y0 = std::max(0, top);
    const int y1 = std::min(input.height, top + box.height);
    const int x0 = std::max(0, left);
    const int x1 = std::min(input.width, left + box.width);
    for (int y = y0; y < y1; ++y) {
        if (x0 < x1) {
            std::copy(input.L[y] + x0, input.L[y] + x1, source.rows[y - top] + (x0 - left));
        }
    }
    // The sharpened plane starts as the source, so a deconvolution that does
    // nothing leaves the merge a plain copy to read.
    ContiguousRows2D sharpened(box.width, box.height);
    copyPlane(source, sharpened, box.width, box.height);
    {
        ContiguousRows2D work(box.width, box.height);
        deconvolve(ctx, source, work, box.width, box.height, sharpened);
    }
    mergeSharpenResult(sharpened, left, top, box.width, box.height, static_cast<float>(r.hue),
                       static_cast<float>(r.chroma), static_cast<float>(r.lightness), lp, input, ctx.transformed,
                       ctx.cx, ctx.cy, 1);
    ctx.refreshReferences();
    return SpotBlockResult::Continue;
}

} // namespace kxengine
