// Contrast by detail levels: the Lab, colour-appearance and spot entries
// over one lightness-like plane (engine units, 0..32768). Each splits the
// plane into up to six levels and rebuilds it coarse to fine, adding each
// level's detail back multiplied by its level's gain.
#include "kxengine/wavelets/contrastbydetaillevels.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "kxengine/core/appearanceplanes.h"
#include "kxengine/ops/imageops.h"
#include "kxengine/wavelets/detaillevelpyramid.h"
#include "kxengine/wavelets/residualcompression.h"
#include "kxengine/wavelets/waveletengineoptions.h"

namespace kxengine {

namespace {

// Rebuilds the coarse levels k = n - 1 .. 1 into the accumulator.
template <typename Recompose>
void recomposeCoarseLevels(std::vector<array2D<float>>& levels, float* const* accumulator, int n,
                           Recompose&& recompose)
{
    // The detail of level k is levels[k - 1] minus levels[k]. With n = 4 this runs k = 3, 2, 1 and
    // stops, because level 0 needs the source plane, which the caller supplies in a last call.
    // With n = 1 nothing runs here.
    for (int k = n - 1; k >= 1; --k) {
        recompose(levels[static_cast<std::size_t>(k)].rows.data(), levels[static_cast<std::size_t>(k) - 1].rows.data(),
                  accumulator, k);
    }
}

} // namespace

int detailLevelCount(const double multipliers[kDetailLevels])
{
    int count = 0;
    for (int k = 0; k < kDetailLevels; ++k) {
        // Neutral levels before the last active one still count, since the pyramid is built
        // without gaps: 1, 1, 2, 1, 1, 1 gives 3.
        if (std::fabs(multipliers[k] - 1.0) >= 0.001) {
            count = k + 1;
        }
    }
    return count;
}

void effectiveDetailMultipliers(const double multipliers[kDetailLevels], int scale, float out[kDetailLevels])
{
    // The options are clamped on each call, so a setting outside the range cannot turn damping
    // into amplification.
    const double fine = std::clamp(multiScaleEngineOptions().pyramidDampingFine, 0.0, 40.0);
    const double coarse = std::clamp(multiScaleEngineOptions().pyramidDampingCoarse, 0.0, 50.0);
    for (int k = 0; k < kDetailLevels; ++k) {
        double m = multipliers[k];
        // With scale 4, levels 0 and 1 (nominal 1 and 2) are damped and level 2 (nominal 4) is
        // not.
        if ((1 << k) < scale) {
            // Only the distance from 1 is scaled, so a neutral multiplier stays neutral. At a
            // damping of 50, a multiplier of 3 becomes 2 and 0 becomes 0.5.
            m = (m - 1.0) * (k == 0 ? fine : coarse) / 100.0 + 1.0;
        }
        out[k] = static_cast<float>(m);
    }
}

std::vector<array2D<float>> buildDetailLevels(const float* const* source, int width, int height, int count,
                                              int scale)
{
    // The lower bound of 1 also protects the division that yields the spacing.
    const int s = std::max(1, scale);
    std::vector<array2D<float>> levels;
    levels.reserve(static_cast<std::size_t>(count));
    for (int k = 0; k < count; ++k) {
        levels.emplace_back(width, height);
        // Taken after emplace_back, so the pointer refers to the place where the previous level
        // now lives.
        const float* const* from = k == 0 ? source : levels[static_cast<std::size_t>(k) - 1].rows.data();
        // The division is integral: at scale 4, level 3 gets a spacing of 2, while level 1 would
        // get 0 and is raised to 1.
        smoothPyramidLevel(from, levels.back().rows.data(), width, height, k, std::max(1, (1 << k) / s));
    }
    return levels;
}

void ImageOps::contrastByDetailLevelsLab(float** sourceL, float** destinationL, int width, int height, float** a,
                                         float** b, const double multipliers[6], double threshold,
                                         double skinProtection, float hueSkinA, float hueSkinT, float hueSkinR,
                                         int scale)
{
    // Counted from the multipliers before damping, so a level that damping brings close to neutral
    // is still built. When the count is 0 the function returns without writing destinationL.
    const int n = detailLevelCount(multipliers);
    if (n == 0 || width < 1 || height < 1) {
        return;
    }
    float m[kDetailLevels];
    effectiveDetailMultipliers(multipliers, scale, m);
    std::vector<array2D<float>> levels = buildDetailLevels(sourceL, width, height, n, scale);

    array2D<float> hue, chroma;
    const float p = static_cast<float>(skinProtection);
    // With p = 0 both planes stay empty; that works because the recomposition hands over to the
    // plain form in this case, before it reads hue or chroma.
    if (p != 0.f) {
        hue = array2D<float>(width, height);
        chroma = array2D<float>(width, height);
        computeHueChromaPlanes(a, b, 0, 0, width, height, hue.rows.data(), chroma.rows.data());
    }
    const auto recompose = [&](const float* const* coarser, const float* const* finer, float* const* acc, int k) {
        recomposePyramidLevelSkinProtect(coarser, finer, acc, width, height, k, m[k], threshold, hue.rows.data(),
                                         chroma.rows.data(), p, hueSkinA, hueSkinT, hueSkinR);
    };
    // The coarsest level doubles as the accumulator. At k = n - 1 it is also the coarser input,
    // which works because each pixel's difference is taken before that pixel is updated, and lower
    // k no longer read this level.
    float* const* accumulator = levels[static_cast<std::size_t>(n) - 1].rows.data();
    recomposeCoarseLevels(levels, accumulator, n, recompose);
    // The finest detail is taken against the source: the destination may be
    // another plane whose samples are not the picture yet.
    recompose(levels[0].rows.data(), sourceL, accumulator, 0);
    // Written only after the last recomposition has read sourceL, so both pointers may name the
    // same plane.
    for (int y = 0; y < height; ++y) {
        std::copy(accumulator[y], accumulator[y] + width, destinationL[y]);
    }
}

// Follows the Lab entry, but hue and chroma are supplied by the caller, with hue in degrees, which
// the appearance recomposition converts to the angles of the skin test.
void ImageOps::contrastByDetailLevelsAppearance(const AppearancePlanes* planes, const float* const* source,
                                                float* const* destination, int width, int height,
                                                const float* const* hue, const float* const* chroma,
                                                const double multipliers[6], double threshold, double skinProtection,
                                                float hueSkinA, float hueSkinT, float hueSkinR, int scale)
{
    const int n = detailLevelCount(multipliers);
    if (n == 0 || width < 1 || height < 1) {
        return;
    }
    float m[kDetailLevels];
    effectiveDetailMultipliers(multipliers, scale, m);
    std::vector<array2D<float>> levels = buildDetailLevels(source, width, height, n, scale);
    const float p = static_cast<float>(skinProtection);
    const auto recompose = [&](const float* const* coarser, const float* const* finer, float* const* acc, int k) {
        recomposePyramidLevelSkinProtectAppearance(coarser, finer, acc, width, height, k, m[k], threshold, hue,
                                                   chroma, p, hueSkinA, hueSkinT, hueSkinR);
    };
    // Uses the coarsest level as accumulator in place; source is untouched until the loop at the
    // end.
    float* const* accumulator = levels[static_cast<std::size_t>(n) - 1].rows.data();
    recomposeCoarseLevels(levels, accumulator, n, recompose);
    recompose(levels[0].rows.data(), source, accumulator, 0);
    // Very dark and very light pixels keep their value.
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const float J = planes->J[y][x];
            // The limits are exclusive, so J = 8 and J = 92 keep the source value. The source is
            // read at the same pixel that is written, so source and destination may coincide.
            destination[y][x] = (J > 8.f && J < 92.f) ? accumulator[y][x] : source[y][x];
        }
    }
}

