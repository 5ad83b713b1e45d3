// The statistics of the RGB storages, written once over "row views": a row
// gives three channel pointers whose samples lie step elements apart (1 for
// planar rows, 3 for interleaved ones). Every statistic reads samples on the
// 0 … 65535 scale: 8-bit × 257, a float NaN as 0.
#pragma once

#include "kxengine/LUT.h"
#include "kxengine/core/histogramcurve.h"
#include "kxengine/core/pixelcoordinate.h"
#include "kxengine/core/transformmask.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <type_traits>

namespace kxengine {
namespace storagestatistics {

// A pixel with any sample above this counts as clipped.
constexpr float unclippedLimit = 64000.f;

inline float readSample(float v) { return std::isnan(v) ? 0.f : v; }
inline float readSample(unsigned short v) { return static_cast<float>(v); }
inline float readSample(unsigned char v) { return static_cast<float>(v) * 257.f; }

template <typename T>
struct RowView {
    const T* r;
    const T* g;
    const T* b;
};

inline int saturatedCount(long long n) { return n > INT_MAX ? INT_MAX : static_cast<int>(n); }

// Bin of one read sample: the curve's value truncated toward zero, shifted
// right by compression, clamped into the histogram.
class HistogramBinning {
public:
    HistogramBinning(const LUT<float>& curve, unsigned lastIndex, int compression)
        : curve(curve), shift(std::clamp(compression, 0, 30)),
          last(lastIndex > unsigned(INT_MAX) ? INT_MAX : static_cast<int>(lastIndex))
    {
    }

