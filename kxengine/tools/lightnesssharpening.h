// Sharpening of one lightness plane (engine scale 0 .. 32768, W x H row
// table, changed in place), shared by the Lab picture and the appearance
// picture: contrast mask, then Richardson-Lucy deconvolution (Method "rld")
// or the thresholded unsharp mask with optional edge-only blur, halo control
// and flat-area blur. Temporary planes are freed before it returns;
// std::bad_alloc when they cannot be had, before the plane is changed.
#pragma once

#include "kxengine/params/sharpeningsettings.h"

namespace kxengine {

struct LightnessSharpening {
    // Divides the unsharp-mask, edge and deconvolution radii.
    double scale = 1.0;
    // The flat-area blur by BlurRadius (off in the appearance picture).
    bool flatArea = true;
    // With a gate plane (appearance J), the plain unsharp mask changes only
    // pixels with 8 < J < 92; halo control and deconvolution ignore it.
    const float* const* gate = nullptr;
    // Caller's W x H plane for the blurred lightness, or null for one of
    // its own; overwritten.
    float** blurred = nullptr;
    // Replaces the plane by the contrast mask x 32768.
    bool showMask = false;
};

// Nothing happens unless Enabled with Amount above 0, on planes wider and
// higher than 7 pixels.
void sharpenLightness(float** lightness, int W, int H, const SharpeningSettings& settings,
                      const LightnessSharpening& options);

} // namespace kxengine
