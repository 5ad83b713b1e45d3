// The merges of sharpening (normal and inverse), retinex and contrast by
// detail levels.
#include <algorithm>
#include <cmath>

#include "kxengine/core/engineoptions.h"
#include "kxengine/core/fastmath.h"
#include "kxengine/local/spotmerge.h"

namespace kxengine {

namespace {

// The part of a placed width x height block that lies in the picture.
SpotArea clippedBlock(int left, int top, int width, int height, const LabPlanes& picture)
{
    // The starts are pulled up to 0 for a block that hangs over the left or top edge, while the
    // ends still come from the unclipped corner: left -10 with width 50 gives columns 0 to 39.
    SpotArea region;
    region.xstart = std::max(left, 0);
    region.ystart = std::max(top, 0);
    // The outer max keeps the end from falling before the start. A block at left 120 in a picture
    // 100 wide gets xstart and xend 120, an empty range that the pixel loops skip.
    region.xend = std::max(std::min(left + width, picture.width), region.xstart);
    region.yend = std::max(std::min(top + height, picture.height), region.ystart);
    return region;
}

SpotArea clippedBlock(const PlacedLab& placed, const LabPlanes& picture)
{
    return placed.lab ? clippedBlock(placed.left, placed.top, placed.lab->width, placed.lab->height, picture)
                      : SpotArea{};
}

float previewBoost() { return static_cast<float>(engineOptionsOrDefaults().spotReferenceLightness); }

// The sharpening merges: normal inside the spot, or inverse.
bool mergeSharpen(bool inverse, const float* const* result, int resultLeft, int resultTop, int resultWidth,
                  int resultHeight, float hueRef, float chromaRef, float lightnessRef, SpotWorkingParameters& lp,
                  const LabPlanes& input, LabPlanes& output, int cx, int cy, int scale)
{
    // Input and output are indexed with the same row and col, so their sizes must match. On this
    // return neither output nor lp has been changed.
    if (!result || output.width != input.width || output.height != input.height) {
        return false;
    }
    // The sigma below is 3.0 / scale, so a scale of 0 must not get through; scale 2 blurs with
    // 1.5.
    scale = std::max(scale, 1);
    const SpotArea block = clippedBlock(resultLeft, resultTop, resultWidth, resultHeight, input);
    // The inverse merge acts outside the core and so walks the whole picture; the normal one needs
    // no pixel beyond the result block.
    const SpotArea loop = inverse ? SpotArea{0, 0, input.width, input.height} : block;
    // This call must come before previewColor is read, because it turns a preview colour of 0 into
    // -1 in lp. Read earlier, the 0 would cancel the tint of showScopePreview.
    const float f2 = previewColourFactor(lp);
    const float previewColor = static_cast<float>(lp.deltaEPreviewColor);
    const int selector = lp.preview(SpotPreview::Sharpening);
    const MergeScope scope(lp, hueRef, chromaRef, lightnessRef, lp.sharpenSensitivity);
    // No mask is passed, so distances are measured on the input blurred over the loop area, which
    // holds each pixel visited here.
    const MergeReference reference(PlacedLab{}, false, input, loop, 3.0 / scale);
    for (int row = loop.ystart; row < loop.yend; ++row) {
        for (int col = loop.xstart; col < loop.xend; ++col) {
            int zone;
            float t;
            mergeTransition(lp, row, col, cx, cy, zone, t);
            const bool inResult = row >= block.ystart && row < block.yend && col >= block.xstart && col < block.xend;
            float rL;
            float ra;
            float rb;
            if ((inverse ? zone == kSpotCore : zone == kSpotOutside) || !inResult ||
                !reference.at(row, col, rL, ra, rb)) {
                // The inverse merge puts the input lightness back in the core. Other skipped
                // pixels keep whatever output already held.
                if (inverse && zone == kSpotCore) {
                    output.L[row][col] = input.L[row][col];
                }
                continue;
            }
            const float w = scope.weight(scope.distance(rL, ra, rb));
            // The two modes complement each other in the transition: t = 0.25 applies a quarter of
            // the change normally and three quarters inversely. Outside the spot the inverse
            // change is not faded.
            const float factor = !inverse ? t : (zone == kSpotTransition ? 1.f - t : 1.f);
            // The change is taken from input, not from output. With input 20000, result 22000, w
            // 0.5 and factor 0.5 it is 500, so L becomes 20500.
            const float change = (result[row - resultTop][col - resultLeft] - input.L[row][col]) * w * factor;
            output.L[row][col] = clampL(input.L[row][col] + change);
            if (selector == 1) {
                output.a[row][col] = 0.f;
                output.b[row][col] = change * 5.f * f2;
            } else if (selector == 2 || (lp.deltaEPreview && !(inverse && zone == kSpotOutside))) {
                // This follows the write of L because the preview reads and may mirror that value.
                // With deltaEPreview alone, the inverse merge tints just the transition, while
                // selector 2 tints the outside as well.
                showScopePreview(output, row, col, w, previewColor);
            }
        }
    }
    return true;
}

} // namespace

// The result array is indexed from its own corner, (resultTop, resultLeft), and carries lightness
// alone; a and b of output change only for a preview.
bool mergeSharpenResult(const float* const* result, int resultLeft, int resultTop, int resultWidth, int resultHeight,
                        float hueRef, float chromaRef, float lightnessRef, SpotWorkingParameters& lp,
                        const LabPlanes& input, LabPlanes& output, int cx, int cy, int scale)
{
    return mergeSharpen(false, result, resultLeft, resultTop, resultWidth, resultHeight, hueRef, chromaRef,
                        lightnessRef, lp, input, output, cx, cy, scale);
}

// It takes the same block layout as the normal merge, but pixels the block does not cover are left
// as they are, even though the whole picture is walked.
bool mergeSharpenResultInverse(const float* const* result, int resultLeft, int resultTop, int resultWidth,
                               int resultHeight, float hueRef, float chromaRef, float lightnessRef,
                               SpotWorkingParameters& lp, const LabPlanes& input, LabPlanes& output, int cx, int cy,
                               int scale)
{
    return mergeSharpen(true, result, resultLeft, resultTop, resultWidth, resultHeight, hueRef, chromaRef,
                        lightnessRef, lp, input, output, cx, cy, scale);
}

// Both kinds blend a and b from input towards the result, so a chroma merge run after a light
// merge replaces the a and b written before. L is merged by the light kind alone. Either map may
// be null and then counts as 0, which makes its gain 1.
bool mergeRetinexResult(int kind, const PlacedLab& result, const PlacedLab& mask, const PlacedLab& originalMask,
                        const float* const* lightMap, const float* const* scopeMap, float hueRef, float chromaRef,
                        float lightnessRef, SpotWorkingParameters& lp, const LabPlanes& input, LabPlanes& output,
                        int cx, int cy, int scale)
{
    if (!result.lab || output.width != input.width || output.height != input.height ||
        (kind != RetinexLightMerge && kind != RetinexChromaMerge)) {
        return false;
    }
    scale = std::max(scale, 1);
    const SpotArea box = clippedBlock(result, input);
    const int selector = lp.preview(SpotPreview::Retinex);
    const float boost = previewBoost();
    // decodeGates clears retinexMaskEnabled while a retinex preview is shown, so with decoded
    // parameters this path runs only without one.
    const bool unblurredMask = kind == RetinexLightMerge && lp.retinexMaskEnabled && !lp.retinexMaskAfter &&
                               originalMask.lab != nullptr;
    const MergeScope scope(lp, hueRef, chromaRef, lightnessRef, lp.retinexSensitivity);
    // The input blurred as a whole, as the light and chroma passes expect.
    const std::unique_ptr<LabPlanes> blurredInput = blurredCopy(input, 3.0 / scale);
    // Mode 1 halves the influence of the strength: at strength 100 the factor 1 + strength * k is
    // 2.5 instead of 4.
    const float k = lp.retinexMode == 1 ? 0.015f : 0.03f;
    for (int row = box.ystart; row < box.yend; ++row) {
        for (int col = box.xstart; col < box.xend; ++col) {
            int zone;
            float t;
            mergeTransition(lp, row, col, cx, cy, zone, t);
            // Pixels whose blurred lightness is at most 0.1 L* are left alone. The negated
            // comparison also skips a NaN.
            if (zone == kSpotOutside || !(blurredInput->L[row][col] / 327.68f > 0.1f)) {
                continue;
            }
            float rL = blurredInput->L[row][col];
            float ra = blurredInput->a[row][col];
            float rb = blurredInput->b[row][col];
            if (unblurredMask && originalMask.holds(row, col)) {
                const int my = row - originalMask.top;
                const int mx = col - originalMask.left;
                rL = originalMask.lab->L[my][mx];
                ra = originalMask.lab->a[my][mx];
                rb = originalMask.lab->b[my][mx];
            }
            // Dividing by 100 makes the map values act as percentages: a map value of 100 at
            // weight 1 gives a gain of 2.
            const float wPrime = scope.weight(scope.distance(rL, ra, rb)) / 100.f;
            const int y = row - result.top;
            const int x = col - result.left;
            const float inL = input.L[row][col];
            const float inA = input.a[row][col];
            const float inB = input.b[row][col];
            float changeL = 0.f;
            if (kind == RetinexLightMerge) {
                const float S = lightMap ? lightMap[y][x] : 0.f;
                // With S = 20, weight 1, strength 50 and k = 0.03, g is 20 * 0.01 * 2.5 + 1 = 1.5.
                const float g = S * wPrime * (1.f + lp.retinexStrength * k) + 1.f;
                changeL = (g * result.lab->L[y][x] - inL) * t;
                output.L[row][col] = clampL(inL + changeL);
            }
            // Preview 4 ignores the map and uses one fixed amount, so W2 becomes 1 + boost *
            // weight and varies with the scope alone.
            const float k2 = selector == 4 ? boost * 100.f : (scopeMap ? scopeMap[y][x] : 0.f);
            const float W2 = k2 * wPrime + 1.f;
            const float chromaGain = kind == RetinexChromaMerge ? W2 : 1.f;
            // The weight enters through the gain and not as a factor of the change, so a pixel of
            // weight 0 still moves to the plain result by t.
            const float changeA = (chromaGain * result.lab->a[y][x] - inA) * t;
            const float changeB = (chromaGain * result.lab->b[y][x] - inB) * t;
            output.a[row][col] = clampAB(inA + changeA);
            output.b[row][col] = clampAB(inB + changeB);
            if (selector == 3 && mask.holds(row, col)) {
                output.L[row][col] = mask.lab->L[row - mask.top][col - mask.left];
                output.a[row][col] = mask.lab->a[row - mask.top][col - mask.left];
                output.b[row][col] = mask.lab->b[row - mask.top][col - mask.left];
            } else if (selector == 1 || selector == 2) {
                // The change is shown around a fixed grey of 12000. In the chroma merge changeL
                // stays 0, so L is flat there.
                output.L[row][col] = clampL(changeL + 12000.f);
                output.a[row][col] = clampAB(changeA);
                output.b[row][col] = clampAB(changeB);
            } else if (selector == 4) {
                output.a[row][col] = 0.f;
                output.b[row][col] = clampAB(changeB * boost);
            }
        }
    }
    return true;
}

// For the lightness kind, result is a Lab image; for the chroma kind, its L plane is read as
// chroma and its a and b are not used. Both kinds start from input and leave very dark pixels and
// those outside the spot untouched.
bool mergeDetailLevelsResult(int kind, const PlacedLab& result, const PlacedLab& maskReference,
                             const float* const* chromaMap, float hueRef, float chromaRef, float lightnessRef,
                             SpotWorkingParameters& lp, const LabPlanes& input, LabPlanes& output, int cx, int cy,
                             int scale)
{
    if (!result.lab || output.width != input.width || output.height != input.height ||
        (kind != DetailLightnessMerge && kind != DetailChromaMerge)) {
        return false;
    }
    scale = std::max(scale, 1);
    const SpotArea box = clippedBlock(result, input);
    const int selector = lp.preview(SpotPreview::DetailLevels);
    const float boost = previewBoost();
    // decodeGates switches the mask off while a preview of the tool is shown, so previews 2 and 4
    // have to ask for it here.
    const bool maskWanted = selector == 2 || selector == 4 || lp.detailLevelsMaskEnabled;
    const MergeScope scope(lp, hueRef, chromaRef, lightnessRef, lp.detailLevelsSensitivity);
    const MergeReference reference(maskReference, maskWanted, input, box, 3.0 / scale);
    for (int row = box.ystart; row < box.yend; ++row) {
        for (int col = box.xstart; col < box.xend; ++col) {
            int zone;
            float t;
            mergeTransition(lp, row, col, cx, cy, zone, t);
            float rL;
            float ra;
            float rb;
            if (zone == kSpotOutside || !(input.L[row][col] / 327.68f > 0.1f) || !reference.at(row, col, rL, ra, rb)) {
                continue;
            }
            const float w = scope.weight(scope.distance(rL, ra, rb));
            const int y = row - result.top;
            const int x = col - result.left;
            const float k = selector == 4 ? boost * 100.f : (chromaMap ? chromaMap[y][x] : 0.f);
            // The map value is a percentage scaled by the weight: k = 50 at w = 0.5 gives 1.25,
            // and a null map gives 1.
            const float Z = (k * w + 100.f) / 100.f;
            const float inL = input.L[row][col];
            const float inA = input.a[row][col];
            const float inB = input.b[row][col];
            if (kind == DetailChromaMerge) {
                // The hue comes from the blurred reference, so the pixel's own colour noise does
                // not steer the direction of the chroma change.
                const float hue = fastAtan2f(rb, ra);
                // For a = 300 and b = 400 the chroma is 500, and a result of 800 gives delta 300.
                // With the same hue and t = Z = 1, about 180 and 240 are added, giving 480 and
                // 640.
                const float delta = result.lab->L[y][x] - std::sqrt(inA * inA + inB * inB);
                output.a[row][col] = clampAB(inA + std::cos(hue) * delta * t * Z);
                output.b[row][col] = clampAB(inB + std::sin(hue) * delta * t * Z);
                continue;
            }
            // Here the weight scales the lightness change itself, while a and b feel it through Z.
            // At weight 0, L stays as it was but a and b still move by t.
            const float changeL = (result.lab->L[y][x] - inL) * t * w;
            const float changeA = (Z * result.lab->a[y][x] - inA) * t;
            const float changeB = (Z * result.lab->b[y][x] - inB) * t;
            output.L[row][col] = clampL(inL + changeL);
            output.a[row][col] = clampAB(inA + changeA);
            output.b[row][col] = clampAB(inB + changeB);
            if (selector == 1 || selector == 2) {
                output.L[row][col] = clampL(changeL + 12000.f);
                output.a[row][col] = clampAB(changeA);
                output.b[row][col] = clampAB(changeB);
            } else if (selector == 4) {
                output.a[row][col] = 0.f;
                // Where b hardly changes, the lightness change is added so that it shows too:
                // changeB 100 and changeL -2000 give -1900 before the boost.
                output.b[row][col] = clampAB((changeB + (std::fabs(changeB) < 500.f ? changeL : 0.f)) * boost);
            }
        }
    }
    return true;
}

} // namespace kxengine
