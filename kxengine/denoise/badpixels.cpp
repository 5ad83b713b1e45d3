// Bad-pixel correction: lightness impulses (found as by impulse noise
// reduction, with a fixed factor) take the similarity-weighted mean of their
// 5 x 5 window, and chroma outliers against a smoothed reference take the
// departure-weighted mean of their square window unless that mean is too
// saturated. On Lab (engine units, in place) and on the appearance picture
// (lightness sh, chroma C and hue h in degrees).
#include <algorithm>
#include <array>
#include <cmath>

#include "kxengine/core/appearanceplanes.h"
#include "kxengine/core/contiguousrows2d.h"
#include "kxengine/core/fastmath.h"
#include "kxengine/core/labplanes.h"
#include "kxengine/denoise/appearancechroma.h"
#include "kxengine/denoise/chromaoutliers.h"
#include "kxengine/denoise/impulsenoisefilter.h"
#include "kxengine/filters/gaussianblur.h"
#include "kxengine/ops/imageops.h"

namespace kxengine {

namespace {

constexpr int kLightnessReach = 2;
// 4.5 / 24: an impulse stands out 4.5 times the window's mean magnitude.
constexpr float kLightnessFactor = 0.1875f;

// Every flagged pixel from the unflagged ones of its 5 x 5 window, weighted
// by lightness similarity, or their plain mean when the weights vanish.
void replaceLightnessImpulses(float** L, const unsigned char* const* flags, int W, int H)
{
    for (int i = 0; i < H; ++i) {
        for (int j = 0; j < W; ++j) {
            if (!flags[i][j]) {
                continue;
            }
            const float centre = L[i][j];
            float weights = 0.f, weighted = 0.f, plain = 0.f;
            int count = 0;
            for (int r = std::max(0, i - kLightnessReach); r <= std::min(H - 1, i + kLightnessReach); ++r) {
                for (int c = std::max(0, j - kLightnessReach); c <= std::min(W - 1, j + kLightnessReach); ++c) {
                    if (flags[r][c]) {
                        continue;
                    }
                    const float d = L[r][c] - centre;
                    const float w = 1.f / (d * d + 1.f);
                    weights += w;
                    weighted += w * L[r][c];
                    plain += L[r][c];
                    ++count;
                }
            }
            if (weights > 0.f) {
                L[i][j] = weighted / weights;
            } else if (count > 0) {
                L[i][j] = plain / static_cast<float>(count);
            }
        }
    }
}

// The lightness pass, only for a radius of 0.5 or more; lowPass is scratch.
void lightnessPass(float** L, float** lowPass, int W, int H, double radius)
{
    if (!(radius >= 0.5)) {
        return;
    }
    ImpulseFlags flags(W, H);
    gaussianFilterPlane(L, lowPass, W, H, 0.5 * radius);
    highPassMagnitude(L, lowPass, W, H);
    detectImpulses(lowPass, W, H, kLightnessFactor, flags.rows());
    replaceLightnessImpulses(L, flags.rows(), W, H);
}

// Departures of (a, b) from the reference into weights; false, with the
// weights undefined, when the mean departure is not above 0. limit: the
// weight below which a pixel is an outlier.
bool outlierWeights(const float* const* a, const float* const* b, const float* const* refA,
                    const float* const* refB, float** weights, int W, int H, int threshold, float& limit)
{
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            const float da = a[y][x] - refA[y][x];
            const float db = b[y][x] - refB[y][x];
            weights[y][x] = da * da + db * db;
        }
    }
    const double mean = planeMean(weights, W, H);
    if (!(mean > 0.0)) {
        return false;
    }
    const float m = static_cast<float>(mean);
    departuresToWeights(weights, W, H, m);
    limit = 1.f / (static_cast<float>(threshold) * m / 33.f + m);
    return true;
}

// The Lab chroma pass's correction of one pixel, when the weighted mean of
// its window stays below the chroma limit.
inline bool acceptedMean(const WindowSums& s, float limitSquared)
{
    return s.a * s.a + s.b * s.b < s.weight * s.weight * limitSquared;
}

// In raster order and in place; the interior columns in groups of four
// whose window sums are all taken before any of them is written, the rest
// one at a time.
void correctLabOutliers(float** a, float** b, const float* const* weights, int W, int H, float limit, int reach,
                        float limitSquared)
{
    const auto single = [&](int i, int j) {
        if (weights[i][j] < limit) {
            const WindowSums s = windowSums(weights, a, b, i, j, reach, W, H);
            if (acceptedMean(s, limitSquared)) {
                a[i][j] = s.a / s.weight;
                b[i][j] = s.b / s.weight;
            }
        }
    };
    const int groupStart = reach + 1;
    const int groupEnd = W - reach - 2; // last column a group may hold
    for (int i = 0; i < H; ++i) {
        int j = 0;
        for (; j < std::min(groupStart, W); ++j) {
            single(i, j);
        }
        for (; j + 3 <= groupEnd; j += 4) {
            std::array<WindowSums, 4> sums;
            for (int k = 0; k < 4; ++k) {
                sums[static_cast<std::size_t>(k)] = windowSums(weights, a, b, i, j + k, reach, W, H);
            }
            for (int k = 0; k < 4; ++k) {
                const WindowSums& s = sums[static_cast<std::size_t>(k)];
                if (weights[i][j + k] < limit && acceptedMean(s, limitSquared)) {
                    a[i][j + k] = s.a / s.weight;
                    b[i][j + k] = s.b / s.weight;
                }
            }
        }
        for (; j < W; ++j) {
            single(i, j);
        }
    }
}

