/*
 * Turns local luminance differences into a per-pixel weight plane, then smooths it.
 * contrastBlendMask settles the threshold first, because the slope of the logistic curve derives
 * from it, then weights the interior row by row, fills the two-pixel border and blurs in place.
 * The automatic threshold comes from a coarse-to-fine tile search whose winner is measured with
 * the same contrast and weight functions as the mask, so both work on one scale. A threshold of 0
 * is the signal between search and mask that no tile was accepted.
 */
#include "kxengine/filters/contrastmask.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <vector>

#include "kxengine/core/fastmath.h"
#include "kxengine/core/laneforms.h"
#include "kxengine/core/vfloat.h"
#include "kxengine/filters/denormalflush.h"
#include "kxengine/filters/gaussianblur.h"
#include "kxengine/filters/tilestatistics.h"

namespace kxengine {

namespace {

constexpr float kContrastScale = 25.f / 131072.f;
constexpr float kBlurSigma = 2.0f;

// Automatic threshold: tile sizes and spacings, accepted means, ratios.
constexpr int kCoarseTile = 80;
constexpr int kFineTile = 40;
constexpr int kFineStep = 10;
// Equal to kFineStep, so the refinement window reaches the neighbouring grid positions on every
// side and leaves no gap between them.
constexpr int kRefineReach = 10;
constexpr float kLowestMean = 2000.f;
constexpr float kHighestMean = 20000.f;
constexpr float kLowestRatio = 0.5f;
constexpr float kCoarseAccept = 1.0f;
constexpr float kFineAccept = 8.0f;

// One source for both forms: every lane runs the scalar operations.
using namespace lanes;

// A ramp of 100 per column gives dx1 = 200 and dx2 = 400, so the root is about 447 and the
// contrast about 0.085.
template <typename V>
inline V localContrast(const float* const* L, int y, int x)
{
    const V tag{};
    const V dx1 = load(L[y] + x + 1, tag) - load(L[y] + x - 1, tag);
    const V dy1 = load(L[y + 1] + x, tag) - load(L[y - 1] + x, tag);
    const V dx2 = load(L[y] + x + 2, tag) - load(L[y] + x - 2, tag);
    const V dy2 = load(L[y + 2] + x, tag) - load(L[y - 2] + x, tag);
    return splat(kContrastScale, tag) * laneSqrt(dx1 * dx1 + dy1 * dy1 + dx2 * dx2 + dy2 * dy2);
}

template <typename V>
inline V logisticWeight(V c, float slope)
{
    const V one = splat(1.f, c);
    // With a threshold of 0.2 the slope is 80: c = 0.1 gives 1 / (1 + exp(8)), about 0.0003, and c
    // = 0.3 gives about 0.9997.
    return one / (one + fastExpf(splat(16.f, c) - splat(slope, c) * c));
}

struct BestTile {
    float ratio = std::numeric_limits<float>::infinity();
    int top = 0;
    int left = 0;
};

// +inf for a tile too dark, too bright or too uniform to judge contrast by.
float tileRatio(const float* const* L, int top, int left, int size)
{
    const float mean = meanOfTile(L, top, left, size);
    if (mean < kLowestMean || mean > kHighestMean) {
        return std::numeric_limits<float>::infinity();
    }
    const float ratio = varianceOfTile(L, top, left, size, mean);
    return ratio < kLowestRatio ? std::numeric_limits<float>::infinity() : ratio;
}

// Row by row, left to right; only a strictly smaller ratio replaces.
void consider(BestTile& best, const float* const* L, int top, int left, int size)
{
    const float ratio = tileRatio(L, top, left, size);
    // A rejected tile's infinity is not below the initial infinity, and a NaN ratio fails the
    // comparison too, so neither becomes the best tile.
    if (ratio < best.ratio) {
        best = {ratio, top, left};
    }
}

float automaticThreshold(const float* const* L, int W, int H)
{
    BestTile coarse;
    for (int i = 0; i < H / kCoarseTile; ++i) {
        for (int j = 0; j < W / kCoarseTile; ++j) {
            consider(coarse, L, kCoarseTile * i, kCoarseTile * j, kCoarseTile);
        }
    }
    // A plane under 80 pixels in either direction has no coarse tile; the ratio is then still
    // infinite and the finer search takes over.
    if (coarse.ratio <= kCoarseAccept) {
        return estimateContrastThreshold(L, coarse.top, coarse.left, kCoarseTile);
    }

    BestTile fine;
    // The 4 is kFineTile / kFineStep and must follow them. For H = 127 the last top is 80 and its
    // tile ends at row 119; the rows below are reached only by the refinement.
    for (int i = 0; i <= H / kFineStep - 4; ++i) {
        for (int j = 0; j <= W / kFineStep - 4; ++j) {
            consider(fine, L, kFineStep * i, kFineStep * j, kFineTile);
        }
    }

    BestTile refined;
    // Keeps the last tile inside the plane. Below 40 pixels this is negative, so the loops do not
    // run and refined stays infinite.
    const int lastRow = std::min(fine.top + kRefineReach, H - kFineTile);
    const int lastColumn = std::min(fine.left + kRefineReach, W - kFineTile);
    for (int top = std::max(0, fine.top - kRefineReach); top <= lastRow; ++top) {
        for (int left = std::max(0, fine.left - kRefineReach); left <= lastColumn; ++left) {
            consider(refined, L, top, left, kFineTile);
        }
    }
    if (refined.ratio <= kFineAccept) {
        return estimateContrastThreshold(L, refined.top, refined.left, kFineTile);
    }
    return 0.f;
}

void fillPlane(float** plane, int W, int H, float value)
{
    for (int y = 0; y < H; ++y) {
        std::fill_n(plane[y], W, value);
    }
}

// Rows 0, 1 and H-2, H-1 from their nearest interior row, then columns 0, 1
// and W-2, W-1 from their nearest interior column.
void extendToBorders(float** blend, int W, int H)
{
    for (int y : {0, 1}) {
        std::copy(blend[2] + 2, blend[2] + W - 2, blend[y] + 2);
    }
    for (int y : {H - 2, H - 1}) {
        std::copy(blend[H - 3] + 2, blend[H - 3] + W - 2, blend[y] + 2);
    }
    // Runs after the row copies, which leave out the outer columns: the corners take their values
    // from the rows just filled.
    for (int y = 0; y < H; ++y) {
        float* row = blend[y];
        row[0] = row[1] = row[2];
        row[W - 2] = row[W - 1] = row[W - 3];
    }
}

} // namespace

void contrastWeightRow(const float* const* luminance, int y, int x0, int x1, float slope, float* out)
{
    int x = x0;
    // The last lane is column x + 3 and reads up to x + 5, which stays inside the row because x1
    // is at most width - 2.
    for (; x + 3 < x1; x += 4) {
        store(out + x, logisticWeight(localContrast<vfloat>(luminance, y, x), slope));
    }
    contrastWeightRowScalar(luminance, y, x, x1, slope, out);
}

void contrastWeightRowScalar(const float* const* luminance, int y, int x0, int x1, float slope, float* out)
{
    for (int x = x0; x < x1; ++x) {
        out[x] = logisticWeight(localContrast<float>(luminance, y, x), slope);
    }
}

float estimateContrastThreshold(const float* const* plane, int top, int left, int size)
{
    const int n = size - 4;
    std::vector<float> contrast(static_cast<std::size_t>(std::max(n, 0)) * static_cast<std::size_t>(std::max(n, 0)));
    std::size_t index = 0;
    // The two-pixel inset keeps every difference inside the tile, so pixels around it have no
    // influence. An 80-pixel tile yields 76 x 76 = 5776 contrasts and a limit of 57.76.
    for (int y = top + 2; y < top + size - 2; ++y) {
        for (int x = left + 2; x < left + size - 2; ++x) {
            contrast[index++] = localContrast<float>(plane, y, x);
        }
    }
    const float limit = static_cast<float>(n * n) / 100.f;
    for (int k = 1; k <= 99; ++k) {
        // A larger k lowers the slope and with it each weight, so the first k that meets the limit
        // is the smallest one.
        const float slope = 16.f / (static_cast<float>(k) / 100.f);
        float sum = 0.f;
        for (const float c : contrast) {
            sum += logisticWeight(c, slope);
        }
        if (sum <= limit) {
            return static_cast<float>(k + 1) / 100.f;
        }
    }
    // The value k = 100 would give. As the smallest answer is 0.02, an estimate is never mistaken
    // for the 0 that means no tile.
    return 1.01f;
}

void contrastBlendMask(const float* const* luminance, float** blend, int width, int height,
                       float& contrastThreshold, bool autoContrast, const float* const* clipMask)
{
    const int W = width;
    const int H = height;
    if (W < 5 || H < 5) {
        if (autoContrast) {
            contrastThreshold = 0.f;
        }
        fillPlane(blend, std::max(W, 0), H, 1.f);
        return;
    }
    if (autoContrast) {
        contrastThreshold = automaticThreshold(luminance, W, H);
    }
    // Catches a 0 from the caller as well as from the search, before the division below. The clip
    // mask is not applied on this path.
    if (contrastThreshold == 0.f) {
        fillPlane(blend, W, H, 1.f);
        return;
    }

    const float slope = 16.f / contrastThreshold;
    for (int y = 2; y < H - 2; ++y) {
        // Later rows still read luminance up to two rows above, so blend must not share its rows
        // with luminance.
        contrastWeightRow(luminance, y, 2, W - 2, slope, blend[y]);
        if (clipMask) {
            for (int x = 2; x < W - 2; ++x) {
                blend[y][x] *= clipMask[y][x];
            }
        }
    }
    // Comes after the clipping so that the border inherits clipped weights, and before the blur,
    // which would otherwise take in border samples not yet written.
    extendToBorders(blend, W, H);

    ScopedDenormalFlush flush;
    gaussianFilterPlane(blend, blend, W, H, kBlurSigma);
}

} // namespace kxengine
