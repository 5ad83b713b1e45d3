// The level operations of a spot's wavelet tool.
#include "kxengine/local/spotwaveletleveloperations.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "kxengine/core/fastmath.h"
#include "kxengine/curves/lookupcurves.h"
#include "kxengine/filters/gaussianblur.h"
#include "kxengine/filters/waveletpyramid.h"
#include "kxengine/local/spotworkingparameters.h"
#include "kxengine/ops/imageops.h"
#include "kxengine/wavelets/waveletlevelstatistics.h"

namespace kxengine {

namespace {

// The response values of the three kinds.
constexpr float kBlurResponse[11] = {0.05f, 0.2f, 0.7f, 1.f, 1.f, 0.8f, 0.5f, 0.3f, 0.2f, 0.1f, 0.05f};
// The first six values equal those of the blur; the tail falls more slowly, so large coefficients
// take more of the change.
constexpr float kCompressionResponse[11] = {0.05f, 0.2f, 0.7f, 1.f, 1.f, 0.8f, 0.7f, 0.5f, 0.3f, 0.2f, 0.1f};
constexpr float kDynamicRangeResponse[11] = {0.05f, 0.2f, 0.7f, 1.f, 1.f, 0.8f, 0.65f, 0.5f, 0.4f, 0.25f, 0.1f};

// Levels [first, end) that both the caller asks for and the pyramid holds.
struct LevelSpan {
    // Half-open: empty when first >= end, which callers test before they read any level.
    int first;
    int end;
};

LevelSpan visitedLevels(const WaveletPyramid& pyramid, int first, int count)
{
    // A failed pyramid counts as holding no levels, which makes the span empty. count is an end
    // index, not a number of levels from first: first 2, count 9 and lastLevel 5 give levels 2 ..
    // 5.
    const int built = pyramid.allocationFailed ? 0 : pyramid.lastLevel + 1;
    return {std::max(first, 0), std::min({count, built, kMaxWaveletLevels})};
}

std::size_t sampleCount(const WaveletPyramidLevel& level)
{
    // Negative sizes are raised to 0 before the cast, which would otherwise turn them into huge
    // counts.
    return static_cast<std::size_t>(std::max(level.levelWidth, 0)) * static_cast<std::size_t>(std::max(level.levelHeight, 0));
}

// Row pointers into a tightly packed plane. They own nothing and are valid only as long as the
// plane is.
std::vector<float*> rowsOf(float* plane, int width, int height)
{
    std::vector<float*> rows(static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        rows[static_cast<std::size_t>(y)] = plane + static_cast<std::size_t>(y) * width;
    }
    return rows;
}

// base^exponent by the fast forms; an exponent product at or below -104
// gives 0, and so does a base of 0.
float fastPower(float base, float exponent)
{
    // The negated test also catches NaN, and keeps zero and negative bases away from the
    // logarithm. Callers with signed values must split off the sign first.
    if (!(base > 0.f)) {
        return 0.f;
    }
    const float e = exponent * fastLogf(base);
    // exp(-104) is about 7e-46, below the smallest float, so 0 is the proper result there.
    return e <= -104.f ? 0.f : fastExpf(e);
}

// The slope of the line through (x0, y0) and (x1, y1); 0 when both share x.
float slopeThrough(float x0, float y0, float x1, float y1)
{
    // Both points can coincide in x, for instance when the mean of a level equals its maximum. The
    // slope 0 then makes the caller's line constant at 1.
    const float run = x1 - x0;
    return run != 0.f ? (y1 - y0) / run : 0.f;
}

// One visit: the level's response table with its factor.
struct LevelVisit {
    // buildLevelResponseTable returns the table and sets factor along with it. The two belong
    // together: response() scales |c| by factor to get the table index, so positive and negative
    // coefficients weigh the same.
    LevelVisit(const WaveletLevelStatistics& statistics, int level, float spread, const float values[11])
    {
        float t[10];
        levelThresholdsFromStatistics(level, statistics.mean, statistics.sigma, t, spread, 1.f);
        table = buildLevelResponseTable(values, t, factor);
    }
    float response(float c) const { return table[std::fabs(c) * factor]; }
    float factor = 0.f;
    LUTf table;
};

// c += (g - c) response(c) over one plane.
void moveTowards(float* plane, const float* target, std::size_t n, const LevelVisit& visit)
{
    for (std::size_t i = 0; i < n; ++i) {
        const float c = plane[i];
        // Response 0 keeps c and response 1 replaces it by the target: c = 10, target 4 and
        // response 0.5 give 7. The response is read at the old value, before the write.
        plane[i] = c + (target[i] - c) * visit.response(c);
    }
}

// Size of a scratch buffer that can serve each level of the span in turn.
std::size_t largestLevel(const WaveletPyramid& pyramid, const LevelSpan& span)
{
    std::size_t n = 0;
    for (int i = span.first; i < span.end; ++i) {
        n = std::max(n, sampleCount(*pyramid.levels[i]));
    }
    return n;
}

void blurLevels(WaveletPyramid& pyramid, const LevelSpan& span, const WaveletLevelStatistics& statistics,
                const SpotWorkingParameters& lp, const SpotLevelCurve& curve, float radius, float chromaFactor)
{
    // Sized once for the largest level; smaller levels use the front part, packed to their own
    // width.
    std::vector<float> scratch(largestLevel(pyramid, span));
    for (int d = 1; d <= 3; ++d) {
        for (int i = span.first; i < span.end; ++i) {
            WaveletPyramidLevel& level = *pyramid.levels[i];
            const int w = level.levelWidth;
            const int h = level.levelHeight;
            const LevelVisit visit(statistics, i, lp.waveletBlurSigma, kBlurResponse);
            // A curve value of 0.5 with radius 4 and chromaFactor 1 gives a sigma of 0.5.
            const float sigma = curve.atLevel(i) * 0.25f * radius * chromaFactor;
            std::vector<float*> planeRows = rowsOf(level.planes[d], w, h);
            std::vector<float*> blurredRows = rowsOf(scratch.data(), w, h);
            // The blur goes to scratch because moveTowards still needs the unblurred coefficients
            // to mix with.
            gaussianFilterPlane(planeRows.data(), blurredRows.data(), w, h, static_cast<double>(sigma));
            moveTowards(level.planes[d], scratch.data(), sampleCount(level), visit);
        }
    }
}

void compressLevels(WaveletPyramid& pyramid, const LevelSpan& span, const WaveletLevelStatistics& statistics,
                    const float* const* lightness, const SpotLevelCurve& curve, int count, float spread, float delta)
{
    for (int d = 1; d <= 3; ++d) {
        // Direction 3 is steered the opposite way and twice as strongly, so a curve value that
        // raises directions 1 and 2 lowers direction 3.
        const float phi = d == 3 ? -0.6f : 0.3f;
        for (int i = span.first; i < span.end; ++i) {
            WaveletPyramidLevel& level = *pyramid.levels[i];
            const int w = level.levelWidth;
            const LevelVisit visit(statistics, i, spread, kCompressionResponse);
            // Takes the caller's count, not the clipped end of the span, so the middle level does
            // not move when the pyramid holds fewer levels.
            const float p = static_cast<float>(spotCompressionExponent(i, count, delta));
            float* plane = level.planes[d];
            for (int y = 0; y < level.levelHeight; ++y) {
                // Level samples sit at every second image sample, so the lightness rows must reach
                // row 2 (levelHeight - 1) and column 2 (w - 1).
                const float* L = lightness[2 * y];
                float* row = plane + static_cast<std::size_t>(y) * w;
                for (int x = 0; x < w; ++x) {
                    const float c = row[x];
                    // L / 327.68 is L* on 0 .. 100, so L = 16384 reads the curve at 300. Above L*
                    // of about 83 the abscissa passes 500 and the end value of the curve holds.
                    const float E = curve.at(6.f * L[2 * x] / 327.68f);
                    // E = 0.5 is neutral and gives q = 1. With E = 1, response 1 and exponent 7,
                    // directions 1 and 2 have q = 1.15 and a factor of about 2.66, direction 3 has
                    // q = 0.7 and about 0.08.
                    const float q = 1.f + (E - 0.5f) * phi * visit.response(c);
                    row[x] = c * fastPower(q, p);
                }
            }
        }
    }
}

void compressLevelsDynamicRange(WaveletPyramid& pyramid, const LevelSpan& span,
                                const WaveletLevelStatistics& statistics, const SpotWorkingParameters& lp,
                                const SpotLevelCurve& curve, float threshold)
{
    // The noise floor of every plane, before any plane changes.
    float noise[kMaxWaveletLevels][4] = {};
    // The span ends at kMaxWaveletLevels at the latest, so i stays inside the noise table.
    for (int i = span.first; i < span.end; ++i) {
        const WaveletPyramidLevel& level = *pyramid.levels[i];
        for (int d = 1; d <= 3; ++d) {
            noise[i][d] = ImageOps::levelNoiseSigma(level.planes[d], static_cast<int>(sampleCount(level)));
        }
    }
    std::vector<float> scratch(largestLevel(pyramid, span));
    for (int d = 1; d <= 3; ++d) {
        for (int i = span.first; i < span.end; ++i) {
            WaveletPyramidLevel& level = *pyramid.levels[i];
            const int w = level.levelWidth;
            const int h = level.levelHeight;
            const std::size_t n = sampleCount(level);
            const LevelVisit visit(statistics, i, lp.waveletCompressSigma, kDynamicRangeResponse);
            // The power law overwrites its input, so it runs on a copy and the plane keeps the
            // originals for the mix.
            std::copy(level.planes[d], level.planes[d] + n, scratch.data());
            float G = curve.atLevel(i) - 0.75f;
            // For curve values 0 .. 1 the two slopes map to G from about -2 to 1. A curve of 1
            // gives G = 1 and C = 0.37; a curve of 0 gives G near -2 and C near 7.4; 0.75 is the
            // neutral point with C = 1.
            G = G < 0.f ? 2.6666f * G : 4.f * G;
            const float C = static_cast<float>(std::exp(-static_cast<double>(G)));
            const std::vector<float*> rows = rowsOf(scratch.data(), w, h);
            // The attenuator is 0 for every G at or below 0, so there the strength comes from C
            // alone; above 0 it comes from G and C has no effect.
            compressLevelCoefficients(rows.data(), w, h, C, std::max(G, 0.f), threshold, statistics.mean[i],
                                      statistics.maximum[i], statistics.meanNegative[i], statistics.minimum[i],
                                      noise[i][d]);
            // The compressed copy is mixed in by the response of the original coefficient, so
            // coefficients with a small response hardly change.
            moveTowards(level.planes[d], scratch.data(), n, visit);
        }
    }
}

// The exponent factor e of compressLevelCoefficients.
float compressionExponentFactor(float compression, float attenuator)
{
    // Without an attenuator e grows with C: C = 1 gives 0 and leaves the exponent at 1, C = 7.4
    // gives 0.32.
    if (attenuator <= 0.f) {
        return (compression - 1.f) / 20.f;
    }
    // inner equals half of exp(a - 2), about 0.07 to 0.18 for a in 0 .. 1. So 1 - inner stays
    // positive and its logarithm negative, which makes e negative and the exponent smaller.
    const double inner = std::exp(-(2.0 - static_cast<double>(attenuator) + 0.693147));
    const float z = fastLogf(static_cast<float>(1.0 - inner));
    if (attenuator < 0.05f) {
        return 1.2f * z / 20.f;
    }
    if (attenuator < 0.25f) {
        // The divisor joins its neighbours without a step: 20 at a = 0.05 and 5 at a = 0.25, where
        // the last form also gives 5. For a = 1, e is about -0.07.
        return 1.2f * z / (23.75f - 75.f * attenuator);
    }
    return 1.2f * z / (5.5f - 2.f * attenuator);
}

} // namespace

// The null test comes first and shields the call on the curve.
bool SpotLevelCurve::present() const { return curve != nullptr && used && curve->isInUse(); }

bool SpotLevelCurve::differsFrom(float neutral) const
{
    if (!present()) {
        return false;
    }
    for (int i = 0; i < 500; ++i) {
        // An exact comparison, so a value that misses neutral by rounding alone already counts as
        // different.
        if ((*curve)[static_cast<float>(i)] != neutral) {
            return true;
        }
    }
    return false;
}

float SpotLevelCurve::at(float x) const { return (*curve)[x]; }

int spotCompressionExponent(int level, int count, float delta)
{
    const int half = count / 2;
    // Clamping before the cast keeps the conversion to int in range, and truncation drops the
    // fraction towards zero. With count 9 and delta 2.9, d is 2: levels 0 .. 3 get 5, level 4 gets
    // 7 and the deeper ones 9.
    const int d = static_cast<int>(std::trunc(std::clamp(delta, -1000.f, 1000.f)));
    if (level < half) {
        return 7 - d;
    }
    return level == half ? 7 : 7 + d;
}

void processSpotWaveletLevel(const SpotWorkingParameters& lp, const float* const* lightness, WaveletPyramid& pyramid,
                             int first, int count, const SpotLevelOperationCurves& curves, float blurRadius,
                             SpotLevelOperation kind, float chromaFactor, float compressionThreshold,
                             float compressionSpread, float compressionDelta)
{
    const SpotLevelCurve& curve = kind == SpotLevelOperation::Blur          ? curves.blur
                                  : kind == SpotLevelOperation::Compression ? curves.compression
                                                                            : curves.dynamicRange;
    // Tested before the statistics are computed, so a call with no curve or no level costs nothing
    // and touches nothing.
    const LevelSpan span = visitedLevels(pyramid, first, count);
    if (!curve.present() || span.first >= span.end) {
        return;
    }
    WaveletLevelStatistics statistics;
    // Taken once, before a plane changes, so all levels and directions are weighed by the original
    // statistics.
    computeAllLevelStatistics(pyramid, statistics);
    switch (kind) {
    case SpotLevelOperation::Blur:
        blurLevels(pyramid, span, statistics, lp, curve, blurRadius, chromaFactor);
        break;
    case SpotLevelOperation::Compression:
        // Without lightness rows this kind does nothing.
        if (lightness) {
            compressLevels(pyramid, span, statistics, lightness, curve, count, compressionSpread, compressionDelta);
        }
        break;
    case SpotLevelOperation::DynamicRange:
        compressLevelsDynamicRange(pyramid, span, statistics, lp, curve, compressionThreshold);
        break;
    }
}

void compressLevelCoefficients(float* const* rows, int width, int height, float compression, float attenuator,
                               float threshold, float mean, float maximum, float meanNegative, float minimum,
                               float noiseSigma)
{
    const float e = compressionExponentFactor(compression, attenuator);
    // Lines of the exponent through (mean, 1): up to (maximum, threshold)
    // above the mean, from (1, 1.33 threshold) below it; likewise for the
    // negative side with its own mean and minimum.
    const float ap = slopeThrough(mean, 1.f, maximum, threshold);
    // The intercept makes the line pass through 1 at the mean. With mean 10, maximum 110 and
    // threshold 0.5, ap is -0.005 and bp 1.05, so v = 60 gives s = 0.75.
    const float bp = 1.f - ap * mean;
    // With the same numbers the lower line has a0 = 0.037 and b0 = 0.628. Both lines give 1 at v =
    // mean, so s has no jump there.
    const float a0 = slopeThrough(mean, 1.f, 1.f, 1.33f * threshold);
    const float b0 = 1.f - a0 * mean;
    const float apn = slopeThrough(meanNegative, 1.f, minimum, threshold);
    const float bpn = 1.f - apn * meanNegative;
    const float a0n = slopeThrough(meanNegative, 1.f, 1.f, 1.33f * threshold);
    const float b0n = 1.f - a0n * meanNegative;
    // Added to the magnitude before the power, so a coefficient of 0 still has a positive base
    // when noiseSigma is above 0.
    const float floor = 0.05f * noiseSigma;
    for (int y = 0; y < height; ++y) {
        float* row = rows[y];
        for (int x = 0; x < width; ++x) {
            const float v = row[x];
            if (v >= 0.f) {
                const float s = v > mean ? ap * v + bp : a0 * v + b0;
                // With e = -0.07 and s = 1 a value of 100 becomes 100^0.93, about 72. A smaller s
                // brings the exponent nearer to 1 and weakens the compression.
                row[x] = fastPower(v + floor, 1.f + e * s);
            } else {
                // The power needs a positive base, so the magnitude is processed and the sign put
                // back afterwards.
                const float u = -v;
                const float s = u > mean ? apn * u + bpn : a0n * u + b0n;
                row[x] = -fastPower(u + floor, 1.f + e * s);
            }
        }
    }
}

void contrastByLevelCurve(WaveletPyramid& pyramid, int first, int count, const SpotLevelCurve& curve, float spread,
                          float offset, float factor, int scale)
{
    const LevelSpan span = visitedLevels(pyramid, first, count);
    if (!curve.present() || span.first >= span.end) {
        return;
    }
    WaveletLevelStatistics statistics;
    computeAllLevelStatistics(pyramid, statistics);
    // A scale below 1 counts as 1, which also keeps the division of A by S defined.
    const float S = static_cast<float>(std::max(scale, 1));
    for (int d = 1; d <= 3; ++d) {
        for (int i = span.first; i < span.end; ++i) {
            WaveletPyramidLevel& level = *pyramid.levels[i];
            const std::size_t n = sampleCount(level);
            if (n == 0) {
                continue;
            }
            const float M = statistics.mean[i];
            // l is the centre of the bands and m their unit of width. Where l - 2m or l - m is not
            // positive, M / 6 or M / 2 stands in, so small coefficients still find a band.
            const float l = offset * M;
            const float m = spread * statistics.sigma[i];
            // The bands in the order they are tried, with their shares of A;
            // the two around l both take all of it, beyond the last none.
            const float limits[9] = {l - 2.f * m > 0.f ? l - 2.f * m : M / 6.f,
                                     l - m > 0.f ? l - m : M / 2.f,
                                     l,
                                     l + 0.5f * m,
                                     l + m,
                                     l + 1.2f * m,
                                     l + 1.5f * m,
                                     l + 2.f * m,
                                     l + 2.5f * m};
            // With l = 10, m = 6 and M = 10 the limits are 1.67, 4, 10, 13, 16, 17.2, 19, 22 and
            // 25. So |c| = 3 takes 0.8, 12 takes 1, 18 takes 0.4 and 30 nothing.
            constexpr float shares[9] = {0.6f, 0.8f, 1.f, 1.f, 0.8f, 0.6f, 0.4f, 0.2f, 0.1f};
            // A curve value of 0.5 is neutral. At scale 1 a value of 1 gives A = 100 x 3.5 x 15 =
            // 5250, and 0 gives -1500.
            float A = (curve.atLevel(i) - 0.5f) * 200.f;
            A = A > 0.f ? 3.5f * A : A;
            A = A / S * 15.f;
            float* plane = level.planes[d];
            for (std::size_t k = 0; k < n; ++k) {
                const float v = std::fabs(plane[k]);
                float K = 0.f;
                for (int band = 0; band < 9; ++band) {
                    // The first limit above v wins, so the order of the table matters.
                    if (v < limits[band]) {
                        K = shares[band] * A;
                        break;
                    }
                }
                // K = 5250 multiplies by about 6.1. K = -1500 would give a negative gain, which
                // the lower bound of 0.02 replaces, so detail shrinks but never flips its sign
                // through K. Coefficients beyond the last band have K = 0 and are still multiplied
                // by factor.
                plane[k] *= std::max(0.02f, (K + 1024.f) / 1024.f) * factor;
            }
        }
    }
}

} // namespace kxengine