// The exact median of nine values (insertion sort: no undefined order for
// NaN).
float medianOfNine(std::array<float, 9> v)
{
    for (std::size_t i = 1; i < v.size(); ++i) {
        for (std::size_t k = i; k > 0 && v[k] < v[k - 1]; --k) {
            std::swap(v[k], v[k - 1]);
        }
    }
    return v[4];
}

// A tap two samples away, mirrored at the edge and kept inside the plane.
inline int tapBefore(int i, int size) { return std::min(i < 2 ? i + 2 : i - 2, size - 1); }
inline int tapAfter(int i, int size) { return std::max(i >= size - 2 ? i - 2 : i + 2, 0); }

// The median of the nine samples at rows and columns -2, 0, +2.
void spacedMedian(const float* const* plane, float** out, int W, int H)
{
    for (int i = 0; i < H; ++i) {
        const int rows[3] = {tapBefore(i, H), i, tapAfter(i, H)};
        for (int j = 0; j < W; ++j) {
            const int cols[3] = {tapBefore(j, W), j, tapAfter(j, W)};
            std::array<float, 9> v;
            for (int r = 0; r < 3; ++r) {
                for (int c = 0; c < 3; ++c) {
                    v[static_cast<std::size_t>(3 * r + c)] = plane[rows[r]][cols[c]];
                }
            }
            out[i][j] = medianOfNine(v);
        }
    }
}

} // namespace

void ImageOps::removeBadPixelsLab(LabPlanes* lab, double radius, int threshold, float chromaLimit)
{
    const int W = lab->width;
    const int H = lab->height;
    if (!(radius >= 0.25) || W < 1 || H < 1) {
        return;
    }
    ContiguousRows2D referenceA(W, H);
    ContiguousRows2D referenceB(W, H);
    ContiguousRows2D weights(W, H);

    lightnessPass(lab->L, referenceA.rows, W, H, radius);

    gaussianFilterPlane(lab->a, referenceA.rows, W, H, radius);
    gaussianFilterPlane(lab->b, referenceB.rows, W, H, radius);
    float limit = 0.f;
    if (!outlierWeights(lab->a, lab->b, referenceA.rows, referenceB.rows, weights.rows, W, H, threshold, limit)) {
        return;
    }
    const float chroma = 327.68f * chromaLimit;
    correctLabOutliers(lab->a, lab->b, weights.rows, W, H, limit, chromaWindowReach(radius, W, H), chroma * chroma);
}

void ImageOps::removeBadPixelsAppearance(AppearancePlanes* appearance, double radius, int threshold,
                                         int referenceMode, float chromaLimit, bool chromaPass)
{
    const int W = appearance->width;
    const int H = appearance->height;
    if ((referenceMode == 2 && !(radius >= 0.25)) || W < 1 || H < 1) {
        return;
    }
    ContiguousRows2D reference(W, H);
    lightnessPass(appearance->sh, reference.rows, W, H, radius);
    // Only the median and the Gaussian define a chroma reference.
    if (!chromaPass || (referenceMode != 1 && referenceMode != 2)) {
        return;
    }

    ContiguousRows2D across(W, H);
    ContiguousRows2D along(W, H);
    ContiguousRows2D referenceB(W, H);
    ContiguousRows2D weights(W, H);
    chromaToCartesian(appearance->C, appearance->h, across.rows, along.rows, W, H);
    if (referenceMode == 2) {
        gaussianFilterPlane(across.rows, reference.rows, W, H, radius);
        gaussianFilterPlane(along.rows, referenceB.rows, W, H, radius);
    } else {
        spacedMedian(across.rows, reference.rows, W, H);
        spacedMedian(along.rows, referenceB.rows, W, H);
    }
    float limit = 0.f;
    if (!outlierWeights(across.rows, along.rows, reference.rows, referenceB.rows, weights.rows, W, H, threshold,
                        limit)) {
        return;
    }
    const int reach = chromaWindowReach(radius, W, H);
    // a' and b' are never changed: only the corrected pixels' C and h are.
    for (int i = 0; i < H; ++i) {
        for (int j = 0; j < W; ++j) {
            if (!(weights.rows[i][j] < limit)) {
                continue;
            }
            const WindowSums s = windowSums(weights.rows, across.rows, along.rows, i, j, reach, W, H);
            const float a = s.a / s.weight;
            const float b = s.b / s.weight;
            const float magnitude = std::sqrt(a * a + b * b);
            if (chromaLimit > magnitude) {
                appearance->h[i][j] = fastAtan2f(b, a) / kRadiansPerDegree;
                appearance->C[i][j] = magnitude;
            }
        }
    }
}

} // namespace kxengine
