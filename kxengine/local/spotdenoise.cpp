// The wavelet denoise of a spot, in named steps: gate, work area, pyramids,
// luminance and chroma shrink, rebuild with the DCT detail, merge.
#include "kxengine/local/spotdenoise.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "kxengine/core/contiguousrows2d.h"
#include "kxengine/core/labplanes.h"
#include "kxengine/core/scopedtimer.h"
#include "kxengine/denoise/waveletshrinkage.h"
#include "kxengine/filters/waveletpyramid.h"
#include "kxengine/local/spotbox.h"
#include "kxengine/local/spotdctdenoise.h"
#include "kxengine/local/spotmerge.h"
#include "kxengine/local/spotreferences.h"
#include "kxengine/local/spottoolmask.h"
#include "kxengine/ops/imageops.h"
#include "kxengine/wavelets/luminancedenoiselevels.h"

namespace kxengine {

namespace {

// Per-level tables hold every level a pyramid can have, so whatever levels
// a shrink code visits stay inside them.
constexpr int kTableLevels = WaveletPyramid::maxLevels;
using LevelTable = std::array<float, kTableLevels>;

// The chroma weights of levels 3, 2 and 1 by the first row whose bound
// exceeds x (the slider bound for noise source 0, the sigma bound for 1).
struct ChromaWeightRow {
    float sliderBound;
    float sigmaBound;
    float level3;
    float level2;
    float level1;
};
// The first row whose bound exceeds x wins, so both bound columns must stay in ascending order.
// They agree up to 5 and then part: x = 7 picks the 8 row by slider (0.7, 0.8, 0.9) but the 10 row
// by sigma (0.6, 0.7, 0.85).
constexpr ChromaWeightRow kChromaWeights[] = {
    {0.2f, 0.2f, 0.f, 0.f, 0.05f},    {0.3f, 0.3f, 0.f, 0.f, 0.1f},      {0.5f, 0.5f, 0.f, 0.1f, 0.2f},
    {0.8f, 0.8f, 0.f, 0.25f, 0.3f},   {1.f, 1.f, 0.1f, 0.25f, 0.4f},     {2.f, 2.f, 0.15f, 0.3f, 0.5f},
    {3.f, 3.f, 0.3f, 0.45f, 0.6f},    {4.f, 4.f, 0.4f, 0.5f, 0.7f},      {5.f, 5.f, 0.5f, 0.6f, 0.8f},
    {6.f, 10.f, 0.6f, 0.7f, 0.85f},   {8.f, 20.f, 0.7f, 0.8f, 0.9f},     {10.f, 50.f, 0.9f, 1.f, 1.f},
};

void chromaFineWeights(float x, bool bySigma, float& w3, float& w2, float& w1)
{
    // Full weight is the answer for an x at or beyond the last bound, 10 for the slider and 50 for
    // the sigma, since no row then matches.
    w3 = w2 = w1 = 1.f;
    for (const ChromaWeightRow& row : kChromaWeights) {
        if (x < (bySigma ? row.sigmaBound : row.sliderBound)) {
            w3 = row.level3;
            w2 = row.level2;
            w1 = row.level1;
            return;
        }
    }
}

// Weights of levels 5 and 4 from the coarse value y.
void chromaCoarseWeights(float y, bool bySigma, float& w5, float& w4)
{
    if (y < 0.2f) {
        w5 = 0.02f, w4 = 0.1f;
    } else if (y < 0.5f) {
        w5 = 0.05f, w4 = 0.15f;
    } else if (y < 1.f) {
        w5 = 0.1f, w4 = 0.15f;
    } else if (y < 3.f) {
        // The two noise sources differ only in where this band ends: y = 4.5 gives 0.4 and 0.6 by
        // sigma, but already 0.6 and 0.8 by slider.
        w5 = 0.15f, w4 = 0.3f;
    } else if (y < (bySigma ? 5.f : 4.f)) {
        w5 = 0.4f, w4 = 0.6f;
    } else if (y < 6.f) {
        w5 = 0.6f, w4 = 0.8f;
    } else {
        w5 = w4 = 1.f;
    }
}

// Below 4 the weight is zero, which leaves level 6 with only the floor variance that shrinkChroma
// applies afterwards.
float chromaLevel6Weight(float y) { return y < 4.f ? 0.f : y < 5.f ? 0.4f : y < 6.f ? 0.7f : 1.f; }

// Both ends of the range are included, and the search starts from 0, so the result is never
// negative.
float largestOf(const std::array<float, 7>& v, int from, int to)
{
    float m = 0.f;
    for (int i = from; i <= to; ++i) {
        m = std::max(m, v[static_cast<std::size_t>(i)]);
    }
    return m;
}

// A tool counts only when it is switched on and at least one of its settings is off neutral. The
// neutral value is 1 for the detail level multipliers and 0 for most others, while sharpening
// needs a radius above 0.42.
bool otherToolActive(const SpotWorkingParameters& lp)
{
    const bool levels = std::any_of(lp.detailLevelMultipliers.begin(), lp.detailLevelMultipliers.end(),
                                    [](float m) { return m != 1.f; });
    return (lp.colorLightActive && (lp.colorLightness != 0.f || lp.colorContrast != 0 || lp.colorChroma != 0)) ||
           (lp.toneMappingActive && lp.toneMappingStrength != 0.f) || (lp.detailLevelsActive && levels) ||
           (lp.softLightActive && lp.softLightStrength > 0.f) ||
           (lp.localContrastActive && lp.localContrastAmount > 0.f) ||
           (lp.sharpeningActive && lp.sharpenRadius > 0.42) ||
           (lp.dehazeRetinexActive && lp.retinexStrength > 0.f) ||
           (lp.exposureActive && lp.exposureCompensation != 0.f) ||
           (lp.vibranceActive && lp.vibrancePastels != 0.f);
}

// The work image and its place in the processed picture.
struct DenoiseArea {
    std::unique_ptr<LabPlanes> image;
    int left = 0;
    int top = 0;
};

// Returns an area whose image is null when there is nothing to work on, and denoiseSpot then
// leaves the output untouched. Pixels are taken from input; output only supplies the dimensions to
// check.
DenoiseArea workArea(const SpotDenoiseRequest& request, const SpotWorkingParameters& lp, const LabPlanes& input,
                     const LabPlanes& output, int cx, int cy)
{
    DenoiseArea area;
    if (request.callKind == 1) {
        // The whole picture is processed only when input and output match in size, because the
        // copy is later placed at 0, 0 with no offset.
        if (output.width >= 64 && output.height >= 64 && input.width == output.width &&
            input.height == output.height) {
            area.image = std::make_unique<LabPlanes>(input);
        }
        return area;
    }
    if (request.callKind != 2) {
        return area;
    }
    SpotBox box = spotBox(lp);
    // The default margin of 3 leaves the box as it is; a margin of 10 adds 7 to each extent. Only
    // the size grows, as left and top are not moved.
    box.width += request.margin - 3;
    box.height += request.margin - 3;
    // Size and allocatability are tested after the margin is added and before the planes are
    // allocated, since the enlarged box is what gets allocated.
    if (box.width < 64 || box.height < 64 || !spotBoxAllocatable(box)) {
        return area;
    }
    area.image = std::make_unique<LabPlanes>(box.width, box.height, true);
    // The offsets turn the box's picture position into input coordinates and may be negative: a
    // box at 100 with cx = 250 gives left = -150, so input column 0 lands in work column 150.
    area.left = box.left - cx;
    area.top = box.top - cy;
    const SpotArea inside = spotWorkingArea(lp, input.width, input.height, cx, cy);
    LabPlanes& work = *area.image;
    // The loops cover the intersection of the spot's working area and the box, which keeps the
    // work indices inside the planes. Box pixels outside that intersection are not written here
    // and keep what the constructor gave them.
    for (int row = std::max(inside.ystart, area.top); row < std::min(inside.yend, area.top + work.height); ++row) {
        const int x0 = std::max(inside.xstart, area.left);
        const int x1 = std::min(inside.xend, area.left + work.width);
        for (int col = x0; col < x1; ++col) {
            work.L[row - area.top][col - area.left] = input.L[row][col];
            work.a[row - area.top][col - area.left] = input.a[row][col];
            work.b[row - area.top][col - area.left] = input.b[row][col];
        }
    }
    return area;
}

// One cell per 2 x 2 block, the last pixel of the block in scan order winning.
template <typename F>
std::vector<float> levelMap(int width, int height, F&& valueAt)
{
    std::vector<float> map(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    // Rounding up gives an odd width its own last cell: width 5 has 3 cells per row, and pixel y =
    // 2, x = 3 goes to cell 3 * 1 + 1 = 4. The vector has an entry per pixel, more than the packed
    // cells at its front need.
    const int cells = (width + 1) / 2;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            map[static_cast<std::size_t>(cells) * static_cast<std::size_t>(y / 2) + static_cast<std::size_t>(x / 2)] =
                valueAt(y, x);
        }
    }
    return map;
}

// Stores the squared noise estimate of each level's planes 1 to 3 at index 3 * level + plane - 1,
// so level 2, plane 3 is at 8. Levels the pyramid lacks stay 0. Both the luminance and chroma
// shrinks are handed this table, which is measured before either runs.
void measureNoise(const WaveletPyramid& pyramid, std::array<float, 3 * kTableLevels>& sigma2)
{
    sigma2.fill(0.f);
    for (int k = 0; k <= pyramid.lastLevel && k < kTableLevels; ++k) {
        const WaveletPyramidLevel* level = pyramid.levels[k];
        for (int d = 1; d <= 3; ++d) {
            const float s = ImageOps::levelNoiseSigma(level->planes[d], level->levelWidth * level->levelHeight);
            sigma2[static_cast<std::size_t>(3 * k + d - 1)] = s * s;
        }
    }
}

struct DenoiseState {
    // Held by reference, as is lp, so the state must not outlive the denoiseSpot call that builds
    // it.
    const SpotDenoiseRequest& request;
    const SpotWorkingParameters& lp;
    int levels;
    // Set only when the request asks for it and nothing forces seven levels; it raises the floor
    // of the chroma variances for the slider source.
    bool enhanced;
    int code; // the shrinks' level-set code: 3 for four levels, else 2
};

// Builds one variance per level, weights the coarse ones, and shrinks the pyramid in place with a
// brightness map taken from the work image. It has to run before the planes are rebuilt, because
// the map reads the L values that are still noisy.
void shrinkLuminance(const DenoiseState& s, const LabPlanes& work, WaveletPyramid& pyramid,
                     const std::array<float, 3 * kTableLevels>& sigma2)
{
    const SpotWorkingParameters& lp = s.lp;
    const SpotDenoiseRequest& rq = s.request;
    LevelTable v{};
    if (rq.noiseSource == 0) {
        v[0] = lumaSliderVariance(lp.denoiseLumaLevel0);
        v[1] = lumaSliderVariance(lp.denoiseLumaLevel1);
        if (s.levels == 7) {
            v[2] = lumaSliderVariance(lp.denoiseLumaLevel2);
            for (int k = 3; k < 7; ++k) {
                v[static_cast<std::size_t>(k)] = lumaSliderVariance(lp.denoiseLumaCoarse);
            }
        } else {
            // With four levels the coarse slider feeds level 2 as well, but only level 3 is
            // weighted below, so a slider under 30 still acts on level 2.
            v[2] = v[3] = lumaSliderVariance(lp.denoiseLumaCoarse);
        }
    } else {
        for (int k = 0; k < s.levels; ++k) {
            // The request holds sigmas while the shrinks take variances, hence the square.
            v[static_cast<std::size_t>(k)] = rq.lumaNoise[static_cast<std::size_t>(k)] *
                                             rq.lumaNoise[static_cast<std::size_t>(k)];
        }
    }
    // Levels 3 to 6 can be read whatever the level count, since a noise source other than 0 always
    // runs with seven levels.
    const float largestCoarse = largestOf(rq.lumaNoise, 3, 6);
    const CoarseLumaWeights w = rq.noiseSource == 2 ? CoarseLumaWeights{1.f, 1.f, 1.f}
                                                    : coarseLumaWeights(rq.noiseSource == 0 ? lp.denoiseLumaCoarse
                                                                                            : largestCoarse);
    v[3] *= w.level3;
    if (s.levels == 7) {
        v[4] *= w.level4;
        v[5] *= w.levels56;
        v[6] *= w.levels56;
    }
    // A zero slider or a zero weight would leave a variance of 0; the floor keeps each entry
    // positive, including entries past the levels in use.
    for (float& x : v) {
        x = std::max(x, 1e-6f);
    }
    float A = 1.f;
    float B = 1.f;
    lumaNoiseProfileFactors(static_cast<float>(lp.denoiseEqualizer), A, B); // clamped to the tables
    // The factor is A for dark cells, B for bright ones, and a straight ramp between L 3000 and
    // 18000: L = 10500 gives the mean of A and B.
    const std::vector<float> map = levelMap(work.width, work.height, [&](int y, int x) {
        const float L = work.L[y][x];
        return L < 3000.f ? A : L < 18000.f ? A + (L - 3000.f) * (B - A) / 15000.f : B;
    });
    const bool plain = (rq.noiseSource == 0 && lp.blurQualityCode == 0) || (rq.noiseSource != 0 && largestCoarse < 1.f);
    // The BiShrink pass comes in addition to the shrink below, not instead of it, so the second
    // one works on coefficients that the first has already reduced.
    if (!plain) {
        denoiseLuminanceWaveletBiShrink(pyramid, map.data(), sigma2.data(), v.data(), s.code);
    }
    denoiseLuminanceWavelet(pyramid, map.data(), sigma2.data(), v.data(), s.code);
}

// Fills the variances of one chroma plane before any level weighting. Given sigmas are squared per
// level; the sliders supply one fine value for levels 0 to 4 and one coarse value for levels 5 and
// 6.
void chromaVariances(const DenoiseState& s, bool forB, LevelTable& v)
{
    const SpotWorkingParameters& lp = s.lp;
    const SpotDenoiseRequest& rq = s.request;
    v.fill(0.f);
    if (rq.noiseSource != 0) {
        const auto& sigma = forB ? rq.chromaNoiseB : rq.chromaNoiseA;
        for (int k = 0; k < s.levels; ++k) {
            v[static_cast<std::size_t>(k)] = sigma[static_cast<std::size_t>(k)] * sigma[static_cast<std::size_t>(k)];
        }
        return;
    }
    if (s.levels == 4) {
        // Four levels are used only while the fine slider is below 0.01, so a slider in that range
        // from 0 up gives less than 0.001 squared, or 1e-6, and the floor in shrinkChroma decides
        // the result.
        const float f = static_cast<float>((lp.denoiseChromaFine / 10.0) * (lp.denoiseChromaFine / 10.0));
        std::fill(v.begin(), v.begin() + 4, f);
        return;
    }
    const float bal = lp.denoiseChromaBalance;
    float fine = lp.denoiseChromaFine;
    float coarse = lp.denoiseChromaCoarse;
    // The balance only ever strengthens one plane: a positive value raises a, a negative one
    // raises b. A balance of -20 adds 2 to both of b's sliders and leaves a's alone.
    if (!forB && bal > 0.f) {
        fine += 0.1f * bal;
        coarse += 0.1f * bal;
    } else if (forB && bal < 0.f) {
        fine -= 0.1f * bal;
        coarse -= 0.1f * bal;
    }
    // A negative value would turn positive when squared and shrink as if it were a real setting,
    // so it is replaced by a tiny one first.
    fine = fine < 0.f ? 1e-5f : fine;
    coarse = coarse < 0.f ? 1e-5f : coarse;
    for (int k = 0; k < 5; ++k) {
        v[static_cast<std::size_t>(k)] = fine * fine;
    }
    v[5] = v[6] = coarse * coarse;
}

// Shrinks whichever chroma pyramids exist, handing over the luminance pyramid as shrinkLuminance
// left it, so the order of the two calls matters. The saturation map and the weights' inputs are
// shared by both planes; the variances are rebuilt for each.
void shrinkChroma(const DenoiseState& s, const LabPlanes& work, WaveletPyramid& lumaPyramid, WaveletPyramid* a,
                  WaveletPyramid* b, const std::array<float, 3 * kTableLevels>& sigma2, float strongThreshold)
{
    const SpotWorkingParameters& lp = s.lp;
    const SpotDenoiseRequest& rq = s.request;
    const bool bySigma = rq.noiseSource == 1;
    const float largestFine = std::max(largestOf(rq.chromaNoiseA, 0, 4), largestOf(rq.chromaNoiseB, 0, 4));
    const float largestCoarse = std::max(largestOf(rq.chromaNoiseA, 5, 6), largestOf(rq.chromaNoiseB, 5, 6));
    // In enhanced mode the sliders that allow it are near zero, so this higher floor is what gives
    // levels 0 to 3 their chroma shrink.
    const float floor = rq.noiseSource == 0 && s.enhanced ? 0.1f : 1e-6f;
    const float x = rq.noiseSource == 0 ? lp.denoiseChromaFine : largestFine;
    const float y = rq.noiseSource == 0 ? lp.denoiseChromaCoarse : largestCoarse;
    const bool strong = rq.noiseSource == 0 ? lp.denoiseChromaFine > strongThreshold : largestFine > 100.f;
    const float hi = strong ? 0.8f : 0.6f;
    const float lo = strong ? 0.4f : 0.1f;
    // Weakly coloured cells get hi and strongly coloured ones lo, with a ramp from 4000 to 15000:
    // a chroma of 9500 gives 0.35 between 0.6 and 0.1.
    const std::vector<float> map = levelMap(work.width, work.height, [&](int row, int col) {
        const float m = std::sqrt(work.a[row][col] * work.a[row][col] + work.b[row][col] * work.b[row][col]);
        return m < 4000.f ? hi : m < 15000.f ? hi + (m - 4000.f) * (lo - hi) / 11000.f : lo;
    });
    const bool plain = (rq.noiseSource == 0 && lp.blurQualityCode == 0) || (rq.noiseSource != 0 && y < 0.1f);
    int plane = 0;
    for (WaveletPyramid* chroma : {a, b}) {
        // The count advances before the null test, so b is still recognised as b when a has no
        // pyramid.
        const bool forB = plane++ == 1;
        if (!chroma) {
            continue;
        }
        LevelTable v;
        // Recomputed for each plane, because the balance may differ between them and the weights
        // below scale the table in place.
        chromaVariances(s, forB, v);
        float w3 = 1.f;
        float w2 = 1.f;
        float w1 = 1.f;
        if (rq.noiseSource != 2) {
            chromaFineWeights(x, bySigma, w3, w2, w1);
        }
        // Level 0 takes no weight, and the floor is applied after the weights so that a zero
        // weight cannot leave a zero variance.
        v[1] *= w1;
        v[2] *= w2;
        v[3] *= w3;
        for (int k = 0; k < 4; ++k) {
            v[static_cast<std::size_t>(k)] = std::max(v[static_cast<std::size_t>(k)], floor);
        }
        if (s.levels == 7) {
            float w5 = 1.f;
            float w4 = 1.f;
            if (rq.noiseSource != 2) {
                chromaCoarseWeights(y, bySigma, w5, w4);
            }
            // Level 4 mixes the two settings: with the sliders its variance comes from the fine
            // value, while its weight is chosen by the coarse one.
            v[4] = std::max(v[4] * w4, 1e-6f);
            v[5] = std::max(v[5] * w5, 1e-6f);
            v[6] = std::max(v[6] * (rq.noiseSource == 2 ? 1.f : chromaLevel6Weight(y)), 1e-5f);
        }
        if (!plain) {
            denoiseChromaWaveletBiShrink(lumaPyramid, *chroma, map.data(), sigma2.data(), v.data(), s.code, 100.f,
                                         true, false, false);
        }
        denoiseChromaWavelet(lumaPyramid, *chroma, map.data(), sigma2.data(), v.data(), s.code, 100.f, true, false,
                             false);
    }
}

// Step 8 for one plane: rebuild it, then give detail back when asked.
void rebuildPlane(WaveletPyramid& pyramid, float** plane, int width, int height, bool restoreDetail,
                  const SpotWorkingParameters& lp, int channelKind)
{
    // The copy must be taken before the rebuild overwrites the plane, as the DCT step compares
    // against the noisy values.
    ContiguousRows2D noisy(width, height);
    for (int y = 0; y < height; ++y) {
        std::copy(plane[y], plane[y] + width, noisy.rows[y]);
    }
    // The pyramid gets only the first row's pointer, so the plane's rows have to be contiguous in
    // memory.
    pyramid.rebuildPlane(plane[0], 1.f);
    if (restoreDetail) {
        // A transform that cannot be had leaves the plane as the shrink left it.
        dctDenoiseSpot(width, height, plane, noisy, lp, channelKind);
    }
}

} // namespace

