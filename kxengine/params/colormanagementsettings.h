// Colour management: the input profile of the standard image source, the
// working space every stage takes its RGB/XYZ matrices from, and the output
// conversion. An output profile the store does not know (the default
// "output" names none) sends the Lab picture through the built-in sRGB path.
#pragma once

#include <string>

#include "kxengine/params/settingsfields.h"

// The camera-profile options go with the group to the image source's camera
// profile query; standard sources ignore them. The working transfer curve
// fields are kept and compared but not read by the engine.
#define KX_COLOR_MANAGEMENT_FIELDS(F)                                   \
    F(std::string, InputProfile, "(cameraICC)", kxparams::Compared)     \
    F(bool, CameraProfileOption1, false, kxparams::Compared)            \
    F(bool, CameraProfileOption2, false, kxparams::Compared)            \
    F(bool, CameraProfileOption3, true, kxparams::Compared)             \
    F(bool, CameraProfileOption4, true, kxparams::Compared)             \
    F(int, CameraProfileIlluminant, 0, kxparams::Compared)              \
    F(std::string, WorkingProfile, "sRGB", kxparams::Compared)          \
    F(std::string, WorkingTrc, "none", kxparams::Compared)              \
    F(double, WorkingTrcGamma, 2.4, kxparams::Compared)                 \
    F(double, WorkingTrcSlope, 12.9231, kxparams::Compared)             \
    F(std::string, OutputProfile, "output", kxparams::Compared)         \
    F(int, OutputIntent, 1, kxparams::Compared)                         \
    F(bool, OutputBpc, true, kxparams::Compared)

namespace kxengine {

// OutputIntent uses lcms2's numbering: 0 perceptual, 1 relative
// colorimetric, 2 saturation, 3 absolute colorimetric.
struct ColorManagementSettings {
    KX_SETTINGS_FIELDS(ColorManagementSettings, KX_COLOR_MANAGEMENT_FIELDS)
};

} // namespace kxengine
