// Row kernels of the storage's turns and mirrors, over pixels of N
// consecutive elements (N = 1 for a plane, 3 for interleaved RGB) with rows
// strideElems apart. Quarter turns go tile by tile so both the rows read and
// the rows written stay in cache.
#pragma once

#include <algorithm>
#include <cstddef>

namespace kxengine {
namespace planetransforms {

constexpr int tileSize = 64;

// dst (width height, height width) receives src (width × height) turned
// clockwise: dst(y, x) = src(height − 1 − x, y). Counter-clockwise:
// dst(y, x) = src(x, width − 1 − y).
template <int N, typename T>
void rotateQuarter(const T* src, std::ptrdiff_t srcStride, int width, int height, T* dst, std::ptrdiff_t dstStride,
                   bool clockwise)
{
    for (int ty = 0; ty < width; ty += tileSize) {
        const int yEnd = std::min(ty + tileSize, width);
        for (int tx = 0; tx < height; tx += tileSize) {
            const int xEnd = std::min(tx + tileSize, height);
            for (int y = ty; y < yEnd; ++y) {
                T* out = dst + y * dstStride;
                if (clockwise) {
                    const T* in = src + std::ptrdiff_t(y) * N;
                    for (int x = tx; x < xEnd; ++x) {
                        const T* p = in + std::ptrdiff_t(height - 1 - x) * srcStride;
                        for (int c = 0; c < N; ++c) {
                            out[std::ptrdiff_t(x) * N + c] = p[c];
                        }
                    }
                } else {
                    const T* in = src + std::ptrdiff_t(width - 1 - y) * N;
                    for (int x = tx; x < xEnd; ++x) {
                        const T* p = in + std::ptrdiff_t(x) * srcStride;
                        for (int c = 0; c < N; ++c) {
                            out[std::ptrdiff_t(x) * N + c] = p[c];
                        }
                    }
                }
            }
        }
    }
}

template <int N, typename T>
inline void swapPixels(T* a, T* b)
{
    for (int c = 0; c < N; ++c) {
        std::swap(a[c], b[c]);
    }
}

template <int N, typename T>
void reverseRow(T* row, int width)
{
    if constexpr (N == 1) {
        std::reverse(row, row + width);
        return;
    }
    for (int x = 0, e = width - 1; x < e; ++x, --e) {
        swapPixels<N>(row + std::ptrdiff_t(x) * N, row + std::ptrdiff_t(e) * N);
    }
}

// Pixel (y, x) and (height − 1 − y, width − 1 − x) trade places, each pair once.
template <int N, typename T>
void halfTurn(T* base, std::ptrdiff_t stride, int width, int height)
{
    for (int y = 0; y < height / 2; ++y) {
        T* top = base + y * stride;
        T* bottom = base + std::ptrdiff_t(height - 1 - y) * stride;
        for (int x = 0; x < width; ++x) {
            swapPixels<N>(top + std::ptrdiff_t(x) * N, bottom + std::ptrdiff_t(width - 1 - x) * N);
        }
    }
    if (height & 1) {
        reverseRow<N>(base + std::ptrdiff_t(height / 2) * stride, width);
    }
}

template <int N, typename T>
void mirrorRows(T* base, std::ptrdiff_t stride, int width, int height)
{
    for (int y = 0; y < height; ++y) {
        reverseRow<N>(base + y * stride, width);
    }
}

template <int N, typename T>
void flipRows(T* base, std::ptrdiff_t stride, int width, int height)
{
    const std::ptrdiff_t rowElems = std::ptrdiff_t(width) * N;
    for (int y = 0; y < height / 2; ++y) {
        T* top = base + y * stride;
        std::swap_ranges(top, top + rowElems, base + std::ptrdiff_t(height - 1 - y) * stride);
    }
}

} // namespace planetransforms
} // namespace kxengine
