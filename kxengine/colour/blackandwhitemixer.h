// Black-and-white channel mixer: the weights of grey = (R·wR + G·wG + B·wB)·k
// from a mixing method or film preset, a colour filter and the colour
// sliders, and per-channel gammas applied to the grey. RGB 0..65535.
#pragma once

#include <string>

namespace kxengine {
namespace ColorMath {

// setting: "RGB-Abs", "RGB-Rel", "ROYGCBPM-Abs", "ROYGCBPM-Rel" or a film
// preset name; filter: "None", "Red", "Orange", "Yellow", "YellowGreen",
// "Green", "Cyan", "Blue", "Purple" (other text acts as "None" but still
// counts as a filter); algorithm: "SP" or "LI".
// mixerRed/Green/Blue hold the weights in percent and come back as the
// normalised weights, summing to filterGain. k (set to 1 by the caller) is the
// brightness correction of the absolute methods. The shown values receive the
// weights as chosen (preset or passed in) before normalisation. The five
// colour sliders (33 is neutral) act only for the ROYGCBPM methods.
void blackWhiteChannelWeights(const std::string& setting, const std::string& filter, const std::string& algorithm,
                              float& filterGain, float& mixerRed, float& mixerGreen, float& mixerBlue, float orange,
                              float yellow, float cyan, float magenta, float purple, bool automatic, bool enhanced,
                              float& k, double& shownRed, double& shownGreen, double& shownBlue);

// Channel c becomes 65535·x^gc with x = max(grey/65535, 0) and the grey read
// from r; NaN counts as 0, and an exponent of 0 gives x^0 = 1 even at x = 0.
void applyChannelGammasToGray(float* r, float* g, float* b, float gammaR, float gammaG, float gammaB);

// The same over count pixels, four at a time; same results as the one-pixel
// form.
void applyChannelGammasToGrayRow(float* r, float* g, float* b, int count, float gammaR, float gammaG, float gammaB);

} // namespace ColorMath
} // namespace kxengine
