// The chroma decomposition passes (a or b): residual gain, toning and blur,
// per-level chroma gain, opacity toning, directional balance, blur by
// levels, level selection; and the hue rotation of the residuals.
#include <algorithm>
#include <cmath>
#include <cstddef>

#include "kxengine/colour/fastsincos.h"
#include "kxengine/colour/skintoneprotection.h"
#include "kxengine/core/fastmath.h"
#include "kxengine/core/labplanes.h"
#include "kxengine/curves/lookupcurves.h"
#include "kxengine/filters/boxblur.h"
#include "kxengine/wavelets/waveletlevelpasses.h"
#include "kxengine/wavelets/waveletlevelsettings.h"
#include "kxengine/wavelets/waveletlevelshared.h"
#include "kxengine/wavelets/waveletlevelstatistics.h"
#include "kxengine/filters/waveletpyramid.h"

namespace kxengine {

namespace {

// o inside (c1, c3), fading to 1 at c0 and c2, 1 outside.
float chromaTrapezoid(float C, const float c[4], float o)
{
    // The knots run in the order c[0], c[1], c[3], c[2], so the outer pair is c[0] and c[2]. With
    // c[0] = 10, c[1] = 20 and o = 1.5, a C of 15 lies on the rising ramp and gives 1 + 0.5 * 5 /
    // 10 = 1.25.
    if (C > c[1] && C < c[3]) {
        return o;
    }
    if (C > c[0] && C <= c[1]) {
        return 1.f + (o - 1.f) * (C - c[0]) / (c[1] - c[0]);
    }
    if (C > c[3] && C <= c[2]) {
        return o + (1.f - o) * (C - c[3]) / (c[2] - c[3]);
    }
    return 1.f;
}

// Opacity toning weight of one coefficient near the toning colour centres.
float toningProtection(float t, float S, float centre, float Q, float R, bool halvedOuterBand)
{
    // Both bounds are strict, so with Q = 0 no S qualifies and t comes back unchanged.
    if (S > centre - Q && S < centre + Q) {
        if (S > 0.8f * (centre - Q) && S < 0.8f * (centre + Q)) {
            return t * R;
        }
        return halvedOuterBand ? t * 0.5f * R : t;
    }
    return t;
}

// Residual gain weight of a hue against hueRangeB and its protection.
float residualHueWeight(float o, float h, float p, const float b[4])
{
    // Positive p weakens the gain for hues inside the range, negative p for hues outside it, and p
    // = 0 falls through to the plain o.
    if (p > 0.f) {
        // p = 50 gives w = 50 / 100.1 = 0.4995 and p = 100 gives 0, which removes the gain in the
        // core of the range.
        const float w = (100.f - p) / 100.1f;
        if (h > b[1] && h < b[3]) {
            return o * w;
        }
        // Upper ramp: w at b[3] rising to 1 at b[2], so the outer pair of knots is b[0] and b[2].
        // With p = 50, a hue halfway along gets 0.4995 + 0.5005 / 2 = 0.75 of o.
        if (h >= b[3] && h < b[2]) {
            return o * (w + (1.f - w) * (h - b[3]) / (b[2] - b[3]));
        }
        if (h > b[0] && h < b[1]) {
            return o * (1.f + (w - 1.f) * (h - b[0]) / (b[1] - b[0]));
        }
        return o;
    }
    // There is no ramp on this side: the weight jumps at b[1] and b[3]. p = -50 leaves 0.4995 of o
    // outside them and the whole of o between.
    if (p < 0.f && (h > b[3] || h < b[1])) {
        return o * (100.f + p) / 100.1f;
    }
    return o;
}

// Shadows, midtones and highlights of the residual toning by lightness.
float residualToningAt(float L, float shadows, float midtones, float highlights)
{
    // The tests run upwards and each relies on the earlier ones having returned. Two ramps of
    // width 6 join the zones without a jump: with shadows 10 and midtones 20, L = 33 gives 10 + 10
    // * 3 / 6 = 15.
    if (L < 30.f) {
        return shadows;
    }
    if (L < 36.f) {
        return shadows + (midtones - shadows) * (L - 30.f) / 6.f;
    }
    if (L < 63.f) {
        return midtones;
    }
    if (L < 69.f) {
        return midtones + (highlights - midtones) * (L - 63.f) / 6.f;
    }
    return highlights;
}

// Works on the residual in place, in three steps: a gain weighted by hue, an offset chosen by
// lightness, then a box blur that also smooths what the first two steps produced.
void processResidual(const WaveletGuides& guides, float* residual, int width, int height,
                     const WaveletLevelSettings& s, bool planeA, std::vector<float>& scratch)
{
    if (!s.residualEnabled) {
        return;
    }
    const float c = s.chromaResidualContrast;
    if (c != 0.f) {
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                // The weight scales the percentage and not the final factor, so a protected hue
                // moves towards a factor of 1: c = 50 gives 1.5 at full weight and 1 at weight 0.
                const float o = residualHueWeight(c, guides.hue[y][x], s.hueProtectionStrength, s.hueRangeB);
                residual[y * width + x] *= 1.f + o / 100.f;
            }
        }
    }
    if (s.residualToningEnabled) {
        // residualToning is stored highlights, midtones, shadows, b before a.
        const int first = planeA ? 1 : 0;
        // The offset is added after the gain, so chromaResidualContrast does not amplify it. A
        // toning value of 10 adds 3000 engine units, about 9.2 on the scale where 327.68 units
        // make 1.
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                // The residual has half the resolution of the Lab planes, hence the doubled
                // indices; guides.hue is already on the residual's grid and takes x and y
                // directly.
                const float L = guides.lab->L[2 * y][2 * x] / 327.68f;
                residual[y * width + x] += 300.f * residualToningAt(L, s.residualToning[first + 4],
                                                                    s.residualToning[first + 2],
                                                                    s.residualToning[first]);
            }
        }
    }
    const float e = s.chromaResidualBlur;
    if (e != 0.f && std::min(width, height) > 140) {
        const std::size_t n = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
        // The shared buffer is only grown, so it may stay longer than n after a larger tile; this
        // is why the copy back stops at n elements.
        scratch.resize(std::max(scratch.size(), n));
        // The radius shrinks with the preview step and is truncated: a blur of 20 at skip 4 gives
        // 2, while 3 at skip 4 gives 0.
        boxAveragePlaneStrided(residual, scratch.data(), static_cast<int>(0.5f * e / static_cast<float>(guides.skip)),
                               width, height);
        std::copy(scratch.begin(), scratch.begin() + static_cast<std::ptrdiff_t>(n), residual);
    }
}

} // namespace

