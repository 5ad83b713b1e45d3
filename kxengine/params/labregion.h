// One region of the "LabRegions" colour correction: a shift of a and b, a
// chroma factor and a lightness slope/offset/power, applied where the hue,
// chroma and lightness masks (flat-spline point lists over 0..1) allow.
//
// Channel -1: all channels.
#pragma once

#include <vector>

#include "kxengine/params/settingsfields.h"

#define KX_LAB_REGION_FIELDS(F)                                                                   \
    F(double, A, 0.0, kxparams::Compared)                                                         \
    F(double, B, 0.0, kxparams::Compared)                                                         \
    F(double, Saturation, 0.0, kxparams::Compared)                                                \
    F(double, Slope, 1.0, kxparams::Compared)                                                     \
    F(double, Offset, 0.0, kxparams::Compared)                                                    \
    F(double, Power, 1.0, kxparams::Compared)                                                     \
    F(std::vector<double>, HueMask,                                                               \
      (std::vector<double>{1.0, 0.166666667, 1.0, 0.35, 0.35, 0.8287775246, 1.0, 0.35, 0.35}),     \
      kxparams::Compared)                                                                         \
    F(std::vector<double>, ChromaMask, (std::vector<double>{1.0, 0.0, 1.0, 0.35, 0.35, 1.0, 1.0, 0.35, 0.35}), \
      kxparams::Compared)                                                                         \
    F(std::vector<double>, LightnessMask,                                                         \
      (std::vector<double>{1.0, 0.0, 1.0, 0.35, 0.35, 1.0, 1.0, 0.35, 0.35}), kxparams::Compared) \
    F(double, MaskBlur, 0.0, kxparams::Compared)                                                  \
    F(int, Channel, -1, kxparams::Compared)

namespace kxengine {

struct LabRegion {
    KX_SETTINGS_FIELDS(LabRegion, KX_LAB_REGION_FIELDS)
};

} // namespace kxengine
