// Dark channels, ambient light and the peak normalisation of haze removal.
#include "kxengine/tools/hazesteps.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <utility>
#include <vector>

#include "kxengine/core/imagefloat.h"
#include "kxengine/filters/guidedfilter.h"

namespace kxengine {

namespace {

// Supplies the plane-wide steps of haze removal, with no state kept between calls. The picture is
// first divided by its peak, and the returned peak is what scaleImageChannels needs to undo that.
// Smoothed copies give a dark plane of 2 x 2 minima, from which the ambient light is measured. The
// tile transmission divides by that ambient light, so it has to come last.
constexpr float kSmoothingEpsilon = 0.1f;
// The 95 % selections of the ambient estimate.
constexpr double kHaziestShare = 0.95;
constexpr float kDarkSampleCeiling = 0.99999f;
// The max distance of a threshold of 0 (whose logarithm is not finite).
constexpr float kDistanceOfBlack = 44.361419677734375f;

float** planeRows(Imagefloat* image, int c)
{
    return c == 0 ? image->r.ptrs : c == 1 ? image->g.ptrs : image->b.ptrs;
}

// The element at floor(0.95 n) of values in ascending order (a selection).
float haziestShare(std::vector<float>& values)
{
    // Callers must pass at least one value: for 50 values the index is 47 and for one it is 0, but
    // an empty vector has no element to return. The selection reorders the vector.
    const std::size_t index = static_cast<std::size_t>(kHaziestShare * static_cast<double>(values.size()));
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(index), values.end());
    return values[index];
}

// Rounds up, so a cut-off cell at the edge counts: 601 pixels in cells of 2 make 301.
int cellCount(int size, int cell) { return (size + cell - 1) / cell; }

} // namespace

float normaliseImageByPeak(Imagefloat* image)
{
    const int W = image->getWidth();
    const int H = image->getHeight();
    if (W < 1 || H < 1) {
        return 65535.f;
    }
    float largest = 0.f;
    for (int c = 0; c < 3; ++c) {
        float** rows = planeRows(image, c);
        for (int y = 0; y < H; ++y) {
            for (int x = 0; x < W; ++x) {
                largest = std::max(largest, rows[y][x]);
            }
        }
    }
    // A largest sample of 40000 gives a peak of 80000 and ends up at 0.5, while 20000 falls under
    // the lower limit, gives 65535 and ends up near 0.305.
    const float peak = std::max(2.f * largest, 65535.f);
    for (int c = 0; c < 3; ++c) {
        float** rows = planeRows(image, c);
        for (int y = 0; y < H; ++y) {
            for (int x = 0; x < W; ++x) {
                rows[y][x] /= peak;
            }
        }
    }
    return peak;
}

void scaleImageChannels(Imagefloat* image, float factor)
{
    // The caller's peak is 1 until the picture has been divided, so an early failure leads here
    // with nothing to undo. The negated test also turns away NaN.
    if (!(factor > 0.f) || factor == 1.f) {
        return;
    }
    const int W = image->getWidth();
    const int H = image->getHeight();
    for (int c = 0; c < 3; ++c) {
        float** rows = planeRows(image, c);
        for (int y = 0; y < H; ++y) {
            for (int x = 0; x < W; ++x) {
                rows[y][x] *= factor;
            }
        }
    }
}

void hazeSmoothChannels(Imagefloat* image, array2D<float>& outR, array2D<float>& outG, array2D<float>& outB,
                        int radius)
{
    const int W = image->getWidth();
    const int H = image->getHeight();
    array2D<float>* outputs[3] = {&outR, &outG, &outB};
    for (int c = 0; c < 3; ++c) {
        // The view is both guide and input, so each channel is smoothed along its own edges, and
        // the result goes to a separate plane.
        const array2D<float> view(W, H, planeRows(image, c), ARRAY2D_SHARE_ROWS);
        guidedFilterPlane(view, view, *outputs[c], radius, kSmoothingEpsilon, 0);
    }
}

int hazeDarkChannelFine(const array2D<float>& r, const array2D<float>& g, const array2D<float>& b,
                        array2D<float>& dark)
{
    const int W = static_cast<int>(r.getWidth());
    const int H = static_cast<int>(r.getHeight());
    for (int y = 0; y < H; y += 2) {
        const int yEnd = std::min(y + 2, H);
        for (int x = 0; x < W; x += 2) {
            const int xEnd = std::min(x + 2, W);
            float v = r[y][x];
            for (int i = y; i < yEnd; ++i) {
                for (int j = x; j < xEnd; ++j) {
                    v = std::min({v, r[i][j], g[i][j], b[i][j]});
                }
            }
            for (int i = y; i < yEnd; ++i) {
                std::fill(dark[i] + x, dark[i] + xEnd, v);
            }
        }
    }
    return cellCount(W, 2) * cellCount(H, 2);
}

