// Options of the geometry transform when it resamples: interpolation on
// logarithms ("log", high-quality mode only) or on linear values (any other
// text), and auto-fill scaling so the transformed picture fills the frame.
#pragma once

#include <string>

#include "kxengine/params/settingsfields.h"

#define KX_TRANSFORM_OPTIONS_FIELDS(F)                               \
    F(std::string, InterpolationSpace, "log", kxparams::Compared)    \
    F(bool, AutoFill, true, kxparams::Compared)

namespace kxengine {

struct TransformOptionsSettings {
    KX_SETTINGS_FIELDS(TransformOptionsSettings, KX_TRANSFORM_OPTIONS_FIELDS)
};

} // namespace kxengine
