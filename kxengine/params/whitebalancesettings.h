// White-balance group: "Camera" takes the camera's balance, "autold" the
// automatic one (plus TemperatureBias); any other Setting builds a model from
// Temperature (K), Green and Equal, with Setting as the method name.
#pragma once

#include <string>

#include "kxengine/params/settingsfields.h"

#define KX_WHITE_BALANCE_FIELDS(F)                          \
    F(bool, Enabled, true, kxparams::Compared)              \
    F(std::string, Setting, "Camera", kxparams::Compared)   \
    F(int, Temperature, 6504, kxparams::Compared)           \
    F(double, Green, 1.0, kxparams::Compared)               \
    F(double, Equal, 1.0, kxparams::Compared)               \
    F(double, TemperatureBias, 0.0, kxparams::Compared)

namespace kxengine {

struct WhiteBalanceSettings {
    KX_SETTINGS_FIELDS(WhiteBalanceSettings, KX_WHITE_BALANCE_FIELDS)

    // True when the two would balance differently: with both on "Camera" the
    // numbers are not used, so they do not count.
    bool differsInEffect(const WhiteBalanceSettings& other) const
    {
        if (Enabled != other.Enabled) {
            return true;
        }
        if (Setting == "Camera" && other.Setting == "Camera") {
            return false;
        }
        return Setting != other.Setting || Temperature != other.Temperature || Green != other.Green
            || Equal != other.Equal || TemperatureBias != other.TemperatureBias;
    }
};

} // namespace kxengine
