// Statistics of the detail levels of a wavelet pyramid and what the level
// passes derive from them: ten ascending magnitude thresholds per level, the
// step responses over those thresholds and a smoothed 100-entry response
// table. Coefficients in any unit; only magnitudes of 32.7 or more count.
#pragma once

#include "kxengine/LUT.h"

namespace kxengine {

class WaveletPyramid;

constexpr int kMaxWaveletLevels = 10;
constexpr float kSignificantCoefficient = 32.7f;

// Per level, averages over the three directions.
struct WaveletLevelStatistics {
    float mean[kMaxWaveletLevels] = {};         // of the coefficients >= 32.7
    float meanNegative[kMaxWaveletLevels] = {}; // of those < -32.7
    float sigma[kMaxWaveletLevels] = {};        // deviation of the positive ones
    float sigmaNegative[kMaxWaveletLevels] = {};
    float maximum[kMaxWaveletLevels] = {};
    float minimum[kMaxWaveletLevels] = {};
};

// Means of v >= 32.7 and of v < -32.7, and the extremes (0 when none).
void coefficientMeansBySign(const float* plane, int count, float& meanPositive, float& meanNegative,
                            float& maximum, float& minimum);
// Deviations of v >= 32.7 and of v <= -32.7 around the given means.
void coefficientSigmasBySign(const float* plane, int count, float meanPositive, float meanNegative,
                             float& sigmaPositive, float& sigmaNegative);
// planes[1..3]: the level's detail planes of width x height.
void computeOneLevelStatistics(const float* const* planes, int level, int width, int height,
                               WaveletLevelStatistics& statistics);
// Every level of the pyramid (nothing for a pyramid without levels).
void computeAllLevelStatistics(const WaveletPyramid& pyramid, WaveletLevelStatistics& statistics);

// t[0..9] of level from its mean M and deviation S with spread a and offset
// b; returns t[9].
float levelThresholdsFromStatistics(int level, const float* mean, const float* sigma, float t[10], float spread,
                                    float offset);

// Step response of a magnitude over t: values[0] below t0, [1] below t1,
// [2] below t2, [3] below t3 or t4, [4] .. [8] below t5 .. t9, [9] above.
inline float stepResponse(float m, const float t[10], const float values[10])
{
    if (m < t[0]) {
        return values[0];
    }
    if (m < t[1]) {
        return values[1];
    }
    if (m < t[2]) {
        return values[2];
    }
    if (m < t[3] || m < t[4]) {
        return values[3];
    }
    for (int k = 5; k <= 9; ++k) {
        if (m < t[k]) {
            return values[k - 1];
        }
    }
    return values[9];
}

// The rows of stepResponse the level passes use (the last value differs).
extern const float kEdgeAttenuation[10];
extern const float kBalanceAttenuation[10];

// A 100-entry table (clipped at both ends) of the piecewise-linear curve
// through (t[k], y[k]), y[0] below t0 and y[10] past t9, read at
// |coefficient| * inverseStep. A level without significant coefficients
// gives inverseStep +inf; a lookup then reads an end entry.
LUTf buildLevelResponseTable(const float y[11], const float t[10], float& inverseStep);

// Position 0..1 of a coefficient magnitude within its level: 0.5 a / mean
// raised to 1 / p below the mean, a line up to 0.666 at the threshold
// T = mean + spread sigma, then 0.666 at T rising to 1 at the level's
// maximum along a power law. The finishing curve, the edge curve, the
// denoise blend and the finishing filter share it.
struct LevelPosition {
    // Valid when maximum > 0, mean != 0 and spread * sigma != 0.
    LevelPosition(float mean, float sigma, float maximum, float spread, float power);
    bool valid = false;
    float threshold = 0.f;
    float levelMean = 0.f;
    float logMaximum = 0.f;
    float k1 = 0.f; // ln 0.666 / ln(T / max); 0 when T is the maximum
    float k2 = 0.f;
    float k3 = 0.f;
    float k4 = 0.f;
    float inversePower = 1.f;
    float at(float magnitude) const;
};

} // namespace kxengine
