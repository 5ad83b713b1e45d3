// One tile of the wavelet-levels pass, as named steps.
#include "kxengine/wavelets/wavelettile.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "kxengine/array2D.h"
#include "kxengine/colour/fastsincos.h"
#include "kxengine/colour/gamutfitting.h"
#include "kxengine/colour/munsellcorrection.h"
#include "kxengine/core/fastmath.h"
#include "kxengine/core/labplanes.h"
#include "kxengine/ops/imageops.h"
#include "kxengine/wavelets/chromabylevels.h"
#include "kxengine/wavelets/detaillevelpyramid.h"
#include "kxengine/wavelets/levelcontrastedges.h"
#include "kxengine/wavelets/luminancedenoiselevels.h"
#include "kxengine/wavelets/luminancelevels.h"
#include "kxengine/wavelets/waveletengineoptions.h"
#include "kxengine/wavelets/waveletlevellimits.h"
#include "kxengine/wavelets/waveletlevelpasses.h"
#include "kxengine/wavelets/waveletlevelsettings.h"
#include "kxengine/wavelets/waveletlevelshared.h"
#include "kxengine/wavelets/waveletlevelstatistics.h"
#include "kxengine/filters/waveletpyramid.h"

namespace kxengine {

namespace {

// Median of a 3 x 3 neighbourhood of an unchanged copy.
float median3x3(const array2D<float>& plane, int x, int y)
{
    float v[9];
    int n = 0;
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            v[n++] = plane[y + dy][x + dx];
        }
    }
    // Only the fifth smallest of the nine values has to be in place, so a partial ordering
    // replaces a full sort.
    std::nth_element(v, v + 4, v + 9);
    return v[4];
}

// Blue hues of medium chroma lose their lightness noise to a median.
void lightnessPreFilter(LabPlanes& work, const array2D<float>& hue, const array2D<float>& chroma)
{
    // The medians read this copy because L is overwritten in place; otherwise pixels already
    // filtered would leak into the windows of their neighbours.
    const array2D<float> original(work.width, work.height, work.L, 0);
    // The outermost pixels stay as they are, since their 3 x 3 window would reach outside the
    // tile.
    for (int y = 1; y < work.height - 1; ++y) {
        for (int x = 1; x < work.width - 1; ++x) {
            const float h = hue[y][x];
            const float c = chroma[y][x];
            // Hue is in radians and chroma in L* units, but L is on the internal scale of 327.68
            // per unit, so 6000 is about L* 18.3.
            if (h > -2.5f && h < -1.3f && c > 15.f && c < 55.f && work.L[y][x] > 6000.f) {
                work.L[y][x] = median3x3(original, x, y);
            }
        }
    }
}

// Entry (y, x) of the map takes (2y, 2x); reading ahead of the writes.
void reduceToLevelSize(array2D<float>& hue, int width, int height)
{
    // The source entry lies at or after the one being written, so the map can shrink in place. A
    // width of 5 keeps columns 0, 2 and 4. Entries outside the reduced area still hold
    // full-resolution values.
    for (int y = 0; y < (height + 1) / 2; ++y) {
        for (int x = 0; x < (width + 1) / 2; ++x) {
            hue[y][x] = hue[2 * y][2 * x];
        }
    }
}

void measureLevelNoise(const WaveletPyramid& pyramid, float madL[3 * kMaxWaveletLevels], bool verbose)
{
    for (int k = 0; k <= pyramid.lastLevel && k < kMaxWaveletLevels; ++k) {
        const WaveletPyramidLevel* level = pyramid.levels[k];
        for (int d = 1; d <= 3; ++d) {
            const int n = level->levelWidth * level->levelHeight;
            const float sigma = ImageOps::levelNoiseSigma(level->planes[d], n);
            // Stored as a variance, three directions per level: level 2, direction 3 goes to entry
            // 8.
            madL[3 * k + d - 1] = sigma * sigma;
            if (verbose) {
                std::printf("Luminance noise estimate (sqr) madL=%.0f lvl=%i dir=%i\n", madL[3 * k + d - 1], k, d);
            }
        }
    }
}

