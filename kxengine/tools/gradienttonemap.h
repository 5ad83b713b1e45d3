// Gradient-domain tone mapping of a picture's luminance, on the engine's
// 0 .. 65535 scale: the floored luminance goes through the gradient-domain
// operator on an FFT-friendly working size, is anchored so that one
// percentile keeps its brightness, and every pixel is scaled by the ratio of
// new to old luminance. Working RGB in and out (or a luminance plane).
#pragma once

#include <cstddef>

namespace kxengine {

struct FattalSettings;

// What the group's values give; see fattalToneParameters.
struct FattalToneParameters {
    float alpha = 1.f;
    float beta = 1.f;
    float noise = 0.01f;
    float anchorFraction = 0.5f;  // 0.01 .. 1
    int detailLevel = 3;
    bool anchorBySample = false;  // median and low samples instead of the percentile
};

// False when the group is off or its threshold or amount give no positive
// alpha or beta (threshold -112 or less, amount 334 or more): nothing to do.
// alpha = 1 + threshold/100 (steps of 0.009 below 0), beta = 1 - 0.003 amount,
// noise = 0.01 alpha, the anchor is limited to 1 .. 100 percent.
bool fattalToneParameters(const FattalSettings& settings, int detailLevel, bool anchorBySample,
                          FattalToneParameters& parameters);

// The smallest of a few products of small primes with a power of two that is
// not below n (each at most 8/7 n), so cosine transforms of that size + 1
// stay fast. n > 0.
int fftFriendlySize(int dim);

// destination[i][j] = source[i * sh / dh][j * sw / dw], in integers.
void resampleNearest(const float* const* source, int sourceWidth, int sourceHeight, float** destination,
                     int destinationWidth, int destinationHeight);

// The planes the tone mapping changes: mode 0 the three RGB planes, mode 1
// the luminance plane scaled by (0.5 f - offset), mode -1 by (offset - 0.5 f).
// Other modes, empty sizes or missing planes change nothing.
struct GradientToneMapTarget {
    int mode = 0;
    float** red = nullptr;
    float** green = nullptr;
    float** blue = nullptr;
    float** luminance = nullptr;
    int width = 0;
    int height = 0;
};

// Tone-maps the target in place; luminanceWeights are the working space's Y
// coefficients of R, G and B (mode 0). A sample whose result is not finite
// keeps its value; returns how many did (verbose: one line when any did).
std::size_t toneMapGradientDomain(const GradientToneMapTarget& target, const double luminanceWeights[3],
                                  const FattalToneParameters& parameters, bool verbose);

} // namespace kxengine
