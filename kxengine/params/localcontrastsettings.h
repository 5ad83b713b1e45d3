// Local contrast of L in the RGB stage: detail = (L - blurred L) x Amount,
// negative detail scaled by Darkness, positive by Lightness. Radius is the
// blur sigma before division by the render scale.
#pragma once

#include "kxengine/params/settingsfields.h"

#define KX_LOCAL_CONTRAST_FIELDS(F)                \
    F(bool, Enabled, false, kxparams::Compared)    \
    F(int, Radius, 80, kxparams::Compared)         \
    F(double, Amount, 0.2, kxparams::Compared)     \
    F(double, Darkness, 1.0, kxparams::Compared)   \
    F(double, Lightness, 1.0, kxparams::Compared)

namespace kxengine {

struct LocalContrastSettings {
    KX_SETTINGS_FIELDS(LocalContrastSettings, KX_LOCAL_CONTRAST_FIELDS)
};

} // namespace kxengine
