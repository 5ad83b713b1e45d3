// Richardson-Lucy deconvolution of lightness for sharpening: the estimate is
// blurred by a Gaussian model of the lens, compared with the observation and
// corrected by the blurred ratio, a fixed number of times; the result is
// blended in by the contrast mask, optionally over a blurred flat-area base.
//
// Common rules: planes are W x H row tables of lightness on the engine's
// 0 .. 32768 scale. Single-precision samples; all temporary planes are
// allocated once per call (std::bad_alloc when they cannot be had).
#pragma once

#include "kxengine/params/sharpeningsettings.h"

namespace kxengine {

struct DeconvolutionSettings {
    double sigma = 0.75;      // Gaussian model of the blur, in pixels
    int iterations = 30;      // 0 or less: no iteration
    float damping = 0.f;      // delta of the damped ratio; 0 or less: undamped
    float amount = 1.f;       // blend strength, 1 = the full estimate
    double flatSigma = 0.0;   // blur of the flat-area base; below 0.25 none
};

// The settings of a sharpening group at a render scale; flatArea false
// leaves the flat-area blur off whatever BlurRadius says.
DeconvolutionSettings deconvolutionFromSettings(const SharpeningSettings& settings, double scale, bool flatArea);

// destination = observed + (max(X, 0) - observed) x mask x amount, X the
// deconvolved estimate, then over the flat-area base when there is one.
// destination may be observed (the observation is read before it is
// written); buffer is a W x H work plane, overwritten. Nothing happens when
// the amount is 0 and there is no flat-area base.
void richardsonLucySharpen(const float* const* observed, float** destination, float** buffer,
                           const float* const* mask, int W, int H, const DeconvolutionSettings& settings);

// Turns the blurred estimate B in ratio into the damped correction ratio,
// in place, against the observation I: 0 where I or B is at most 0, else
// 1 + ((I - B) / B) x damp, damp = 1 when u > 1 and u^4 (5 - 4u) otherwise,
// u = (2 / delta^2) (I ln(I / B) - I + B).
void deconvolutionDamping(float** ratio, const float* const* observed, float delta, int W, int H);

} // namespace kxengine
