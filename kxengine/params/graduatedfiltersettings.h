// Graduated filter: darkens one side of a line through the centre (CenterX,
// CenterY in -100..100 of the picture) at Degree by Strength stops, over a
// transition of Feather percent of the diagonal. Present when Enabled and
// |Strength| > 1e-15.
#pragma once

#include "kxengine/params/settingsfields.h"

#define KX_GRADUATED_FILTER_FIELDS(F)            \
    F(bool, Enabled, false, kxparams::Compared)  \
    F(double, Degree, 0.0, kxparams::Compared)   \
    F(int, Feather, 25, kxparams::Compared)      \
    F(double, Strength, 0.6, kxparams::Compared) \
    F(int, CenterX, 0, kxparams::Compared)       \
    F(int, CenterY, 0, kxparams::Compared)

namespace kxengine {

struct GraduatedFilterSettings {
    KX_SETTINGS_FIELDS(GraduatedFilterSettings, KX_GRADUATED_FILTER_FIELDS)
};

} // namespace kxengine
