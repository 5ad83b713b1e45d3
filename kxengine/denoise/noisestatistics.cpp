// Median-absolute-deviation noise sigma and its use on wavelet levels.
#include "kxengine/denoise/noisestatistics.h"

#include <algorithm>
#include <cstddef>
#include <memory>

#include "kxengine/filters/waveletpyramid.h"
#include "kxengine/ops/imageops.h"

namespace kxengine {

namespace {

// Converts the median absolute value of zero-mean Gaussian noise to sigma.
constexpr float kMadToSigma = 0.6745f;

// bins holds lastBin + 1 counters; lastBin also takes NaN, which fails every
// comparison.
float sigmaFromHistogram(const float* data, int count, int* bins, int lastBin)
{
    std::fill(bins, bins + lastBin + 1, 0);
    const float limit = static_cast<float>(lastBin);
    for (int i = 0; i < count; ++i) {
        const float a = data[i] < 0.f ? -data[i] : data[i];
        const int b = a < limit ? static_cast<int>(a) : lastBin;
        ++bins[b];
    }
    const int half = count / 2;
    int sum = 0;
    int b = 0;
    for (; b < lastBin; ++b) {
        sum += bins[b];
        if (sum >= half) {
            break;
        }
    }
    if (b == lastBin) {
        sum += bins[lastBin];
    }
    const int c = bins[b];
    // With half >= 1 the bin that reaches it is never empty.
    return (static_cast<float>(b) + static_cast<float>(half - (sum - c)) / static_cast<float>(c)) / kMadToSigma;
}

} // namespace

float medianAbsDeviationSigma(const float* data, int count)
{
    // A single value would leave half at 0 and the median bin possibly empty.
    if (count < 2) {
        return 0.f;
    }
    // 128 KiB of counters: on the heap, not on the worker's stack.
    std::unique_ptr<int[]> bins(new int[32769]);
    return sigmaFromHistogram(data, count, bins.get(), 32768);
}

float medianAbsDeviationSigmaWide(const float* data, int count)
{
    if (count < 2) {
        return 0.f;
    }
    std::unique_ptr<int[]> bins(new int[65536]);
    return sigmaFromHistogram(data, count, bins.get(), 65535);
}

float ImageOps::levelNoiseSigma(const float* data, int count)
{
    return count < 2 ? 0.f : medianAbsDeviationSigma(data, count);
}

float ImageOps::levelNoiseSigmaWide(const float* data, int count)
{
    return count < 2 ? 0.f : medianAbsDeviationSigmaWide(data, count);
}

void ImageOps::maxLevelNoiseVariance(const WaveletPyramid& pyramid, float& sumOfVariances, float& largestVariance,
                                     bool wideHistogram)
{
    sumOfVariances = 0.f;
    largestVariance = 0.f;
    for (int k = 0; k <= pyramid.lastLevel && k < WaveletPyramid::maxLevels; ++k) {
        const WaveletPyramidLevel* level = pyramid.levels[k];
        // A failed or already rebuilt pyramid has no planes to measure.
        if (!level || !level->planes) {
            continue;
        }
        const long long n = static_cast<long long>(level->levelWidth) * level->levelHeight;
        const int count = n > 0 && n <= 0x7fffffff ? static_cast<int>(n) : 0;
        for (int d = 1; d <= 3; ++d) {
            const float* plane = level->planes[d];
            float v = 0.f;
            if (plane && count >= 2) {
                const float s = wideHistogram ? medianAbsDeviationSigmaWide(plane, count)
                                              : medianAbsDeviationSigma(plane, count);
                v = s * s;
            }
            sumOfVariances += v;
            largestVariance = std::max(largestVariance, v);
        }
    }
}

} // namespace kxengine
