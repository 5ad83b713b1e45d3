// Lens-style vignetting correction of the geometry transform. No switch: it
// acts whenever Amount is not 0. Centre offsets are percent of the size.
//
// Some readers use lower-case names: amount, radius, strength, centerX and
// centerY are Amount, Radius, Strength, CenterX and CenterY.
#pragma once

#include "kxengine/params/settingsfields.h"

#define KX_VIGNETTING_FIELDS(F)                 \
    F(int, Amount, 0, kxparams::Compared)       \
    F(int, Radius, 50, kxparams::Compared)      \
    F(int, Strength, 1, kxparams::Compared)     \
    F(int, CenterX, 0, kxparams::Compared)      \
    F(int, CenterY, 0, kxparams::Compared)

namespace kxengine {

struct VignettingSettings {
    KX_SETTINGS_FIELDS(VignettingSettings, KX_VIGNETTING_FIELDS)
};

} // namespace kxengine
