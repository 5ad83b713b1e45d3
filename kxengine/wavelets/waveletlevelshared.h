// What the level passes of the wavelet-levels pass share: the per-pixel
// guides of a tile, the hue curves, the skin weight, the directional
// balance, the blur by levels and the level selection. Level planes are
// contiguous w x h floats; level pixel (x, y) sits at tile pixel (2x, 2y).
#pragma once

#include <memory>
#include <vector>

#include "kxengine/LUT.h"

namespace kxengine {

class LabPlanes;
class WaveletPyramid;
class Wavblcurve;
class WavOpacityCurveW;
struct WaveletLevelSettings;
struct WaveletLevelStatistics;

// The tile's picture (L read at (2x, 2y)), its hue map at level resolution
// (read at [y][x], radians) and its chroma map at full resolution (read at
// [2y][2x], L* units), and the preview scale divisor.
struct WaveletGuides {
    const LabPlanes* lab = nullptr;
    const float* const* hue = nullptr;
    const float* const* chroma = nullptr;
    int skip = 1;
};

// A periodic flat curve of 1000 polyline points (the hue curves of the group
// and the denoise blend curves), sampled once per call and read at 0..1.
// Absent when the list is neutral or no curve.
struct SampledCurve {
    explicit SampledCurve(const std::vector<double>& points);
    bool present = false;
    LUTf table;
    float at(float position) const { return table[position * 2000.f]; }
};

// Control points of a blend curve: 1 up to t, f from t + 0.01 on.
std::vector<double> blendCurvePoints(double t, double f);

// The decompositions of the pass: level 0 decimated (every level
// ((width + 1) / 2) x ((height + 1) / 2)), per-level parameter 1. A memory
// error of the pyramid or of its rebuild ends the render with the empty
// picture (failAllocation).
std::unique_ptr<WaveletPyramid> decomposePlane(const float* plane, int width, int height, int levels, int skip,
                                               int filterLength);
void rebuildPlane(WaveletPyramid& pyramid, float* plane, float blend);

// Skin weight of the chroma and contrast passes for protection s: 1 for
// s = 0; for s > 0 the tuned skin factor (low-chroma rule on); for s < 0, 1
// where that factor applies and 1 - |s| / 100 elsewhere. Bounds are
// hueRangeA elements 0, 1, 3, 2.
float tunedSkinWeight(float lightness, float hue, float chroma, float s, const float hueRange[4], int mode);

// How many times the directional balance applies at level k of n.
int balanceRepetitions(int level, int levelCount, int toningLevels);

// The balance factor of direction d at lightness L* (curve mode when
// toning is applied and the mode is 2, the slider otherwise).
float balanceFactor(const WaveletLevelSettings& settings, const WavOpacityCurveW& curve, float lightness,
                    int direction);

// Whether the blur curve has a table with a non-zero value at 0..499.
bool blurCurveActive(const Wavblcurve& curve);

// Blur by levels of one plane of level k: coefficients move toward their
// box average by the response table of the level (last value lastResponse).
// scratch grows to the plane's size once and is reused.
void blurLevelByCurve(float* plane, int width, int height, int level, const WaveletLevelStatistics& statistics,
                      float spread, float lastResponse, const Wavblcurve& curve, int skip,
                      std::vector<float>& scratch);

// The level selection for plane d of level k (count samples each): zeroes
// the plane when the selection drops it and, at level 0 without the
// residual background, fills the residual with residualFill.
void applyLevelSelection(float* const* planes, float* residual, int level, int direction, int count,
                         const WaveletLevelSettings& settings, float residualFill);

} // namespace kxengine
