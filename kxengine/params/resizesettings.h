// Output resize. DataSpec picks what sets the scale: 0 Scale, 1 Width,
// 2 Height, 3 the Width x Height bounding box (any other value acts as 0).
// AppliesTo is "Cropped area" or "Full image"; Method "Nearest" resizes the
// output picture by nearest neighbour, anything else resamples the Lab
// picture with Lanczos. Tested on every render, never enabled here.
#pragma once

#include <string>

#include "kxengine/params/settingsfields.h"

#define KX_RESIZE_FIELDS(F)                                       \
    F(bool, enabled, false, kxparams::Compared)                   \
    F(double, Scale, 1.0, kxparams::Compared)                     \
    F(std::string, AppliesTo, "Cropped area", kxparams::Compared) \
    F(std::string, Method, "Lanczos", kxparams::Compared)         \
    F(int, DataSpec, 3, kxparams::Compared)                       \
    F(int, Width, 900, kxparams::Compared)                        \
    F(int, Height, 900, kxparams::Compared)                       \
    F(bool, AllowUpscaling, false, kxparams::Compared)

namespace kxengine {

struct ResizeSettings {
    KX_SETTINGS_FIELDS(ResizeSettings, KX_RESIZE_FIELDS)
};

} // namespace kxengine
