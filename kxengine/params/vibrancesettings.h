// Vibrance of the Lab image: Pastels and Saturated change low- and
// high-chroma tones (percent), split by the first pair of PSThreshold.
// SkinTonesCurve is a diagonal-curve point list; [0] turns it off.
#pragma once

#include <vector>

#include "kxengine/params/fourpointthreshold.h"
#include "kxengine/params/settingsfields.h"

#define KX_VIBRANCE_FIELDS(F)                                                                 \
    F(bool, Enabled, false, kxparams::Compared)                                               \
    F(int, Pastels, 0, kxparams::Compared)                                                    \
    F(int, Saturated, 0, kxparams::Compared)                                                  \
    F(FourPointThreshold<int>, PSThreshold, (FourPointThreshold<int>(0, 75, false)),           \
      kxparams::Compared)                                                                     \
    F(bool, ProtectSkins, false, kxparams::Compared)                                          \
    F(bool, AvoidColorShift, true, kxparams::Compared)                                        \
    F(bool, PastSatTog, true, kxparams::Compared)                                             \
    F(std::vector<double>, SkinTonesCurve, (std::vector<double>{0.0}), kxparams::Compared)

namespace kxengine {

struct VibranceSettings {
    KX_SETTINGS_FIELDS(VibranceSettings, KX_VIBRANCE_FIELDS)
};

} // namespace kxengine
