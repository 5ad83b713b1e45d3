// The Lanczos-3 kernel of the resamplers and the window of one output
// index: which source samples it reads and their normalised weights. Single
// precision throughout, so every caller gets the same weights.
#pragma once

#include <cmath>

namespace kxengine {
namespace lanczos {

// sin(x) by reduction to the nearest multiple of pi (pi in four parts) and an
// odd polynomial of degree 9; close to a few units in the last place on the
// kernel's range.
inline float fastSin(float x)
{
    const float q = std::rint(x * 0.31830988618f);
    x = x - q * 3.140625f;
    x = x - q * 0.000965118408203125f;
    x = x - q * 2.5331974e-6f;
    x = x - q * 1.9841873e-9f;
    const float x2 = x * x;
    const float p = x + x * x2 * (-0.16666660f + x2 * (0.0083330786f + x2 * (-0.00019810691f + x2 * 2.6083160e-6f)));
    // Odd multiples of pi flip the sign.
    return (static_cast<long>(q) & 1) ? -p : p;
}

// L(t) = 3 sin(pi t) sin(pi t / 3) / (pi t)^2 on |t| <= 3.
inline float kernel(float t)
{
    const float t2 = t * t;
    if (t2 < 1e-6f) {
        return 1.f;
    }
    if (t2 > 9.f) {
        return 0.f;
    }
    const float pt = 3.14159265358979f * t;
    return 3.f * fastSin(pt) * fastSin(pt / 3.f) / (pt * pt);
}

// Kernel scale and tap count of a resampling by scale: enlarging keeps the
// kernel at source pixels, shrinking stretches it to destination pixels.
struct Footprint {
    float kernelScale;
    int taps;
};

inline Footprint footprint(float scale)
{
    if (scale > 1.f) {
        return {1.f, 7};
    }
    return {scale, static_cast<int>(6.f / scale) + 1};
}

// The window of output index i along an axis of sourceLength samples:
// [start, end) and end - start weights written to weights, which holds at
// least capacity floats. Returns end - start (0 for an empty window).
inline int window(int i, float inverseScale, float kernelScale, int sourceLength, int capacity, int& start,
                  float* weights)
{
    const float centre = (static_cast<float>(i) + 0.5f) * inverseScale - 0.5f;
    const float reach = 3.f / kernelScale;
    int first = static_cast<int>(std::floor(centre - reach)) + 1;
    if (first < 0) {
        first = 0;
    }
    int end = static_cast<int>(std::floor(centre + reach)) + 1;
    if (end > sourceLength) {
        end = sourceLength;
    }
    // Rounding of the two ends can widen a window by one sample; the taps
    // past the capacity lie on the kernel's zero.
    if (end - first > capacity) {
        end = first + capacity;
    }
    start = first;
    if (end <= first) {
        return 0;
    }
    float sum = 0.f;
    for (int j = first; j < end; ++j) {
        const float w = kernel((centre - static_cast<float>(j)) * kernelScale);
        weights[j - first] = w;
        sum += w;
    }
    for (int j = 0; j < end - first; ++j) {
        weights[j] /= sum;
    }
    return end - first;
}

} // namespace lanczos
} // namespace kxengine
