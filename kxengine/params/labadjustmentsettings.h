// Lab adjustments: the lightness, a, b and chroma curves, the three hue curves
// and the sliders of the Lab-curves stage. Brightness and Contrast are slider
// steps, Chromaticity a percent (factor (value + 100) / 100).
//
// CcCurve is chroma by chroma, LcCurve lightness by chroma, ChromaCurve
// chroma by lightness (the one built by buildCurveLut).
#pragma once

#include <vector>

#include "kxengine/params/settingsfields.h"

#define KX_LAB_ADJUSTMENT_FIELDS(F)                                                               \
    F(bool, Enabled, false, kxparams::Compared)                                                   \
    F(std::vector<double>, LightnessCurve, (std::vector<double>{0.0}), kxparams::Compared)        \
    F(std::vector<double>, ACurve, (std::vector<double>{0.0}), kxparams::Compared)                \
    F(std::vector<double>, BCurve, (std::vector<double>{0.0}), kxparams::Compared)                \
    F(std::vector<double>, CcCurve, (std::vector<double>{0.0}), kxparams::Compared)               \
    F(std::vector<double>, ChromaByHueCurve, (std::vector<double>{0.0}), kxparams::Compared)      \
    F(std::vector<double>, LightnessByHueCurve, (std::vector<double>{0.0}), kxparams::Compared)   \
    F(std::vector<double>, HueByHueCurve, (std::vector<double>{0.0}), kxparams::Compared)         \
    F(std::vector<double>, LcCurve, (std::vector<double>{0.0}), kxparams::Compared)               \
    F(std::vector<double>, ChromaCurve, (std::vector<double>{0.0}), kxparams::Compared)           \
    F(int, Brightness, 0, kxparams::Compared)                                                     \
    F(int, Contrast, 0, kxparams::Compared)                                                       \
    F(int, Chromaticity, 0, kxparams::Compared)                                                   \
    F(bool, AvoidColorShift, false, kxparams::Compared)                                           \
    F(double, RedAndSkinTonesProtection, 0.0, kxparams::Compared)                                 \
    F(bool, SkinHuesOnly, true, kxparams::Compared)

namespace kxengine {

struct LabAdjustmentSettings {
    KX_SETTINGS_FIELDS(LabAdjustmentSettings, KX_LAB_ADJUSTMENT_FIELDS)
};

} // namespace kxengine
