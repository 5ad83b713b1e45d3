// Luminance levels of the wavelet-levels pass: residual tools, edge maps,
// then contrast, edges and blur by levels per plane.
#include "kxengine/wavelets/luminancelevels.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "kxengine/array2D.h"
#include "kxengine/core/labplanes.h"
#include "kxengine/filters/boxblur.h"
#include "kxengine/ops/imageops.h"
#include "kxengine/wavelets/edgestrengthmap.h"
#include "kxengine/wavelets/levelcontrastedges.h"
#include "kxengine/wavelets/residualcompression.h"
#include "kxengine/wavelets/waveletlevelsettings.h"
#include "kxengine/wavelets/waveletlevelshared.h"
#include "kxengine/wavelets/waveletlevelstatistics.h"
#include "kxengine/filters/waveletpyramid.h"

namespace kxengine {

namespace {

// Edits the residual first, then builds edge maps from the still unmodified detail planes, and
// last runs contrast, edges and blur on each plane. That order matters: the level step receives
// the already processed residual, and the maps must be finished before the planes they were
// measured on change. Maps sit in one buffer, ordered by level and then direction, and are merged
// so that the three directions of a level share one strength inside the border. The level loop
// gets them as a table of pointers into that buffer.
constexpr int kMapLevels = 4;

// Runs the shared tool unless both amounts are negative or both are 0, then applies band gains of
// its own if either amount is negative. The bands are picked from the copy in before, so changes
// made by the tool cannot move a sample into another band.
void residualShadowsHighlights(ImageOps& ops, float* residual, int w, int h, const WaveletLevelSettings& s, int skip)
{
    const float S = s.residualShadows;
    const float H = s.residualHighlights;
    const std::size_t n = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
    std::vector<float> before;
    if (S < 0.f || H < 0.f) {
        before.assign(residual, residual + n);
    }
    // The tool changes nothing with both amounts at 0.
    if ((S >= 0.f || H >= 0.f) && (S != 0.f || H != 0.f)) {
        LabPlanes work(w, h);
        for (int y = 0; y < h; ++y) {
            std::copy(residual + static_cast<std::size_t>(y) * w, residual + static_cast<std::size_t>(y + 1) * w,
                      work.L[y]);
        }
        ops.applyShadowsHighlights(&work, true, true, static_cast<int>(H), static_cast<int>(S),
                                   static_cast<int>(s.residualShadowHighlightRadius), skip,
                                   static_cast<int>(s.residualHighlightTonalWidth),
                                   static_cast<int>(s.residualShadowTonalWidth));
        for (int y = 0; y < h; ++y) {
            std::copy(work.L[y], work.L[y] + w, residual + static_cast<std::size_t>(y) * w);
        }
    }
    if (before.empty()) {
        return;
    }
    const float Ts = s.residualShadowTonalWidth;
    // The fade above the shadow width spans 5, or what is left up to 100: a width of 97 gives 3.
    // From 100 on, t is 0 or less, so the fade branch is never entered and nothing is divided by
    // 0.
    const float t = Ts > 95.f ? 100.f - Ts : 5.f;
    const float Th = s.residualHighlightTonalWidth;
    const float u = std::min(Th, 5.f);
    for (std::size_t i = 0; i < n; ++i) {
        const float L = before[i] / 327.68f;
        float& r = residual[i];
        // Widths of 0 or less have no shadow or transition band.
        if (L < Ts && Ts > 0.f) {
            // With S = -50 the gain is 0.25 at L = 0 and 0.75 at Ts. The next branch starts from
            // that 0.75 and climbs to 1 at Ts + t, so the bands join without a step.
            r *= 1.f + (3.f - 2.f * L / Ts) * S / 200.f;
        } else if (L >= Ts && L < Ts + t) {
            r *= 1.f + S * (1.f - (L - Ts) / t) / 200.f;
        }
        if (L > Th) {
            r *= 1.f + H / 200.f;
        } else if (u > 0.f && L > Th - u) {
            // For Th = 80, u = 5 and H = -40, L = 77.5 gives 0.9 and L = 80 gives 0.8, the gain
            // used above Th.
            r *= 1.f + H * (L - Th + u) / (200.f * u);
        }
    }
}

// The steps are chained in place: edge-preserving mapping (method 2), contrast, power compression
// (method 1), shadows and highlights, blur. Sum and maximum are taken once, before the first step,
// so contrast and power compression work from the values of the incoming residual.
void processResidual(ImageOps& ops, float* R, int w, int h, WaveletLevelSettings& s, int skip)
{
    const std::size_t n = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
    const float c = static_cast<float>(s.residualContrast);
    double sum = 0.0;
    float M = 0.f;
    if (c != 0.f || (s.residualStrengthSet && s.residualEnabled)) {
        for (std::size_t i = 0; i < n; ++i) {
            sum += R[i];
            M = std::max(M, R[i]);
        }
    }
    const float f = M / 327.68f;
    if (s.residualStrengthSet && s.residualMethod == 2 && s.residualEnabled) {
        toneMapResidualEdgePreserving(R, 0, skip, s, w, h, M);
    }
    // M starts at 0, so a residual without positive samples gives f = 0 and skips the contrast
    // curve.
    if (c != 0.f && s.residualEnabled && f > 0.f) {
        std::vector<float*> rows(static_cast<std::size_t>(h));
        for (int y = 0; y < h; ++y) {
            rows[static_cast<std::size_t>(y)] = R + static_cast<std::size_t>(y) * w;
        }
        const double mean = std::clamp(sum / static_cast<double>(n) / 32768.0, 0.0, 1.0);
        // A contrast of 100 passes U = 0.24, and -100 passes -0.24.
        applyMeanContrastCurve(rows.data(), w, h, mean, 0.6 * c / 250.0);
    }
    if (s.residualStrengthSet && s.residualMethod == 1 && s.residualEnabled) {
        // With this normaliser a sample at the measured maximum enters the power law as 1.28 times
        // the gamma, whatever the maximum was.
        compressResidualByPower(R, s, w, h, 256.f * f);
    }
    if (s.residualEnabled) {
        residualShadowsHighlights(ops, R, w, h, s, skip);
    }
    if (s.residualBlur != 0.f && s.residualEnabled && std::min(w, h) > 140) {
        std::vector<float> blurred(n);
        boxAveragePlaneStrided(R, blurred.data(), static_cast<int>(0.5f * s.residualBlur / static_cast<float>(skip)),
                               w, h);
        std::copy(blurred.begin(), blurred.end(), R);
    }
}

// Smooths map at (x, y) in place with 1 2 1 / 2 c 2 / 1 2 1 over c + 12.
void smoothMapAt(float* map, int w, int x, int y, float c)
{
    const float* up = map + static_cast<std::size_t>(y - 1) * w;
    float* mid = map + static_cast<std::size_t>(y) * w;
    const float* down = mid + w;
    // The weights around the centre add up to 12, so dividing by c + 12 leaves a flat area
    // unchanged.
    mid[x] = (up[x - 1] + 2.f * up[x] + up[x + 1] + 2.f * mid[x - 1] + c * mid[x] + 2.f * mid[x + 1] + down[x - 1] +
              2.f * down[x] + down[x + 1]) /
             (c + 12.f);
}

// The three direction maps of each of the four finest levels combined into
// one directional edge strength.
void combineEdgeMaps(std::vector<float>& maps, int levels, int w, int h, const WaveletLevelSettings& s)
{
    const std::size_t plane = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
    // A low limit of 20 gives lambda = 0.5, and a high limit of 50 gives K = 2.
    const float lambda = 0.005f * s.edgeLowLimit + 0.4f;
    const float K = 1.f + s.edgeHighLimit / 50.f;
    const float e = 1.f + s.edgeOffset / 100.f;
    const bool smooth = s.edgeLowHighActive && s.edgeLimitsCustom;
    const float centre = s.edgeLowHighMode == 1 ? 28.f : 38.f;
    for (int j = 0; j < levels; ++j) {
        float* m[3];
        for (int d = 0; d < 3; ++d) {
            m[d] = maps.data() + static_cast<std::size_t>(3 * j + d) * plane;
        }
        // The outer pixels are left out because smoothing reads all eight neighbours; they keep
        // their separate direction values. The scan order affects the result: with smoothing on,
        // the neighbours above and to the left already hold merged strengths, those to the right
        // and below do not.
        for (int y = 1; y < h - 1; ++y) {
            for (int x = 1; x < w - 1; ++x) {
                const std::size_t i = static_cast<std::size_t>(y) * w + x;
                if (smooth) {
                    for (float* map : m) {
                        smoothMapAt(map, w, x, y, centre);
                    }
                }
                const float m1 = m[0][i], m2 = m[1][i], m3 = m[2][i];
                const float G = std::sqrt(m1 * m1 + m2 * m2 + m3 * m3);
                float V = m1 / (m2 + 0.0001f);
                float U = m3 / (m2 + 0.0001f);
                // Folding brings both ratios to 1 or less, so it does not matter which of the two
                // directions is stronger.
                V = V > 1.f ? 1.f / V : V;
                U = U > 1.f ? 1.f / U : U;
                float o;
                if (V > lambda) {
                    const float X = (K - 1.f) / (1.f - lambda);
                    // The first factor runs from 1 at V = lambda to K at V = 1: with lambda = 0.4
                    // and K = 2, V = 0.7 gives 1.5. A small U then damps it by its square, 0.3
                    // giving 0.09. As V is at most 1, lambda is below 1 here and X has a nonzero
                    // divisor.
                    o = (V * X + K - X) * (U < 0.85f * lambda ? U * U : 1.f) * e;
                } else {
                    // A limit or gain that cancels the divisor leaves no strength.
                    o = lambda > 0.f && e != 0.f ? V * V * V * V / lambda / e : 0.f;
                }
                // Three equal maps of 3 give G = 5.196, which this factor brings back to about 3
                // before o is applied.
                float value = 0.5773672f * G * o;
                value = value < s.edgeThreshold / 15.f ? 0.01f : value;
                m[0][i] = m[1][i] = m[2][i] = value;
            }
        }
    }
}

} // namespace

void processLuminanceLevels(ImageOps& ops, const WaveletGuides& guides, WaveletPyramid& pyramid,
                            const Wavblcurve& blurCurve, WaveletLevelSettings& s,
                            const WaveletLevelStatistics& statistics, const LevelContrastCurves& curves)
{
    const WaveletPyramidLevel* first = pyramid.levels[0];
    if (!first || !pyramid.approximation) {
        return;
    }
    const int w = first->levelWidth;
    const int h = first->levelHeight;
    const int skip = guides.skip;
    processResidual(ops, pyramid.approximation, w, h, s, skip);

    const int n = std::min(pyramid.lastLevel + 1, kMaxWaveletLevels);
    const int mapLevels = std::min(n, kMapLevels);
    std::vector<float> maps;
    float maxima[3 * kMapLevels] = {};
    if (s.edgeMapEnabled) {
        const std::size_t plane = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
        // Room for all twelve maps is taken even with fewer levels, so each pointer in mapTable is
        // valid and unused maps read as 0. Each plane has the size of level 0.
        maps.assign(3 * kMapLevels * plane, 0.f);
        array2D<float> scratch(w, h);
        for (int j = 0; j < mapLevels; ++j) {
            for (int d = 1; d <= 3; ++d) {
                // Level 2, direction 3 lands in map 8; maxima uses the same index.
                buildEdgeStrengthMap(pyramid.levels[j]->planes[d], s.edgeGradient, s.edgeThreshold,
                                     maps.data() + static_cast<std::size_t>(3 * j + d - 1) * plane, j, w, h, 3.f,
                                     maxima[3 * j + d - 1], scratch.rows.data());
            }
        }
        combineEdgeMaps(maps, mapLevels, w, h, s);
    }
    std::vector<const float*> mapTable;
    if (!maps.empty()) {
        for (int i = 0; i < 3 * kMapLevels; ++i) {
            mapTable.push_back(maps.data() + static_cast<std::size_t>(i) * w * h);
        }
    }
    const bool blurLevels = blurCurveActive(blurCurve) && s.levelBlurEnabled;
    std::vector<float> scratch;
    for (int d = 1; d <= 3; ++d) {
        for (int j = 0; j < n; ++j) {
            WaveletPyramidLevel* level = pyramid.levels[j];
            if (!level || !level->planes) {
                continue;
            }
            // Levels past the four mapped ones have no maximum and pass 0.
            const float X = j < kMapLevels ? maxima[3 * j + d - 1] : 0.f;
            processLevelContrastAndEdges(mapTable.empty() ? nullptr : mapTable.data(), X, n, guides, level->planes,
                                         pyramid.approximation, j, d, s, level->levelWidth, level->levelHeight,
                                         statistics, curves);
            // The blur comes after contrast and edges and so acts on their result. Levels whose
            // shorter side is 180 or less are not blurred.
            if (blurLevels && std::min(level->levelWidth, level->levelHeight) > 180) {
                blurLevelByCurve(level->planes[d], level->levelWidth, level->levelHeight, j, statistics,
                                 s.blurThresholdScale, 0.01f, blurCurve, skip, scratch);
            }
        }
    }
}

} // namespace kxengine