// Changes one direction plane of one level in place. The steps are chained, each reading the
// coefficients the previous one left, so swapping them changes the result. The thresholds come
// from the statistics passed in, which are not measured again between steps.
void processChromaLevel(const WaveletGuides& guides, int levelCount, float* const* planes, float* residual,
                        int level, int direction, const WavOpacityCurveW& curveW, WaveletLevelSettings& s, int width,
                        int height, bool planeA, const WaveletLevelStatistics& statistics)
{
    const int k = level;
    float* v = planes[direction];
    const auto lightnessAt = [&](int x, int y) { return guides.lab->L[2 * y][2 * x] / 327.68f; };

    // 1. Chroma gain.
    const bool linked = s.chromaMode == 2;
    // The two gains exclude each other through linked: chroma follows the contrast of the level in
    // mode 2 and its own chromaByLevel value in the other modes.
    const bool linkGain = linked && s.levelContrast[k] != 0.f && s.chromaLinkStrength != 0 && s.chromaEnabled;
    // k < 9 is tested before chromaByLevel[k] is read, so a level of index 9 or more takes no gain
    // of its own.
    const bool levelGain = !linked && k < 9 && s.chromaByLevel[k] != 0.f && s.chromaEnabled;
    if (linkGain || levelGain) {
        float t[10];
        levelThresholdsFromStatistics(k, statistics.mean, statistics.sigma, t, s.sigmaScaleChroma, 1.f);
        const float* range = k < s.chromaRangeLevels ? s.chromaRangeHigh : s.chromaRangeLow;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                float& c = v[y * width + x];
                // The response is looked up by magnitude, so positive and negative coefficients of
                // equal size get the same gain.
                const float G = stepResponse(std::fabs(c), t, kEdgeAttenuation);
                // Hue is read on the level's grid, lightness and chroma on the grid twice as fine;
                // mixing up the two would take the skin weight from another place in the picture.
                const float W = tunedSkinWeight(lightnessAt(x, y), guides.hue[y][x], guides.chroma[2 * y][2 * x],
                                                s.skinProtection, s.hueRangeA, linkGain ? 0 : 1);
                if (linkGain) {
                    // With levelContrast 50, chromaLinkStrength 50 and G = W = 1 the factor is 1 +
                    // 15 * 50 * 50 / 50 / 1024 = 1.73.
                    c *= 1.f + 15.f * s.levelContrast[k] * static_cast<float>(s.chromaLinkStrength) * G * W / 50.f /
                                   1024.f;
                    continue;
                }
                // The floor keeps the factor positive, so a strong reduction shrinks a coefficient
                // without flipping its sign: -60 at W = G = 1 would give -0.17 and is held at
                // 0.02, while 51.2 gives 2.
                float o = std::max(0.02f, (20.f * s.chromaByLevel[k] * W * G + 1024.f) / 1024.f);
                // Mode 1 confines the gain to a chroma range of the picture: outside the trapezoid
                // o returns to 1 and the coefficient is kept.
                if (s.chromaMode == 1) {
                    o = chromaTrapezoid(guides.chroma[2 * y][2 * x], range, o);
                }
                c *= o;
            }
        }
    }

    // 2. Opacity toning.
    const bool active = planeA ? s.opacityRedGreenActive : s.opacityBlueYellowActive;
    // The range test guards the table read as well; from level 9 on P is 0 and the step is
    // skipped.
    const float P = k < 9 ? (planeA ? s.opacityRedGreen[k] : s.opacityBlueYellow[k]) : 0.f;
    if (k < 9 && active && P != 0.f && s.toningOpacityEnabled) {
        float t[10];
        levelThresholdsFromStatistics(k, statistics.mean, statistics.sigma, t, s.sigmaScaleOpacity, 1.f);
        const float Q = 100.f * s.toningSaturation;
        // A toningBalance of 40 leaves R = 0.6 of the toning near the protected colours, and 100
        // leaves none.
        const float R = (100.f - s.toningBalance) / 100.f;
        float* const* own = planeA ? guides.lab->a : guides.lab->b;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                float& c = v[y * width + x];
                float tone = 50.f * P * stepResponse(std::fabs(c), t, kEdgeAttenuation);
                if (s.toningBalance > 0.f) {
                    // The protection looks at the picture's own a or b value under the
                    // coefficient, not at the coefficient itself.
                    const float S = own[2 * y][2 * x];
                    if (planeA) {
                        // The two calls are chained, so a sample lying in both windows is reduced
                        // twice: with R = 0.6 in both inner bands 0.36 of the tone remains.
                        tone = toningProtection(tone, S, s.toningRedGreenHigh, Q, R, true);
                        tone = toningProtection(tone, S, s.toningRedGreenLow, Q, R, true);
                    } else {
                        tone = toningProtection(tone, S, s.toningBlueYellowHigh, Q, R, true);
                        tone = toningProtection(tone, S, s.toningBlueYellowLow, Q, R, false);
                    }
                }
                // A tone of 512 multiplies the coefficient by 1.5, and a tone of 0 leaves it
                // alone.
                c *= (tone + 1024.f) / 1024.f;
            }
        }
    }

    // 3, 4. Directional balance.
    if (curveW.isInUse()) {
        // This writes to the caller's settings, and does so even when the balance below is
        // switched off. Repeating it for each direction and level has no further effect.
        s.toningApplied = true;
    }
    if (s.toningEnabled && s.chromaToningActive) {
        const int repetitions = balanceRepetitions(k, levelCount, s.toningLevels);
        // A repetition count below 1 ends the loop before the first row, which leaves the plane as
        // it is.
        for (int y = 0; y < height && repetitions >= 1; ++y) {
            for (int x = 0; x < width; ++x) {
                const float f = balanceFactor(s, curveW, lightnessAt(x, y), direction);
                float& c = v[y * width + x];
                // f depends on lightness and direction but not on c, so the loop amounts to a
                // power: f = 1.1 with three repetitions gives 1.331.
                for (int r = 0; r < repetitions; ++r) {
                    c *= f;
                }
            }
        }
    }

    // 5. Level selection; the chroma residual is always filled with 0.
    applyLevelSelection(planes, residual, k, direction, width * height, s, 0.f);
}

