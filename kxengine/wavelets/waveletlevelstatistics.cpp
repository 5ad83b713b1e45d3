// Level statistics, thresholds, step responses, response table and the
// position of a coefficient within its level's statistics.
#include "kxengine/wavelets/waveletlevelstatistics.h"

#include <cmath>
#include <vector>

#include "kxengine/core/fastmath.h"
#include "kxengine/filters/waveletpyramid.h"

namespace kxengine {

// Reduces the detail planes of a pyramid to a few numbers per level and derives from them the
// thresholds, response tables and positions that weigh single coefficients. Means by sign come
// first, because the deviations are taken around them; both are then averaged over the three
// directions and stored by level. Thresholds use the positive mean and deviation, and the response
// table is built over those thresholds. The statistics describe the planes at the time of the call
// and have to be computed again once coefficients change.
const float kEdgeAttenuation[10] = {0.05f, 0.2f, 0.7f, 1.f, 0.8f, 0.6f, 0.4f, 0.2f, 0.1f, 0.f};
const float kBalanceAttenuation[10] = {0.05f, 0.2f, 0.7f, 1.f, 0.8f, 0.6f, 0.4f, 0.2f, 0.1f, 0.01f};

void coefficientMeansBySign(const float* plane, int count, float& meanPositive, float& meanNegative,
                            float& maximum, float& minimum)
{
    double sumPositive = 0.0, sumNegative = 0.0;
    int positives = 0, negatives = 0;
    float hi = 0.f, lo = 0.f;
    for (int i = 0; i < count; ++i) {
        const float v = plane[i];
        // Small coefficients are left out of sum and count alike, so they do not pull the mean
        // down: 10, 50, 100 and -40 give a positive mean of 75 and a negative mean of -40.
        if (v >= kSignificantCoefficient) {
            ++positives;
            sumPositive += v;
            hi = v > hi ? v : hi;
        } else if (v < -kSignificantCoefficient) {
            ++negatives;
            sumNegative += v;
            lo = v < lo ? v : lo;
        }
    }
    meanPositive = positives ? static_cast<float>(sumPositive / positives) : 0.f;
    meanNegative = negatives ? static_cast<float>(sumNegative / negatives) : 0.f;
    maximum = hi;
    minimum = lo;
}

void coefficientSigmasBySign(const float* plane, int count, float meanPositive, float meanNegative,
                             float& sigmaPositive, float& sigmaNegative)
{
    double sumPositive = 0.0, sumNegative = 0.0;
    int positives = 0, negatives = 0;
    for (int i = 0; i < count; ++i) {
        const float v = plane[i];
        if (v >= kSignificantCoefficient) {
            ++positives;
            sumPositive += static_cast<double>(v - meanPositive) * (v - meanPositive);
        } else if (v <= -kSignificantCoefficient) {
            ++negatives;
            sumNegative += static_cast<double>(v - meanNegative) * (v - meanNegative);
        }
    }
    // The divisor is the plain count: 50 and 100 around 75 give 25, and a single coefficient gives
    // 0.
    sigmaPositive = positives ? static_cast<float>(std::sqrt(sumPositive / positives)) : 0.f;
    sigmaNegative = negatives ? static_cast<float>(std::sqrt(sumNegative / negatives)) : 0.f;
}

void computeOneLevelStatistics(const float* const* planes, int level, int width, int height,
                               WaveletLevelStatistics& statistics)
{
    if (level < 0 || level >= kMaxWaveletLevels) {
        return;
    }
    const int count = width * height;
    float sums[6] = {};
    for (int d = 1; d <= 3; ++d) {
        float meanPositive, meanNegative, maximum, minimum, sigmaPositive, sigmaNegative;
        coefficientMeansBySign(planes[d], count, meanPositive, meanNegative, maximum, minimum);
        coefficientSigmasBySign(planes[d], count, meanPositive, meanNegative, sigmaPositive, sigmaNegative);
        sums[0] += meanPositive;
        sums[1] += meanNegative;
        sums[2] += sigmaPositive;
        sums[3] += sigmaNegative;
        sums[4] += maximum;
        sums[5] += minimum;
    }
    // The divisor stays 3 even when a direction has no significant coefficient: means of 60, 30
    // and 0 store 30. The stored maximum is likewise an average of three maxima, so single
    // coefficients can exceed it.
    statistics.mean[level] = sums[0] / 3.f;
    statistics.meanNegative[level] = sums[1] / 3.f;
    statistics.sigma[level] = sums[2] / 3.f;
    statistics.sigmaNegative[level] = sums[3] / 3.f;
    statistics.maximum[level] = sums[4] / 3.f;
    statistics.minimum[level] = sums[5] / 3.f;
}

void computeAllLevelStatistics(const WaveletPyramid& pyramid, WaveletLevelStatistics& statistics)
{
    for (int k = 0; k <= pyramid.lastLevel && k < kMaxWaveletLevels; ++k) {
        const WaveletPyramidLevel* level = pyramid.levels[k];
        if (level && level->planes) {
            computeOneLevelStatistics(level->planes, k, level->levelWidth, level->levelHeight, statistics);
        }
    }
}

float levelThresholdsFromStatistics(int level, const float* mean, const float* sigma, float t[10], float spread,
                                    float offset)
{
    const float M = mean[level];
    const float S = sigma[level];
    const float a = spread;
    const float base = M * offset;
    const float low0 = base - a * S;
    const float low1 = base - 0.5f * a * S;
    const float low2 = base - 0.2f * a * S;
    // The fractions of M step in when the spread is above 1 or the lower bound is not positive.
    // With M = 100, S = 120, spread 1 and offset 1, low0 is -20, so t[0] becomes 16.7, while t[1]
    // is 40 and t[2] is 76.
    t[0] = (a <= 1.f && low0 > 0.f) ? low0 : M / 6.f;
    t[1] = (a <= 1.f && low1 > 0.f) ? low1 : M / 4.f;
    t[2] = (a <= 1.f && low2 > 0.f) ? low2 : M / 2.f;
    t[3] = base;
    t[4] = base + 0.5f * a * S;
    t[5] = base + a * S;
    t[6] = base + 1.2f * a * S;
    t[7] = base + 1.5f * a * S;
    t[8] = base + 2.f * a * S;
    t[9] = base + 2.5f * a * S;
    return t[9];
}

LUTf buildLevelResponseTable(const float y[11], const float t[10], float& inverseStep)
{
    float top = t[9];
    // From 2^23 on a float has no fractional part, so rounding up would change nothing.
    if (std::fabs(top) < 8388608.f) {
        top = static_cast<float>(std::ceil(top));
    }
    const float step = top / 100.f;
    std::vector<float> entries(100, 0.f);
    int j = 1;
    for (int i = 0; i < 100; ++i) {
        const float x = static_cast<float>(i) * step;
        if (x < t[0]) {
            entries[static_cast<std::size_t>(i)] = y[0];
            continue;
        }
        // When all thresholds are 0 the step is 0 too, and each entry uses up one threshold:
        // entries 0 to 8 take y[1] to y[9] and the rest stay 0.
        if (j > 9) {
            continue;
        }
        float value = y[10];
        for (int k = j; k <= 9; ++k) {
            if (t[k] == x) {
                value = y[k];
                ++j;
                break;
            }
            if (t[k] > x) {
                const float span = t[k] - t[k - 1];
                // With t[0] = 60, t[1] = 80 and y from 0.05 to 0.2, x = 70 gives 0.125. Equal
                // neighbouring thresholds would divide by zero, hence the test of the span.
                value = span > 0.f ? y[k - 1] + (y[k] - y[k - 1]) * (x - t[k - 1]) / span : y[k];
                break;
            }
        }
        entries[static_cast<std::size_t>(i)] = value;
    }
    inverseStep = 1.f / step;
    return LUTf::fromValues(entries, LUT_CLIP_BELOW | LUT_CLIP_ABOVE);
}

LevelPosition::LevelPosition(float mean, float sigma, float maximum, float spread, float power)
{
    const float spreadSigma = spread * sigma;
    valid = maximum > 0.f && mean != 0.f && spreadSigma != 0.f;
    threshold = mean + spreadSigma;
    levelMean = mean;
    logMaximum = maximum > 0.f ? fastLogf(maximum) : 0.f;
    // T equal to the maximum leaves the top band a single value: position 1.
    const float logRatio = maximum > 0.f ? fastLogf(threshold / maximum) : 0.f;
    // A ratio of 0 means the threshold equals the maximum; k1 = 0 then makes the exponent 0 and
    // the position 1.
    k1 = logRatio != 0.f && std::isfinite(logRatio) ? -0.4064656f / logRatio : 0.f;
    // Slope and offset put the line at 0.5 for the mean and 0.666 for the threshold: with mean 100
    // and spreadSigma 50, k2 is 0.00332 and k3 is 0.168.
    k2 = spreadSigma != 0.f ? 0.166f / spreadSigma : 0.f;
    k3 = 0.5f - k2 * mean;
    k4 = mean != 0.f ? 0.5f / mean : 0.f;
    inversePower = power > 0.f ? 1.f / power : 1.f;
}

float LevelPosition::at(float a) const
{
    if (a >= threshold) {
        // With threshold 150 and maximum 600, a magnitude of 300 gives about 0.816. Magnitudes
        // above the averaged maximum give more than 1.
        const float e = (fastLogf(a) - logMaximum) * k1;
        return e <= -104.f ? 0.f : fastExpf(e);
    }
    if (a >= levelMean) {
        return a * k2 + k3;
    }
    const float base = 2.f * a * k4;
    // The base is a / mean: a quarter of the mean gives 0.125 at power 1 and 0.25 at power 2.
    // Power 1 skips the logarithm and exponential.
    return inversePower == 1.f ? 0.5f * base : 0.5f * fastExpf(fastLogf(base) * inversePower);
}

} // namespace kxengine
