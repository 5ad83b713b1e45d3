// Edge sharpness of a spot's wavelet tool: the first four levels of L gain
// where their three directions agree on an edge (edge-strength maps combined
// per level), every level by its distance from the edge position.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <vector>

#include "kxengine/curves/lookupcurves.h"
#include "kxengine/filters/waveletpyramid.h"
#include "kxengine/local/spotwaveletlevels.h"
#include "kxengine/local/spotworkingparameters.h"
#include "kxengine/wavelets/edgestrengthmap.h"
#include "kxengine/wavelets/levelcontrastedges.h"
#include "kxengine/wavelets/waveletlevelstatistics.h"

namespace kxengine {

namespace {

// Caps the levels that get edge maps and sizes the maximum table, so EdgeMaps must not be built
// with more levels than this.
constexpr int kMappedLevels = 4;
constexpr float kEdgeResponse[11] = {0.05f, 0.2f, 0.7f, 1.f, 1.f, 0.8f, 0.5f, 0.3f, 0.2f, 0.1f, 0.05f};

// a / b, 0 where b is 0 (a setting at the end of its range).
float ratioOrZero(float a, float b) { return b != 0.f ? a / b : 0.f; }

// The edge maps of levels 0 .. 3 (as far as the pyramid goes), twelve
// planes of level 0's size in one block, and their running maxima.
struct EdgeMaps {
    // Needs at least one level, as the size comes from level 0. samples is computed from the
    // members width and height, so these must stay declared before it.
    EdgeMaps(const SpotWorkingParameters& lp, const WaveletPyramid& pyramid, int levels)
        : levels(levels), width(pyramid.levels[0]->levelWidth), height(pyramid.levels[0]->levelHeight),
          samples(static_cast<std::size_t>(width) * static_cast<std::size_t>(height))
    {
        block.assign(samples * 3 * static_cast<std::size_t>(levels), 0.f);
        // One scratch plane serves all the builds, which run one after the other.
        std::vector<float> scratch(samples);
        std::vector<float*> scratchRows(static_cast<std::size_t>(height));
        for (int y = 0; y < height; ++y) {
            scratchRows[static_cast<std::size_t>(y)] = scratch.data() + static_cast<std::size_t>(y) * width;
        }
        for (int k = 0; k < levels; ++k) {
            const WaveletPyramidLevel& level = *pyramid.levels[k];
            for (int d = 1; d <= 3; ++d) {
                buildEdgeStrengthMap(level.planes[d], lp.waveletEdgeSensitivity, lp.waveletEdgeMapRadius, map(k, d), k,
                                     width, height, 3.f, maximum[k][d], scratchRows.data());
            }
        }
    }
    // Directions count from 1, planes from 0: map(2, 3) is plane 2 x 3 + 2 = 8 of the block.
    float* map(int k, int d) { return block.data() + (static_cast<std::size_t>(k) * 3 + (d - 1)) * samples; }

