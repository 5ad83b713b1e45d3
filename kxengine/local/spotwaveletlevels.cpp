// The wavelet tool of a spot: decomposition of L, the operations on its
// levels and residual in their fixed order, the rebuild, then a and b.
#include "kxengine/local/spotwaveletlevels.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "kxengine/core/labplanes.h"
#include "kxengine/filters/gaussianblur.h"
#include "kxengine/filters/waveletpyramid.h"
#include "kxengine/geometry/shadingcorrections.h"
#include "kxengine/local/spotgraduatedfilter.h"
#include "kxengine/local/spotworkingparameters.h"
#include "kxengine/ops/imageops.h"
#include "kxengine/wavelets/residualcompression.h"
#include "kxengine/wavelets/waveletlevelstatistics.h"

namespace kxengine {

namespace {

// Splits the image's lightness into wavelet levels and a residual, changes both in place, rebuilds
// the plane, and then gives a and b their own smaller passes. One pyramid carries all the
// lightness work: each step edits its coefficients or approximation directly, so later steps see
// the results of earlier ones and their order matters. Level statistics are measured afresh by the
// steps here that need them. The level count the lightness pyramid settles on drives every loop
// and is handed to the chroma pyramids. An allocation failure stops the work at that plane.
constexpr float kGradientResponse[11] = {0.05f, 0.2f, 0.7f, 1.f, 1.f, 0.8f, 0.6f, 0.5f, 0.4f, 0.3f, 0.1f};

// The levels of the tool over the pyramid: first .. count - 1 with the ramp
// bounds, and the residual (the last level's size).
struct ToolLevels {
    WaveletPyramid& pyramid;
    const SpotWaveletSettings& settings;
    int count;

