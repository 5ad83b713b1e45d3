// Gaussian blur dispatcher: picks the method from sigma and the mode, and
// the box approximation (three to six box blurs whose variances add up to
// sigma squared). Float planes of any range.
#include "kxengine/filters/gaussianblur.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "kxengine/filters/boxblur.h"
#include "kxengine/filters/gaussianpaths.h"

namespace kxengine {

namespace {

void copyPlane(const float* const* src, float** dst, int width, int height)
{
    for (int y = 0; y < height; ++y) {
        if (src[y] != dst[y]) {
            std::memcpy(dst[y], src[y], sizeof(float) * static_cast<std::size_t>(width));
        }
    }
}

// Box widths d(n) = sqrt(12 sigma^2 / n + 1) for n boxes; the smallest n
// (at least 1) whose d fits the plane sets the width, and at most six boxes
// are run. Past six boxes the width keeps shrinking until it fits, so a
// plane one sample wide or high, where no width above 1 fits, takes the
// limit 1 instead of searching forever.
double fittedBoxWidth(double s2, int limit, int& n)
{
    const auto width = [s2](double boxes) { return std::sqrt(s2 / boxes + 1.0); };
    n = 1;
    double d = width(1);
    while (d > limit && n < 6) {
        ++n;
        d = width(n);
    }
    if (d <= limit) {
        return d;
    }
    if (limit <= 1 || std::isinf(s2)) {
        return limit;
    }
    // The first k >= 7 with d(k) <= limit, from the closed form; the steps
    // around it settle rounding.
    const double l2 = static_cast<double>(limit) * limit - 1.0;
    double k = std::max(7.0, std::ceil(s2 / l2));
    for (int i = 0; i < 4 && width(k) > limit; ++i) {
        k += 1.0;
    }
    for (int i = 0; i < 4 && k > 7.0 && width(k - 1.0) <= limit; ++i) {
        k -= 1.0;
    }
    return std::min(width(k), static_cast<double>(limit));
}

void boxApproximation(const float* const* src, float** dst, int width, int height, double sigma)
{
    const double s2 = 12.0 * sigma * sigma;
    int n = 1;
    double d = fittedBoxWidth(s2, std::min(width, height), n);
    if (n <= 2) {
        n = 3;
        d = std::sqrt(s2 / 3.0 + 1.0);
    }
    int wl = static_cast<int>(d); // d <= the plane's smaller side
    if (wl % 2 == 0) {
        --wl;
    }
    const double wd = wl;
    const double m = std::round((s2 - n * wd * wd - 4.0 * n * wd - 3.0 * n) / (-4.0 * wd - 4.0));
    for (int i = 0; i < n; ++i) {
        // wl is odd: (wl - 1) / 2 and (wl + 1) / 2 without overflow.
        const int radius = i < m ? wl / 2 : wl / 2 + 1;
        if (i == 0) {
            boxAveragePlane(src, dst, radius, width, height);
        } else {
            boxAveragePlane(dst, dst, radius, width, height);
        }
    }
}

} // namespace

void gaussianFilterPlane(float** src, float** dst, int width, int height, double sigma, bool boxApproximation,
                         GaussianFilterMode mode, const float* const* divisor)
{
    if (!src || !dst || width < 1 || height < 1) {
        return;
    }
    if (!std::isfinite(sigma)) {
        copyPlane(src, dst, width, height);
        return;
    }
    if (boxApproximation) {
        ::kxengine::boxApproximation(src, dst, width, height, sigma);
        return;
    }
    if (sigma < 0.25) {
        copyPlane(src, dst, width, height);
        return;
    }
    const bool samePlane = src == dst || src[0] == dst[0];
    if (sigma < 0.6) {
        if (samePlane) {
            gaussian_detail::gaussian3x3InPlace(dst, width, height, sigma);
        } else {
            gaussian_detail::gaussian3x3(src, dst, width, height, sigma, mode, divisor);
        }
        return;
    }

    using gaussian_detail::ColumnOutput;
    if (sigma < 25.0) {
        const float s = static_cast<float>(sigma);
        const bool kernel5 = !samePlane && sigma <= 0.84;
        const bool kernel7 = !samePlane && sigma > 0.84 && sigma <= 1.15;
        switch (mode) {
        case GaussianFilterMode::Plain:
            recursiveGaussianHorizontal(src, dst, width, height, s);
            gaussian_detail::recursiveColumnsFloat(dst, dst, nullptr, width, height, s, ColumnOutput::Plain);
            break;
        case GaussianFilterMode::Multiply:
            if (kernel5 || kernel7) {
                gaussian_detail::gaussianCircularKernel(src, dst, width, height, s, kernel7, mode, nullptr);
            } else {
                recursiveGaussianHorizontal(src, src, width, height, s);
                recursiveGaussianVerticalCombine(src, dst, width, height, s);
            }
            break;
        case GaussianFilterMode::Divide:
            if (!divisor) {
                break;
            }
            if (kernel5 || kernel7) {
                gaussian_detail::gaussianCircularKernel(src, dst, width, height, s, kernel7, mode, divisor);
            } else {
                recursiveGaussianHorizontal(src, dst, width, height, s);
                gaussian_detail::recursiveColumnsFloat(dst, dst, divisor, width, height, s, ColumnOutput::Divide);
            }
            break;
        }
        return;
    }

    gaussian_detail::recursiveRowsDouble(src, dst, width, height, sigma);
    recursiveGaussianVertical(dst, dst, width, height, sigma);
}

} // namespace kxengine
