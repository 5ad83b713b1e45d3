// Haze removal: Strength and Depth are percent; ShowDepthMap writes the
// transmission instead of the dehazed picture. Local adjustments build the
// same type from its defaults for their per-spot haze removal.
#pragma once

#include "kxengine/params/settingsfields.h"

#define KX_DEHAZE_FIELDS(F)                               \
    F(bool, Enabled, false, kxparams::Compared)           \
    F(int, Strength, 50, kxparams::Compared)              \
    F(bool, ShowDepthMap, false, kxparams::Compared)      \
    F(int, Depth, 25, kxparams::Compared)                 \
    F(bool, Luminance, false, kxparams::Compared)

namespace kxengine {

struct DehazeSettings {
    KX_SETTINGS_FIELDS(DehazeSettings, KX_DEHAZE_FIELDS)
};

} // namespace kxengine