    // Clamped because level() indexes the pyramid unchecked. ramp() still gets the raw firstLevel,
    // so a negative start shifts the fade: with firstLevel -2 and fadeInEnd 2, level 0 weighs (0 +
    // 2) / 4 = 0.5.
    int first() const { return std::max(settings.firstLevel, 0); }
    float ramp(int i) const
    {
        return spotLevelRamp(i, settings.firstLevel, settings.fadeInEnd, settings.fadeOutEnd, settings.fadeOutStart);
    }
    WaveletPyramidLevel& level(int i) const { return *pyramid.levels[i]; }
    int residualWidth() const { return level(count - 1).levelWidth; }
    int residualHeight() const { return level(count - 1).levelHeight; }
    std::size_t residualCount() const
    {
        return static_cast<std::size_t>(residualWidth()) * static_cast<std::size_t>(residualHeight());
    }
};

// The row pointers point into plane and own nothing, so plane must stay alive while they are used.
// Rows are taken as contiguous, width floats apart.
std::vector<float*> rowsOf(float* plane, int width, int height)
{
    std::vector<float*> rows(static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        rows[static_cast<std::size_t>(y)] = plane + static_cast<std::size_t>(y) * width;
    }
    return rows;
}

// Step 1: the levels gain by their coefficients' place in the level and by
// a graduated filter over the residual's size.
void gradeLevels(const SpotWorkingParameters& lp, const ToolLevels& t)
{
    const int w = t.residualWidth();
    const int h = t.residualHeight();
    GraduatedFilterData data;
    prepareSpotGraduatedFilter(lp, data, 0, 0, w, h, LocalContrastGradient);
    const float sign = lp.waveletGradientStrength < 0.f ? -1.f : 1.f;
    std::vector<float> factor(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // Inverts the filter's factor, so a place where it is 1 gets 0 and is left unchanged.
            // A factor of 0.3 gives 0.7, or -0.7 when the strength is negative, which turns gain
            // into attenuation.
            factor[static_cast<std::size_t>(y) * w + x] = (1.f - ImageOps::graduatedFilterFactor(data, x, y)) * sign;
        }
    }
    WaveletLevelStatistics st;
    // Measured once before any coefficient changes, so scaling one plane does not move the
    // thresholds used for the next. Statistics are looked up by level alone, so planes 1 to 3 of a
    // level share them.
    computeAllLevelStatistics(t.pyramid, st);
    const float spread = lp.waveletGradientSigma;
    for (int d = 1; d <= 3; ++d) {
        for (int i = t.first(); i < t.count; ++i) {
            const LevelPosition position(st.mean[i], st.sigma[i], st.maximum[i], spread, 1.f);
            if (!position.valid) {
                continue;
            }
            float thresholds[10];
            levelThresholdsFromStatistics(i, st.mean, st.sigma, thresholds, spread, 1.f);
            float f = 0.f;
            const LUTf response = buildLevelResponseTable(kGradientResponse, thresholds, f);
            const WaveletPyramidLevel& level = t.level(i);
            const float ramp = t.ramp(i);
            float* plane = level.planes[d];
            // The level and the factor grid may differ in size and row stride. The smaller extent
            // keeps both reads in bounds, and coefficients beyond it stay as they are.
            const int lw = std::min(level.levelWidth, w);
            const int lh = std::min(level.levelHeight, h);
            for (int y = 0; y < lh; ++y) {
                float* row = plane + static_cast<std::size_t>(y) * level.levelWidth;
                const float* factorRow = factor.data() + static_cast<std::size_t>(y) * w;
                for (int x = 0; x < lw; ++x) {
                    const float v = std::fabs(row[x]);
                    const float k = position.at(v) * 0.8f * ramp * factorRow[x];
                    // Positive changes are widened by half and negative ones kept: k = 0.4 gives a
                    // gain of 0.6, k = -0.4 gives -0.4. When g reaches 0 or less the gain is held
                    // at -0.99, so a response of 1 leaves a hundredth of the coefficient instead
                    // of flipping its sign.
                    const float g = 1.f + (k <= 0.f ? k : 1.5f * k);
                    const float gain = g <= 0.f ? -0.99f : g - 1.f;
                    row[x] *= response[v * f] * gain + 1.f;
                }
            }
        }
    }
}

// Step 4: residual shadows and highlights by lightness thresholds (L* of
// the residual), each with a linear fade over its transition.
void shadeResidualByThresholds(const SpotWorkingParameters& lp, float* residual, std::size_t n)
{
    const float Ts = lp.residualShadowsThreshold;
    const float s = lp.residualShadows;
    const float Th = lp.residualHighlightsThreshold;
    const float h = lp.residualHighlights;
    // The shadow fade is 5 wide but must end by L 100, so a threshold of 97 leaves 3. At 100 or
    // above the width is 0 or less and the fade branch cannot be reached, which keeps its division
    // by ts away from zero.
    const float ts = Ts > 95.f ? 100.f - Ts : 5.f;
    // A low threshold narrows the fade so that it starts at L 0. With Th at 0 or below, the branch
    // dividing by th is never entered.
    const float th = std::min(Th, 5.f);
    for (std::size_t k = 0; k < n; ++k) {
        float v = residual[k];
        // Taken once, before the shadow step changes v, so both tests go by the original lightness
        // and their factors multiply where the ranges overlap.
        const float L = v / 327.68f;
        if (L < Ts) {
            // A threshold of 0 or less holds no shadow to lift.
            if (Ts > 0.f) {
                // The effect is three times as strong at black as at the threshold. With s = -50
                // and Ts = 30, the factor is 0.25 at L 0, 0.5 at L 15 and nears 0.75 at L 30,
                // where the fade takes over without a jump.
                v *= (3.f - 2.f * L / Ts) * s / 200.f + 1.f;
            }
        } else if (L < Ts + ts) {
            const float slope = -s / ts;
            // Falls from the full s at Ts to nothing at Ts + ts. With s = -50, Ts = 30 and ts = 5,
            // L 32.5 gives 1 - 25 / 200 = 0.875.
            v *= (s - Ts * slope + slope * L) / 200.f + 1.f;
        }
        if (L > Th) {
            v *= h / 200.f + 1.f;
        } else if (L > Th - th) {
            const float slope = h / th;
            // Mirrors the shadow fade from below: zero effect at Th - th, full h at Th. With h =
            // -40, Th = 70 and th = 5, L 67.5 gives 0.9, and above 70 the factor is 0.8.
            v *= (slope * L + h - Th * slope) / 200.f + 1.f;
        }
        residual[k] = v;
    }
}

// Step 5: the shadows/highlights tool on the residual as a lightness plane.
void shadeResidualByTool(ImageOps& ops, const SpotWorkingParameters& lp, float* residual, int w, int h, int scale)
{
    LabPlanes lab(w, h, true);
    const std::size_t n = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
    // Copies the residual as one block, which relies on the rows of lab.L being contiguous and w
    // floats long. The copy back below relies on the same.
    std::copy(residual, residual + n, lab.L[0]);
    // Highlights come before shadows in both the amounts and the thresholds. The casts drop
    // fractions, so an amount of 0.6 reaches the tool as 0.
    ops.applyShadowsHighlights(&lab, true, true, static_cast<int>(lp.residualHighlights),
                               static_cast<int>(lp.residualShadows), 40, scale,
                               static_cast<int>(lp.residualHighlightsThreshold),
                               static_cast<int>(lp.residualShadowsThreshold));
    std::copy(lab.L[0], lab.L[0] + n, residual);
}

// Step 6: the contrast curve around the residual's mean lightness.
void contrastResidual(float* residual, int w, int h, float contrast)
{
    double sum = 0.0;
    const std::size_t n = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
    for (std::size_t k = 0; k < n; ++k) {
        sum += residual[k];
    }
    // Scales the mean to 0..1, with 32768 as full lightness. The clamp is needed because filtered
    // or shaded residual values can take the mean outside that range.
    const double mean = std::clamp(sum / (static_cast<double>(w) * 32768.0 * h), 0.0, 1.0);
    const std::vector<float*> rows = rowsOf(residual, w, h);
    // A contrast of 100 becomes 0.6 * 100 / 250 = 0.24.
    applyMeanContrastCurve(rows.data(), w, h, mean, 0.6 * contrast / 250.0);
}

// Steps 2 to 6 on the residual.
void processResidual(ImageOps& ops, const SpotWorkingParameters& lp, const SpotWaveletSettings& s,
                     const ToolLevels& t, int scale)
{
    float* residual = t.pyramid.approximation;
    const int w = t.residualWidth();
    const int h = t.residualHeight();
    if (s.residualBlur > 0.f && s.blurEnabled) {
        std::vector<float*> rows = rowsOf(residual, w, h);
        // Source and destination are the same rows, so the blur replaces the residual that the
        // following steps read.
        gaussianFilterPlane(rows.data(), rows.data(), w, h, static_cast<double>(s.residualBlur));
    }
    if (s.residualCompression != 0.f && s.dynamicRangeEnabled) {
        const float c = s.residualCompression;
        // The sign of c picks the direction: c = 0.5 passes about 0.607 and 0.5, while c = -0.5
        // passes about 1.649 and 0.
        compressPlaneByPower(residual, w, h, std::exp(-c), std::max(c, 0.f));
    }
    // When one amount is negative and the other positive, this branch and the next both run, the
    // tool working on the result of the thresholds.
    if (lp.residualShadows < 0.f || lp.residualHighlights < 0.f) {
        shadeResidualByThresholds(lp, residual, t.residualCount());
    }
    if (lp.residualShadows > 0.f || lp.residualHighlights > 0.f) {
        shadeResidualByTool(ops, lp, residual, w, h, scale);
    }
    if (s.residualContrast != 0.f) {
        contrastResidual(residual, w, h, s.residualContrast);
    }
}

// Step 7: the level operations on L, each on its own switch.
void operateOnLevels(const SpotWorkingParameters& lp, const LabPlanes& image, const SpotWaveletSettings& s,
                     const SpotWaveletCurves& c, const ToolLevels& t, int scale)
{
    const SpotLevelOperationCurves curves{c.blur, c.compression, c.dynamicRange};
    const int B = t.first();
    if (c.blurActive && s.levelBlur > 0.f && s.blurEnabled) {
        // image.L still holds the lightness from before the tool, since the rebuild comes only
        // after all level steps.
        processSpotWaveletLevel(lp, image.L, t.pyramid, B, t.count, curves, s.levelBlur, SpotLevelOperation::Blur,
                                1.f, 0.f, 0.f, 0.f);
    }
    if (c.compressionActive && s.compressionEnabled) {
        processSpotWaveletLevel(lp, image.L, t.pyramid, B, t.count, curves, 0.f, SpotLevelOperation::Compression, 0.f,
                                0.f, s.compressionSigma, s.compressionDelta);
    }
    if (s.dynamicRangeEnabled && c.dynamicRangeActive) {
        processSpotWaveletLevel(lp, image.L, t.pyramid, B, t.count, curves, 0.f, SpotLevelOperation::DynamicRange,
                                0.f, s.compressionThreshold, 0.f, 0.f);
    }
    if (c.gainActive && s.levelGainEnabled && c.gain.present()) {
        contrastByLevelCurve(t.pyramid, B, t.count, c.gain, s.levelSigma, s.levelOffset, 1.f, scale);
    }
}

// Step 9: each coefficient by the contrast curve at its place in its level.
void contrastLevelsByCurve(const SpotWorkingParameters& lp, const SpotLevelCurve& curve, const ToolLevels& t)
{
    WaveletLevelStatistics st;
    // Measured again because the earlier level steps may have changed the coefficients.
    computeAllLevelStatistics(t.pyramid, st);
    const float spread = lp.waveletCurveSigma;
    for (int d = 1; d <= 3; ++d) {
        for (int i = t.first(); i < t.count; ++i) {
            const LevelPosition position(st.mean[i], st.sigma[i], st.maximum[i], spread, 1.f);
            if (!position.valid) {
                continue;
            }
            const WaveletPyramidLevel& level = t.level(i);
            const float ramp = t.ramp(i);
            float* plane = level.planes[d];
            const std::size_t n =
                static_cast<std::size_t>(level.levelWidth) * static_cast<std::size_t>(level.levelHeight);
            for (std::size_t k = 0; k < n; ++k) {
                // A curve value of 0.5 is neutral. With a ramp of 1, 0.7 gives a factor of 1.3 and
                // 0.3 gives 0.8; a ramp of 0 leaves the level unchanged.
                float g = (curve.at(500.f * position.at(std::fabs(plane[k]))) - 0.5f) * ramp;
                g = 1.f + (g <= 0.f ? g : 1.5f * g);
                // The floor of 0.01 keeps a coefficient's sign and a trace of it when the factor
                // would be zero or negative.
                plane[k] *= g <= 0.f ? 0.01f : g;
            }
        }
    }
}

// Step 11 for one chroma plane; false when its pyramid cannot be had.
bool processChromaPlane(const SpotWorkingParameters& lp, float* plane, int width, int height,
                        const SpotWaveletSettings& s, const SpotWaveletCurves& c, int count, int scale)
{
    const bool gain = s.chromaLevels != 1.f && s.levelGainEnabled && c.gainActive;
    const bool blur = c.blurActive && s.levelBlur > 0.f && s.blurEnabled && s.chromaBlur > 0.f && !s.blurLightnessOnly;
    // Having nothing to do counts as success, so the caller goes on to the other plane, and no
    // pyramid is built for it.
    if (!gain && !blur) {
        return true;
    }
    WaveletPyramid pyramid(plane, width, height, count, 1, scale, 1, lp.waveletFilterLength);
    if (pyramid.allocationFailed) {
        return false;
    }
    const int B = std::max(s.firstLevel, 0);
    if (gain && c.gain.present()) {
        contrastByLevelCurve(pyramid, B, count, c.gain, s.levelSigma, s.levelOffset, s.chromaLevels, scale);
    }
    if (blur) {
        const SpotLevelOperationCurves curves{c.blur, c.compression, c.dynamicRange};
        // Passes no lightness plane, unlike the call for L, and chromaBlur where that call passes
        // 1.
        processSpotWaveletLevel(lp, nullptr, pyramid, B, count, curves, s.levelBlur, SpotLevelOperation::Blur,
                                s.chromaBlur, 0.f, 0.f, 0.f);
    }
    pyramid.rebuildPlane(plane, 1.f);
    return !pyramid.allocationFailed;
}

} // namespace

