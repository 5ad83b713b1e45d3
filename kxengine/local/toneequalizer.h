// The tone equalizer of a spot: twelve exposure bands 2 EV apart, centred at
// -18 .. +4 EV, each a Gaussian of log2 luminance (variance 2) weighted by a
// gain from the spot's five band settings; a pixel's RGB is multiplied by
// the normalised sum read at its luminance, which a guided filter in a log
// encoding smooths first. Working-space RGB scaled to 0 .. 1, in place.
#pragma once

#include <array>
#include <string>

#include "kxengine/array2D.h"

namespace kxengine {

struct SpotWorkingParameters;

constexpr int kToneEqualizerBands = 12;
using ToneEqualizerGains = std::array<float, kToneEqualizerBands>;

// Centre of band k in EV: -18 + 2 k.
inline float toneEqualizerBandCentre(int k) { return -18.f + 2.f * static_cast<float>(k); }

// 2^(setting / 100 x factor) per band: the first setting drives the six
// bands up to -8 EV (factor 2 when negative, else 3), the second -6 EV (the
// same), the third -4 EV (2.5), the fourth -2 EV (3 when negative, else 2),
// the fifth 0, 2 and 4 EV (the same). Powers by the engine's fast
// exponential.
ToneEqualizerGains toneEqualizerBandGains(const std::array<int, 5>& settings);

// The gain at luminance u (direct form): the sum over the bands of
// e^(-(x - c)^2 / 4) gain divided by the same sum with every gain 1 at
// 0 EV, with x = max(log2 u, -18) (u = 0, below 0 or NaN reads at -18 EV).
float toneEqualizerGain(const ToneEqualizerGains& gains, float u);

// The luminance smoothing of a regularization setting r at preview scale
// s: r > 0 radius int(5 / s + 0.5), epsilon 0.014, then a second stage on
// the luminance quantised to 1/5 EV with radius int(350 / s) and epsilon
// 0.02 / (6 - min(r, 5)); -4 <= r <= 0 radius int((r + 5) / s + 0.5),
// epsilon max(r + 2, 0) 0.002 + 0.01; r <= -5 none. A scale that is not a
// positive finite number counts as 1.
struct ToneEqualizerSmoothing {
    int radius = 0;
    float epsilon = 0.f;
    bool secondStage = false;
    int secondRadius = 0;
    float secondEpsilon = 0.f;
};
ToneEqualizerSmoothing toneEqualizerSmoothing(int regularization, double scale);

// R, G and B (one size; nothing happens otherwise) from lp's bands and
// regularization; the luminance weights are the working space's Y row.
void toneEqualizer(array2D<float>& R, array2D<float>& G, array2D<float>& B, const SpotWorkingParameters& lp,
                   const std::string& workingProfile, double scale);

} // namespace kxengine
