// Chromatic-aberration shifts of the red and blue channels against green;
// present when either |value| > 1e-15.
#pragma once

#include "kxengine/params/settingsfields.h"

#define KX_CA_CORRECTION_FIELDS(F)           \
    F(double, Red, 0.0, kxparams::Compared)  \
    F(double, Blue, 0.0, kxparams::Compared)

namespace kxengine {

struct CaCorrectionSettings {
    KX_SETTINGS_FIELDS(CaCorrectionSettings, KX_CA_CORRECTION_FIELDS)
};

} // namespace kxengine
