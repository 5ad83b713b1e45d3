// Red, green and blue channel curves of the RGB stage: diagonal-curve point
// lists applied in the gamma-encoded domain, per channel or (LumaMode) to the
// luminance only. A list of kind 0 leaves its channel alone.
#pragma once

#include <vector>

#include "kxengine/params/settingsfields.h"

#define KX_RGB_CURVES_FIELDS(F)                                                           \
    F(bool, Enabled, false, kxparams::Compared)                                           \
    F(bool, LumaMode, false, kxparams::Compared)                                          \
    F(std::vector<double>, RedCurve, (std::vector<double>{0.0}), kxparams::Compared)      \
    F(std::vector<double>, GreenCurve, (std::vector<double>{0.0}), kxparams::Compared)    \
    F(std::vector<double>, BlueCurve, (std::vector<double>{0.0}), kxparams::Compared)

namespace kxengine {

struct RgbCurvesSettings {
    KX_SETTINGS_FIELDS(RgbCurvesSettings, KX_RGB_CURVES_FIELDS)
};

} // namespace kxengine