bool levelStatisticsAgain(const WaveletLevelSettings& s, const LumaLevelPlan& plan)
{
    bool contrast = false;
    // Contrast set for a level the tile does not reach is ignored: with 6 planned levels, a value
    // for level 8 does not count.
    for (int k = 0; k < plan.levels && k < kMaxWaveletLevels; ++k) {
        contrast = contrast || s.levelContrast[k] != 0.f;
    }
    return s.edgeStrength >= 1 || plan.denoiseBoost || contrast || s.finalOpacityActive;
}

// The finishing tone curve and the hue and chroma keeping of the result;
// a lightness of 0 or less becomes 1.
void writeOutput(const WaveletPassContext& c, LabPlanes& work, const array2D<float>& sourceL,
                 const array2D<float>& chroma)
{
    const WaveletLevelSettings& s = c.settings;
    const bool tone = s.finishingEnabled && c.finishingCurve.getSize() != 0;
    for (int y = 0; y < work.height; ++y) {
        float* L = work.L[y];
        float* a = work.a[y];
        float* b = work.b[y];
        for (int x = 0; x < work.width; ++x) {
            if (tone) {
                const float v = s.avoidColourShift ? L[x] : std::max(L[x], 0.f);
                // The result is a quarter of the input and three quarters of the curve: 10000 with
                // a curve value of 12000 becomes 11500.
                L[x] = 0.5f * (0.5f * v + 1.5f * c.finishingCurve[v]);
            }
            if (s.avoidColourShift) {
                const float C = std::sqrt(a[x] * a[x] + b[x] * b[x]);
                float hue = fastAtan2f(b[x], a[x]);
                // A grey pixel has no direction, so it takes that of hue 0 instead of dividing by
                // zero.
                const float cosH = C == 0.f ? 1.f : a[x] / C;
                const float sinH = C == 0.f ? 0.f : b[x] / C;
                float Lf = L[x] / 327.68f;
                float Cf = C / 327.68f;
                float R, G, B;
                ColorMath::fitLchIntoGamut(hue, sinH, cosH, &Lf, &Cf, &R, &G, &B, c.xyzToRgb,
                                           s.highlightReconstruction, 0.15f, 0.96f);
                float shift = 0.f, lightShift = 0.f;
                // The correction compares the fitted lightness and chroma with those of the
                // source, which is why sourceL and the full-resolution chroma map are kept until
                // here.
                ColorMath::munsellHueCorrection(true, Lf, sourceL[y][x] / 327.68f, hue, Cf, chroma[y][x], shift,
                                                lightShift);
                float sine = sinH, cosine = cosH;
                if (shift != 0.f || lightShift != 0.f) {
                    if (std::fabs(shift) < 0.015f) {
                        // The lightness part counts only while the main shift is small: 0.01 with
                        // a lightShift of 0.02 turns the hue by 0.03, whereas a shift of 0.05 is
                        // applied alone.
                        hue += lightShift;
                    }
                    hue += shift;
                    ColorMath::fastSinCosf(hue, sine, cosine);
                }
                a[x] = Cf * 327.68f * cosine;
                b[x] = Cf * 327.68f * sine;
                L[x] = Lf * 327.68f;
            }
            L[x] = L[x] <= 0.f ? 1.f : L[x];
        }
    }
}

} // namespace

