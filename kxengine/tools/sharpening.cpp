// Sharpening of the lightness of a Lab picture, of the appearance picture's
// lightness plane and of a local-adjustment spot (lightnesssharpening.cpp,
// deconvolution.cpp and unsharpmask.cpp hold the kernels).
#include <algorithm>

#include "kxengine/core/appearanceplanes.h"
#include "kxengine/core/contiguousrows2d.h"
#include "kxengine/core/labplanes.h"
#include "kxengine/filters/contrastmask.h"
#include "kxengine/params/processingsettings.h"
#include "kxengine/ops/imageops.h"
#include "kxengine/tools/deconvolution.h"
#include "kxengine/tools/lightnesssharpening.h"

namespace kxengine {

// The settings parameter hides the member of the same name, so the caller chooses the sharpening
// values here, while scale is still the member. The L plane itself is passed on for sharpening,
// with no copy made first.
void ImageOps::sharpenLab(LabPlanes* lab, const SharpeningSettings& settings, bool showMask)
{
    LightnessSharpening options;
    options.scale = scale;
    options.showMask = showMask;
    sharpenLightness(lab->L, lab->width, lab->height, settings, options);
}

// Unlike sharpenLab, this takes its values from the member settings.
void ImageOps::sharpenAppearance(AppearancePlanes* appearance, float** scratch, bool showMask)
{
    LightnessSharpening options;
    options.scale = scale;
    options.flatArea = false;
    // J goes in as the gate, while sh is the plane handed over for sharpening.
    options.gate = appearance->J;
    options.blurred = scratch;
    options.showMask = showMask;
    sharpenLightness(appearance->sh, appearance->width, appearance->height, settings->sharpening, options);
}

// The plane is passed as both source and destination, so the result replaces the input. The scale
// parameter hides the member here.
void ImageOps::richardsonLucyDeconvolve(float** plane, float** buffer, const float* const* mask, int W, int H,
                                        const SharpeningSettings& settings, double scale)
{
    richardsonLucySharpen(plane, plane, buffer, mask, W, H, deconvolutionFromSettings(settings, scale, true));
}

void ImageOps::sharpenSpot(float** source, float** buffer, int W, int H, float** destination, int damping,
                           double radius, int iterations, int amount, int contrast, double blurRadius, int scale)
{
    // On this early return destination is not written and source is not copied into it, so the
    // caller must not expect a result there.
    if (amount <= 0) {
        return;
    }
    ContiguousRows2D mask(W, H);
    float threshold = static_cast<float>(contrast) / 100.f;
    contrastBlendMask(source, mask.rows, W, H, threshold, true);

    DeconvolutionSettings deconvolution;
    // The radius shrinks with the render scale but has a floor: radius 0.5 at scale 4 gives 0.125,
    // which is raised to 0.26.
    deconvolution.sigma = std::max(0.26, radius / scale);
    deconvolution.iterations = iterations;
    deconvolution.damping = static_cast<float>(damping) / 5.f;
    deconvolution.amount = static_cast<float>(amount) / 100.f;
    deconvolution.flatSigma = blurRadius;
    richardsonLucySharpen(source, destination, buffer, mask.rows, W, H, deconvolution);
}

} // namespace kxengine
