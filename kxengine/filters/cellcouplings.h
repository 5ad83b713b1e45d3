// The system matrix of the edge-preserving decomposition, I + Σ a_c·K over
// the plane's 2 × 2 cells, read entry by entry from the cells' weights
// instead of from stored diagonals. sixths holds each cell's weight over 6
// at its top-left pixel (row-major, width w, height h). Entries are formed
// as the assembly forms them: 0 minus each cell's share in pixel order, and
// 4·(1/4 + the shares) on the main diagonal, so they are the same bits.
#pragma once

#include <cstddef>

namespace kxengine {

// Row i = y·w + x on and below the main diagonal: the pixel itself and its
// couplings with (x + 1, y), (x − 1, y + 1), (x, y + 1) and (x + 1, y + 1),
// 0 where that neighbour lies outside the plane. The order is the stored
// diagonals' order by start row: 0, 1, w − 1, w, w + 1.
struct CellEntries {
    float centre = 0.f;
    float right = 0.f;
    float belowLeft = 0.f;
    float below = 0.f;
    float belowRight = 0.f;

    // Diagonal k (0 … 4) of that order.
    float diagonal(int k) const
    {
        switch (k) {
        case 0: return centre;
        case 1: return right;
        case 2: return belowLeft;
        case 3: return below;
        default: return belowRight;
        }
    }
};

inline CellEntries cellEntries(const float* a, std::ptrdiff_t w, std::ptrdiff_t h, std::ptrdiff_t x,
                               std::ptrdiff_t y)
{
    const std::ptrdiff_t i = y * w + x;
    CellEntries e;
    float v = 0.25f;
    if (x > 0 && y > 0) {
        v += a[i - w - 1];
    }
    if (x < w - 1 && y > 0) {
        v += a[i - w];
    }
    if (x > 0 && y < h - 1) {
        v += a[i - 1];
    }
    if (x < w - 1 && y < h - 1) {
        v += a[i];
    }
    e.centre = 4.f * v;
    if (x < w - 1) {
        float r = 0.f;
        if (y > 0) {
            r -= a[i - w];
        }
        if (y < h - 1) {
            r -= a[i];
        }
        e.right = r;
    }
    if (y < h - 1) {
        float b = 0.f;
        if (x > 0) {
            b -= a[i - 1];
        }
        if (x < w - 1) {
            b -= a[i];
        }
        e.below = b;
        if (x < w - 1) {
            e.belowRight = 0.f - 2.f * a[i];
        }
        if (x > 0) {
            e.belowLeft = 0.f - 2.f * a[i - 1];
        }
    }
    return e;
}

// The entries of rows visited in increasing order (each step one row on,
// or a jump), for a pass that reads every row's entries once.
class CellRowWalk {
public:
    CellRowWalk(const float* sixths, std::ptrdiff_t width, std::ptrdiff_t height)
        : a(sixths), w(width), h(height)
    {
    }
    const CellEntries& at(std::ptrdiff_t row)
    {
        if (row != next) {
            x = row % w;
            y = row / w;
        }
        current = cellEntries(a, w, h, x, y);
        next = row + 1;
        if (++x == w) {
            x = 0;
            ++y;
        }
        return current;
    }

private:
    const float* a;
    std::ptrdiff_t w;
    std::ptrdiff_t h;
    std::ptrdiff_t next = 0;
    std::ptrdiff_t x = 0;
    std::ptrdiff_t y = 0;
    CellEntries current;
};

} // namespace kxengine
