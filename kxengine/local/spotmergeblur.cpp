// The merges of blur and noise (normal and inverse) and of the denoise.
#include <algorithm>
#include <cmath>

#include "kxengine/core/engineoptions.h"
#include "kxengine/local/spotmerge.h"

namespace kxengine {

namespace {

// Mixes blur, noise and denoise results into the output picture, pixel by pixel. Each merge first
// checks its buffers and returns false before writing if they do not fit, then builds a scope and
// a reference blurred with sigma 3 / scale. For a pixel, the transition gives zone and t, the
// reference gives the colour whose distance sets the scope weight, and the weighted change is
// added to the input. The normal merges skip pixels outside the spot; the inverse one covers the
// whole picture and restores the input in the core. All three take their preview from the blur
// selector, drawn over the merged values.
SpotArea wholeOf(const LabPlanes& image) { return {0, 0, image.width, image.height}; }

bool blurMaskWanted(const SpotWorkingParameters& lp)
{
    // Selectors 2 and 4 need the mask as reference even when it is switched off. The denoise merge
    // asks here too, so it follows the blur tool's mask settings.
    const int selector = lp.preview(SpotPreview::Blur);
    return selector == 2 || selector == 4 || lp.blurMaskEnabled;
}

// The chroma-boost factor Z of a pixel.
float chromaBoost(const float* const* map, int y, int x, float w, bool previewBoost)
{
    // A missing map means a boost of 0, hence a factor of 1. The preview boost replaces the map
    // entirely.
    const float k = previewBoost ? engineOptionsOrDefaults().spotReferenceLightness * 100.f : (map ? map[y][x] : 0.f);
    // The scope weight scales the boost, not the whole factor: k = 50 with w = 0.5 gives 1.25.
    return (k * w + 100.f) / 100.f;
}

// Steps 10.8 and 10.9 of the general merge on one pixel, for the blur.
void showBlurPreview(LabPlanes& output, int row, int col, int selector, bool deltaEPreview, float previewColor, float f2,
                     float w, float difL, float daI, float dbI)
{
    // Selectors 1 and 2 win over the general scope preview, which shows only when neither is
    // chosen.
    if (selector == 1 || selector == 2) {
        showChangePreview(output, row, col, previewColor, f2, w, difL, daI, dbI);
    } else if (selector == 4 || deltaEPreview) {
        showScopePreview(output, row, col, w, previewColor);
    }
}

} // namespace

// Lightness is weighted by both t and the scope weight. Colour is weighted by t alone, and the
// scope reaches it only through the chroma boost Z.
bool mergeBlurResult(const PlacedLab& result, const PlacedLab& maskReference, const float* const* chromaBoostMap,
                     float hueRef, float chromaRef, float lightnessRef, SpotWorkingParameters& lp,
                     const LabPlanes& input, LabPlanes& output, int cx, int cy, int scale)
{
    if (!result.lab || output.width != input.width || output.height != input.height) {
        return false;
    }
    scale = std::max(scale, 1);
    const SpotArea area = spotWorkingArea(lp, input.width, input.height, cx, cy);
    const float f2 = previewColourFactor(lp);
    const float previewColor = static_cast<float>(lp.deltaEPreviewColor);
    const int selector = lp.preview(SpotPreview::Blur);
    const MergeScope scope(lp, hueRef, chromaRef, lightnessRef, lp.blurSensitivity, 4.f);
    const MergeReference reference(maskReference, blurMaskWanted(lp), input, area, 3.0 / scale);
    for (int row = area.ystart; row < area.yend; ++row) {
        for (int col = area.xstart; col < area.xend; ++col) {
            int zone;
            float t;
            mergeTransition(lp, row, col, cx, cy, zone, t);
            float rL;
            float ra;
            float rb;
            // The order matters: the reference is read last, and its three values are used only
            // when it reports success. A skipped pixel keeps what the output already held.
            if (zone == kSpotOutside || !result.holds(row, col) || !reference.at(row, col, rL, ra, rb)) {
                continue;
            }
            // The result and the boost map share these local coordinates, while input and output
            // use picture coordinates.
            const int y = row - result.top;
            const int x = col - result.left;
            const float w = scope.weight(scope.distance(rL, ra, rb));
            const float Z = chromaBoost(chromaBoostMap, y, x, w, selector == 4);
            const float inL = input.L[row][col];
            const float inA = input.a[row][col];
            const float inB = input.b[row][col];
            // With input 10000, result 12000, t = 0.5 and w = 0.5 the lightness rises by 500.
            const float difL = (result.lab->L[y][x] - inL) * t * w;
            output.L[row][col] = clampL(inL + difL);
            float daI = 0.f;
            float dbI = 0.f;
            // For luminance only, the output's a and b are not written at all, and the preview
            // receives zero colour changes.
            if (!lp.blurLuminanceOnly) {
                // Z multiplies the result but not the input, so a boost changes the colour even
                // where the blur itself did not.
                daI = t * (Z * result.lab->a[y][x] - inA);
                dbI = t * (Z * result.lab->b[y][x] - inB);
                output.a[row][col] = clampAB(inA + daI);
                output.b[row][col] = clampAB(inB + dbI);
            }
            showBlurPreview(output, row, col, selector, lp.deltaEPreview, previewColor, f2, w, difL, daI, dbI);
        }
    }
    return true;
}

bool mergeBlurResultInverse(const PlacedLab& maskReference, const float* const* chromaBoostMap,
                            SpotWorkingParameters& lp, float hueRef, float chromaRef, float lightnessRef,
                            const LabPlanes& input, LabPlanes& output, const LabPlanes& result, int cx, int cy,
                            int scale)
{
    // The result is indexed directly by picture coordinates, so it must have the full size, unlike
    // the placed result of the normal merge.
    if (result.width != input.width || result.height != input.height || output.width != input.width ||
        output.height != input.height) {
        return false;
    }
    scale = std::max(scale, 1);
    const int selector = lp.preview(SpotPreview::Blur);
    const MergeScope scope(lp, hueRef, chromaRef, lightnessRef, lp.blurSensitivity);
    // The reference covers the whole picture, since each pixel beyond the core needs one.
    const MergeReference reference(maskReference, blurMaskWanted(lp), input, wholeOf(input), 3.0 / scale);
    for (int row = 0; row < input.height; ++row) {
        for (int col = 0; col < input.width; ++col) {
            int zone;
            float t;
            mergeTransition(lp, row, col, cx, cy, zone, t);
            const float inL = input.L[row][col];
            const float inA = input.a[row][col];
            const float inB = input.b[row][col];
            // Leaving early also means that the core never shows a preview.
            if (zone == kSpotCore) {
                output.L[row][col] = inL;
                if (!lp.blurLuminanceOnly) {
                    output.a[row][col] = inA;
                    output.b[row][col] = inB;
                }
                continue;
            }
            float rL;
            float ra;
            float rb;
            reference.at(row, col, rL, ra, rb);
            // Reverses the transition: t = 0.25 in the band takes 0.75 of the change, and outside
            // the spot the change is complete.
            const float factor = zone == kSpotTransition ? 1.f - t : 1.f;
            const float w = scope.weight(scope.distance(rL, ra, rb));
            const float Z = chromaBoost(chromaBoostMap, row, col, w, selector == 4);
            const float change = (result.L[row][col] - inL) * factor;
            output.L[row][col] = clampL(inL + w * change);
            // Computed even for luminance only, because the previews below display these values.
            const float daI = (Z * result.a[row][col] - inA) * factor;
            const float dbI = (Z * result.b[row][col] - inB) * factor;
            if (!lp.blurLuminanceOnly) {
                output.a[row][col] = clampAB(inA + daI);
                output.b[row][col] = clampAB(inB + dbI);
            }
            if (selector == 1 || selector == 2) {
                // The preview replaces the merged pixel. The offset puts an unchanged lightness at
                // 12000, so changes of either sign stay visible; the scope weight is left out
                // here.
                output.L[row][col] = clampL(change + 12000.f);
                output.a[row][col] = clampAB(daI);
                output.b[row][col] = clampAB(dbI);
            } else if (selector == 4 || (zone == kSpotOutside && lp.deltaEPreview)) {
                // The general scope preview marks only pixels outside the spot, whereas selector 4
                // marks the band too. Lightness keeps its merged value.
                output.a[row][col] = 0.f;
                output.b[row][col] = clampAB(dbI);
            }
        }
    }
    return true;
}

bool mergeDenoiseResult(SpotWorkingParameters& lp, const PlacedLab& maskSource, int mode, float hueRef,
                        float lightnessRef, float chromaRef, const LabPlanes& input, LabPlanes& output,
                        const PlacedLab& result, int cx, int cy, int scale)
{
    if (!result.lab || output.width != input.width || output.height != input.height) {
        return false;
    }
    scale = std::max(scale, 1);
    const SpotArea rows = spotWorkingArea(lp, input.width, input.height, cx, cy);
    // Takes the full picture width over the rows of the working area; columns beyond the spot are
    // dropped by the zone test in the loop.
    const SpotArea region{0, rows.ystart, input.width, rows.yend};
    const int selector = lp.preview(SpotPreview::Blur);
    // A preview colour of 0 would erase the displayed change, so -1 stands in for it.
    const float A = lp.deltaEPreviewColor == 0 ? -1.f : static_cast<float>(lp.deltaEPreviewColor);
    const float B = 2.f * A;
    // A fine setting of 50 and a coarse one of 100 give 1.1 x 1.2 = 1.32.
    const float G = (1.f + lp.denoiseChromaFine / 500.f) * (1.f + lp.denoiseChromaCoarse / 500.f);
    const MergeScope scope(lp, hueRef, chromaRef, lightnessRef, lp.denoiseSensitivity);
    const MergeReference reference(maskSource, blurMaskWanted(lp), input, region, 3.0 / scale);
    for (int row = region.ystart; row < region.yend; ++row) {
        for (int col = 0; col < input.width; ++col) {
            int zone;
            float t;
            mergeTransition(lp, row, col, cx, cy, zone, t);
            float rL;
            float ra;
            float rb;
            if (zone == kSpotOutside || !result.holds(row, col) || !reference.at(row, col, rL, ra, rb)) {
                continue;
            }
            // Stays 1 in modes other than 7, where the scope has no influence and only the
            // transition limits the merge.
            float wL = 1.f;
            float wa = 1.f;
            float wb = 1.f;
            if (mode == 7) {
                // Three distances in L* units, each weighting its channel.
                const float dL = (scope.refL - rL) / 327.68f;
                const float da = (scope.refA - ra) / 327.68f;
                const float db = (scope.refB - rb) / 327.68f;
                const auto squaredWeight = [&scope](float d) {
                    // Squaring narrows the effect: a weight of 0.5 counts as 0.25.
                    const float w = scope.weight(d);
                    return w * w;
                };
                // In each of the three formulas the factors add up to 3, with 1.2 on the channel
                // being weighted, so a channel reacts most to its own deviation.
                wL = squaredWeight(std::sqrt(1.2f * dL * dL + 0.9f * da * da + 0.9f * db * db));
                wa = squaredWeight(std::sqrt(0.8f * dL * dL + 1.2f * da * da + db * db));
                wb = squaredWeight(std::sqrt(0.8f * dL * dL + da * da + 1.2f * db * db));
            }
            const int y = row - result.top;
            const int x = col - result.left;
            // These differences are in engine units, unlike the L* distances of the same names in
            // the block above.
            const float dL = result.lab->L[y][x] - input.L[row][col];
            const float da = result.lab->a[y][x] - input.a[row][col];
            const float db = result.lab->b[y][x] - input.b[row][col];
            output.L[row][col] = clampL(input.L[row][col] + t * wL * dL);
            // G scales the sum rather than the change, so chroma the denoise left alone is scaled
            // as well: 1000 becomes 1320 with G = 1.32.
            output.a[row][col] = clampAB((input.a[row][col] + t * wa * da) * G);
            output.b[row][col] = clampAB((input.b[row][col] + t * wb * db) * G);
            if (selector == 1 || selector == 2) {
                // The sign of B sets the direction: with A = -1 and full weights, a drop of 500
                // appears as 13000, brighter than the neutral 12000.
                output.L[row][col] = clampL(t * wL * dL * B + 12000.f);
                output.a[row][col] = da * B * t * wa;
                output.b[row][col] = db * B * t * wb;
            } else if (selector == 4 || lp.deltaEPreview) {
                // Mirrors dark values so that the colour drawn on them can be seen: 1000 becomes
                // 4000.
                if (output.L[row][col] < 5000.f) {
                    output.L[row][col] = 5000.f - output.L[row][col];
                }
                // The sign of A picks the axis. With all weights at 1, A = -1 gives b = -30000 and
                // a = 0, while A = 1 gives a = -30000 and b = 0.
                const float v = (wL + wa + wb) * 10000.f * A;
                output.a[row][col] = A <= 0.f ? 0.f : -v;
                output.b[row][col] = A <= 0.f ? v : 0.f;
            }
        }
    }
    return true;
}

} // namespace kxengine
