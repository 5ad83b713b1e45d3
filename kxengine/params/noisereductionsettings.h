// Wavelet and DCT noise reduction, and the automatic chroma-noise estimate
// that the preparation step of every render runs when ChromaMethod is "AUTO".
// The two curves are flat-spline point lists (kind, then x, y, left and right
// tangent per point) turned into NoiseCurve tables by buildNoiseCurves.
//
// LumaMethod: "SLI" (slider) or "CUR" (curve); ChromaMethod: "AUTO", "MANU",
// "PREV"; ChromaSubMethod: "MAN", "AUT", "PON", "PRE", "PREV"; MedianChannels:
// "none", "Lonly", "Lab", "ab", "Lpab", "RGB".
#pragma once

#include <string>
#include <vector>

#include "kxengine/params/settingsfields.h"

#define KX_NOISE_REDUCTION_FIELDS(F)                                                                        \
    F(std::vector<double>, LumaCurve, (std::vector<double>{1.0, 0.05, 0.15, 0.35, 0.35, 0.55, 0.04, 0.35, 0.35}), \
      kxparams::Compared)                                                                                   \
    F(std::vector<double>, ChromaCurve, (std::vector<double>{1.0, 0.05, 0.50, 0.35, 0.35, 0.35, 0.05, 0.35, 0.35}), \
      kxparams::Compared)                                                                                   \
    F(bool, Enabled, false, kxparams::Compared)                                                             \
    F(bool, ReservedFlag1, false, kxparams::Compared)                                                       \
    F(bool, Median, false, kxparams::Compared)                                                              \
    F(bool, ReservedFlag2, false, kxparams::Compared)                                                       \
    F(double, Luma, 0.0, kxparams::Compared)                                                                \
    F(double, LumaDetail, 0.0, kxparams::Compared)                                                          \
    F(double, Chroma, 15.0, kxparams::Compared)                                                             \
    F(double, RedGreen, 0.0, kxparams::Compared)                                                            \
    F(double, BlueYellow, 0.0, kxparams::Compared)                                                          \
    F(double, Gamma, 1.7, kxparams::Compared)                                                               \
    F(std::string, ColorSpace, "Lab", kxparams::Compared)                                                   \
    F(std::string, LumaMethod, "SLI", kxparams::Compared)                                                   \
    F(std::string, ChromaSubMethod, "MAN", kxparams::Compared)                                              \
    F(std::string, ChromaMethod, "AUTO", kxparams::Compared)                                                \
    F(std::string, WaveletDepth, "shal", kxparams::Compared)                                                \
    F(std::string, MedianKernel, "soft", kxparams::Compared)                                                \
    F(std::string, MedianChannels, "none", kxparams::Compared)                                              \
    F(std::string, RgbMedianKernel, "soft", kxparams::Compared)                                             \
    F(int, MedianPasses, 1, kxparams::Compared)

namespace kxengine {

class NoiseCurve;

struct NoiseReductionSettings {
    KX_SETTINGS_FIELDS(NoiseReductionSettings, KX_NOISE_REDUCTION_FIELDS)

    // Fills lumaCurve from LumaCurve and chromaCurve from ChromaCurve. A list
    // that is empty or whose kind is not strictly between 0 and 2 leaves its
    // curve empty. Called once per render by the preparation step.
    void buildNoiseCurves(NoiseCurve& lumaCurve, NoiseCurve& chromaCurve) const;
};

} // namespace kxengine