// Handles one plane, a or b, per call: first the residual, then directions 1 to 3, each across the
// levels from index 0 upwards. planes[0] is not among the directions visited.
void processChromaLevels(const WaveletGuides& guides, WaveletPyramid& pyramid, const Wavblcurve& blurCurve,
                         const WavOpacityCurveW& curveW, WaveletLevelSettings& s, bool planeA,
                         const WaveletLevelStatistics& statistics, std::vector<float>& scratch)
{
    const WaveletPyramidLevel* first = pyramid.levels[0];
    if (!first || !pyramid.approximation) {
        return;
    }
    // Runs ahead of the loop because applyLevelSelection is handed the same residual buffer there;
    // later, the toning offset would land on top of what the selection had left. The size comes
    // from level 0, so the residual must hold that many samples.
    processResidual(guides, pyramid.approximation, first->levelWidth, first->levelHeight, s, planeA, scratch);
    const bool blurLevels = blurCurveActive(blurCurve) && s.levelBlurEnabled && s.chromaBlurStrength > 0.f;
    // The full count goes to the balance step even where the loop itself stops at
    // kMaxWaveletLevels.
    const int levelCount = pyramid.lastLevel + 1;
    for (int d = 1; d <= 3; ++d) {
        for (int k = 0; k < levelCount && k < kMaxWaveletLevels; ++k) {
            WaveletPyramidLevel* level = pyramid.levels[k];
            if (!level || !level->planes) {
                // A missing level is skipped without ending the loop, so the levels after it are
                // still processed.
                continue;
            }
            const int w = level->levelWidth;
            const int h = level->levelHeight;
            processChromaLevel(guides, levelCount, level->planes, pyramid.approximation, k, d, curveW, s, w, h, planeA,
                               statistics);
            // The blur follows the gains and the selection, so it smooths their result; planes
            // whose shorter side is 180 or less are left out.
            if (blurLevels && std::min(w, h) > 180) {
                blurLevelByCurve(level->planes[d], w, h, k, statistics, s.blurThresholdScale, 0.f, blurCurve,
                                 guides.skip, scratch);
            }
        }
    }
}

