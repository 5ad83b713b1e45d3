// Hue, saturation and value curves of the RGB stage: periodic flat-curve
// point lists over the pixel's hue, 0.5 neutral; a list of kind 0 is off.
#pragma once

#include <vector>

#include "kxengine/params/settingsfields.h"

#define KX_HSV_CURVES_FIELDS(F)                                                              \
    F(bool, Enabled, false, kxparams::Compared)                                              \
    F(std::vector<double>, HueCurve, (std::vector<double>{0.0}), kxparams::Compared)         \
    F(std::vector<double>, SaturationCurve, (std::vector<double>{0.0}), kxparams::Compared)  \
    F(std::vector<double>, ValueCurve, (std::vector<double>{0.0}), kxparams::Compared)

namespace kxengine {

struct HsvCurvesSettings {
    KX_SETTINGS_FIELDS(HsvCurvesSettings, KX_HSV_CURVES_FIELDS)
};

} // namespace kxengine
