#include "kxengine/tools/unsharpmask.h"

#include <algorithm>
#include <cmath>

namespace kxengine {

namespace {

constexpr float kLargestDifference = 2000.f;
constexpr float kGateLow = 8.f;
constexpr float kGateHigh = 92.f;

// Source smoothed with centre weight 11/27 and neighbour weights 2/27.
inline float smoothedAt(const float* const* source, int i, int j)
{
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
    const float amount = static_cast<float>(settings.Amount);
    for (int y = 0; y < H; ++y) {
        float* L = destination[y];
        for (int x = 0; x < W; ++x) {
            if (gate && !(gate[y][x] > kGateLow && gate[y][x] < kGateHigh)) {
                continue;
            }
            const float d = source[y][x] - blurred[y][x];
            const float r = settings.Threshold.multiplierAt(std::min(std::fabs(d), kLargestDifference),
                                                            amount * d * 0.01f);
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
    const float keep = static_cast<float>(100 - settings.HalocontrolAmount) * 0.01f;
    for (int y = 2; y < H - 2; ++y) {
        // Range of the two columns before this one: (older, newer).
        float olderMax = 0.f, olderMin = 0.f, newerMax = 0.f, newerMin = 0.f;
        for (int x = 2; x < W - 2; ++x) {
            const float above = smoothedAt(source, y - 1, x + 1);
            const float level = smoothedAt(source, y, x + 1);
            const float below = smoothedAt(source, y + 1, x + 1);
            const float columnMax = std::max({above, level, below});
            const float columnMin = std::min({above, level, below});

            const float v = destination[y][x];
            const float neighbourMax = std::max({v, columnMax, olderMax, newerMax});
            const float neighbourMin = std::min({v, columnMin, olderMin, newerMin});
            const float d = source[y][x] - blurred[y][x];
            float target = v + settings.Threshold.multiplierAt(std::min(std::fabs(d), kLargestDifference), amount * d);
            if (target > neighbourMax) {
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
    }
}

} // namespace kxengine
