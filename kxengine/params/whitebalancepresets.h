// The named white-balance presets: camera, automatic methods, common light
// sources and custom. Key is the method name that WhiteBalanceSettings::Setting
// and the colour-temperature code use; Temperature in kelvin, 0 where the
// method supplies its own.
#pragma once

#include <string>
#include <vector>

namespace kxengine {

enum class WhiteBalanceType : int {
    Camera = 0,
    Automatic = 1,
    Daylight = 2,
    Cloudy = 3,
    Shade = 4,
    Water = 5,
    Tungsten = 6,
    Fluorescent = 7,
    Lamp = 8,
    Flash = 9,
    Led = 10,
    Custom = 11,
};

struct WhiteBalancePreset {
    std::string Key;
    WhiteBalanceType Type = WhiteBalanceType::Camera;
    std::string Label; // translated label, UTF-8
    int Temperature = 0;
    double Green = 1.0;
    double Equal = 1.0;
    double Bias = 0.0;
};

// Built once on first use (thread-safe) and kept to the end of the program.
// Labels go through the application's translation; with none installed they
// are the label keys themselves.
const std::vector<WhiteBalancePreset>& buildWhiteBalancePresets();

} // namespace kxengine
