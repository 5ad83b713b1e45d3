// Chroma-noise statistics of one sample region of the picture: the a and b
// planes under the denoise gamma (or RGB differences) are decomposed into
// five wavelet levels and every detail plane's robust sigma is taken; the
// half-size lightness, chroma and hue give the region's colour statistics.
// Sigmas in the units of the decomposed planes, colour in engine Lab units.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

#include "kxengine/colour/colortableset.h"
#include "kxengine/colour/labconversions.h"
#include "kxengine/colour/matrixconversions.h"
#include "kxengine/core/engineoptions.h"
#include "kxengine/core/iccstore.h"
#include "kxengine/core/imagefloat.h"
#include "kxengine/core/labplanes.h"
#include "kxengine/denoise/tilenoisestats.h"
#include "kxengine/filters/waveletpyramid.h"
#include "kxengine/ops/imageops.h"
#include "kxengine/params/processingsettings.h"

namespace kxengine {

namespace {

constexpr int kEstimateLevels = 5;

// Running values over the levels of one region, held as variances and turned into sigmas only when
// written to the stats. The smallest values start at 1e8 so that the first ordinary variance
// replaces them.
struct LevelNoiseAccumulators {
    float largestA = 0.f;
    float largestB = 0.f;
    float smallestA = 1e8f;
    float smallestB = 1e8f;
    int directions = 0;
    float sum = 0.f;
};

// The half-size lightness (clamped to 2 .. 32768), chroma (at least 100)
// and hue (radians) planes, (w + 1) / 2 a row.
struct HalfPlanes {
    int width;
    int height;
    std::vector<float> lightness;
    std::vector<float> chroma;
    std::vector<float> hue;

    // chroma and hue take their size from lightness, so lightness must stay declared before them.
    // All entries start at 0 until set is called.
    HalfPlanes(int w, int h)
        : width(w), height(h), lightness(static_cast<std::size_t>(w) * h), chroma(lightness.size()),
          hue(lightness.size())
    {
    }
    // The index at is row * width + column in half-size coordinates. The limits are applied here,
    // so the statistics need no clamping of their own; hue lies between -pi and pi.
    void set(std::size_t at, float L, float a, float b)
    {
        lightness[at] = std::min(std::max(L, 2.f), 32768.f);
        chroma[at] = std::max(std::sqrt(a * a + b * b), 100.f);
        hue[at] = std::atan2(b, a);
    }
};

// Holds the table by reference, so the table must outlive the curve object. It is built on the
// stack for a single estimate.
struct EncodingCurve {
    const LUTf& table;
    float gamma;
    float toeThreshold;
    float toeSlope;

