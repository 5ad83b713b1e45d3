// Edge-strength map: smoothing kernel by radius, border band, ratio of the
// smoothed to the own magnitude against a running maximum.
#include "kxengine/wavelets/edgestrengthmap.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace kxengine {

namespace {

// 3 x 3 weights: centre, edge neighbours, corners.
struct Kernel3 {
    float centre, edge, corner;
};

// 5 x 5 weights by offset class: (0,0), (1,0), (1,1), (2,0), (2,1), (2,2).
struct Kernel5 {
    float w[6];
};

// Multiplied by the 1, 4, 4, 4, 8 and 4 pixels of the six offset classes, either set adds up to
// about 1, so a flat area keeps its value when smoothed.
constexpr Kernel5 kNarrow5 = {{0.1327425f, 0.088495f, 0.061946496f, 0.0265485f, 0.017699f, 0.00442475f}};
constexpr Kernel5 kWide5 = {{0.0943395f, 0.0754716f, 0.0566037f, 0.0314465f, 0.0251572f, 0.0125786f}};

Kernel3 kernel3For(float radius)
{
    if (radius < 30.f) {
        return {0.5228067f, 0.09999995f, 0.019298235f};
    }
    if (radius < 50.f) {
        return {0.24971883f, 0.12499956f, 0.0625683f};
    }
    return {0.18534175f, 0.12260126f, 0.08106021f};
}

// Sign and axis order drop out: (-2, 1) and (1, 2) both have hi 2 and lo 1 and share class 4.
inline int offsetClass(int dx, int dy)
{
    const int a = std::abs(dx), b = std::abs(dy);
    const int hi = std::max(a, b), lo = std::min(a, b);
    return hi == 0 ? 0 : hi == 1 ? (lo == 0 ? 1 : 2) : (lo == 0 ? 3 : lo == 1 ? 4 : 5);
}

void smooth3(const float* detail, float* const* scratch, int width, int height, const Kernel3& k)
{
    for (int y = 1; y < height - 1; ++y) {
        const float* up = detail + static_cast<std::size_t>(y - 1) * width;
        const float* mid = up + width;
        const float* down = mid + width;
        for (int x = 1; x < width - 1; ++x) {
            scratch[y][x] = k.centre * mid[x] + k.edge * (up[x] + down[x] + mid[x - 1] + mid[x + 1]) +
                            k.corner * (up[x - 1] + up[x + 1] + down[x - 1] + down[x + 1]);
        }
    }
}

void smooth5(const float* detail, float* const* scratch, int width, int height, const Kernel5& k)
{
    for (int y = 2; y < height - 2; ++y) {
        for (int x = 2; x < width - 2; ++x) {
            float sum = 0.f;
            for (int dy = -2; dy <= 2; ++dy) {
                const float* row = detail + static_cast<std::size_t>(y + dy) * width;
                for (int dx = -2; dx <= 2; ++dx) {
                    sum += k.w[offsetClass(dx, dy)] * row[x + dx];
                }
            }
            scratch[y][x] = sum;
        }
    }
}

} // namespace

void buildEdgeStrengthMap(const float* detail, float sensitivity, float radius, float* out, int level, int width,
                          int height, float limitFactor, float& runningMaximum, float* const* scratch)
{
    if (width < 1 || height < 1) {
        return;
    }
    const std::size_t n = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    // Must equal the reach of the kernel that ran: the smoothing leaves that outer band of scratch
    // unwritten, and the ratio loop below has to stay off it.
    int border;
    if (radius < 75.f) {
        border = 1;
        smooth3(detail, scratch, width, height, kernel3For(radius));
    } else if (level < 2) {
        // This exit skips the border fill and leaves runningMaximum as it came in, so the band is
        // 0 here too.
        std::fill(out, out + n, 0.f);
        return;
    } else {
        border = 2;
        smooth5(detail, scratch, width, height, radius < 85.f ? kNarrow5 : kWide5);
    }
    for (int y = 0; y < height; ++y) {
        float* row = out + static_cast<std::size_t>(y) * width;
        if (y < border || y >= height - border) {
            std::fill(row, row + width, 1.f);
            continue;
        }
        // The min and max keep both fills inside the row when the plane is narrower than the
        // border.
        std::fill(row, row + std::min(border, width), 1.f);
        std::fill(row + std::max(0, width - border), row + width, 1.f);
    }
    const float a = sensitivity;
    const float cap = 1.5f * limitFactor + a / 30.f;
    float R = runningMaximum;
    for (int y = border; y < height - border; ++y) {
        const float* v = detail + static_cast<std::size_t>(y) * width;
        float* row = out + static_cast<std::size_t>(y) * width;
        for (int x = border; x < width - border; ++x) {
            // The floor of 40 avoids a division by zero and keeps tiny coefficients from giving
            // huge ratios: a smoothed 20 over an own value of 10 gives 20 / 40 = 0.5.
            const float ratio = std::min(std::fabs(scratch[y][x]) / std::max(40.f, std::fabs(v[x])), cap);
            R = std::max(R, ratio);
            // R already includes this pixel, so R - ratio is not negative. With R = 2, ratio = 0.5
            // and a = 40 the entry is 2 - 1.5 * 0.4 = 1.4. Because R grows in scan order,
            // splitting or reordering the loop changes the map.
            row[x] = R - (R - ratio) * a / 100.f;
        }
    }
    runningMaximum = R;
}

} // namespace kxengine
