// Impulse (salt-and-pepper) noise reduction of the Lab image; the tool uses
// Threshold / 20.
#pragma once

#include "kxengine/params/settingsfields.h"

#define KX_IMPULSE_DENOISE_FIELDS(F)              \
    F(bool, Enabled, false, kxparams::Compared)   \
    F(int, Threshold, 50, kxparams::Compared)

namespace kxengine {

struct ImpulseDenoiseSettings {
    KX_SETTINGS_FIELDS(ImpulseDenoiseSettings, KX_IMPULSE_DENOISE_FIELDS)
};

} // namespace kxengine
