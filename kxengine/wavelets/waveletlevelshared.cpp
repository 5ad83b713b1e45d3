// Shared pieces of the wavelet level passes.
#include "kxengine/wavelets/waveletlevelshared.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "kxengine/colour/skintoneprotection.h"
#include "kxengine/core/allocationfailure.h"
#include "kxengine/curves/flatcurve.h"
#include "kxengine/curves/lookupcurves.h"
#include "kxengine/filters/boxblur.h"
#include "kxengine/wavelets/waveletlevelsettings.h"
#include "kxengine/wavelets/waveletlevelstatistics.h"
#include "kxengine/filters/waveletpyramid.h"

namespace kxengine {

namespace {

// Building blocks for the level passes: curve tables, pyramid creation and rebuild, pixel weights
// and in-place changes of one level plane. The planes, the residual and the scratch buffer belong
// to the caller. The blur turns a level's statistics into thresholds and a response table, then
// mixes coefficients with their box average, so the statistics have to be computed beforehand. The
// step count must equal the 2000 by which SampledCurve::at scales its position.
constexpr int kHueCurveSteps = 2000;

} // namespace

SampledCurve::SampledCurve(const std::vector<double>& points)
{
    const FlatCurve curve(points, true, 1000);
    // A neutral list leaves present false and the table unfilled, so present has to be tested
    // before at() is called.
    if (curve.isPassThrough()) {
        return;
    }
    std::vector<float> samples(kHueCurveSteps + 1);
    for (int i = 0; i <= kHueCurveSteps; ++i) {
        samples[static_cast<std::size_t>(i)] = static_cast<float>(curve.valueAt(static_cast<double>(i) / kHueCurveSteps));
    }
    table = LUTf::fromValues(samples, LUT_CLIP_BELOW | LUT_CLIP_ABOVE);
    present = true;
}

std::vector<double> blendCurvePoints(double t, double f)
{
    // After the leading 1.0 come four groups of position, value and two 0.35 entries. With t = 0.5
    // and f = 0.3 the value is 1 at 0 and 0.5, then 0.3 at 0.51 and 1. Above t = 0.99 the
    // positions would no longer ascend.
    return {1.0, 0.0, 1.0, 0.35, 0.35, t, 1.0, 0.35, 0.35, t + 0.01, f, 0.35, 0.35, 1.0, f, 0.35, 0.35};
}

std::unique_ptr<WaveletPyramid> decomposePlane(const float* plane, int width, int height, int levels, int skip,
                                               int filterLength)
{
    auto pyramid = std::make_unique<WaveletPyramid>(plane, width, height, levels, 1, skip, 1, filterLength);
    if (pyramid->allocationFailed) {
        failAllocation("wavelet decomposition", width, height);
    }
    return pyramid;
}

void rebuildPlane(WaveletPyramid& pyramid, float* plane, float blend)
{
    pyramid.rebuildPlane(plane, blend);
    if (pyramid.allocationFailed) {
        failAllocation("wavelet rebuild", pyramid.width, pyramid.height);
    }
}

float tunedSkinWeight(float lightness, float hue, float chroma, float s, const float hueRange[4], int mode)
{
    if (s == 0.f) {
        return 1.f;
    }
    float factor = 1.f;
    ColorMath::skinToneChromaFactorTuned(lightness, hue, chroma, std::fabs(s), factor, s > 0.f, hueRange[0],
                                         hueRange[1], hueRange[3], hueRange[2], mode);
    if (s > 0.f) {
        return factor;
    }
    // For negative protection the factor only tells whether the skin rule touched this colour:
    // with s = -40, a factor of 1 gives 0.6 and a factor of 0.8 gives 1.
    return factor != 1.f ? 1.f : 1.f - std::fabs(s) / 100.f;
}

int balanceRepetitions(int level, int levelCount, int toningLevels)
{
    const int middle = levelCount / 2;
    // With 7 levels and toningLevels 2, levels 0 to 2 get 5 repetitions, level 3 gets 7 and levels
    // 4 to 6 get 9.
    return level < middle ? 7 - toningLevels : level == middle ? 7 : 7 + toningLevels;
}

float balanceFactor(const WaveletLevelSettings& settings, const WavOpacityCurveW& curve, float lightness,
                    int direction)
{
    if (settings.toningApplied && settings.toningMode == 2) {
        // A curve value of 0.5 is neutral. At 1, e is 0.15: directions 1 and 2 get 1.15 and
        // direction 3 gets 0.7, so the three changes cancel.
        const float e = (curve[6.f * lightness] - 0.5f) * 0.3f;
        return direction == 3 ? 1.f - 2.f * e : 1.f + e;
    }
    const float M = settings.toningStrength;
    // The pieces meet at 600 for lightness 20 and 80 and climb to 100000 at 0 and 100, which fades
    // the slider out near black and white. In the middle range a strength of 60 gives 1.1, or 0.8
    // for direction 3.
    const float D = lightness < 20.f   ? 100000.f - 4970.f * lightness
                    : lightness > 80.f ? 4970.f * lightness - 397000.f
                                       : 600.f;
    return direction == 3 ? 1.f - M / (D / 2.f) : 1.f + M / D;
}

bool blurCurveActive(const Wavblcurve& curve)
{
    if (!curve.isInUse()) {
        return false;
    }
    for (int i = 0; i < 500; ++i) {
        if (curve.lutCurve[i] != 0.f) {
            return true;
        }
    }
    return false;
}

void blurLevelByCurve(float* plane, int width, int height, int level, const WaveletLevelStatistics& statistics,
                      float spread, float lastResponse, const Wavblcurve& curve, int skip,
                      std::vector<float>& scratch)
{
    float t[10];
    levelThresholdsFromStatistics(level, statistics.mean, statistics.sigma, t, spread, 1.f);
    const float y[11] = {0.05f, 0.2f, 0.7f, 1.f, 1.f, 0.8f, 0.6f, 0.4f, 0.2f, 0.1f, lastResponse};
    float factor = 0.f;
    const LUTf response = buildLevelResponseTable(y, t, factor);
    // Level 9 reads the curve at 499.5, the end of its range. A curve value of 0.5 at skip 2 gives
    // a radius of 20; fractions are cut off.
    const int radius = static_cast<int>(curve[55.5f * static_cast<float>(level)] * 80.f / static_cast<float>(skip));
    const std::size_t n = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    if (scratch.size() < n) {
        scratch.resize(n);
    }
    boxAveragePlaneStrided(plane, scratch.data(), radius, width, height);
    for (std::size_t i = 0; i < n; ++i) {
        const float v = plane[i];
        // Response 0 keeps the coefficient and 1 replaces it by the average: 100 with average 40
        // and response 0.5 becomes 70.
        plane[i] = v + response[std::fabs(v) * factor] * (scratch[i] - v);
    }
}

void applyLevelSelection(float* const* planes, float* residual, int level, int direction, int count,
                         const WaveletLevelSettings& settings, float residualFill)
{
    if (settings.selection == LevelSelection::All) {
        return;
    }
    const int S = settings.selectedLevel;
    const int kept = settings.selectedDirection;
    if (level == 0 && settings.selectionBackground != 2) {
        std::fill(residual, residual + count, residualFill);
    }
    bool dropAll = false;
    bool dropOthers = false;
    // The selected level may lie beyond the level count; with a direction chosen, One and Above
    // then drop every plane.
    const bool inRange = S < settings.levelCount;
    switch (settings.selection) {
    case LevelSelection::One:
        dropAll = kept == 0 ? level != S : !inRange;
        dropOthers = kept != 0 && inRange && level != S;
        break;
    case LevelSelection::Below:
        dropAll = kept == 0 && level > S;
        dropOthers = kept != 0 && level > S;
        break;
    case LevelSelection::Above:
        dropAll = kept == 0 ? level <= S : !inRange;
        dropOthers = kept != 0 && inRange && level <= S;
        break;
    case LevelSelection::All: break;
    }
    // Every direction of the level passes through here, so zeroing plane d
    // on its own turn zeroes what the selection drops.
    if (dropAll || (dropOthers && direction != kept)) {
        std::fill(planes[direction], planes[direction] + count, 0.f);
    }
}

} // namespace kxengine
