/*
 * Measures a contrast mask on the incoming lightness, then shows that mask, deconvolves, or runs
 * the unsharp-mask steps, writing the result into the same rows. The mask has to come first
 * because the sharpening stages both receive it and overwrite the plane it was measured on. In the
 * unsharp branch, a blurred plane and a source plane feed the sharpening call, and a flat-area
 * base saved beforehand is blended in last.
 */
#include "kxengine/tools/lightnesssharpening.h"

#include <algorithm>
#include <cstring>

#include "kxengine/core/contiguousrows2d.h"
#include "kxengine/filters/bilateralfilter.h"
#include "kxengine/filters/contrastmask.h"
#include "kxengine/filters/gaussianblur.h"
#include "kxengine/tools/deconvolution.h"
#include "kxengine/tools/flatareablend.h"
#include "kxengine/tools/unsharpmask.h"

namespace kxengine {

namespace {

constexpr int kSmallestSide = 8;
constexpr float kMaskDisplayScale = 32768.f;

void copyPlane(const float* const* from, float** to, int W, int H)
{
    for (int y = 0; y < H; ++y) {
        std::memcpy(to[y], from[y], sizeof(float) * static_cast<std::size_t>(W));
    }
}

void unsharpMaskSteps(float** L, float** B, const float* const* mask, int W, int H, const SharpeningSettings& s,
                      const LightnessSharpening& options)
{
    const bool flatArea = options.flatArea && s.BlurRadius >= kFlatAreaBlurFrom;

    ContiguousRows2D edges(s.OnlyEdges ? W : 0, s.OnlyEdges ? H : 0);
    // Filled from L before sharpening and needed again after L is overwritten, so it cannot share
    // B. Planes a setting does not need are requested as 0 x 0.
    ContiguousRows2D base(flatArea ? W : 0, flatArea ? H : 0);
    if (flatArea) {
        // The flat-area radius is not divided by the scale.
        gaussianFilterPlane(L, base.rows, W, H, s.BlurRadius);
        blendOverFlatBase(base.rows, base.rows, L, mask, W, H);
    }

    if (s.OnlyEdges) {
        fixedSigmaBilateral(L, edges.rows, B, W, H, s.EdgedetectionRadius / options.scale,
                            static_cast<double>(s.EdgeTolerance));
        gaussianFilterPlane(edges.rows, B, W, H, s.Radius / options.scale);
    } else {
        gaussianFilterPlane(L, B, W, H, s.Radius / options.scale);
    }
    // With OnlyEdges, B is a blur of the bilateral result, so the source must be that same plane
    // for their difference to match.
    float** source = s.OnlyEdges ? edges.rows : L;

    if (s.HalocontrolEnabled) {
        // L is also the output, so halo control gets a copy that stays unchanged while L is
        // written; the bilateral plane is already separate.
        ContiguousRows2D copy(source == L ? W : 0, source == L ? H : 0);
        if (source == L) {
            copyPlane(L, copy.rows, W, H);
            source = copy.rows;
        }
        unsharpMaskWithHaloControl(L, B, source, mask, W, H, s);
    } else {
        applyUnsharpMask(L, B, source, mask, W, H, s, options.gate);
    }

    if (flatArea) {
        blendOverFlatBase(L, base.rows, L, mask, W, H);
    }
}

} // namespace

void sharpenLightness(float** lightness, int W, int H, const SharpeningSettings& settings,
                      const LightnessSharpening& options)
{
    if (!settings.Enabled || settings.Amount <= 0 || W < kSmallestSide || H < kSmallestSide) {
        return;
    }
    float** L = lightness;

    ContiguousRows2D mask(W, H);
    float threshold = static_cast<float>(settings.Contrast / 100.0);
    contrastBlendMask(L, mask.rows, W, H, threshold, false);

    if (options.showMask) {
        for (int y = 0; y < H; ++y) {
            for (int x = 0; x < W; ++x) {
                // A mask value of 0.5 is shown as 16384.
                L[y][x] = mask.rows[y][x] * kMaskDisplayScale;
            }
        }
        return;
    }

    ContiguousRows2D ownBlurred(options.blurred ? 0 : W, options.blurred ? 0 : H);
    float** B = options.blurred ? options.blurred : ownBlurred.rows;

    if (settings.Method == "rld") {
        richardsonLucySharpen(L, L, B, mask.rows, W, H,
                              deconvolutionFromSettings(settings, options.scale, options.flatArea));
        return;
    }
    unsharpMaskSteps(L, B, mask.rows, W, H, settings, options);
}

} // namespace kxengine