    float operator()(float u) const
    {
        // The same formula as in the denoising itself, so the noise is measured on the scale on
        // which it is later removed. With gamma 2, u = 262140 gives 32768 * 2 = 65536.
        return u < 65535.f ? table[u] : 32768.f * std::pow(u / 65535.f, 1.f / gamma);
    }
    float withToe(float u) const
    {
        if (u < 65535.f) {
            return table[u];
        }
        const float x = u / 65535.f;
        return x <= toeThreshold ? 32768.f * x * toeSlope : 32768.f * std::pow(x, 1.f / gamma);
    }
};

// The result follows the scale of the input: curve-encoded samples give the planes for the noise
// measurement, unencoded ones give the colour statistics.
inline void labOf(float r, float g, float b, const float (&M)[3][3], float& L, float& la, float& lb)
{
    float X, Y, Z;
    ColorMath::xyzFromRgbF(r, g, b, X, Y, Z, M);
    ColorMath::labFromXyz(X, Y, Z, L, la, lb);
}

// A raw region: the half tile gives the colour statistics, the tile (times
// the exposure gain, through the denoise gamma or as RGB differences) the
// planes to measure.
void fillRawPlanes(const Imagefloat& tile, const Imagefloat& halfTile, const EncodingCurve& encode, bool rgb,
                   float gain, const float (&M)[3][3], LabPlanes& lab, HalfPlanes& half)
{
    // Rounding can make the half tile and the half planes differ by a row or column, so only the
    // part they share is filled; entries beyond it keep their initial 0.
    const int hw = std::min(half.width, halfTile.getWidth());
    const int hh = std::min(half.height, halfTile.getHeight());
    for (int y = 0; y < hh; ++y) {
        for (int x = 0; x < hw; ++x) {
            float L, a, b;
            // No gain is applied here: the colour statistics describe the region before exposure,
            // while the measured planes below include it.
            labOf(halfTile.r(y, x), halfTile.g(y, x), halfTile.b(y, x), M, L, a, b);
            half.set(static_cast<std::size_t>(y) * half.width + x, L, a, b);
        }
    }
    for (int y = 0; y < tile.getHeight(); ++y) {
        for (int x = 0; x < tile.getWidth(); ++x) {
            const float r = tile.r(y, x) * gain;
            const float g = tile.g(y, x) * gain;
            const float b = tile.b(y, x) * gain;
            if (rgb) {
                // The same differences as in the raw RGB conversion of the denoiser, red minus
                // green and green minus blue. For encoded values of 9000, 8000 and 7500 the planes
                // get 1000 and 500.
                const float re = encode.withToe(r);
                const float ge = encode.withToe(g);
                lab.a[y][x] = re - ge;
                lab.b[y][x] = ge - encode.withToe(b);
                continue;
            }
            // The lightness is computed along with a and b but dropped, because only the two
            // chroma planes are decomposed.
            float L;
            labOf(encode(ColorMath::denoiseGammaDecodeTable[r]), encode(ColorMath::denoiseGammaDecodeTable[g]),
                  encode(ColorMath::denoiseGammaDecodeTable[b]), M, L, lab.a[y][x], lab.b[y][x]);
        }
    }
}

// A standard region: sRGB-decoded and gamma-encoded planes; the statistics
// from the tile's own samples at even rows and columns.
void fillStandardPlanes(const Imagefloat& tile, const EncodingCurve& encode, const float (&M)[3][3], LabPlanes& lab,
                        HalfPlanes& half)
{
    for (int y = 0; y < tile.getHeight(); ++y) {
        for (int x = 0; x < tile.getWidth(); ++x) {
            const float r = tile.r(y, x);
            const float g = tile.g(y, x);
            const float b = tile.b(y, x);
            float L;
            labOf(encode(ColorMath::srgbDecodeTable[r]), encode(ColorMath::srgbDecodeTable[g]),
                  encode(ColorMath::srgbDecodeTable[b]), M, L, lab.a[y][x], lab.b[y][x]);
            // One sample from each 2 x 2 block feeds the statistics. A tile 5 wide uses x = 0, 2
            // and 4 for columns 0, 1 and 2, which is exactly the (5 + 1) / 2 = 3 columns of the
            // half planes. L can be reused because the first lightness is not needed.
            if (!(y & 1) && !(x & 1)) {
                float la, lb;
                labOf(r, g, b, M, L, la, lb);
                half.set(static_cast<std::size_t>(y / 2) * half.width + x / 2, L, la, lb);
            }
        }
    }
}

// The colour statistics of the half-size planes, over the level's size.
void gatherColourStatistics(const HalfPlanes& half, int width, int height, TileNoiseStats& stats)
{
    // Sums are kept in double because chroma values in the thousands over many pixels would lose
    // precision in float.
    double chromaSum = 0.0, lightnessSum = 0.0, highSum = 0.0, lowSum = 0.0;
    long long highCount = 0, lowCount = 0;
    // Level and half planes may differ in size, so the loop stays within both.
    const int w = std::min(width, half.width);
    const int h = std::min(height, half.height);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const std::size_t at = static_cast<std::size_t>(y) * half.width + x;
            const float C = half.chroma[at];
            const float hue = half.hue[at];
            chromaSum += C;
            lightnessSum += half.lightness[at];
            // The two groups cover different hue ranges and are split at chroma 10000, which
            // itself belongs to neither. Hue 1.0 with chroma 12000 counts as high, hue 1.0 with
            // 5000 as low, and hue 1.8 with 5000 only enters the overall means.
            if (hue > -0.8f && hue < 2.f && C > 10000.f) {
                ++highCount;
                highSum += C;
            }
            if (hue > 0.f && hue < 1.6f && C < 10000.f) {
                ++lowCount;
                lowSum += C;
            }
        }
    }
    const long long total = static_cast<long long>(w) * h;
    // With nothing to average, only the fraction is reset; the means keep the values they came in
    // with, and the divisions below are avoided.
    if (total == 0) {
        stats.lowChromaFraction = 0.f;
        return;
    }
    stats.meanChroma = static_cast<float>(chromaSum / static_cast<double>(total));
    stats.meanLightness = static_cast<float>(lightnessSum / static_cast<double>(total));
    // The fraction is taken over all samples, not over the two groups: 300 low samples among 1200
    // give 0.25.
    stats.lowChromaFraction = static_cast<float>(static_cast<double>(lowCount) / static_cast<double>(total));
    // An empty group leaves its mean at the value the caller put in, instead of dividing by 0.
    if (highCount != 0) {
        stats.highChromaMean = static_cast<float>(highSum / static_cast<double>(highCount));
    }
    if (lowCount != 0) {
        stats.lowChromaMean = static_cast<float>(lowSum / static_cast<double>(lowCount));
    }
}

