// Colour appearance (CIECAM02): adaptation of the scene and viewing sides,
// the sliders of the appearance adjustments and three appearance curves.
// Degrees and Yb are percent, adaptations cd/m2, temperatures K, hue degrees.
// The Reserved fields are not read but are copied and compared.
#pragma once

#include <string>
#include <vector>

#include "kxengine/params/settingsfields.h"

// Lists each setting once as type, name, default and comparison tag, and leaves what to do with an
// entry to the macro passed as F. The struct below hands the whole list to the shared field macro,
// so a new setting needs just one more entry here. Each line but the last must end in its
// backslash, and a double-slash comment inside the list would swallow the entries after it. Curve
// defaults use braces to get one element holding 0.0; round brackets would ask for zero elements.
// The outer parentheses keep the commas of a longer default from splitting the macro argument.
#define KX_COLOR_APPEARANCE_FIELDS(F)                                                    \
    F(bool, Enabled, false, kxparams::Compared)                                          \
    F(int, Degree, 90, kxparams::Compared)                                               \
    F(bool, AutoDegree, true, kxparams::Compared)                                        \
    F(int, DegreeOut, 90, kxparams::Compared)                                            \
    F(bool, AutoDegreeOut, true, kxparams::Compared)                                     \
    F(std::vector<double>, Curve, (std::vector<double>{0.0}), kxparams::Compared)        \
    F(std::vector<double>, Curve2, (std::vector<double>{0.0}), kxparams::Compared)       \
    F(std::vector<double>, Curve3, (std::vector<double>{0.0}), kxparams::Compared)       \
    F(int, CurveMode, 0, kxparams::Compared)                                             \
    F(int, CurveMode2, 0, kxparams::Compared)                                            \
    F(int, CurveMode3, 0, kxparams::Compared)                                            \
    F(std::string, Surround, "Average", kxparams::Compared)                              \
    F(std::string, SceneSurround, "Average", kxparams::Compared)                         \
    F(double, SceneAdaptation, 2000.0, kxparams::Compared)                               \
    F(bool, AutoSceneAdaptation, true, kxparams::Compared)                               \
    F(int, SceneYb, 18, kxparams::Compared)                                              \
    F(bool, AutoSceneYb, true, kxparams::Compared)                                       \
    F(double, ViewingAdaptation, 16.0, kxparams::Compared)                               \
    F(int, BadPixelLevel, 0, kxparams::Compared)                                         \
    F(std::string, WbModel, "Kexm", kxparams::Compared)                                  \
    F(std::string, Illuminant, "i50", kxparams::Compared)                                \
    F(std::string, Algorithm, "No", kxparams::Compared)                                  \
    F(double, Lightness, 0.0, kxparams::Compared)                                        \
    F(double, Brightness, 0.0, kxparams::Compared)                                       \
    F(double, Contrast, 0.0, kxparams::Compared)                                         \
    F(double, ContrastQ, 0.0, kxparams::Compared)                                        \
    F(double, Chroma, 0.0, kxparams::Compared)                                           \
    F(double, Saturation, 0.0, kxparams::Compared)                                       \
    F(double, Colorfulness, 0.0, kxparams::Compared)                                     \
    F(double, HueRotation, 0.0, kxparams::Compared)                                      \
    F(double, SkinProtection, 0.0, kxparams::Compared)                                   \
    F(bool, Reserved1, false, kxparams::Compared)                                        \
    F(bool, Gamut, true, kxparams::Compared)                                             \
    F(bool, CollectHistograms, false, kxparams::Compared)                                \
    F(bool, ToneMapping, false, kxparams::Compared)                                      \
    F(int, TemperatureOut, 5000, kxparams::Compared)                                     \
    F(bool, Reserved2, true, kxparams::Compared)                                         \
    F(int, ViewingYb, 18, kxparams::Compared)                                            \
    F(double, GreenOut, 1.0, kxparams::Compared)                                         \
    F(int, SceneTemperature, 5003, kxparams::Compared)                                   \
    F(double, SceneGreen, 1.0, kxparams::Compared)                                       \
    F(bool, Reserved3, false, kxparams::Compared)

namespace kxengine {

// Takes its settings from the list above, so a field written here by hand would be missing from
// whatever the macro builds from that list. Nothing in this header limits a value: a Degree of 150
// or an unfamiliar Surround text is not corrected here, and code that reads the settings has to
// allow for that.
struct ColorAppearanceSettings {
    // The list's name is passed without parentheses, so it is not expanded at this point and the
    // field macro can apply it with an F of its own. For example, an F that declares members can
    // turn the Degree entry into an int starting at 90. The first argument must repeat the
    // enclosing struct's name, because a macro cannot find that out itself.
    KX_SETTINGS_FIELDS(ColorAppearanceSettings, KX_COLOR_APPEARANCE_FIELDS)
};

} // namespace kxengine
