// How far a small render (a preview, a thumbnail) is from the full-size
// export it stands for: the export is shrunk to the small picture's grid by
// an exact area average, and the two are compared channel by channel and by
// their local contrast.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include <QImage>

namespace picturefidelity {

// Three channels per pixel, row after row, 0..255 as doubles.
struct Plane {
    int width = 0;
    int height = 0;
    std::vector<double> rgb;
};

// One axis of the area average: output cell o covers the input interval
// [o * f, (o + 1) * f) with f = input / output; each input pixel it touches
// weighs its covered length over f.
struct AxisCover {
    struct Part {
        int input;
        double weight;
    };
    std::vector<std::size_t> first;  // index into parts, output + 1 entries
    std::vector<Part> parts;
};

inline AxisCover axisCover(int input, int output)
{
    AxisCover cover;
    const double f = static_cast<double>(input) / output;
    cover.first.push_back(0);
    for (int o = 0; o < output; ++o) {
        const double start = o * f;
        const double end = o + 1 == output ? input : (o + 1) * f;
        const int from = static_cast<int>(std::floor(start));
        const int to = std::min(input, static_cast<int>(std::ceil(end)));
        for (int i = from; i < to; ++i) {
            const double covered = std::min<double>(end, i + 1) - std::max<double>(start, i);
            if (covered > 0.0) {
                cover.parts.push_back({i, covered / (end - start)});
            }
        }
        cover.first.push_back(cover.parts.size());
    }
    return cover;
}

// picture (any format) shrunk to width x height: every output pixel is the
// mean of the input area it covers, partly covered pixels by their share,
// all in double. The whole picture maps onto the whole grid, each axis by
// its own factor, as the toolkit's smooth scaling maps it.
inline Plane areaAverage(const QImage& picture, int width, int height)
{
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB888);
    Plane out;
    out.width = width;
    out.height = height;
    out.rgb.assign(static_cast<std::size_t>(3) * width * height, 0.0);
    const AxisCover across = axisCover(rgb.width(), width);
    const AxisCover down = axisCover(rgb.height(), height);
    // The input rows each output row takes, turned round: the output rows
    // (at most a few) each input row feeds.
    std::vector<std::vector<std::pair<int, double>>> feeds(rgb.height());
    for (int o = 0; o < height; ++o) {
        for (std::size_t p = down.first[o]; p < down.first[o + 1]; ++p) {
            feeds[down.parts[p].input].push_back({o, down.parts[p].weight});
        }
    }
    std::vector<double> row(static_cast<std::size_t>(3) * width);
    for (int y = 0; y < rgb.height(); ++y) {
        if (feeds[y].empty()) {
            continue;
        }
        const uchar* line = rgb.constScanLine(y);
        for (int o = 0; o < width; ++o) {
            double r = 0.0;
            double g = 0.0;
            double b = 0.0;
            for (std::size_t p = across.first[o]; p < across.first[o + 1]; ++p) {
                const uchar* px = line + 3 * across.parts[p].input;
                const double w = across.parts[p].weight;
                r += w * px[0];
                g += w * px[1];
                b += w * px[2];
            }
            row[3 * o] = r;
            row[3 * o + 1] = g;
            row[3 * o + 2] = b;
        }
        for (const auto& [o, w] : feeds[y]) {
            double* target = &out.rgb[static_cast<std::size_t>(3) * width * o];
            for (std::size_t k = 0; k < row.size(); ++k) {
                target[k] += w * row[k];
            }
        }
    }
    return out;
}

// The rows and columns of plane from (x, y), width x height.
inline Plane cut(const Plane& plane, int x, int y, int width, int height)
{
    Plane out;
    out.width = width;
    out.height = height;
    out.rgb.resize(static_cast<std::size_t>(3) * width * height);
    for (int j = 0; j < height; ++j) {
        const double* from = &plane.rgb[(static_cast<std::size_t>(y + j) * plane.width + x) * 3];
        std::copy(from, from + 3 * width, &out.rgb[static_cast<std::size_t>(3) * width * j]);
    }
    return out;
}