// One level: on level 1 the colour statistics, on every level the robust
// variance of each direction of a and b. k is the bivariate factor (mode 2)
// or 1.
void gatherLevelNoiseStats(const WaveletPyramidLevel& levelA, const WaveletPyramidLevel& levelB,
                           const HalfPlanes& half, TileNoiseStats& stats, float k, int levelIndex,
                           LevelNoiseAccumulators& acc, bool wide)
{
    // The colour statistics do not depend on the level, so they are gathered once, at index 1, the
    // second level.
    if (levelIndex == 1) {
        gatherColourStatistics(half, levelA.levelWidth, levelA.levelHeight, stats);
    }
    // One count serves both pyramids, which must therefore have been built with the same size and
    // level count.
    const int n = levelA.levelWidth * levelA.levelHeight;
    const auto variance = [&](const float* plane) {
        const float s = wide ? ImageOps::levelNoiseSigmaWide(plane, n) : ImageOps::levelNoiseSigma(plane, n);
        return s * s;
    };
    for (int d = 1; d <= 3; ++d) {
        const float vA = variance(levelA.planes[d]);
        const float vB = variance(levelB.planes[d]);
        acc.largestA = std::max(acc.largestA, vA);
        acc.smallestA = std::min(acc.smallestA, vA);
        acc.largestB = std::max(acc.largestB, vB);
        acc.smallestB = std::min(acc.smallestB, vB);
        acc.sum += vA + vB;
        ++acc.directions;
        // The stats are rewritten after every direction, so the last call leaves the totals for
        // all levels. k multiplies variances, so each sigma grows with its square root.
        stats.largestSigmaA = std::sqrt(k * acc.largestA);
        stats.smallestSigmaA = std::sqrt(k * acc.smallestA);
        stats.largestSigmaB = std::sqrt(k * acc.largestB);
        stats.smallestSigmaB = std::sqrt(k * acc.smallestB);
        // Each direction adds two variances, hence the factor 2. With k = 1, three directions of 1
        // for a and 7 for b sum to 24, and 24 / 6 gives a sigma of 2.
        stats.chromaSigma = std::sqrt(k * acc.sum / (2.f * static_cast<float>(acc.directions)));
        stats.directionCount = acc.directions;
    }
}

void gatherNoiseStatsAllLevels(int levels, const WaveletPyramid& a, const WaveletPyramid& b, const HalfPlanes& half,
                               TileNoiseStats& stats, float k, LevelNoiseAccumulators& acc, bool wide)
{
    // Stops at the end of the shallower pyramid, so no level is read that one of them lacks. Five
    // full levels give 15 directions.
    for (int level = 0; level < levels && level <= a.lastLevel && level <= b.lastLevel; ++level) {
        gatherLevelNoiseStats(*a.levels[level], *b.levels[level], half, stats, k, level, acc, wide);
    }
}

} // namespace

