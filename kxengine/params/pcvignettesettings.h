// Post-crop vignette of the geometry transform: strength (about -6..6),
// feather and roundness in percent.
#pragma once

#include "kxengine/params/settingsfields.h"

#define KX_PC_VIGNETTE_FIELDS(F)                   \
    F(bool, Enabled, false, kxparams::Compared)    \
    F(double, Strength, 0.6, kxparams::Compared)   \
    F(int, Feather, 50, kxparams::Compared)        \
    F(int, Roundness, 50, kxparams::Compared)

namespace kxengine {

struct PcVignetteSettings {
    KX_SETTINGS_FIELDS(PcVignetteSettings, KX_PC_VIGNETTE_FIELDS)
};

} // namespace kxengine
