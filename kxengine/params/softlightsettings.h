// Soft-light blend of the image with itself; Strength in percent.
#pragma once

#include "kxengine/params/settingsfields.h"

#define KX_SOFT_LIGHT_FIELDS(F)                   \
    F(bool, Enabled, false, kxparams::Compared)   \
    F(int, Strength, 30, kxparams::Compared)

namespace kxengine {

struct SoftLightSettings {
    KX_SETTINGS_FIELDS(SoftLightSettings, KX_SOFT_LIGHT_FIELDS)
};

} // namespace kxengine