// With first 0 and fadeInEnd 2, levels 0, 1 and 2 weigh 0, 0.5 and 1. With fadeOutStart 4 and
// fadeOutEnd 6, levels 4, 5 and 6 weigh 1, 0.5 and 0. Equal bounds switch a fade off, which also
// prevents a division by zero.
float spotLevelRamp(int level, int first, int fadeInEnd, int fadeOutEnd, int fadeOutStart)
{
    float k = 1.f;
    if (fadeInEnd != first && level < fadeInEnd) {
        k = static_cast<float>(level - first) / static_cast<float>(fadeInEnd - first);
    }
    // Overwrites the fade-in weight, so the fade-out wins on a level that lies in both.
    if (fadeOutStart != fadeOutEnd && fadeOutStart < level && level <= fadeOutEnd) {
        k = static_cast<float>(level - fadeOutEnd) / static_cast<float>(fadeOutStart - fadeOutEnd);
    }
    return k;
}

void processSpotWaveletLevels(ImageOps& ops, const SpotWorkingParameters& lp, LabPlanes& image,
                              const SpotWaveletSettings& settings, const SpotWaveletCurves& curves, int scale,
                              int& levelCount)
{
    const int W = image.width;
    const int H = image.height;
    scale = std::max(scale, 1);
    WaveletPyramid pyramid(image.L[0], W, H, levelCount, 1, scale, 1, lp.waveletFilterLength);
    if (pyramid.allocationFailed) {
        return;
    }
    // Must precede the ToolLevels below, which copies the count. On the early return above, the
    // caller's value stays as it was asked for.
    levelCount = pyramid.lastLevel + 1;
    const ToolLevels levels{pyramid, settings, levelCount};

    if (lp.waveletGradientStrength != 0.f && lp.waveletGradientEnabled) {
        gradeLevels(lp, levels);
    }
    processResidual(ops, lp, settings, levels, scale);
    operateOnLevels(lp, image, settings, curves, levels, scale);
    // Edges need the finest level included, hence firstLevel exactly 0. This runs before the
    // contrast curve, whose statistics then take in the sharpened coefficients.
    if (lp.waveletEdgeEnabled && settings.firstLevel == 0 && settings.fadeOutEnd > 2 && curves.edge.present() &&
        lp.waveletEdgeStrength > 0.f) {
        sharpenSpotWaveletEdges(lp, pyramid, levelCount, curves.edge, scale);
    }
    if (curves.contrast.present() && curves.contrastActive) {
        contrastLevelsByCurve(lp, curves.contrast, levels);
    }
    pyramid.rebuildPlane(image.L[0], 1.f);
    // The rebuild can fail too, and then a and b are left alone.
    if (pyramid.allocationFailed) {
        return;
    }
    // b is tried only after a succeeds. Both reuse the level count found for L.
    if (processChromaPlane(lp, image.a[0], W, H, settings, curves, levelCount, scale)) {
        processChromaPlane(lp, image.b[0], W, H, settings, curves, levelCount, scale);
    }
}

} // namespace kxengine