float lumaSliderVariance(float x)
{
    // For example x = 25 gives 0.2 * 2 = 0.4 and a variance of 0.128; x = 50 gives 1.2 and 1.152,
    // nine times as much for twice the slider.
    const double v = (x / 125.0) * (1.0 + x / 25.0);
    return static_cast<float>(0.8 * v * v);
}

CoarseLumaWeights coarseLumaWeights(float c)
{
    // Zero weights here mean that a coarse setting under 30 leaves the weighted luminance levels
    // at the floor variance.
    if (c < 30.f) {
        return {0.f, 0.f, 0.f};
    }
    if (c < 50.f) {
        return {0.5f, 0.3f, 0.2f};
    }
    if (c < 70.f) {
        return {0.7f, 0.5f, 0.3f};
    }
    return {1.f, 1.f, 1.f};
}

bool spotDenoiseRuns(const SpotDenoiseRequest& request, const SpotWorkingParameters& lp)
{
    // This path opens the gate even when the denoise tool itself is off, because enhanced quality
    // runs a light denoise for another active tool.
    const bool activeTools = request.enhancedQuality && otherToolActive(lp);
    const int selector = lp.preview(SpotPreview::Blur);
    const bool maskOnNoise = lp.blurMaskTargetCode != 0 && multiScaleMaskWanted(selector, lp.blurMaskEnabled);
    const bool sliders = lp.denoiseLumaLevel1 > 0.f || lp.denoiseLumaLevel0 > 0.f || lp.denoiseLumaLevel2 > 0.f ||
                         lp.denoiseLumaCoarse > 0.f || lp.denoiseChromaFine > 0.f || lp.denoiseChromaCoarse > 0.f;
    return (lp.denoiseActive && (sliders || request.noiseSource == 1 || request.noiseSource == 2 || maskOnNoise)) ||
           activeTools;
}

