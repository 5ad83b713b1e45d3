// The excluding spot ("exc"): inside its shape it takes back what the spots
// before it did, for pixels whose colour lies near its references and whose
// structure matches, by blending in the reserved picture (the picture before
// the first spot). Engine Lab units.
#include <algorithm>
#include <cmath>
#include <memory>

#include "kxengine/local/spotrecordconversions.h"
#include "kxengine/array2D.h"
#include "kxengine/core/allocationfailure.h"
#include "kxengine/core/labplanes.h"
#include "kxengine/filters/guidedfilter.h"
#include "kxengine/local/spotbox.h"
#include "kxengine/local/spotmergescope.h"
#include "kxengine/local/spotreferences.h"
#include "kxengine/local/spotstructure.h"
#include "kxengine/local/spottools.h"

namespace kxengine {

namespace {

// The blend of one excluding spot.
void mergeExcludingSpot(const float* const* structureMap, float hueRef, float chromaRef, float lightnessRef,
                        float structureRef, float meanStructure, const SpotWorkingParameters& lp,
                        const LabPlanes& original, LabPlanes& transformed, const LabPlanes& excludeBox,
                        const LabPlanes& reserved, const SpotBox& box, int cx, int cy, int scale)
{
    const float t = lp.transitionValue / 100.f;
    // The reference structure uses the same division by 100 and ceiling of 60 as the per-pixel
    // value K, so that the two can be compared. A reference of 250 gives A = 2.5 and B = ln 3.5,
    // about 1.25.
    const float A = std::min(structureRef / 100.f, 60.f);
    const bool useRatio = meanStructure > A && A < lp.structureThreshold;
    // A reference without structure would divide by 0; a tiny floor keeps
    // the same answer (no pixel with structure matches it).
    const float B = std::max(std::log1p(A), 1e-6f);
    // The mismatch a pixel may reach before it is held back: a threshold of 10 gives 0.5 + 1.3 =
    // 1.8.
    const float O = 0.05f * lp.structureThreshold + 1.3f;
    const MergeScope scope(lp, hueRef, chromaRef, lightnessRef, lp.excludeSensitivity);
    // Colour is judged on a blurred copy, so a single noisy pixel does not decide its own weight.
    // The blur shrinks with the preview scale. The copy is read at the same row and column as the
    // output, so the reserved picture must cover the output's size.
    const std::unique_ptr<LabPlanes> blurred = blurredCopy(reserved, 3.0 / std::max(scale, 1));
    for (int i = 0; i < transformed.height; ++i) {
        const float y = static_cast<float>(cy + i);
        if (y > lp.yc + lp.ly - 1.f || y < lp.yc - lp.lyT) {
            std::copy(original.L[i], original.L[i] + transformed.width, transformed.L[i]);
            continue;
        }
        for (int j = 0; j < transformed.width; ++j) {
            const float x = static_cast<float>(cx + j);
            if (x > lp.xc + lp.lx - 1.f || x < lp.xc - lp.lxL) {
                transformed.L[i][j] = original.L[i][j];
                continue;
            }
            int zone = kSpotOutside;
            float w = 1.f;
            spotTransitionWeight(x, y, t, lp, zone, w);
            if (zone == kSpotOutside) {
                continue;
            }
            // Picture positions become box positions. The two rectangles need not coincide, so
            // pixels that fall outside the box are left alone.
            const int by = cy + i - box.top;
            const int bx = cx + j - box.left;
            if (by < 0 || bx < 0 || by >= box.height || bx >= box.width) {
                continue;
            }
            const float K = structureMap[by][bx] / 100.f;
            // The constant is ln 61.001, the value the formula reaches at K = 60, so the cap joins
            // without a step. Adding 1.001 instead of 1 keeps the logarithm above 0 at K = 0,
            // which the division by Ls below relies on.
            float Ls = K > 60.f ? 4.1108904f : std::log(K + 1.001f);
            Ls = useRatio ? Ls / B : B / Ls;
            float N = 1.f;
            // N stays 1 up to the threshold O, then drops steeply with the fourth power of the
            // excess. With excludeStructure 50 and O = 1.8, a ratio of 2.8 gives 1 / 1.28 = 0.78,
            // while 3.8 gives 1.38 to the power of −16, under 0.01.
            if (lp.excludeStructure > 0.f && Ls > 0.f && Ls >= O) {
                const float d = Ls - O;
                N = std::pow(lp.excludeStructure * 0.002f * Ls + 1.f, -(d * d * d * d));
            }
            const float Lb = blurred->L[i][j];
            // Skips pixels darker than L* 0.1 (32.768 / 327.68). Written as a negation so that a
            // NaN is skipped too.
            if (!(Lb > 32.768f)) {
                continue;
            }
            const float U = scope.weight(scope.distance(Lb, blurred->a[i][j], blurred->b[i][j]));
            // Shape, structure and colour weights multiply, so any one of them at 0 keeps the
            // original pixel; at 1 the reserved picture replaces it.
            const float f = w * N * U;
            transformed.L[i][j] = clampL(original.L[i][j] + (excludeBox.L[by][bx] - original.L[i][j]) * f);
            transformed.a[i][j] = clampAB(original.a[i][j] + (excludeBox.a[by][bx] - original.a[i][j]) * f);
            transformed.b[i][j] = clampAB(original.b[i][j] + (excludeBox.b[by][bx] - original.b[i][j]) * f);
        }
    }
}

} // namespace

SpotBlockResult runExcludingSpot(SpotToolContext& ctx)
{
    const SpotWorkingParameters& lp = ctx.lp;
    if (lp.spotMethodCode != 1 || !ctx.callAllowsTools) {
        return SpotBlockResult::Continue;
    }
    const SpotBox box = spotBox(lp);
    if (!spotBoxAllocatable(box)) {
        failAllocation("excluding spot box", box.width, box.height);
    }
    const LabPlanes& reserved = ctx.reserved;
    const int scale = std::max(ctx.scale, 1);
    LabPlanes excludeBox(box.width, box.height, true);
    array2D<float> lightness(box.width, box.height);
    array2D<float> gradient(box.width, box.height);

    // The reserved picture over the spot's rectangle, at the box's corner.
    const int rowBegin = std::max(0, box.top - ctx.cy);
    // The loop limits come from the original's size but index the reserved picture, which must be
    // at least as large.
    const int rowEnd = std::min(spotCoordinate(lp.yc + lp.ly, ctx.cy), ctx.original.height);
    const int colBegin = std::max(0, box.left - ctx.cx);
    const int colEnd = std::min(spotCoordinate(lp.xc + lp.lx, ctx.cx), ctx.original.width);
    for (int r = rowBegin; r < rowEnd; ++r) {
        // A box may start above or left of the image. With box.top = 100 and cy = 120 the loop
        // starts at row 0 and fills the box from row 20.
        const int by = ctx.cy + r - box.top;
        for (int c = colBegin; c < colEnd; ++c) {
            const int bx = ctx.cx + c - box.left;
            if (by >= box.height || bx >= box.width) {
                continue;
            }
            lightness[by][bx] = reserved.L[r][c];
            excludeBox.L[by][bx] = reserved.L[r][c];
            excludeBox.a[by][bx] = reserved.a[r][c];
            excludeBox.b[by][bx] = reserved.b[r][c];
        }
    }

    // The structure map: the gradient magnitude guided by the lightness.
    sobelGradientMagnitude(gradient.rows.data(), lightness.rows.data(), box.width, box.height,
                           1.f / (1.4f * static_cast<float>(scale)));
    for (int y = 0; y < box.height; ++y) {
        for (int x = 0; x < box.width; ++x) {
            // Both planes go to the scale where 32768 is 1, because the filter's epsilon of 0.0001
            // is meant for that range. This must follow the gradient, which is taken from engine
            // units.
            gradient[y][x] *= 1.f / 32768.f;
            lightness[y][x] *= 1.f / 32768.f;
        }
    }
    // 25 / scale is an integer division: scale 2 gives 12, so a strength of 0 yields a radius of
    // 24, against 50 at scale 1. Scales above 25 give 0.
    const int radius =
        spotconvert::truncatedInt((2.5f * lp.exposureStructureStrength + 2.f) * static_cast<float>(25 / scale));
    guidedFilterPlane(lightness, gradient, gradient, radius, 0.0001f, 0);
    double sum = 0.0;
    for (int y = 0; y < box.height; ++y) {
        for (int x = 0; x < box.width; ++x) {
            // From here on the lightness plane holds the structure map in engine units; its former
            // content has served as the guide and is no longer needed.
            lightness[y][x] = gradient[y][x] * 32768.f;
            sum += lightness[y][x];
        }
    }
    // The mean covers the whole box, not just the spot's shape. Casting the height first keeps the
    // product out of int, where a large box could overflow.
    const float meanStructure = static_cast<float>(sum / (static_cast<double>(box.height) * box.width));
    mergeExcludingSpot(lightness.rows.data(), static_cast<float>(ctx.references.hue),
                       static_cast<float>(ctx.references.chroma), static_cast<float>(ctx.references.lightness),
                       static_cast<float>(ctx.references.structure), meanStructure, lp, ctx.original, ctx.transformed,
                       excludeBox, reserved, box, ctx.cx, ctx.cy, scale);
    return SpotBlockResult::Continue;
}

} // namespace kxengine