int hazeDarkChannelPatches(const array2D<float>& r, const array2D<float>& g, const array2D<float>& b,
                           array2D<float>& out, int patch, const HazeAmbient& ambient, float strength)
{
    const int W = static_cast<int>(r.getWidth());
    const int H = static_cast<int>(r.getHeight());
    patch = std::max(patch, 1);
    const array2D<float>* planes[3] = {&r, &g, &b};
    for (int y = 0; y < H; y += patch) {
        const int yEnd = std::min(y + patch, H);
        for (int x = 0; x < W; x += patch) {
            const int xEnd = std::min(x + patch, W);
            float d = 0.f;
            for (int c = 0; c < 3; ++c) {
                const array2D<float>& plane = *planes[c];
                float least = plane[y][x];
                for (int i = y; i < yEnd; ++i) {
                    least = std::min(least, *std::min_element(plane[i] + x, plane[i] + xEnd));
                }
                // ambient must not be 0 here; estimateHaze stops before this call when a component
                // is below 0.01.
                const float share = least / ambient[static_cast<std::size_t>(c)];
                d = c == 0 ? share : std::min(d, share);
            }
            // A share of 0.3 / 0.6 = 0.5 with strength 0.9 gives 1 - 0.45 = 0.55. For a strength
            // within 0 .. 1, the clamp keeps the result between 1 - strength and 1.
            const float value = 1.f - strength * std::clamp(d, 0.f, 1.f);
            // The tile is filled only after all three planes have been read for it, so out may be
            // one of them; estimateHaze passes its smoothed red plane as both.
            for (int i = y; i < yEnd; ++i) {
                std::fill(out[i] + x, out[i] + xEnd, value);
            }
        }
    }
    return cellCount(W, patch) * cellCount(H, patch);
}

float hazeEstimateAmbient(const array2D<float>& r, const array2D<float>& g, const array2D<float>& b,
                          const array2D<float>& dark, int patch, int capacityHint, HazeAmbient& ambient,
                          bool verbose)
{
    const int W = static_cast<int>(dark.getWidth());
    const int H = static_cast<int>(dark.getHeight());
    patch = std::max(patch, 1);
    // Early returns leave these zeros, which the caller takes as no haze.
    ambient = {0.f, 0.f, 0.f};

    std::vector<float> samples;
    for (int y = 0; y < H; y += patch) {
        for (int x = 0; x < W; x += patch) {
            const float v = dark[y][x];
            if (v >= 0.f && v <= kDarkSampleCeiling) {
                samples.push_back(v);
            }
        }
    }
    // No sample to rank (a picture of negative values): no haze to measure.
    if (samples.empty()) {
        return kDistanceOfBlack;
    }
    const float threshold = haziestShare(samples);
    // A threshold of 0.4 gives 1.125 * 0.916 = 1.03. The samples end just below 1, so the
    // logarithm is negative and the distance positive.
    const float distance = threshold > 0.f ? -1.125f * std::log(threshold) : kDistanceOfBlack;

    std::vector<std::pair<int, int>> patches;
    const std::size_t gridPoints = static_cast<std::size_t>(cellCount(W, patch)) * cellCount(H, patch);
    patches.reserve(std::min(gridPoints, static_cast<std::size_t>(std::max(capacityHint, 0))));
    for (int y = 0; y < H; y += patch) {
        for (int x = 0; x < W; x += patch) {
            const float v = dark[y][x];
            // The threshold is itself one of the samples on this same grid, so at least one patch
            // qualifies.
            if (v >= threshold && v >= 0.f && v <= 1.f) {
                patches.emplace_back(x, y);
            }
        }
    }
    if (verbose) {
        std::printf("dehaze: computing ambient light from %zu patches\n", patches.size());
    }

    std::vector<float> brightness;
    for (const auto& [x, y] : patches) {
        for (int i = y; i < std::min(y + patch, H); ++i) {
            for (int j = x; j < std::min(x + patch, W); ++j) {
                brightness.push_back(r[i][j] + g[i][j] + b[i][j]);
            }
        }
    }
    if (brightness.empty()) {
        return distance;
    }
    const float brightest = haziestShare(brightness);

    double sums[3] = {0.0, 0.0, 0.0};
    std::size_t count = 0;
    for (const auto& [x, y] : patches) {
        for (int i = y; i < std::min(y + patch, H); ++i) {
            for (int j = x; j < std::min(x + patch, W); ++j) {
                // The sum is written as in the first pass, so the pixel that supplied brightest
                // passes as well, along with its ties.
                if (r[i][j] + g[i][j] + b[i][j] >= brightest) {
                    sums[0] += r[i][j];
                    sums[1] += g[i][j];
                    sums[2] += b[i][j];
                    ++count;
                }
            }
        }
    }
    const double divisor = count ? static_cast<double>(count) : 1.0;
    for (std::size_t c = 0; c < 3; ++c) {
        ambient[c] = static_cast<float>(sums[c] / divisor);
    }
    return distance;
}

} // namespace kxengine
