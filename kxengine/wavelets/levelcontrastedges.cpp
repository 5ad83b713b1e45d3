// Edge sharpening, denoise boost, level contrast and directional balance of
// one luminance level plane.
#include "kxengine/wavelets/levelcontrastedges.h"

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <limits>

#include "kxengine/colour/skintoneprotection.h"
#include "kxengine/core/labplanes.h"
#include "kxengine/curves/lookupcurves.h"
#include "kxengine/wavelets/detaillevelpyramid.h"
#include "kxengine/wavelets/waveletengineoptions.h"
#include "kxengine/wavelets/waveletlevelsettings.h"
#include "kxengine/wavelets/waveletlevelshared.h"
#include "kxengine/wavelets/waveletlevelstatistics.h"

namespace kxengine {

namespace {

// The edge gain l of level k: largest where the edge radius (in levels)
// meets the level, decaying with the distance. Prints its two lines.
float edgeGain(const WaveletLevelSettings& s, int k, int skip)
{
    const EngineOptions& options = multiScaleEngineOptions();
    const float rho = static_cast<float>(s.edgeRadius) / 60.f;
    float g0 = static_cast<float>(s.edgeStrength) / 8.f;
    // Reduced previews get a weaker gain: skip 1 and 2 leave g0 alone, skip 4 gives 2 / 4 = 0.5
    // and scales it by 0.4.
    const float preview = 2.f / static_cast<float>(skip);
    if (preview < 1.f) {
        g0 *= 0.8f * preview;
    }
    std::printf("edghi=%f edglo=%f limrad=%f\n", options.edghi, options.edglo, options.limrad);
    const float lambda = static_cast<float>(options.limrad) / 60.f;
    float rep = static_cast<float>(s.repart);
    if (s.edgeRampMode != 2 && rho < lambda) {
        // The factor runs from E at radius 0 down to 1 at lambda, so rep has no jump where the
        // ramp ends. With E = 3 and rho at half of lambda it is 3 - 2 * 0.5 = 2.
        const float E = static_cast<float>(s.edgeRampMode == 1 ? options.edghi : options.edglo);
        rep *= E - (E - 1.f) * rho / lambda;
    }
    const float q = rep / 50.f + 1.f;
    // N is 0 where rho equals k, which gives exp(N) its peak of 1. The exponent slides from q at
    // level 0 towards 1 at level 10: rep = 50 makes q = 2, so level 0 at rho = 2 gets N = -4,
    // while level 5 would use the exponent 1.5.
    float N = -std::pow(std::fabs(rho - static_cast<float>(k)), q - (q - 1.f) * static_cast<float>(k) / 10.f);
    std::printf("repart=%f\n", rep);
    if (s.edgeRampMode == 3 && rho < lambda && k == 0) {
        N *= std::fabs(rep);
    } else if (s.edgeRampMode == 1 && rho < lambda && k == 1) {
        // A distribution of 0 takes the whole gain away from this level.
        N = rep != 0.f ? N / rep : -std::numeric_limits<float>::infinity();
    }
    float l = g0 * std::exp(N);
    // The denoise boost enters the edge gain here when denoiseBoostOff is set; otherwise
    // processLevelContrastAndEdges multiplies the plane by its own boost, so the two do not add
    // up. A boost of 25 scales l by 1.5.
    if (s.denoiseBoostOff && s.denoiseEnabled && k <= 3) {
        l *= 1.f + s.denoiseLevelBoost[k] / 50.f;
    }
    // Returned as a multiplier with 1 as neutral; sharpenEdges takes the 1 off again before it
    // weighs the gain.
    return l + 1.f;
}

void sharpenEdges(const float* const* edgeMaps, float edgeMaximum, float* v, int k, int d, int w, int h,
                  const WaveletLevelSettings& s, const WaveletLevelStatistics& st, const LevelContrastCurves& curves,
                  int skip)
{
    const float l = edgeGain(s, k, skip);
    const float M = st.maximum[k];
    // Written as a negated test so that a NaN maximum also leaves the plane as it is.
    if (!(M > 0.f)) {
        return;
    }
    float t[10];
    // From a scale of 2.5 on the attenuation is off: t stays unset and A is 1 for the whole plane.
    const bool attenuate = s.edgeThresholdScale < 2.5f;
    if (attenuate) {
        levelThresholdsFromStatistics(k, st.mean, st.sigma, t, s.edgeThresholdScale, 1.f);
    }
    const bool useMap = s.edgeMapEnabled && edgeMaps && k <= 3;
    // Three directions per level, counted from 1: level 1, direction 3 reads map 3 + 3 - 1 = 5.
    const float* map = useMap ? edgeMaps[3 * k + d - 1] : nullptr;
    const LevelPosition position(st.mean[k], st.sigma[k], M, 1.f, 1.f);
    // The outermost ring of pixels is left unsharpened.
    for (int y = 1; y < h - 1; ++y) {
        for (int x = 1; x < w - 1; ++x) {
            const int i = y * w + x;
            const float Z = v[i];
            // The map weighs just the part of the gain above 1. With l = 3, a map value of 2 and a
            // maximum of 2 this is 2 * 2 / 2.8 + 1, about 2.43. The + 1 in the divisor keeps it
            // above zero while the maximum is 0.
            float o = useMap ? (l - 1.f) * map[i] / (0.9f * edgeMaximum + 1.f) + 1.f : l;
            if (s.levelCurveActive) {
                o *= levelCurveWeight(curves.levelCurve->lutCurve, position.at(std::fabs(Z)));
                // The level curve can cancel the sharpening but not turn it into damping: a gain
                // of 1.4 weighted by 0.5 is 0.7, below 1, so o becomes 0 and the coefficient stays
                // as it was.
                o = o < 1.f ? 0.f : o - 1.f;
            } else {
                o -= 1.f;
            }
            const float A = attenuate ? stepResponse(std::fabs(Z), t, kEdgeAttenuation) : 1.f;
            v[i] = Z * (1.f + o * A);
        }
    }
}

// u scaled by the lightness ranges of the level contrast curve.
float rangedContrast(float u, float L, float residualLightness, int k, int levelCount,
                     const WaveletLevelSettings& s)
{
    float R = 1.f;
    const float vr = residualLightness;
    // A residual without light gives no ratio: the fine ranges then leave
    // the contrast out, as they do for a vanishing residual.
    if (k <= s.edgeRangeLevel && vr > 0.f) {
        // The bounds of B are stretched by w, which depends on how far the pixel lies from the
        // residual. With 8 levels m is 4; at level 2, L = 60 and a residual of 40 give step = 10
        // and w = 50 / 40 = 1.25, so a bound of 20 is tested as 25. A single level makes m 0, and
        // the test then avoids the division.
        const int m = levelCount / 2;
        const float D = std::fabs(L - vr);
        const float step = m > 0 ? static_cast<float>(k) * D / static_cast<float>(m) : 0.f;
        const float w = k < m ? (step + vr) / vr : (L - step) / vr;
        const float* B = s.contrastRangeB;
        // B holds the outer lower, inner lower, outer upper and inner upper bound, in that order:
        // indices 1 and 3 enclose the full contrast, 0 and 2 end the ramps.
        if (L > B[1] * w && L < B[3] * w) {
            R = u;
        } else if (L > B[0] * w && L <= B[1] * w) {
            // The strict test on one side and the closed one on the other mean this ramp is
            // entered only when its bounds differ, so equal bounds cannot divide by zero.
            R = 1.f + (u - 1.f) * (L - B[0] * w) / (B[1] * w - B[0] * w);
        } else if (L > B[3] * w && L <= B[2] * w) {
            R = u + (1.f - u) * (L - B[3] * w) / (B[2] * w - B[3] * w);
        }
    }
    // From edgeLevelLimit - 1 upwards R is dropped and the A ranges decide alone, even if the
    // level also lay within edgeRangeLevel.
    if (k < s.edgeLevelLimit - 1) {
        return R;
    }
    // Same order of bounds as B, but compared with the pixel's own lightness, without scaling by
    // the residual.
    const float* A = s.contrastRangeA;
    if (L > A[1] && L < A[3]) {
        return u;
    }
    if (L > A[0] && L <= A[1]) {
        return 1.f + (u - 1.f) * (L - A[0]) / (A[1] - A[0]);
    }
    if (L > A[3] && L <= A[2]) {
        return u + (1.f - u) * (L - A[3]) / (A[2] - A[3]);
    }
    return 1.f;
}

void levelContrast(float* v, const float* residual, int k, int levelCount, int w, int h,
                   const WaveletGuides& g, const WaveletLevelSettings& s, const WaveletLevelStatistics& st,
                   const LevelContrastCurves& curves)
{
    const float C = s.levelContrast[k];
    float t[10];
    levelThresholdsFromStatistics(k, st.mean, st.sigma, t, s.levelThresholdScale, s.contrastThresholdOffset);
    // Higher protection lowers the first three responses: a value of 10 gives N = 100 and 0.2, 0.4
    // and 0.77, a value of 100 gives N = 10 and a tenth of those.
    const float N = 110.f - s.smallDetailProtection;
    const float response[10] = {0.002f * N, 0.004f * N, 0.0077f * N, 1.f, 0.8f, 0.6f, 0.4f, 0.2f, 0.1f, 0.f};
    const bool ranges = s.curveWithRanges && s.contrastEnabled && curves.rangesCurve->isInUse();
    const bool hueCurve = curves.hueCurve && curves.hueCurve->present;
    const float sp = s.skinProtection;
    const float gain = 15.f * C / 1024.f;
    for (int y = 0; y < h; ++y) {
        // The level plane has half the resolution of the lightness and chroma guides, so rows and
        // columns are doubled for them; the hue guide already has the plane's resolution and is
        // read at (x, y).
        const float* lightness = g.lab->L[2 * y];
        const float* hues = g.hue[y];
        const float* chromas = g.chroma[2 * y];
        float* row = v + static_cast<std::size_t>(y) * w;
        const float* residualRow = residual + static_cast<std::size_t>(y) * w;
        for (int x = 0; x < w; ++x) {
            // A negative contrast flattens details of every size alike, so the size response
            // applies from 0 upwards only.
            const float q = C >= 0.f ? stepResponse(std::fabs(row[x]), t, response) : 1.f;
            const float L = lightness[2 * x] / 327.68f;
            const float hue = hues[x];
            const float chroma = chromas[2 * x];
            float W = 1.f;
            if (sp > 0.f) {
                W = detailSkinWeight(
                    detailSkinClass(L, hue, chroma, s.hueRangeA[0], s.hueRangeA[1], s.hueRangeA[3]), sp, chroma);
            } else if (sp < 0.f) {
                W = tunedSkinWeight(L, hue, chroma, sp, s.hueRangeA, 0);
            }
            float H = 1.f;
            if (hueCurve) {
                const float e = curves.hueCurve->at(static_cast<float>(ColorMath::labHueToUnitHue(hue))) - 0.5f;
                // A curve value of 0.5 is neutral. The two slopes give 2.5 at a value of 1 and
                // 0.05 at 0, so a curve within 0..1 cannot flip the sign of the contrast.
                H = e > 0.f ? 1.f + 3.f * e : 1.f + 1.9f * e;
            }
            float u = 1.f + gain * W * H * q;
            if (ranges) {
                u = rangedContrast(u, L, residualRow[x] / 327.68f, k, levelCount, s);
            }
            row[x] *= u;
        }
    }
}

void directionalBalance(float* v, int k, int d, int levelCount, int w, int h, const WaveletGuides& g,
                        const WaveletLevelSettings& s, const WaveletLevelStatistics& st, const WavOpacityCurveW& curve)
{
    const int repetitions = balanceRepetitions(k, levelCount, s.toningLevels);
    if (repetitions < 1) {
        return;
    }
    float t[10];
    levelThresholdsFromStatistics(k, st.mean, st.sigma, t, s.sigmaScaleEdge, 1.f);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // A is taken from the coefficient before the first repetition, so the repeats compound
            // one fixed factor: f = 1.2, A = 0.5 and two repetitions give 1.1 * 1.1 = 1.21.
            float& c = v[y * w + x];
            const float A = stepResponse(std::fabs(c), t, kBalanceAttenuation);
            const float f = balanceFactor(s, curve, g.lab->L[2 * y][2 * x] / 327.68f, d);
            for (int r = 0; r < repetitions; ++r) {
                c *= 1.f + (f - 1.f) * A;
            }
        }
    }
}

} // namespace