    int levels;
    int width;
    int height;
    std::size_t samples;
    std::vector<float> block;
    // Indexed by level and direction 1 .. 3; slot 0 stays empty. The values date from the build
    // and are not updated when combineMaps rewrites the maps.
    float maximum[kMappedLevels][4] = {};
};

// 3 x 3 smoothing of one map value in place (already visited neighbours
// hold smoothed values).
float smoothedAt(const float* m, int w, std::size_t i, float centre, float divisor)
{
    // Reads all eight neighbours, so i must not lie on the border of the map.
    const float direct = m[i - 1] + m[i + 1] + m[i - w] + m[i + w];
    const float diagonal = m[i - w - 1] + m[i - w + 1] + m[i + w - 1] + m[i + w + 1];
    return (centre * m[i] + 2.f * direct + diagonal) / divisor;
}

// The three maps of each level become one: the strength of the edge, less
// where the directions disagree.
void combineMaps(const SpotWorkingParameters& lp, EdgeMaps& maps)
{
    const float q = lp.waveletEdgeDetail / 50.f + 1.f;
    const float tau = 0.005f * lp.waveletEdgeThreshold + 0.4f;
    // Makes kappa r + beta a ramp from 1 at r = tau to q at r = 1. With detail 50 and threshold 0,
    // q is 2, tau 0.4, kappa 1.667 and beta 0.333, so r = 0.7 gives 1.5. If tau reaches 1, kappa
    // is 0 and the ramp is flat at q.
    const float kappa = ratioOrZero(q - 1.f, 1.f - tau);
    const float beta = q - kappa;
    const float boost = lp.waveletEdgeBoost / 100.f + 1.f;
    const float centre = lp.waveletEdgeNeighbourCode == 1 ? 28.f : 38.f;
    // The divisor is the sum of the weights, centre + 4 x 2 + 4 x 1: 28 + 12 = 40 and 38 + 12 =
    // 50. A flat area therefore keeps its value.
    const float divisor = lp.waveletEdgeNeighbourCode == 1 ? 40.f : 50.f;
    const int w = maps.width;
    for (int k = 0; k < maps.levels; ++k) {
        float* m1 = maps.map(k, 1);
        float* m2 = maps.map(k, 2);
        float* m3 = maps.map(k, 3);
        // The outermost ring keeps its separate, uncombined values; sharpenSpotWaveletEdges leaves
        // out the same ring.
        for (int y = 1; y < maps.height - 1; ++y) {
            for (int x = 1; x < w - 1; ++x) {
                const std::size_t i = static_cast<std::size_t>(y) * w + x;
                if (lp.waveletEdgeSmoothing) {
                    // Smoothing and combining share one pass, so the neighbours above and to the
                    // left already hold the combined strength e, while those to the right and
                    // below hold raw map values. Splitting the pass in two would change the
                    // result.
                    m1[i] = smoothedAt(m1, w, i, centre, divisor);
                    m2[i] = smoothedAt(m2, w, i, centre, divisor);
                    m3[i] = smoothedAt(m3, w, i, centre, divisor);
                }
                const float n = std::sqrt(m1[i] * m1[i] + m2[i] * m2[i] + m3[i] * m3[i]);
                float r1 = m1[i] / (m2[i] + 0.0001f);
                float r3 = m3[i] / (m2[i] + 0.0001f);
                // Folding ratios above 1 makes the measure symmetric: 2 against 4 and 8 against 4
                // both give about 0.5. The small addend above avoids a division by zero.
                r1 = r1 > 1.f ? 1.f / r1 : r1;
                r3 = r3 > 1.f ? 1.f / r3 : r3;
                // Above tau the ramp applies, cut by r3 squared when direction 3 disagrees
                // strongly. Below it the fourth power takes over: r1 = 0.2 with tau 0.4 and boost
                // 1 gives 0.0016 / 0.4 = 0.004. boost multiplies agreeing edges and divides the
                // others, widening the gap.
                const float weight = r1 > tau ? (kappa * r1 + beta) * (r3 < 0.85f * tau ? r3 * r3 : 1.f) * boost
                                              : ratioOrZero(ratioOrZero(r1 * r1 * r1 * r1, tau), boost);
                // The constant is close to 1 / sqrt(3), so three equal maps of value m give about
                // m before the weight.
                float e = n * 0.5773672f * weight;
                // Weak edges drop to a small constant: with radius 15 that is each e below 1.
                if (lp.waveletEdgeMapRadius > 15.f * e) {
                    e = 0.01f;
                }
                m1[i] = e;
                m2[i] = e;
                m3[i] = e;
            }
        }
    }
}

} // namespace

float spotEdgeLevelGain(int level, float position, float strength, float value, int methodCode)
{
    const float p = position;
    const float j = static_cast<float>(level);
    float V = value;
    const bool nearFirst = p < 1.f / 3.f;
    if (methodCode != 1 && nearFirst) {
        const float alpha = methodCode == 2 ? 0.5f : 3.f;
        // Runs from alpha at p = 0 to 1 at p = 1/3, so V has no jump where nearFirst ends. Method
        // 2 starts at half the value, the other at three times.
        V *= alpha - (alpha - 1.f) * 3.f * p;
    }
    const float e0 = V / 50.f + 1.f;
    const float e1 = -(e0 - 1.f) / 10.f;
    // The exponent is 1 + V / 50 x (1 - j / 10), so V matters less at deeper levels. With V = 0, p
    // = 0, strength 1 and method 1, the gains are 2, 1.37 and 1.14 for levels 0, 1 and 2. The case
    // p == j is set apart so that the full strength holds whatever the exponent.
    float lambda = p == j ? -0.f : -std::pow(std::fabs(p - j), e1 * j + e0);
    if (methodCode == 2 && nearFirst && level == 0) {
        lambda *= std::fabs(V);
    } else if (methodCode == 0 && nearFirst && level == 1) {
        // A value of 0 takes the whole gain from this level (the limit).
        lambda = V != 0.f ? lambda / V : -std::numeric_limits<float>::infinity();
    }
    return static_cast<float>(std::exp(static_cast<double>(lambda))) * strength + 1.f;
}

void sharpenSpotWaveletEdges(const SpotWorkingParameters& lp, WaveletPyramid& pyramid, int count,
                             const SpotLevelCurve& edgeCurve, int scale)
{
    count = std::min({count, pyramid.lastLevel + 1, kMaxWaveletLevels});
    // Must come before the maps are built, as they read level 0 without a test.
    if (!edgeCurve.present() || count < 1 || pyramid.allocationFailed) {
        return;
    }
    WaveletLevelStatistics st;
    computeAllLevelStatistics(pyramid, st);
    // Statistics and maps are both taken from untouched coefficients; the loop below scales the
    // planes in place, so neither may move into it.
    EdgeMaps maps(lp, pyramid, std::min(count, kMappedLevels));
    combineMaps(lp, maps);

    const float sigma1 = 2.f / static_cast<float>(std::max(scale, 1));
    float a = 0.125f * lp.waveletEdgeStrength;
    // Reduced scales weaken the effect: scale 4 gives sigma1 = 0.5 and a x 0.4, while scales 1 and
    // 2 leave a as it is.
    if (sigma1 < 1.f) {
        a *= 0.8f * sigma1;
    }
    const float p = lp.waveletEdgeRadius / 60.f;
    const LUTf& curve = edgeCurve.curve->lutCurve;
    for (int j = 0; j < count; ++j) {
        // Written as a negation so that a NaN maximum is skipped too.
        if (!(st.maximum[j] > 0.f)) {
            continue;
        }
        const float da = spotEdgeLevelGain(j, p, a, lp.waveletEdgeValue, lp.waveletEdgeMethodCode);
        float thresholds[10];
        levelThresholdsFromStatistics(j, st.mean, st.sigma, thresholds, lp.waveletEdgeSigma, 1.f);
        float f = 0.f;
        const LUTf response = buildLevelResponseTable(kEdgeResponse, thresholds, f);
        const LevelPosition position(st.mean[j], st.sigma[j], st.maximum[j], 1.f, 1.f);
        const WaveletPyramidLevel& level = *pyramid.levels[j];
        const int w = level.levelWidth;
        for (int d = 1; d <= 3; ++d) {
            float* plane = level.planes[d];
            // The index i is shared by plane and map, so a map is used only if the level has
            // exactly its size. Other levels, and those from 4 on, take the plain gain da.
            const bool mapped = j < maps.levels && w == maps.width && level.levelHeight == maps.height;
            const float* map = mapped ? maps.map(j, d) : nullptr;
            const float mapDivisor = mapped ? 0.9f * maps.maximum[j][d] + 1.f : 1.f;
            for (int y = 1; y < level.levelHeight - 1; ++y) {
                for (int x = 1; x < w - 1; ++x) {
                    const std::size_t i = static_cast<std::size_t>(y) * w + x;
                    // The map scales only the part of the gain above 1: where the map is 0 the
                    // gain is 1, whatever da is.
                    float db = map ? (da - 1.f) * map[i] / mapDivisor + 1.f : da;
                    const float v = std::fabs(plane[i]);
                    db *= levelCurveWeight(curve, position.at(v));
                    // This step only amplifies, as a gain below 1 counts as none. db = 1.5 with
                    // response 0.2 multiplies by 1.1, and the sign of the coefficient stays.
                    const float dm = db < 1.f ? 0.f : db - 1.f;
                    plane[i] *= dm * response[v * f] + 1.f;
                }
            }
        }
    }
}

} // namespace kxengine
