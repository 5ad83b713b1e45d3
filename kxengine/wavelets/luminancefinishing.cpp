// Finishing curve and level selection of the luminance levels.
#include <cmath>

#include "kxengine/curves/lookupcurves.h"
#include "kxengine/wavelets/waveletlevelpasses.h"
#include "kxengine/wavelets/waveletlevelsettings.h"
#include "kxengine/wavelets/waveletlevelshared.h"
#include "kxengine/wavelets/waveletlevelstatistics.h"
#include "kxengine/filters/waveletpyramid.h"

namespace kxengine {

// Multiplies the coefficients of one direction plane by a gain read from a curve at each
// magnitude's position against the level's mean, sigma and maximum, then hands the plane to the
// level selection. finishLuminanceLevels drives this over the three detail directions and, within
// each, over the levels from 0 up. The planes are changed in place, and the statistics are read by
// the same level index as the pyramid.
void finishLuminanceLevel(float* const* planes, float* residual, int level, int direction,
                          const WaveletLevelSettings& settings, int width, int height,
                          const WaveletLevelStatistics& statistics, const WavOpacityCurveWL& curve)
{
    const int n = width * height;
    const float M = statistics.maximum[level];
    const float mean = statistics.mean[level];
    const float sigma = statistics.sigma[level];
    if (settings.finalOpacityActive && settings.finishingEnabled && M > 0.f && mean != 0.f && sigma != 0.f) {
        const LevelPosition position(mean, sigma, M, settings.sigmaScaleFinal, 1.f);
        float* v = planes[direction];
        for (int i = 0; i < n; ++i) {
            const float c = curve[500.f * position.at(std::fabs(v[i]))] - 0.5f;
            // A curve reading of 0.9 gives c = 0.4 and a gain of 1.6, a reading of 0.1 gives 0.6.
            // The floor of 0.01 keeps f positive, so no coefficient flips its sign.
            float f = (c > 0.f ? 1.5f * c : c) + 1.f;
            f = f <= 0.f ? 0.01f : f;
            v[i] *= f;
        }
    }
    // Runs even when the curve is skipped above, since selection does not depend on it.
    applyLevelSelection(planes, residual, level, direction, n, settings,
                        settings.selectionBackground == 1 ? 12000.f : 0.f);
}

void finishLuminanceLevels(WaveletPyramid& pyramid, const WaveletLevelSettings& settings,
                           const WaveletLevelStatistics& statistics, const WavOpacityCurveWL& curve)
{
    for (int d = 1; d <= 3; ++d) {
        for (int k = 0; k <= pyramid.lastLevel && k < kMaxWaveletLevels; ++k) {
            const WaveletPyramidLevel* level = pyramid.levels[k];
            if (!level || !level->planes) {
                continue;
            }
            finishLuminanceLevel(level->planes, pyramid.approximation, k, d, settings, level->levelWidth,
                                 level->levelHeight, statistics, curve);
        }
    }
}

} // namespace kxengine
