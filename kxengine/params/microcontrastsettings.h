// Micro-contrast on L (and on the lightness plane of the colour-appearance
// stage). The tool's amount is Strength / 1500 (times 2.7 with Matrix3x3);
// a Strength below 1 or a Contrast of exactly 100 switches it off.
#pragma once

#include "kxengine/params/settingsfields.h"

#define KX_MICRO_CONTRAST_FIELDS(F)               \
    F(bool, Enabled, false, kxparams::Compared)   \
    F(bool, Matrix3x3, false, kxparams::Compared) \
    F(double, Strength, 20.0, kxparams::Compared) \
    F(double, Contrast, 20.0, kxparams::Compared) \
    F(int, Uniformity, 5, kxparams::Compared)

namespace kxengine {

struct MicroContrastSettings {
    KX_SETTINGS_FIELDS(MicroContrastSettings, KX_MICRO_CONTRAST_FIELDS)
};

} // namespace kxengine