float levelCurveWeight(const LUTf& curve, float p)
{
    float ac, ad;
    // The slopes for a rising curve (ac) and a falling one (ad) start together at 2 and reach
    // about 4 at p = 0.666. Beyond that ac falls towards 2.5 while ad climbs towards 10, so near
    // the level's maximum a lowered curve acts more strongly than a raised one.
    if (p > 0.666f && p < 1.f) {
        ac = 7.0045047f - 4.5045047f * p;
        ad = 18.018019f * p - 8.018019f;
    } else {
        ac = ad = 3.003003f * p + 2.f;
    }
    const float c = curve[500.f * p] - 0.5f;
    // At p = 0.5 both slopes are about 3.5: a curve value of 1 gives 1 + 0.6 * 3.5 * 0.5 = 2.05, a
    // value of 0 gives 1 - 1.75 * 1.75 / 10, about 0.69.
    const float e = c * ac >= 0.f ? 1.f + 0.6f * ac * c : 1.f - (c * ad) * (c * ad) / 10.f;
    return e < 0.f ? 0.01f : e;
}

void processLevelContrastAndEdges(const float* const* edgeMaps, float edgeMaximum, int levelCount,
                                  const WaveletGuides& guides, float* const* planes, const float* residual, int level,
                                  int direction, WaveletLevelSettings& s, int width, int height,
                                  const WaveletLevelStatistics& statistics, const LevelContrastCurves& curves)
{
    // Callers pass the levels they built; anything else has no statistics.
    if (level < 0 || level >= levelCount || level >= kMaxWaveletLevels || direction < 1 || direction > 3) {
        return;
    }
    const int k = level;
    float* v = planes[direction];
    // The steps below work in place, one on the result of the other, while the statistics stay
    // those passed in; changing their order changes which coefficients meet which thresholds.
    if (s.edgeStrength > 0 && s.edgeEnabled) {
        sharpenEdges(edgeMaps, edgeMaximum, v, k, direction, width, height, s, statistics, curves, guides.skip);
    }
    if (!s.denoiseBoostOff && s.denoiseEnabled && k <= 3) {
        const float b = s.denoiseLevelBoost[k] / 40.f;
        for (int i = 0; b != 0.f && i < width * height; ++i) {
            v[i] *= 1.f + b;
        }
    }
    // Skipping a contrast of 0 loses nothing: u would be 1, and the lightness ranges map 1 to 1.
    if (s.levelContrast[k] != 0.f && s.contrastEnabled) {
        levelContrast(v, residual, k, levelCount, width, height, guides, s, statistics, curves);
    }
    if (curves.balanceCurve->isInUse()) {
        // Set whenever the balance curve is in use, even if the balance below does not run; this
        // is why the settings are not const.
        s.toningApplied = true;
    }
    if (s.toningEnabled && s.finishingEnabled) {
        directionalBalance(v, k, direction, levelCount, width, height, guides, s, statistics, *curves.balanceCurve);
    }
}

} // namespace kxengine
