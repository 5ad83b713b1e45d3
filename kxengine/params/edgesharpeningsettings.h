// Edge sharpening of the Lab image over a 5x5 neighbourhood, Passes times per
// processed channel. A Strength of 0 does nothing.
#pragma once

#include "kxengine/params/settingsfields.h"

#define KX_EDGE_SHARPENING_FIELDS(F)             \
    F(bool, Enabled, false, kxparams::Compared)  \
    F(int, Passes, 2, kxparams::Compared)        \
    F(double, Strength, 50.0, kxparams::Compared) \
    F(bool, LightnessOnly, false, kxparams::Compared)

namespace kxengine {

struct EdgeSharpeningSettings {
    KX_SETTINGS_FIELDS(EdgeSharpeningSettings, KX_EDGE_SHARPENING_FIELDS)
};

} // namespace kxengine