// Treats each pair of residual samples as a vector and turns its angle while keeping its length,
// so chroma is preserved up to rounding and only hue moves.
void rotateResidualHue(WaveletPyramid& a, WaveletPyramid& b, const SampledCurve& curve)
{
    if (!curve.present || !a.approximation || !b.approximation || !a.levels[0] || !b.levels[0]) {
        return;
    }
    // The sample count is taken from a alone, so the residual of b must be at least as large.
    const std::size_t n = static_cast<std::size_t>(a.levels[0]->levelWidth) *
                          static_cast<std::size_t>(a.levels[0]->levelHeight);
    float* ra = a.approximation;
    float* rb = b.approximation;
    for (std::size_t i = 0; i < n; ++i) {
        // Angle and length are both taken before either plane is written, since each output needs
        // both old values.
        const float h = fastAtan2f(rb[i], ra[i]);
        const float C = std::sqrt(ra[i] * ra[i] + rb[i] * rb[i]);
        const float u = static_cast<float>(ColorMath::labHueToUnitHue(h));
        float sine, cosine;
        // 0.5 on the curve means no rotation. The extremes 0 and 1 turn the hue by -0.85 and +0.85
        // radians, and 0.75 turns it by 0.425.
        ColorMath::fastSinCosf(h + 1.7f * (curve.at(u) - 0.5f), sine, cosine);
        ra[i] = C * cosine;
        rb[i] = C * sine;
    }
}

} // namespace kxengine
