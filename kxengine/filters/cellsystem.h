// The edge-preserving decomposition's system I + Σ a_c·K held as its cells'
// weights and the six diagonals of its incomplete factor, without the five
// diagonals of the matrix itself: every matrix entry is formed from the
// cells' weights where it is read (kxengine/filters/cellcouplings.h). The
// factor and every solve give the bits the assembled matrix gives.
#pragma once

namespace kxengine {

struct CellSystem {
    // The factor's diagonals: D, then L at start rows 1, w − 2, w − 1, w and
    // w + 1, the pattern of maximum fill 1.
    static constexpr int factorPlanes = 6;

    // Each cell's weight over 6 at its top-left pixel (width × height).
    const float* sixths = nullptr;
    int width = 0;
    int height = 0;
    // factorPlanes planes of width × height floats; their last elements,
    // which no diagonal has, are never read or written.
    float* factor[factorPlanes] = {};

    // Planes of this size have the pattern: at least 4 pixels wide (the fill
    // diagonal w − 2 lies beyond the first) and 2 high.
    static bool fits(int width, int height)
    {
        return width >= 4 && height >= 2 && static_cast<long long>(width) * height <= 0x7fffffffLL;
    }
};

// Fills the factor as MultiDiagonalSymmetricMatrix's factorisation with a
// maximum fill of 1 does for the assembled matrix. plainRows takes every row
// through the general loop. False, with that factorisation's message, on a
// zero pivot. The system must fit (CellSystem::fits).
bool factorCellSystem(CellSystem& system, bool plainRows = false);

} // namespace kxengine
