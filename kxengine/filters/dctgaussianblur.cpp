// DCT blur: one aligned work block, transformed in place forward and back
// with cached plans; the transfer factor is separable, so it is built from one
// table per axis, and the normalisation rides on the weighting pass.
#include "kxengine/filters/dctgaussianblur.h"

#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <new>
#include <vector>

#include "kxengine/core/fftwplans.h"

namespace kxengine {

namespace {

constexpr float kPi = 3.14159265358979f;

using DctPlans = DctPlanPair;

bool dctPlans(int width, int height, DctPlans& plans) { return cachedDctPlanPair(width, height, plans); }

bool weights(DctBlurMode mode)
{
    return mode == DctBlurMode::Multiply || mode == DctBlurMode::MultiplyByTransform;
}

// Whether the call is a plain copy: a weighting mode with a sigma that gives
// no usable factor (for the Gaussian form, also one whose square is no normal
// float, which would divide by 0).
bool copiesOnly(DctBlurMode mode, DctBlurKernel kernel, float sigma)
{
    if (!weights(mode)) {
        return false;
    }
    if (!(std::isfinite(sigma) && sigma > 0.f)) {
        return true;
    }
    return kernel == DctBlurKernel::Gaussian && !(sigma * sigma >= FLT_MIN && std::isfinite(sigma * sigma));
}

// One axis of the separable factor, n samples; the Gaussian form's constant
// 1 / (2π sigma²) is carried by the vertical axis.
std::vector<float> axisFactors(int n, float sigma, DctBlurKernel kernel, bool carriesConstant)
{
    std::vector<float> f(static_cast<std::size_t>(n));
    if (kernel == DctBlurKernel::Gaussian) {
        const float spread = 1.f / (2.f * sigma * sigma);
        const float constant = carriesConstant ? 1.f / (2.f * kPi * sigma * sigma) : 1.f;
        for (int i = 0; i < n; ++i) {
            const float u = static_cast<float>(i) / static_cast<float>(n);
            f[static_cast<std::size_t>(i)] = std::exp(-u * u * spread) * constant;
        }
        return f;
    }
    const float step = (kPi / static_cast<float>(n)) * (kPi / static_cast<float>(n));
    for (int i = 0; i < n; ++i) {
        const float u = static_cast<float>(i);
        f[static_cast<std::size_t>(i)] = std::exp(-sigma * (step * (u * u)));
    }
    return f;
}

// The weighting of one call, made before any output is written.
struct Weighting {
    DctBlurMode mode = DctBlurMode::Multiply;
    std::vector<float> fx;
    std::vector<float> fy;
    FftwFloatBuffer plane; // mode 1: the DCT-II of the factor plane
};

bool prepareWeighting(int width, int height, float sigma, DctBlurMode mode, DctBlurKernel kernel,
                      const DctPlans& plans, Weighting& weighting)
{
    weighting.mode = mode;
    if (!weights(mode)) {
        return true;
    }
    weighting.fx = axisFactors(width, sigma, kernel, false);
    weighting.fy = axisFactors(height, sigma, kernel, true);
    if (mode != DctBlurMode::MultiplyByTransform) {
        return true;
    }
    const std::size_t w = static_cast<std::size_t>(width);
    if (!weighting.plane.allocate(w * static_cast<std::size_t>(height))) {
        return false;
    }
    for (std::size_t y = 0; y < weighting.fy.size(); ++y) {
        float* row = weighting.plane.data() + y * w;
        for (std::size_t x = 0; x < w; ++x) {
            row[x] = weighting.fx[x] * weighting.fy[y];
        }
    }
    plans.forward->execute(weighting.plane.data(), weighting.plane.data());
    return true;
}

// Forward transform, weighting, inverse transform of an aligned block in
// place. A factor too small for a normal float is taken as 0, so that the
// weighting never produces denormals.
void blurInPlace(float* block, int width, int height, const Weighting& weighting, const DctPlans& plans)
{
    const std::size_t w = static_cast<std::size_t>(width);
    const float norm = 1.f / (4.f * static_cast<float>(width) * static_cast<float>(height));
    plans.forward->execute(block, block);
    if (!weights(weighting.mode)) {
        const std::size_t count = w * static_cast<std::size_t>(height);
        for (std::size_t i = 0; i < count; ++i) {
            block[i] *= norm;
        }
    } else {
        const float* fx = weighting.fx.data();
        for (std::size_t y = 0; y < static_cast<std::size_t>(height); ++y) {
            float* row = block + y * w;
            const float fy = weighting.fy[y];
            const float* planeRow = weighting.plane ? weighting.plane.data() + y * w : nullptr;
            for (std::size_t x = 0; x < w; ++x) {
                float f = planeRow ? planeRow[x] : fx[x] * fy;
                f = std::fabs(f) < FLT_MIN ? 0.f : f;
                row[x] *= f * norm;
            }
        }
    }
    plans.inverse->execute(block, block);
}

void copyRows(const float* const* source, float** destination, int width, int height)
{
    for (int y = 0; y < height; ++y) {
        if (source[y] != destination[y]) {
            std::memmove(destination[y], source[y], static_cast<std::size_t>(width) * sizeof(float));
        }
    }
}

// Plans, weighting and (when out is not aligned as FFTW needs) a work block;
// false when one of them cannot be had.
bool blurContiguousChecked(const float* in, float* out, int width, int height, float sigma, DctBlurMode mode,
                           DctBlurKernel kernel)
{
    const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    DctPlans plans;
    Weighting weighting;
    if (!dctPlans(width, height, plans) || !prepareWeighting(width, height, sigma, mode, kernel, plans, weighting)) {
        return false;
    }
    // Cached plans run only on blocks aligned as FFTW's own allocations are.
    if (fftwf_alignment_of(out) == 0) {
        if (in != out) {
            std::memmove(out, in, count * sizeof(float));
        }
        blurInPlace(out, width, height, weighting, plans);
        return true;
    }
    FftwFloatBuffer block(count);
    if (!block) {
        return false;
    }
    std::memcpy(block.data(), in, count * sizeof(float));
    blurInPlace(block.data(), width, height, weighting, plans);
    std::memcpy(out, block.data(), count * sizeof(float));
    return true;
}

bool blurRowsChecked(const float* const* source, float** destination, int width, int height, float sigma,
                     DctBlurMode mode, DctBlurKernel kernel)
{
    const std::size_t w = static_cast<std::size_t>(width);
    DctPlans plans;
    Weighting weighting;
    if (!dctPlans(width, height, plans) || !prepareWeighting(width, height, sigma, mode, kernel, plans, weighting)) {
        return false;
    }
    FftwFloatBuffer block(w * static_cast<std::size_t>(height));
    if (!block) {
        return false;
    }
    for (int y = 0; y < height; ++y) {
        std::memcpy(block.data() + static_cast<std::size_t>(y) * w, source[y], w * sizeof(float));
    }
    blurInPlace(block.data(), width, height, weighting, plans);
    for (int y = 0; y < height; ++y) {
        std::memcpy(destination[y], block.data() + static_cast<std::size_t>(y) * w, w * sizeof(float));
    }
    return true;
}

} // namespace

// The small factor tables are the only allocations that can throw; a failure
// there is a failure like any other.
bool dctGaussianBlur(const float* const* source, float** destination, int width, int height, float sigma,
                     DctBlurMode mode, DctBlurKernel kernel)
{
    if (width <= 0 || height <= 0 || !source || !destination) {
        return true;
    }
    if (copiesOnly(mode, kernel, sigma)) {
        copyRows(source, destination, width, height);
        return true;
    }
    try {
        return blurRowsChecked(source, destination, width, height, sigma, mode, kernel);
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool dctGaussianBlurContiguous(const float* in, float* out, int width, int height, float sigma, DctBlurMode mode,
                               DctBlurKernel kernel)
{
    if (width <= 0 || height <= 0 || !in || !out) {
        return true;
    }
    if (copiesOnly(mode, kernel, sigma)) {
        if (in != out) {
            std::memmove(out, in, static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * sizeof(float));
        }
        return true;
    }
    try {
        return blurContiguousChecked(in, out, width, height, sigma, mode, kernel);
    } catch (const std::bad_alloc&) {
        return false;
    }
}

} // namespace kxengine
