// Fine rotation in degrees; the transform counts it as present when
// |Degree| > 1e-15.
#pragma once

#include "kxengine/params/settingsfields.h"

#define KX_ROTATION_FIELDS(F) F(double, Degree, 0.0, kxparams::Compared)

namespace kxengine {

struct RotationSettings {
    KX_SETTINGS_FIELDS(RotationSettings, KX_ROTATION_FIELDS)
};

} // namespace kxengine
