/*
 * Sharpens a lightness plane by adding the difference between a source and its blurred copy,
 * shaped by the threshold and weighted by a mask. One routine applies this directly, in groups of
 * four or pixel by pixel under a gate. The other slides a window of three smoothed source rows
 * down the picture and damps results that leave the local range. Both read and update destination,
 * so it must already hold the lightness to sharpen.
 */
#include "kxengine/tools/unsharpmask.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "kxengine/core/vfloat.h"

namespace kxengine {

namespace {

constexpr float kLargestDifference = 2000.f;
constexpr float kGateLow = 8.f;
constexpr float kGateHigh = 92.f;

// Source smoothed with centre weight 11/27 and neighbour weights 2/27.
inline float smoothedAt(const float* const* source, int i, int j)
{
    // The sum includes the centre, so its weight is 2/27 + 9/27 = 11/27, and all nine weights add
    // up to 1. Rows i - 1 to i + 1 and columns j - 1 to j + 1 must exist.
    float sum = 0.f;
    for (int r = i - 1; r <= i + 1; ++r) {
        sum += source[r][j - 1] + source[r][j] + source[r][j + 1];
    }
    return (2.f / 27.f) * sum + source[i][j] / 3.f;
}

} // namespace

void applyUnsharpMask(float** destination, const float* const* blurred, const float* const* source,
                      const float* const* mask, int W, int H, const SharpeningSettings& settings,
                      const float* const* gate)
{
    const FourPointThreshold<int>& threshold = settings.Threshold;
    const float amount = static_cast<float>(settings.Amount);
    for (int y = 0; y < H; ++y) {
        float* L = destination[y];
        int x = 0;
        // With a gate this loop is skipped and x stays 0, so the loop below takes the whole row.
        if (!gate) {
            // min(|d|, 2000) written as the scalar std::min, so a NaN stays NaN.
            for (; x + 3 < W; x += 4) {
                const vfloat d = LVFU(source[y] + x) - LVFU(blurred[y] + x);
                const vfloat r =
                    threshold.multiplierAt(vminf(F2V(kLargestDifference), vabsf(d)), F2V(amount) * d * F2V(0.01f));
                const vfloat v = LVFU(L + x);
                // In single precision (v + r) - v can differ from r by rounding, so the
                // single-pixel loop uses the same form to match.
                STVFU(L + x, v + ((v + r) - v) * LVFU(mask[y] + x));
            }
        }
        for (; x < W; ++x) {
            // A NaN in the gate fails both comparisons, so that pixel is skipped too.
            if (gate && !(gate[y][x] > kGateLow && gate[y][x] < kGateHigh)) {
                continue;
            }
            const float d = source[y][x] - blurred[y][x];
            const float r = threshold.multiplierAt(std::min(std::fabs(d), kLargestDifference), amount * d * 0.01f);
            L[x] = L[x] + ((L[x] + r) - L[x]) * mask[y][x];
        }
    }
}

void unsharpMaskWithHaloControl(float** destination, const float* const* blurred, const float* const* source,
                                const float* const* mask, int W, int H, const SharpeningSettings& settings)
{
    if (H < 5 || W <= 4) {
        return;
    }
    const float amount = static_cast<float>(settings.Amount) * 0.01f;
    // The share of an overshoot that survives: a HalocontrolAmount of 85 gives 0.15.
    const float keep = static_cast<float>(100 - settings.HalocontrolAmount) * 0.01f;

    // The smoothed rows above, at and below the row being sharpened, each
    // computed once (columns 1 .. W - 2).
    std::vector<float> smoothed(3 * static_cast<std::size_t>(W));
    float* rows[3] = {smoothed.data(), smoothed.data() + W, smoothed.data() + 2 * W};
    auto smoothRow = [&](float* out, int i) {
        for (int j = 1; j < W - 1; ++j) {
            out[j] = smoothedAt(source, i, j);
        }
    };
    smoothRow(rows[0], 1);
    smoothRow(rows[1], 2);

    for (int y = 2; y < H - 2; ++y) {
        // The last y is H - 3, so this smooths row H - 2 at most and reads no further than row H -
        // 1.
        smoothRow(rows[2], y + 1);
        const float* above = rows[0];
        const float* level = rows[1];
        const float* below = rows[2];
        // Range of the two columns before this one: (older, newer).
        float olderMax = 0.f, olderMin = 0.f, newerMax = 0.f, newerMin = 0.f;
        for (int x = 2; x < W - 2; ++x) {
            const float columnMax = std::max({above[x + 1], level[x + 1], below[x + 1]});
            const float columnMin = std::min({above[x + 1], level[x + 1], below[x + 1]});

            const float v = destination[y][x];
            // Including v keeps the current value inside the range, so only the change made by
            // sharpening can be cut.
            const float neighbourMax = std::max({v, columnMax, olderMax, newerMax});
            const float neighbourMin = std::min({v, columnMin, olderMin, newerMin});
            const float d = source[y][x] - blurred[y][x];
            float target = v + settings.Threshold.multiplierAt(std::min(std::fabs(d), kLargestDifference), amount * d);
            if (target > neighbourMax) {
                // With a maximum of 10000, a target of 10400 and keep 0.15, the result is 10060.
                target = neighbourMax + (target - neighbourMax) * keep;
            } else if (target < neighbourMin) {
                target = neighbourMin - keep * (neighbourMin - target);
            }
            destination[y][x] = v + (target - v) * mask[y][x];

            olderMax = newerMax;
            olderMin = newerMin;
            newerMax = columnMax;
            newerMin = columnMin;
        }
        // Only the pointers move: level becomes above, below becomes level, and the oldest buffer
        // is refilled in the next turn.
        std::rotate(rows, rows + 1, rows + 3);
    }
}

} // namespace kxengine