// Each reference argument keeps its incoming value on an early return, so the caller must set them
// beforehand. tile must not be null; halfTile is read only for a raw source.
void ImageOps::estimateTileChromaNoise(const Imagefloat* tile, const Imagefloat* halfTile, bool rawSource,
                                       const LUTf& gammaCurve, float gamma, float toeThreshold, float toeSlope,
                                       const NoiseReductionSettings& settings, double sourceExposure,
                                       float& chromaSigma, int& directionCount, float& largestSigmaA,
                                       float& largestSigmaB, float& smallestSigmaA, float& smallestSigmaB,
                                       float& meanChroma, float& meanLightness, float& highChromaMean,
                                       float& lowChromaMean, float& lowChromaFraction) const
{
    const EngineOptions& engine = engineOptionsOrDefaults();
    // With a manual chroma method there is nothing to estimate. Which setting decides depends on
    // autoNoiseMode, and each uses its own spelling.
    if ((engine.autoNoiseMode == 1 && settings.ChromaSubMethod == "MAN") ||
        (engine.autoNoiseMode == 0 && settings.ChromaMethod == "MANU")) {
        return;
    }
    const int w = tile->getWidth();
    const int h = tile->getHeight();
    if (w < 1 || h < 1) {
        return;
    }
    float M[3][3];
    // The parameter settings hides the member of the same name, so this-> is required. Without
    // processing settings the sRGB matrix is used.
    const std::string profile = this->settings ? this->settings->colorManagement.WorkingProfile : "sRGB";
    ColorMath::toSinglePrecision(ICCStore::instance()->rgbToXyzMatrix(profile), M);

    const bool rgb = settings.ColorSpace == "RGB";
    const EncodingCurve encode{gammaCurve, gamma, toeThreshold, toeSlope};
    LabPlanes lab(w, h);
    // Rounded up, so that an odd last row or column still has a place.
    HalfPlanes half((w + 1) / 2, (h + 1) / 2);
    if (rawSource) {
        // The exposure is in stops: 1 doubles the samples, -1 halves them.
        fillRawPlanes(*tile, *halfTile, encode, rgb, static_cast<float>(std::pow(2.0, sourceExposure)), M, lab, half);
    } else {
        fillStandardPlanes(*tile, encode, M, lab, half);
    }

    const std::size_t planeSize = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
    // The a plane follows the lightness plane in lab.data, and the b plane follows a. The
    // lightness plane is not used here.
    const WaveletPyramid a(lab.data + planeSize, w, h, kEstimateLevels, 1, 1, 1, 6);
    const WaveletPyramid b(lab.data + 2 * planeSize, w, h, kEstimateLevels, 1, 1, 1, 6);
    // A region whose decomposition failed contributes nothing.
    if (a.allocationFailed || b.allocationFailed) {
        return;
    }
    // The factor applies only to the "shalbi" method; 1 leaves the variances unchanged.
    const float k = settings.WaveletDepth == "shalbi" ? static_cast<float>(engine.shalbiChromaFactor) : 1.f;
    TileNoiseStats stats;
    // The incoming colour values are copied in first, because gatherColourStatistics leaves some
    // of them alone, such as the mean of an empty group. Without this the copy back below would
    // replace the caller's values with defaults.
    stats.meanChroma = meanChroma;
    stats.meanLightness = meanLightness;
    stats.highChromaMean = highChromaMean;
    stats.lowChromaMean = lowChromaMean;
    stats.lowChromaFraction = lowChromaFraction;
    LevelNoiseAccumulators acc;
    // RGB differences use the wide histogram, as they do in the denoising pass.
    gatherNoiseStatsAllLevels(kEstimateLevels, a, b, half, stats, k, acc, rgb);

    chromaSigma = stats.chromaSigma;
    directionCount = stats.directionCount;
    largestSigmaA = stats.largestSigmaA;
    largestSigmaB = stats.largestSigmaB;
    smallestSigmaA = stats.smallestSigmaA;
    smallestSigmaB = stats.smallestSigmaB;
    meanChroma = stats.meanChroma;
    meanLightness = stats.meanLightness;
    highChromaMean = stats.highChromaMean;
    lowChromaMean = stats.lowChromaMean;
    lowChromaFraction = stats.lowChromaFraction;
}

} // namespace kxengine