// Differs from the other two entries in that the coarsest level is adjusted before the rebuild and
// compared with the result after it, which is why it needs buffers of its own.
void ImageOps::contrastByDetailLevelsSpot(const float* const* source, float* const* destination, int width,
                                          int height, const float multipliers[6], double threshold, float clarity,
                                          float residualContrast, double skinProtection, int scale)
{
    const bool verbose = multiScaleEngineOptions().verbose;
    if (verbose) {
        std::printf("Dirpyr scaleprev=%i\n", scale);
    }
    // The shared helpers take doubles, so the float multipliers are widened first.
    double asked[kDetailLevels];
    std::copy(multipliers, multipliers + kDetailLevels, asked);
    const int n = detailLevelCount(asked);
    if (n == 0 || width < 1 || height < 1) {
        return;
    }
    float m[kDetailLevels];
    effectiveDetailMultipliers(asked, scale, m);
    if (verbose) {
        std::printf("CbDL local mult0=%f  1=%f 2=%f 3=%f 4=%f 5%f\n", m[0], m[1], m[2], m[3], m[4], m[5]);
    }
    std::vector<array2D<float>> levels = buildDetailLevels(source, width, height, n, scale);
    // The accumulator must be separate from the levels: the contrast curve changes it, while
    // levels.back() is still needed unchanged to form the detail of level n - 1. Otherwise the
    // tone shift would be counted as detail.
    array2D<float> accumulator(levels.back());
    // Keeps the coarsest level as it was before the contrast curve, for the clarity step at the
    // end.
    const array2D<float> residual(levels.back());

    // Residual contrast: a curve steepening (c > 0) or flattening tones
    // around the residual's mean.
    const float c = residualContrast;
    if (c != 0.f) {
        // Summed in double because a large plane of values up to 32768 would lose low digits in a
        // float sum.
        double sum = 0.0;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                sum += accumulator[y][x];
            }
        }
        // The mean is brought to 0..1 and clamped, so samples outside the nominal range cannot
        // move the pivot beyond it.
        const double v = std::clamp(sum / (static_cast<double>(width) * height) / 32768.0, 0.0, 1.0);
        // A residualContrast of 100 passes a strength of 0.12; the sign of c decides between
        // steepening and flattening.
        applyMeanContrastCurve(accumulator.rows.data(), width, height, v, 0.3 * c / 250.0);
    }
    const float p = static_cast<float>(skinProtection);
    const auto recompose = [&](const float* const* coarser, const float* const* finer, float* const* acc, int k) {
        recomposePyramidLevel(coarser, finer, acc, width, height, k, m[k], threshold, p);
    };
    // The rebuild starts from the adjusted residual, so the contrast change carries through while
    // the details are still taken between the untouched levels.
    recomposeCoarseLevels(levels, accumulator.rows.data(), n, recompose);
    setScale(1.0);
    recompose(levels[0].rows.data(), source, accumulator.rows.data(), 0);

    const float Z = 0.01f * clarity;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const float r = std::clamp(accumulator[y][x], 0.f, 32768.f);
            // Clarity pushes the result away from the smooth residual. With Z = 0.5, r = 20000 and
            // a residual of 18000 the value is 30000 - 9000 = 21000. A clarity of 0 or below
            // leaves just the clamped rebuild.
            destination[y][x] = Z > 0.f ? std::clamp(r * (1.f + Z) - residual[y][x] * Z, 0.f, 32768.f) : r;
        }
    }
}

} // namespace kxengine
