// Radial distortion correction amount; present when |Amount| > 1e-15.
#pragma once

#include "kxengine/params/settingsfields.h"

#define KX_DISTORTION_FIELDS(F) F(double, Amount, 0.0, kxparams::Compared)

namespace kxengine {

struct DistortionSettings {
    KX_SETTINGS_FIELDS(DistortionSettings, KX_DISTORTION_FIELDS)
};

} // namespace kxengine