    int binOf(float v) const
    {
        const float mapped = curve[v];
        // Also catches NaN and keeps the conversion to int defined.
        const int whole = mapped > 0.f ? (mapped < 2147483520.f ? static_cast<int>(mapped) : INT_MAX) : 0;
        return std::min(whole >> shift, last);
    }

private:
    const LUT<float>& curve;
    int shift;
    int last;
};

template <typename T, typename Rows>
void histogramPass(int width, int height, std::ptrdiff_t step, Rows rowAt, double& sumR, double& sumG,
                   double& sumB, int& count, LUT<unsigned>& histogram, int compression)
{
    if (histogram.getSize() > 0 && histogram.data) {
        histogram.clear();
    }
    sumR = sumG = sumB = 0.0;
    count = 0;
    if (width <= 0 || height <= 0) {
        return;
    }
    const LUT<float>& curve = getHistogramCurve();
    // An unfilled curve (engine not started) or an empty histogram: sums only.
    const bool binning = curve.getSize() >= 2 && histogram.getSize() > 0 && histogram.data;
    const HistogramBinning bins(curve, binning ? histogram.getSize() - 1 : 0, compression);

    // 8-bit samples take 256 values: map each once.
    constexpr bool byteSamples = std::is_same<T, unsigned char>::value;
    int byteBins[256] = {};
    if (byteSamples && binning) {
        for (int v = 0; v < 256; ++v) {
            byteBins[v] = bins.binOf(readSample(static_cast<unsigned char>(v)));
        }
    }

    unsigned* const h = binning ? &histogram[0] : nullptr;
    long long counted = 0;
    if constexpr (byteSamples) {
        // Exact integer sums of the bytes; × 257 once at the end gives the
        // same doubles as summing the scaled samples.
        constexpr unsigned char lastUnclipped = 249;  // 249 × 257 = 63993, 250 × 257 = 64250
        unsigned long long byteSumR = 0, byteSumG = 0, byteSumB = 0;
        for (int y = 0; y < height; ++y) {
            const RowView<T> row = rowAt(y);
            for (std::ptrdiff_t i = 0, e = std::ptrdiff_t(width) * step; i < e; i += step) {
                const unsigned char r = row.r[i], g = row.g[i], b = row.b[i];
                if (binning) {
                    h[byteBins[r]] += 1;
                    h[byteBins[g]] += 2;
                    h[byteBins[b]] += 1;
                }
                if (r <= lastUnclipped && g <= lastUnclipped && b <= lastUnclipped) {
                    byteSumR += r;
                    byteSumG += g;
                    byteSumB += b;
                    ++counted;
                }
            }
        }
        sumR = double(byteSumR) * 257.0;
        sumG = double(byteSumG) * 257.0;
        sumB = double(byteSumB) * 257.0;
    } else {
        for (int y = 0; y < height; ++y) {
            const RowView<T> row = rowAt(y);
            for (std::ptrdiff_t i = 0, e = std::ptrdiff_t(width) * step; i < e; i += step) {
                const float r = readSample(row.r[i]);
                const float g = readSample(row.g[i]);
                const float b = readSample(row.b[i]);
                if (binning) {
                    h[bins.binOf(r)] += 1;
                    h[bins.binOf(g)] += 2;
                    h[bins.binOf(b)] += 1;
                }
                if (r <= unclippedLimit && g <= unclippedLimit && b <= unclippedLimit) {
                    sumR += r;
                    sumG += g;
                    sumB += b;
                    ++counted;
                }
            }
        }
    }
    count = saturatedCount(counted);
}

template <typename T, typename Rows>
void averageUnclippedPass(int width, int height, std::ptrdiff_t step, Rows rowAt, double& avgR, double& avgG,
                          double& avgB)
{
    double sumR = 0.0, sumG = 0.0, sumB = 0.0;
    long long counted = 0;
    for (int y = 0; y < height; ++y) {
        const RowView<T> row = rowAt(y);
        for (std::ptrdiff_t i = 0, e = std::ptrdiff_t(width) * step; i < e; i += step) {
            const float r = readSample(row.r[i]);
            const float g = readSample(row.g[i]);
            const float b = readSample(row.b[i]);
            if (r <= unclippedLimit && g <= unclippedLimit && b <= unclippedLimit) {
                sumR += r;
                sumG += g;
                sumB += b;
                ++counted;
            }
        }
    }
    if (counted == 0) {
        // Nothing to measure: neutral multipliers rather than 0 / 0.
        avgR = avgG = avgB = 1.0;
        return;
    }
    avgR = sumR / double(counted);
    avgG = sumG / double(counted);
    avgB = sumB / double(counted);
}

// Each list is walked by its own length.
template <typename Sample>
void spotSum(const PixelCoordinateList& points, int transform, int width, int height, Sample sampleAt,
             double& sum, int& count)
{
    sum = 0.0;
    long long counted = 0;
    for (const PixelCoordinate& p : points) {
        // Truncation toward zero; a coordinate beyond int (or NaN) lies outside anyway.
        if (!(p.x > -2147483648.0 && p.x < 2147483648.0 && p.y > -2147483648.0 && p.y < 2147483648.0)) {
            continue;
        }
        long long tx, ty;
        displayedToStored(static_cast<long long>(p.x), static_cast<long long>(p.y), transform, width, height, tx,
                          ty);
        if (tx >= 0 && tx < width && ty >= 0 && ty < height) {
            sum += sampleAt(static_cast<int>(ty), static_cast<int>(tx));
            ++counted;
        }
    }
    count = saturatedCount(counted);
}

// The three channel sums of a storage whose r, g and b answer (y, x).
template <typename Storage>
void spotWhiteBalance(const Storage& s, double& reds, double& greens, double& blues, int& redCount, int& greenCount,
                      int& blueCount, const PixelCoordinateList& redPoints, const PixelCoordinateList& greenPoints,
                      const PixelCoordinateList& bluePoints, int transform)
{
    const int w = s.width;
    const int h = s.height;
    spotSum(redPoints, transform, w, h, [&s](int y, int x) { return readSample(s.r(y, x)); }, reds, redCount);
    spotSum(greenPoints, transform, w, h, [&s](int y, int x) { return readSample(s.g(y, x)); }, greens, greenCount);
    spotSum(bluePoints, transform, w, h, [&s](int y, int x) { return readSample(s.b(y, x)); }, blues, blueCount);
}

} // namespace storagestatistics
} // namespace kxengine
