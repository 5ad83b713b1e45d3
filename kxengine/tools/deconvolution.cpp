/*
 * Sharpens a lightness plane by repeatedly re-estimating the unblurred picture.
 * richardsonLucySharpen keeps the estimate in a plane of its own and alternates two Gaussian
 * passes: one leaves a correction ratio in the caller's buffer, the other multiplies the estimate
 * by the blurred ratio. With damping on, deconvolutionDamping forms that ratio in place of the
 * filter's divide mode.
 */
#include "kxengine/tools/deconvolution.h"

#include <algorithm>

#include "kxengine/core/contiguousrows2d.h"
#include "kxengine/core/fastmath.h"
#include "kxengine/filters/gaussianblur.h"
#include "kxengine/tools/flatareablend.h"

namespace kxengine {

DeconvolutionSettings deconvolutionFromSettings(const SharpeningSettings& settings, double scale, bool flatArea)
{
    DeconvolutionSettings d;
    d.sigma = settings.DeconvRadius / scale;
    d.iterations = settings.DeconvIterations;
    d.damping = static_cast<float>(settings.DeconvDamping) / 5.f;
    d.amount = static_cast<float>(settings.DeconvAmount) / 100.f;
    d.flatSigma = flatArea ? settings.BlurRadius : 0.0;
    return d;
}

void deconvolutionDamping(float** ratio, const float* const* observed, float delta, int W, int H)
{
    const float factor = -2.f / (delta * delta);
    for (int y = 0; y < H; ++y) {
        float* B = ratio[y];
        const float* I = observed[y];
        for (int x = 0; x < W; ++x) {
            const float b = B[x];
            const float i = I[x];
            // Keeps the logarithm and both divisions below on positive operands.
            if (i <= 0.f || b <= 0.f) {
                B[x] = 0.f;
                continue;
            }
            const float u = factor * (i * fastLogf(b / i) - b + i);
            // Near equality u is about (i - b)^2 / (i delta^2): with i = 10000 and delta 4, a
            // difference of 400 gives about 1, the full correction, while 200 gives 0.25 and a
            // damp of only 0.016. The polynomial meets 1 at u = 1 with zero slope, so there is no
            // step.
            const float damp = u > 1.f ? 1.f : u * u * u * u * (5.f - 4.f * u);
            B[x] = 1.f + ((i - b) / b) * damp;
        }
    }
}

void richardsonLucySharpen(const float* const* observed, float** destination, float** buffer,
                           const float* const* mask, int W, int H, const DeconvolutionSettings& settings)
{
    const bool flatArea = settings.flatSigma >= kFlatAreaBlurFrom;
    if (settings.amount == 0.f && !flatArea) {
        return;
    }

    ContiguousRows2D estimate(W, H);
    float** X = estimate.rows;
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            X[y][x] = std::max(observed[y][x], 0.f);
        }
    }

    ContiguousRows2D base(flatArea ? W : 0, flatArea ? H : 0);
    // Must run before the iterations overwrite X and before the blend, which may write over
    // observed.
    if (flatArea) {
        gaussianFilterPlane(X, base.rows, W, H, settings.flatSigma);
        blendOverFlatBase(base.rows, base.rows, observed, mask, W, H);
    }

    for (int i = 0; i < settings.iterations; ++i) {
        if (settings.damping > 0.f) {
            gaussianFilterPlane(X, buffer, W, H, settings.sigma);
            deconvolutionDamping(buffer, observed, settings.damping, W, H);
        } else {
            gaussianFilterPlane(X, buffer, W, H, settings.sigma, false, GaussianFilterMode::Divide, observed);
        }
        gaussianFilterPlane(buffer, X, W, H, settings.sigma, false, GaussianFilterMode::Multiply);
    }

    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            const float p = observed[y][x];
            // With p = 10000, an estimate of 12000, mask 0.5 and amount 1 the result is 11000.
            destination[y][x] = p + (std::max(X[y][x], 0.f) - p) * (mask[y][x] * settings.amount);
        }
    }
    if (flatArea) {
        blendOverFlatBase(destination, base.rows, destination, mask, W, H);
    }
}

} // namespace kxengine