inline Plane planeOf(const QImage& picture)
{
    return areaAverage(picture, picture.width(), picture.height());
}

// Side of the square window the local contrast is taken over.
constexpr int contrastWindow = 9;

// The standard deviation of luma (0.2126 R + 0.7152 G + 0.0722 B of the
// 0..255 values) in the contrastWindow-square around each pixel, the window
// cut short at the picture's edges.
inline std::vector<double> localContrast(const Plane& plane)
{
    const int w = plane.width;
    const int h = plane.height;
    // Summed-area tables of luma and its square, one row and column of zeros first.
    const std::size_t stride = static_cast<std::size_t>(w) + 1;
    std::vector<double> sum(stride * (h + 1), 0.0);
    std::vector<double> squares(stride * (h + 1), 0.0);
    for (int y = 0; y < h; ++y) {
        double rowSum = 0.0;
        double rowSquares = 0.0;
        for (int x = 0; x < w; ++x) {
            const double* px = &plane.rgb[(static_cast<std::size_t>(y) * w + x) * 3];
            const double luma = 0.2126 * px[0] + 0.7152 * px[1] + 0.0722 * px[2];
            rowSum += luma;
            rowSquares += luma * luma;
            sum[(y + 1) * stride + x + 1] = sum[y * stride + x + 1] + rowSum;
            squares[(y + 1) * stride + x + 1] = squares[y * stride + x + 1] + rowSquares;
        }
    }
    const int reach = contrastWindow / 2;
    std::vector<double> deviation(static_cast<std::size_t>(w) * h);
    const auto boxed = [stride](const std::vector<double>& table, int x0, int y0, int x1, int y1) {
        return table[y1 * stride + x1] - table[y0 * stride + x1] - table[y1 * stride + x0] + table[y0 * stride + x0];
    };
    for (int y = 0; y < h; ++y) {
        const int y0 = std::max(0, y - reach);
        const int y1 = std::min(h, y + reach + 1);
        for (int x = 0; x < w; ++x) {
            const int x0 = std::max(0, x - reach);
            const int x1 = std::min(w, x + reach + 1);
            const double n = static_cast<double>(x1 - x0) * (y1 - y0);
            const double mean = boxed(sum, x0, y0, x1, y1) / n;
            const double variance = boxed(squares, x0, y0, x1, y1) / n - mean * mean;
            deviation[static_cast<std::size_t>(y) * w + x] = std::sqrt(std::max(0.0, variance));
        }
    }
    return deviation;
}

struct Difference {
    // Of |small - shrunk export| over every pixel's three channels, 0..255.
    double mean = 0.0;
    double percentile99 = 0.0;
    // Mean over the pixels of |local contrast of small - that of the shrunk
    // export|, and the two pictures' mean local contrast.
    double contrastDifference = 0.0;
    double smallContrast = 0.0;
    double exportContrast = 0.0;
};

// small and reference on the same grid.
inline Difference compare(const Plane& small, const Plane& reference)
{
    Difference d;
    std::vector<double> channel(small.rgb.size());
    double total = 0.0;
    for (std::size_t k = 0; k < channel.size(); ++k) {
        channel[k] = std::abs(small.rgb[k] - reference.rgb[k]);
        total += channel[k];
    }
    if (channel.empty()) {
        return d;
    }
    d.mean = total / channel.size();
    const std::size_t rank = static_cast<std::size_t>(std::ceil(0.99 * channel.size())) - 1;
    std::nth_element(channel.begin(), channel.begin() + rank, channel.end());
    d.percentile99 = channel[rank];

    const std::vector<double> a = localContrast(small);
    const std::vector<double> b = localContrast(reference);
    double gap = 0.0;
    double sa = 0.0;
    double sb = 0.0;
    for (std::size_t k = 0; k < a.size(); ++k) {
        gap += std::abs(a[k] - b[k]);
        sa += a[k];
        sb += b[k];
    }
    d.contrastDifference = gap / a.size();
    d.smallContrast = sa / a.size();
    d.exportContrast = sb / a.size();
    return d;
}

} // namespace picturefidelity