// The tile is copied into work unless work is the source itself, in which case it is changed in
// place. Lightness is then decomposed, denoised, processed by level and finished, in that order,
// on one pyramid; the chroma planes follow. The output step runs even when no level is planned,
// and the plan's level count is left in the context.
void processWaveletTile(WaveletPassContext& c, const LabPlanes& source, LabPlanes& work, int x0, int y0)
{
    WaveletLevelSettings& s = c.settings;
    const int w = work.width;
    const int h = work.height;
    const bool verbose = multiScaleEngineOptions().verbose;

    const int maxLevels = waveletTileLevelLimit(w, h, c.imageLimit);
    const LumaLevelPlan plan = planLumaLevels(s, maxLevels, c.blurCurve);
    c.lumaLevels = plan.levels;

    // Working picture, guide maps and the source lightness kept for output.
    // A tile that is not decomposed reads the maps only for its output.
    array2D<float> hue, chroma;
    // The level passes, the pre-filter and the output correction read these maps; without them the
    // arrays stay empty. They are computed before work changes, as work may be the source.
    if (plan.levels > 0 || s.lumaPreFilter || s.avoidColourShift) {
        hue = array2D<float>(w, h);
        chroma = array2D<float>(w, h);
        computeHueChromaPlanes(source.a, source.b, x0, y0, w, h, hue.rows.data(), chroma.rows.data());
    }
    if (&work != &source) {
        for (int y = 0; y < h; ++y) {
            std::copy(source.L[y0 + y] + x0, source.L[y0 + y] + x0 + w, work.L[y]);
            std::copy(source.a[y0 + y] + x0, source.a[y0 + y] + x0 + w, work.a[y]);
            std::copy(source.b[y0 + y] + x0, source.b[y0 + y] + x0 + w, work.b[y]);
        }
    }
    array2D<float> sourceL;
    if (s.avoidColourShift) {
        // Taken before the pre-filter, so the output correction compares against the lightness as
        // it came in.
        sourceL = array2D<float>(w, h, work.L, 0);
    }
    if (s.lumaPreFilter) {
        lightnessPreFilter(work, hue, chroma);
    }
    if (plan.levels > 0) {
        // This has to follow the pre-filter, which reads the hue at full resolution. The chroma
        // map is not reduced, because the output step reads it for each pixel.
        reduceToLevelSize(hue, w, h);
    }
    // The guides hold pointers into work and the two maps, so the maps must not be resized or
    // replaced while the level passes run.
    const WaveletGuides guides{&work, hue.rows.data(), chroma.rows.data(), c.skip};

    if (verbose) {
        std::printf("Level decomp L=%i\n", plan.levels);
    }
    if (plan.levels > 0) {
        std::unique_ptr<WaveletPyramid> luma = decomposePlane(work.L[0], w, h, plan.levels, c.skip, s.filterLength);
        // Zeroed at the start, so levels the pyramid does not have report no noise.
        float madL[3 * kMaxWaveletLevels] = {};
        measureLevelNoise(*luma, madL, verbose);

        WaveletLevelStatistics statistics;
        denoiseLuminanceLevels(work, *luma, madL, plan.levels, s, c.denoiseHueCurve, c.denoiseCurve,
                               plan.denoiseBoost, c.skip, statistics);
        const SampledCurve contrastHue(c.contrastHuePoints);
        const LevelContrastCurves curves{&c.levelCurve, &c.opacityW, &c.opacitySH, &contrastHue};
        processLuminanceLevels(c.ops, guides, *luma, c.blurCurve, s, statistics, curves);
        // Only the finishing curve reads the statistics of the changed levels.
        if (levelStatisticsAgain(s, plan) && s.finalOpacityActive && s.finishingEnabled) {
            computeAllLevelStatistics(*luma, statistics);
        }
        // Finishing changes coefficients, so it has to come before the L plane is rebuilt on
        // either of the two paths below.
        finishLuminanceLevels(*luma, s, statistics, c.opacityWL);

        // The chroma denoise takes the L decomposition as its guide.
        const bool chromaDenoise = s.chromaDenoiseFine > 0.f || s.chromaDenoiseCoarse > 0.f;
        if (!chromaDenoise) {
            // Rebuilding now frees the pyramid before the chroma work starts, and the chroma pass
            // then sees the rebuilt lightness through the guides. With chroma denoise on, the
            // rebuild waits and work.L is not yet the final lightness.
            rebuildPlane(*luma, work.L[0], s.lastLevelBlend);
            luma.reset();
        }
        std::vector<float> scratch;
        const SampledCurve chromaHue(c.chromaHuePoints);
        // The pyramid pointer is null here unless chroma denoise is on.
        processChromaByLevels(guides, work, luma.get(), madL, maxLevels, plan.blurLevels, s, chromaHue, c.blurCurve,
                              c.opacityW, scratch);
        // A pyramid still held means the rebuild was postponed, so lightness is rebuilt exactly
        // once on either path.
        if (luma) {
            rebuildPlane(*luma, work.L[0], s.lastLevelBlend);
        }
    }
    writeOutput(c, work, sourceL, chroma);
}

} // namespace kxengine
