// The shared pieces of bad-pixel correction and defringe (see the header).
#include "kxengine/denoise/chromaoutliers.h"

#include <algorithm>
#include <cmath>

namespace kxengine {

// The reach stays in double until it is capped at the longer side, because converting a huge or
// infinite value to int is undefined.
int chromaWindowReach(double radius, int W, int H)
{
    const double reach = std::ceil(2.0 * radius);
    // Negated so that a NaN radius lands here too; a radius of 0.7 passes with ceil(1.4) = 2, a 5
    // x 5 window.
    if (!(reach > 0.0)) {
        return 0;
    }
    // A window wider than the picture covers it whole.
    return static_cast<int>(std::min(reach, static_cast<double>(std::max(W, H))));
}

double planeMean(const float* const* plane, int W, int H)
{
    double sum = 0.0;
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            sum += plane[y][x];
        }
    }
    return sum / (static_cast<double>(W) * static_cast<double>(H));
}

// Overwrites the departures, so their mean must be taken first, and it must be above 0 or a pixel
// without departure divides by zero.
void departuresToWeights(float** plane, int W, int H, float mean)
{
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            plane[y][x] = 1.f / (plane[y][x] + mean);
        }
    }
}

WindowSums windowSums(const float* const* weight, const float* const* a, const float* const* b, int i, int j,
                      int reach, int W, int H)
{
    WindowSums s;
    // Both limits are inclusive: j = 1 with reach 2 gives columns 0 to 3.
    const int c0 = std::max(0, j - reach);
    const int c1 = std::min(W - 1, j + reach);
    for (int r = std::max(0, i - reach); r <= std::min(H - 1, i + reach); ++r) {
        for (int c = c0; c <= c1; ++c) {
            const float w = weight[r][c];
            s.weight += w;
            s.a += w * a[r][c];
            s.b += w * b[r][c];
        }
    }
    return s;
}

} // namespace kxengine