void denoiseSpot(ImageOps&, const SpotDenoiseRequest& request, SpotWorkingParameters& lp, const PlacedLab& maskImage,
                 const SpotReferences& references, const LabPlanes& input, LabPlanes& output, int cx, int cy,
                 int scale)
{
    if (!spotDenoiseRuns(request, lp)) {
        return;
    }
    ScopedTimer timer("dazidori Denoise called", " ms", 1000);
    // Any real chroma slider or any supplied noise levels force seven levels, whatever the request
    // asked for, and also switch enhanced mode off.
    const bool forced = lp.denoiseChromaFine >= 0.01f || lp.denoiseChromaCoarse >= 0.01f || request.noiseSource != 0;
    const int levels = forced || request.levels != 4 ? 7 : 4;
    const DenoiseState state{request, lp, levels, request.enhancedQuality && !forced, levels == 4 ? 3 : 2};

    DenoiseArea area = workArea(request, lp, input, output, cx, cy);
    if (!area.image) {
        return;
    }
    LabPlanes& work = *area.image;
    const int w = work.width;
    const int h = work.height;
    const int filter = lp.waveletFilterLength;
    // All three pyramids are decomposed from the work planes before any plane is rebuilt, so each
    // starts from the noisy data.
    WaveletPyramid lumaPyramid(work.L[0], w, h, levels, 1, 1, 1, filter);
    auto chromaPyramid = [&](float** plane) {
        auto p = std::make_unique<WaveletPyramid>(plane[0], w, h, levels, 1, 1, 1, filter);
        // A failed allocation becomes a null pointer, which the shrink and the rebuild both skip;
        // that plane then reaches the merge as it was copied.
        return p->allocationFailed ? nullptr : std::move(p);
    };
    std::unique_ptr<WaveletPyramid> aPyramid = chromaPyramid(work.a);
    std::unique_ptr<WaveletPyramid> bPyramid = chromaPyramid(work.b);

    std::array<float, 3 * kTableLevels> sigma2{};
    if (!lumaPyramid.allocationFailed) {
        measureNoise(lumaPyramid, sigma2);
        shrinkLuminance(state, work, lumaPyramid, sigma2);
        // The fine chroma slider must pass 100 for the whole picture but only 30 for a spot's box
        // before the stronger saturation map is used.
        const float strongThreshold = request.callKind == 1 ? 100.f : 30.f;
        shrinkChroma(state, work, lumaPyramid, aPyramid.get(), bPyramid.get(), sigma2, strongThreshold);
    }

    // Detail is given back only for slider-driven, seven-level runs; supplied noise levels never
    // reach the DCT step.
    const bool detailFromSliders = request.noiseSource == 0 && levels == 7;
    const float chromaThreshold = request.callKind == 1 ? 0.01f : 0.001f;
    if (!lumaPyramid.allocationFailed) {
        const bool lumaDetail = detailFromSliders &&
                                (lp.denoiseLumaLevel1 >= 0.01f || lp.denoiseLumaLevel0 >= 0.01f ||
                                 lp.denoiseLumaLevel2 >= 0.01f || lp.denoiseLumaCoarse >= 0.01f) &&
                                lp.denoiseLumaDetail != 100.f;
        rebuildPlane(lumaPyramid, work.L, w, h, lumaDetail, lp, 0);
    }
    const bool chromaDetail = detailFromSliders &&
                              (lp.denoiseChromaFine >= chromaThreshold || lp.denoiseChromaCoarse >= chromaThreshold) &&
                              lp.denoiseChromaDetail != 100.f;
    if (aPyramid) {
        rebuildPlane(*aPyramid, work.a, w, h, chromaDetail, lp, 1);
    }
    if (bPyramid) {
        // Plane b gets its detail back only when a had a pyramid too, so the two chroma planes are
        // not treated differently by the DCT step.
        rebuildPlane(*bPyramid, work.b, w, h, chromaDetail && aPyramid, lp, 1);
    }

    // With no mask target the input itself stands in as the mask source, placed at 0, 0 because it
    // shares the coordinates of the loop in workArea.
    const PlacedLab maskSource = lp.blurMaskTargetCode != 0 ? maskImage : PlacedLab{&input, 0, 0};
    // The work image is passed with its offsets so that the merge can find each pixel's place;
    // this is the one step that is handed output to change.
    mergeDenoiseResult(lp, maskSource, levels, static_cast<float>(references.hueBlurred),
                       static_cast<float>(references.lightnessBlurred), static_cast<float>(references.chromaBlurred),
                       input, output, PlacedLab{&work, area.left, area.top}, cx, cy, scale);
}

} // namespace kxengine
