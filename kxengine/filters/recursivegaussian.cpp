// Recursive Gaussian of Young and van Vliet: a causal and an anticausal
// third-order pass per line. The left edge starts from the steady state of
// the first sample; the right and bottom edges take the Triggs-Sdika state
// of the line continued by its last sample, so an edge sees the blur of the
// replicate-extended plane. Single precision below sigma 25, double from
// there on, where float feedback loses too much.
#include <cmath>

#include "kxengine/filters/denormalflush.h"
#include "kxengine/filters/gaussianblur.h"
#include "kxengine/filters/gaussianpaths.h"
#include "kxengine/filters/recursivegaussiankernel.h"

namespace kxengine {

void computeRecursiveGaussianCoefficients(double sigma, double& a1, double& a2, double& a3, double& B,
                                          double (&M)[3][3])
{
    const double q = sigma < 2.5 ? 3.97156 - 4.14554 * std::sqrt(1.0 - 0.26891 * sigma) : 0.98711 * sigma - 0.9633;
    const double q2 = q * q;
    const double q3 = q2 * q;
    const double b0 = 1.57825 + 2.44413 * q + 1.4281 * q2 + 0.422205 * q3;
    const double b1 = 2.44413 * q + 2.85619 * q2 + 1.26661 * q3;
    const double b2 = -(1.4281 * q2 + 1.26661 * q3);
    const double b3 = 0.422205 * q3;
    B = 1.0 - (b1 + b2 + b3) / b0;
    a1 = b1 / b0;
    a2 = b2 / b0;
    a3 = b3 / b0;

    M[0][0] = 1.0 - a3 * a1 - a3 * a3 - a2;
    M[0][1] = (a3 * a1 + a2) * (a3 + a1);
    M[0][2] = (a2 * a3 + a1) * a3;
    M[1][0] = a3 * a2 + a1;
    M[1][1] = (a3 * a1 + a2) * (1.0 - a2);
    M[1][2] = (1.0 - a2 - a1 * a3 - a3 * a3) * a3;
    M[2][0] = a3 * a1 + a2 + a1 * a1 - a2 * a2;
    M[2][1] = a2 * a2 * a3 + a1 * a2 - a1 * a3 * a3 - a3 * a3 * a3 - a2 * a3 + a3;
    M[2][2] = (a2 * a3 + a1) * a3;
}

namespace recursive_detail {

Coefficients coefficientsFor(double sigma)
{
    Coefficients c;
    double m[3][3];
    computeRecursiveGaussianCoefficients(sigma, c.a1, c.a2, c.a3, c.B, m);
    // Triggs-Sdika: with this scale the three anticausal states equal those
    // of the line continued by its last sample to infinity, for both
    // precisions.
    const double scale = 1.0 / ((1.0 + c.a1 - c.a2 + c.a3) * (1.0 + c.a2 + (c.a1 - c.a3) * c.a3));
    for (int r = 0; r < 3; ++r) {
        for (int k = 0; k < 3; ++k) {
            c.M[r][k] = m[r][k] * scale;
        }
    }
    return c;
}

FloatTaps floatTaps(const Coefficients& c)
{
    const float a1 = static_cast<float>(c.a1);
    const float a2 = static_cast<float>(c.a2);
    const float a3 = static_cast<float>(c.a3);
    // The gain is B / (1 - a1 - a2 - a3): at large sigma B is small, and
    // rounding the a's alone would move the gain of a flat line by 1e-4.
    // B completes the rounded a's to 1 instead.
    const double b = 1.0 - (static_cast<double>(a1) + static_cast<double>(a2) + static_cast<double>(a3));
    FloatTaps t;
    t.B = F2V(static_cast<float>(b));
    t.a1 = F2V(a1);
    t.a2 = F2V(a2);
    t.a3 = F2V(a3);
    for (int r = 0; r < 3; ++r) {
        for (int k = 0; k < 3; ++k) {
            t.M[r][k] = F2V(static_cast<float>(c.M[r][k]));
        }
    }
    return t;
}

DoubleTaps doubleTaps(const Coefficients& c)
{
    const auto splat = [](double v) { return vdouble2{v, v}; };
    DoubleTaps t;
    t.B = splat(c.B);
    t.a1 = splat(c.a1);
    t.a2 = splat(c.a2);
    t.a3 = splat(c.a3);
    for (int r = 0; r < 3; ++r) {
        for (int k = 0; k < 3; ++k) {
            t.M[r][k] = splat(c.M[r][k]);
        }
    }
    return t;
}

} // namespace recursive_detail

namespace {

bool isEmpty(const void* src, const void* dst, int width, int height)
{
    return !src || !dst || width < 1 || height < 1;
}

} // namespace

namespace gaussian_detail {

void recursiveColumnsFloat(const float* const* src, float** dst, const float* const* divisor, int width,
                           int height, float sigma, ColumnOutput output)
{
    if (isEmpty(src, dst, width, height) || (output == ColumnOutput::Divide && !divisor)) {
        return;
    }
    const ScopedDenormalFlush flush;
    using namespace recursive_detail;
    columnsFloat(src, dst, divisor, width, height, floatTaps(coefficientsFor(sigma)), output);
}

void recursiveRowsDouble(const float* const* src, float** dst, int width, int height, double sigma)
{
    if (isEmpty(src, dst, width, height)) {
        return;
    }
    const ScopedDenormalFlush flush;
    using namespace recursive_detail;
    rowsDouble(src, dst, width, height, doubleTaps(coefficientsFor(sigma)));
}

} // namespace gaussian_detail

void recursiveGaussianHorizontal(const float* const* src, float** dst, int width, int height, float sigma)
{
    if (isEmpty(src, dst, width, height)) {
        return;
    }
    const ScopedDenormalFlush flush;
    using namespace recursive_detail;
    rowsFloat(src, dst, width, height, floatTaps(coefficientsFor(sigma)));
}

void recursiveGaussianVerticalCombine(const float* const* src, float** dst, int width, int height, float sigma)
{
    gaussian_detail::recursiveColumnsFloat(src, dst, nullptr, width, height, sigma,
                                           gaussian_detail::ColumnOutput::Multiply);
}

void recursiveGaussianVertical(const float* const* src, float** dst, int width, int height, double sigma)
{
    if (isEmpty(src, dst, width, height)) {
        return;
    }
    const ScopedDenormalFlush flush;
    using namespace recursive_detail;
    columnsDouble(src, dst, width, height, doubleTaps(coefficientsFor(sigma)));
}

} // namespace kxengine
