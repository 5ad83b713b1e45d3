// Black-and-white conversion: tone curves before and after it, the method
// ("Desaturation", "LumEqualizer", "ChannelMixer"), the eight-colour mixer
// weights (percent, 33 neutral) and per-channel gammas.
//
// Algorithm: "SP" or "LI" (the mixer gain).
#pragma once

#include <string>
#include <vector>

#include "kxengine/params/settingsfields.h"

// Each row gives type, name, default and comparison tag, in that order, and F is whatever macro
// the user of the list passes in. The parentheses around the vector defaults keep a default one
// macro argument: braces do not shield commas from the preprocessor, so an unparenthesised {0.0,
// 1.0} would split in two. Each row but the last must end in its backslash, and a // comment
// inside the list would swallow the rows after it. The names in Algorithm, Filter, Setting and
// Method are plain strings, so a misspelt one still compiles.
#define KX_BLACK_WHITE_FIELDS(F)                                                            \
    F(std::vector<double>, BeforeCurve, (std::vector<double>{0.0}), kxparams::Compared)     \
    F(int, BeforeCurveMode, 0, kxparams::Compared)                                          \
    F(std::vector<double>, AfterCurve, (std::vector<double>{0.0}), kxparams::Compared)      \
    F(int, AfterCurveMode, 0, kxparams::Compared)                                           \
    F(std::string, Algorithm, "SP", kxparams::Compared)                                     \
    F(std::vector<double>, LuminanceCurve, (std::vector<double>{0.0}), kxparams::Compared)  \
    F(bool, AutoMixer, false, kxparams::Compared)                                           \
    F(bool, UseAlgorithmGain, true, kxparams::Compared)                                     \
    F(bool, Enabled, false, kxparams::Compared)                                             \
    F(std::string, Filter, "None", kxparams::Compared)                                      \
    F(std::string, Setting, "RGB-Rel", kxparams::Compared)                                  \
    F(std::string, Method, "Desaturation", kxparams::Compared)                              \
    F(int, MixerRed, 33, kxparams::Compared)                                                \
    F(int, MixerOrange, 33, kxparams::Compared)                                             \
    F(int, MixerYellow, 33, kxparams::Compared)                                             \
    F(int, MixerGreen, 33, kxparams::Compared)                                              \
    F(int, MixerCyan, 33, kxparams::Compared)                                               \
    F(int, MixerBlue, 33, kxparams::Compared)                                               \
    F(int, MixerPurple, 33, kxparams::Compared)                                             \
    F(int, MixerMagenta, 33, kxparams::Compared)                                            \
    F(int, GammaRed, 0, kxparams::Compared)                                                 \
    F(int, GammaGreen, 0, kxparams::Compared)                                               \
    F(int, GammaBlue, 0, kxparams::Compared)

namespace kxengine {

struct BlackWhiteSettings {
    // The list is passed by name, without parentheses, so it stays unexpanded until
    // KX_SETTINGS_FIELDS applies it to a row macro. A new setting is therefore added as a row in
    // the list, not as a member here.
    KX_SETTINGS_FIELDS(BlackWhiteSettings, KX_BLACK_WHITE_FIELDS)
};

} // namespace kxengine
