// Wavelet pyramid of one float plane (any value range): up to ten levels of
// three directional detail planes each, plus the coarsest approximation.
// The constructor decomposes; the caller may change the coefficients in
// place; rebuildPlane merges them back once and empties the pyramid.
// Undecimated levels rebuild exactly. A decimated level's split and merge
// clamp their indices at the border, so unchanged coefficients rebuild the
// plane to float rounding except in the lines whose merge reads a clamped
// coefficient, which come back only approximately: in each direction the
// first line and the last filterLength - 3 lines of an even length
// (filterLength - 4 of an odd one), up to 13 lines for the 16-tap filter.
// What the callers do to the coefficients reaches those lines as it reaches
// the rest. (A decimated level with a tap spacing above 1,
// which only masks with an undecimated level before a decimated one give,
// reads too few samples to rebuild the plane.)
//
// The noise reduction and the wavelet tools decimate level 0 only (mask 1):
// every level is then ((width + 1) / 2) x ((height + 1) / 2), and a level
// sample (x, y) sits at plane sample (2x, 2y).
#pragma once

#include <vector>

#include "kxengine/filters/waveletpyramidlevel.h"

namespace kxengine {

class WaveletPyramid {
public:
    static constexpr int maxLevels = 10;

    // source: width x height floats, row-major, only read. levelCount is cut
    // to 1 .. 10; bit k of subsamplingMask decimates level k; filterLength is
    // 4, 6, 8, 12 or 16. A null source, an empty plane or another filter
    // length builds nothing and sets allocationFailed, as does any
    // allocation that fails (which also prints a line).
    WaveletPyramid(const float* source, int width, int height, int levelCount, int subsamplingMask,
                   int skipDivisor, int parameter, int filterLength);
    ~WaveletPyramid();
    WaveletPyramid(const WaveletPyramid&) = delete;
    WaveletPyramid& operator=(const WaveletPyramid&) = delete;

    // destination: width x height floats, may be the source. Writes
    // (1 - blend) destination + blend reconstruction when level 0 is
    // decimated (the destination is not read when blend is 1), else the
    // reconstruction. Frees the levels and the approximation. Does nothing
    // when allocationFailed is set or the pyramid was already rebuilt; a
    // scratch plane that cannot be had sets allocationFailed and leaves the
    // destination untouched.
    void rebuildPlane(float* destination, float blend);

    int lastLevel = 0;
    int subsamplingMask = 0;
    int width = 0;
    int height = 0;
    int filterLength = 0;
    int filterOffset = 2;
    std::vector<float> analysisFilters;  // low-pass taps, then high-pass taps
    std::vector<float> synthesisFilters; // each half reversed
    float* approximation = nullptr;      // last level's size; null after rebuildPlane
    bool allocationFailed = false;
    WaveletPyramidLevel* levels[maxLevels] = {};
};

} // namespace kxengine
