// Contrast by detail levels on L: one contrast multiplier per level of a
// six-level pyramid (scales 1, 2, 4, 8, 16, 32, finest first), for pictures
// at least 8 pixels wide and high. Placement "bef" runs it before the RGB
// stage (colour-appearance stage off), "aft" after sharpening.
//
// BadPixelPass: a bad-pixel pass first, when SkinProtection != 0.
#pragma once

#include <array>
#include <string>

#include "kxengine/params/fourpointthreshold.h"
#include "kxengine/params/settingsfields.h"

namespace kxengine {

using DetailLevelMultipliers = std::array<double, 6>;

} // namespace kxengine

// HueSkin: the tool takes BottomLeft, TopLeft and TopRight divided by 100.
#define KX_DETAIL_LEVELS_FIELDS(F)                                                                   \
    F(bool, Enabled, false, kxparams::Compared)                                                      \
    F(bool, BadPixelPass, false, kxparams::Compared)                                                 \
    F(DetailLevelMultipliers, Multipliers, (DetailLevelMultipliers{1.0, 1.0, 1.0, 1.0, 1.0, 1.0}),   \
      kxparams::Compared)                                                                            \
    F(double, Threshold, 0.2, kxparams::Compared)                                                    \
    F(double, SkinProtection, 0.0, kxparams::Compared)                                               \
    F(FourPointThreshold<int>, HueSkin, (FourPointThreshold<int>(-5, 25, 170, 120, false)),           \
      kxparams::Compared)                                                                            \
    F(std::string, Placement, "bef", kxparams::Compared)

namespace kxengine {

struct DetailLevelsSettings {
    KX_SETTINGS_FIELDS(DetailLevelsSettings, KX_DETAIL_LEVELS_FIELDS)
};

} // namespace kxengine
