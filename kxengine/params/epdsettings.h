// Edge-preserving tone mapping of L: strength of the compression, gamma of
// the scaled L, the decomposition's edge-stopping exponent, scale (before the
// render scale) and number of reweighting passes.
#pragma once

#include "kxengine/params/settingsfields.h"

#define KX_EPD_FIELDS(F)                              \
    F(bool, Enabled, false, kxparams::Compared)       \
    F(double, Strength, 0.5, kxparams::Compared)      \
    F(double, Gamma, 1.0, kxparams::Compared)         \
    F(double, EdgeStopping, 1.4, kxparams::Compared)  \
    F(double, Scale, 1.0, kxparams::Compared)         \
    F(int, ReweightingIterates, 0, kxparams::Compared)

namespace kxengine {

struct EpdSettings {
    KX_SETTINGS_FIELDS(EpdSettings, KX_EPD_FIELDS)
};

} // namespace kxengine
