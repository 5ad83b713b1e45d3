// The shading-only pass of the transform: every pixel times the product of
// the active shading multipliers (vignetting, graduated filter, post-crop
// vignette), without resampling. Any RGB space; samples are not clipped.
#include <algorithm>
#include <cmath>
#include <vector>

#include "kxengine/core/imagefloat.h"
#include "kxengine/geometry/shadingcorrections.h"
#include "kxengine/params/processingsettings.h"

namespace kxengine {

namespace {

// The destination area the source does not cover (a caller's size mismatch)
// is written black rather than read out of bounds.
void clearUncovered(Imagefloat* destination, int coveredWidth, int coveredHeight)
{
    const int width = destination->getWidth();
    const int height = destination->getHeight();
    for (int y = 0; y < height; ++y) {
        const int from = y < coveredHeight ? coveredWidth : 0;
        if (from >= width) {
            continue;
        }
        std::fill(destination->r(y) + from, destination->r(y) + width, 0.f);
        std::fill(destination->g(y) + from, destination->g(y) + width, 0.f);
        std::fill(destination->b(y) + from, destination->b(y) + width, 0.f);
    }
}

} // namespace

void ImageOps::applyShadingCorrections(const Imagefloat* source, Imagefloat* destination, int cx, int cy, int W,
                                       int H, int FW, int FH) const
{
    const bool vignetting = hasVignettingCorrection();
    const bool graduated = hasGraduatedFilter();
    const bool postCrop = hasPostCropVignette();

    VignettingShape vignette;
    if (vignetting) {
        vignette = prepareVignettingShape(W, H, settings->vignetting);
    }
    GraduatedFilterData filter;
    if (graduated) {
        prepareGraduatedFilter(W, H, settings->graduatedFilter, filter);
    }
    PostCropVignetteData frame;
    if (postCrop) {
        const PcVignetteSettings& pc = settings->pcVignette;
        preparePostCropVignette(FW, FH, W, H, pc.Strength, pc.Feather, pc.Roundness, settings->crop, frame);
    }

    const int width = std::min(destination->getWidth(), source->getWidth());
    const int height = std::min(destination->getHeight(), source->getHeight());
    if (width <= 0 || height <= 0) {
        clearUncovered(destination, 0, 0);
        return;
    }
    std::vector<double> factor(static_cast<std::size_t>(width));
    for (int y = 0; y < height; ++y) {
        // One multiplier per pixel, built tool by tool over the row.
        std::fill(factor.begin(), factor.end(), 1.0);
        if (vignetting) {
            const double dy = (cy + y) - vignette.centreY;
            for (int x = 0; x < width; ++x) {
                const double dx = (cx + x) - vignette.centreX;
                factor[x] = vignettingMultiplier(vignette, std::sqrt(dx * dx + dy * dy));
            }
        }
        if (graduated) {
            for (int x = 0; x < width; ++x) {
                factor[x] *= graduatedFilterFactor(filter, cx + x, cy + y);
            }
        }
        if (postCrop) {
            for (int x = 0; x < width; ++x) {
                factor[x] *= postCropVignetteFactor(frame, cx + x, cy + y);
            }
        }
        const float* in[3] = {source->r(y), source->g(y), source->b(y)};
        float* out[3] = {destination->r(y), destination->g(y), destination->b(y)};
        for (int c = 0; c < 3; ++c) {
            for (int x = 0; x < width; ++x) {
                out[c][x] = static_cast<float>(in[c][x] * factor[x]);
            }
        }
    }
    clearUncovered(destination, width, height);
}

} // namespace kxengine
