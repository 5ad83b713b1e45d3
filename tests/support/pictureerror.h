// How far a filtered picture lies from its reference, for the tests: the
// RMS difference along one row or column (a filter's outermost lines go
// wrong first, so they are measured apart) and the peak signal-to-noise
// ratio of the whole. Pictures come as plain planes (row-major vectors of
// width × height floats), RGB images over their three channels, or Lab
// planes by their lightness.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "kxengine/core/imagefloat.h"
#include "kxengine/core/labplanes.h"

namespace picturetest {

// Row `row` (column < 0) or column `column` (row < 0), named in messages.
struct Line {
    const char* name;
    int row;
    int column;
};

// RMS of difference(y, x, channel) over the line of a width × height
// picture, `channels` values a pixel.
template <typename Difference>
double lineRms(int width, int height, int row, int column, int channels, Difference difference)
{
    const int count = row >= 0 ? width : height;
    double sum = 0.0;
    for (int i = 0; i < count; ++i) {
        const int y = row >= 0 ? row : i;
        const int x = row >= 0 ? i : column;
        for (int c = 0; c < channels; ++c) {
            const double d = difference(y, x, c);
            sum += d * d;
        }
    }
    return std::sqrt(sum / (static_cast<double>(channels) * count));
}

// Peak signal-to-noise ratio in dB of difference(y, x, channel) over the
// whole picture, against `peak`.
template <typename Difference>
double psnrOf(int width, int height, int channels, double peak, Difference difference)
{
    double sum = 0.0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < channels; ++c) {
                const double d = difference(y, x, c);
                sum += d * d;
            }
        }
    }
    const double count = static_cast<double>(width) * height * channels;
    return 10.0 * std::log10(peak * peak * count / sum);
}

// The worst lineError of the outermost `depth` rows and columns at either
// end of a width × height picture.
template <typename LineError>
double worstOuterLine(int width, int height, int depth, LineError lineError)
{
    double worst = 0.0;
    for (int i = 0; i < depth; ++i) {
        worst = std::max({worst, lineError(i, -1), lineError(height - 1 - i, -1), lineError(-1, i),
                          lineError(-1, width - 1 - i)});
    }
    return worst;
}

// Plain planes of width × height samples.
inline auto planeDifference(const std::vector<float>& a, const std::vector<float>& b, int width)
{
    return [&a, &b, width](int y, int x, int) {
        const std::size_t k = static_cast<std::size_t>(y) * width + x;
        return static_cast<double>(a[k]) - b[k];
    };
}

inline double lineError(const std::vector<float>& a, const std::vector<float>& b, int width, int height, int row,
                        int column)
{
    return lineRms(width, height, row, column, 1, planeDifference(a, b, width));
}

inline double psnr(const std::vector<float>& a, const std::vector<float>& b, double peak)
{
    // One row: the sum runs over the samples in order whatever the shape.
    return psnrOf(static_cast<int>(a.size()), 1, 1, peak, planeDifference(a, b, static_cast<int>(a.size())));
}

// RGB images, over the three channels.
inline auto rgbDifference(const kxengine::Imagefloat& a, const kxengine::Imagefloat& b)
{
    return [&a, &b](int y, int x, int c) {
        return c == 0 ? static_cast<double>(a.r(y, x)) - b.r(y, x)
                      : c == 1 ? static_cast<double>(a.g(y, x)) - b.g(y, x)
                               : static_cast<double>(a.b(y, x)) - b.b(y, x);
    };
}

inline double lineError(const kxengine::Imagefloat& a, const kxengine::Imagefloat& b, int row, int column)
{
    return lineRms(a.getWidth(), a.getHeight(), row, column, 3, rgbDifference(a, b));
}

inline double psnr(const kxengine::Imagefloat& a, const kxengine::Imagefloat& b, double peak)
{
    return psnrOf(a.getWidth(), a.getHeight(), 3, peak, rgbDifference(a, b));
}

// Lab planes, by their lightness (the difference taken in float).
inline auto lightnessDifference(const kxengine::LabPlanes& a, const kxengine::LabPlanes& b)
{
    return [&a, &b](int y, int x, int) { return static_cast<double>(a.L[y][x] - b.L[y][x]); };
}

inline double lineError(const kxengine::LabPlanes& a, const kxengine::LabPlanes& b, int row, int column)
{
    return lineRms(a.width, a.height, row, column, 1, lightnessDifference(a, b));
}

inline double psnr(const kxengine::LabPlanes& a, const kxengine::LabPlanes& b, double peak)
{
    return psnrOf(a.width, a.height, 1, peak, lightnessDifference(a, b));
}

} // namespace picturetest
