// Luminance and chroma wavelet shrinkage: a gain between 0 and 1 per
// coefficient from its size against the local noise, smoothed over a box
// neighbourhood of radius level + 2.
#include "kxengine/denoise/waveletshrinkage.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <new>
#include <vector>

#include "kxengine/core/fastmath.h"
#include "kxengine/denoise/noisestatistics.h"
#include "kxengine/filters/boxblur.h"
#include "kxengine/filters/waveletpyramid.h"
#include "kxengine/filters/waveletpyramidlevel.h"

namespace kxengine {

namespace {

// num / den for den >= 0: a zero denominator gives +inf, or 0 for a zero
// numerator (a coefficient of 0 in a noiseless place has no ratio).
inline float ratio(float num, float den)
{
    // The +inf matters further on: negated in an exponent it lets the gain reach 1, so a place
    // measured as noiseless keeps its coefficient. A zero numerator gives 0 in place of the NaN
    // that 0 / 0 would leave.
    if (den > 0.f) {
        return num / den;
    }
    return num > 0.f ? std::numeric_limits<float>::infinity() : 0.f;
}

// The same, four lanes at a time.
inline vfloat ratio(vfloat num, vfloat den)
{
    const vmask positive = den > F2V(0.f);
    const vfloat q = num / vself(positive, den, F2V(1.f));
    return vself(positive, q,
                 vself(num > F2V(0.f), F2V(std::numeric_limits<float>::infinity()), F2V(0.f)));
}

// exp(-104) is about 6.8e-46, less than half the smallest float above zero, so 0 is the correctly
// rounded value there. The cut also keeps the -inf that ratio can yield away from fastExpf.
inline float expCut(float x) { return x <= -104.f ? 0.f : fastExpf(x); }

inline float splat(float v, float) { return v; }
inline vfloat splat(float v, vfloat) { return F2V(v); }

// The local noise of a chroma coefficient: the map, or under per-level
// values (4 map + 1)^2 10 sqrt(level value).
template <typename V>
inline V chromaLocalNoise(V map, bool byLevel, float root)
{
    if (!byLevel) {
        return map;
    }
    // With map 0.5 and root 2, t is 3 and the result 3 * 3 * 10 * 2 = 180. A map of 0 still leaves
    // 10 root, so this form does not fall to zero noise where the map does.
    const V t = splat(4.f, map) * map + splat(1.f, map);
    return t * t * splat(10.f, map) * splat(root, map);
}

// −C^2 / (v m) − Y^2 / (9 h): the exponent of the chroma gains.
template <typename V>
inline V chromaExponent(V C, V Y, V local, float variance, float lumaNoise)
{
    // The two terms add up, so a strong guide coefficient protects the chroma coefficient at the
    // same place. With C = 2, local * variance = 4 and lumaNoise = 1, Y = 0 gives -1 and a gain of
    // 0.63, Y = 3 gives -2 and 0.86.
    return -ratio(C * C, local * splat(variance, C)) - ratio(Y * Y, splat(9.f * lumaNoise, C));
}

inline float gainOf(float B) { return B <= -104.f ? 1.f : 1.f - fastExpf(B); }
inline vfloat gainOf(vfloat B) { return vself(B <= F2V(-104.f), F2V(1.f), F2V(1.f) - fastExpf(B)); }

// c (1 − exp B)^2 where B > −104, else c.
inline float sharpShrink(float C, float B)
{
    // Squaring the factor presses weak coefficients down harder than gainOf does: at B = -1 the
    // factor is 0.63 and its square 0.40, so C = 10 becomes about 4. At B = 0 the result is 0.
    const float keep = 1.f - fastExpf(B);
    return B > -104.f ? C * keep * keep : C;
}
inline vfloat sharpShrink(vfloat C, vfloat B)
{
    const vfloat keep = F2V(1.f) - fastExpf(B);
    return vself(B > F2V(-104.f), C * keep * keep, C);
}

// Levels the code asks for, never more than the pyramid has.
int levelCountFor(int code, const WaveletPyramid& pyramid, bool biShrink)
{
    const int built = pyramid.lastLevel + 1;
    int asked;
    switch (code) {
    case 1:
    case 3:
    case 5: asked = 4; break;
    case 2: asked = 7; break;
    case 6: asked = 6; break;
    case 4: asked = biShrink ? 4 : std::min(built, 5); break;
    default: asked = std::min(built, 5); break;
    }
    // Counting stops at the first level without storage, so the callers can use levels 0 .. usable
    // - 1 without testing the pointers again. The result can be 0, and then nothing is processed.
    int usable = 0;
    while (usable < std::min(asked, built) && pyramid.levels[usable] && pyramid.levels[usable]->planes) {
        ++usable;
    }
    return usable;
}

struct GainPlanes {
    std::vector<float> gain;
    std::vector<float> smoothed;
    bool allocate(const WaveletPyramid& pyramid, int levels)
    {
        std::size_t size = 0;
        for (int k = 0; k < levels; ++k) {
            size = std::max(size, static_cast<std::size_t>(pyramid.levels[k]->levelWidth) *
                                      static_cast<std::size_t>(pyramid.levels[k]->levelHeight));
        }
        try {
            gain.assign(size + 16, 0.f);
            smoothed.assign(size + 16, 0.f);
        } catch (const std::bad_alloc&) {
            return false;
        }
        return true;
    }
};

// c <- c (G^2 + Gs^2) / (G + Gs + 0.01) with Gs the box average of G.
void applySmoothedGain(float* coefficients, GainPlanes& planes, int level, int width, int height)
{
    // The whole gain plane must be ready before this call, as the average looks at neighbours on
    // both sides. The radius grows with the level: 2, a window of 5 x 5, at level 0 and 6 at level
    // 4.
    boxAveragePlaneStrided(planes.gain.data(), planes.smoothed.data(), level + 2, width, height);
    const int n = width * height;
    for (int i = 0; i < n; ++i) {
        const float g = planes.gain[static_cast<std::size_t>(i)];
        const float s = planes.smoothed[static_cast<std::size_t>(i)];
        // The larger of the two gains has more weight: G = 0.2 in surroundings of 0.8 gives 0.68 /
        // 1.01 = 0.67, above the plain mean of 0.5. The 0.01 avoids 0 / 0 where both are 0 and
        // holds the factor slightly below 1: 2 / 2.01 when both are 1.
        coefficients[i] *= (g * g + s * s) / (g + s + 0.01f);
    }
}

// How the local variance of a coefficient is formed under a level-set code.
enum class VarianceForm { Map, PerLevel, MapSquaredTimesLevel };

VarianceForm varianceForm(int code, const float* perLevel)
{
    if (!perLevel || code <= 0 || code == 4 || code > 6) {
        return VarianceForm::Map;
    }
    return code == 1 || code == 3 ? VarianceForm::PerLevel : VarianceForm::MapSquaredTimesLevel;
}

// G = c^2 / (c^2 + s v e + 0.01), e = exp(-c^2 / (9 s v)) cut at -104; a
// zero s v gives e = 0, or G = 0 for c = 0.
inline float luminanceGain(float c, float sv)
{
    const float c2 = c * c;
    // For sv = 1, c = 3 gives e = exp(-1) = 0.37 and a gain of 9 / 9.38 = 0.96, while c = 0.5
    // gives e = 0.97 and 0.25 / 1.23 = 0.20. Large coefficients thus pass almost whole.
    const float e = expCut(-ratio(c2, 9.f * sv));
    return c2 / (c2 + sv * e + 0.01f);
}

inline vfloat luminanceGain(vfloat c, vfloat sv)
{
    const vfloat c2 = c * c;
    const vfloat den = F2V(9.f) * sv;
    vfloat q = c2 / vself(den > F2V(0.f), den, F2V(1.f));
    q = vself(den > F2V(0.f), q, vself(c2 > F2V(0.f), F2V(std::numeric_limits<float>::infinity()), F2V(0.f)));
    const vfloat x = -q;
    const vfloat e = vself(x <= F2V(-104.f), F2V(0.f), fastExpf(x));
    return c2 / (c2 + sv * e + F2V(0.01f));
}

void shrinkLuminanceLevel(WaveletPyramid& pyramid, GainPlanes& planes, int k, int d, const float* noiseMap,
                          const float* levelNoise, const float* perLevel, int code)
{
    const WaveletPyramidLevel* level = pyramid.levels[k];
    float* c = level->planes[d];
    const int n = level->levelWidth * level->levelHeight;
    // The table has three entries per level and d starts at 1, so level 1, direction 2 is entry 4.
    // The factor 5 / (k + 1) falls from 5 at level 0 to 1 at level 4, which makes the shrinkage of
    // finer levels stronger for equal noise entries.
    const float sigma = levelNoise[3 * k + d - 1] * 5.f / static_cast<float>(k + 1);
    const VarianceForm form = varianceForm(code, perLevel);
    const float levelValue = perLevel ? perLevel[k] : 0.f;
    float* gain = planes.gain.data();
    const auto sigmaVariance = [&](int i) {
        const float m = noiseMap[i];
        const float v = form == VarianceForm::Map ? m : form == VarianceForm::PerLevel ? levelValue : m * m * levelValue;
        return sigma * v;
    };
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        const vfloat m = LVFU(noiseMap + i);
        const vfloat v = form == VarianceForm::Map        ? m
                         : form == VarianceForm::PerLevel ? F2V(levelValue)
                                                          : m * m * F2V(levelValue);
        STVFU(gain + i, luminanceGain(LVFU(c + i), F2V(sigma) * v));
    }
    for (; i < n; ++i) {
        gain[i] = luminanceGain(c[i], sigmaVariance(i));
    }
    applySmoothedGain(c, planes, k, level->levelWidth, level->levelHeight);
}

bool denoiseLuminance(WaveletPyramid& pyramid, const float* noiseMap, const float* levelNoise, const float* perLevel,
                      int code, bool biShrink)
{
    const int levels = levelCountFor(code, pyramid, biShrink);
    GainPlanes planes;
    if (!planes.allocate(pyramid, levels)) {
        return false;
    }
    // Each level is shrunk from its own coefficients only, so the order of
    // the levels does not change the result.
    for (int step = 0; step < levels; ++step) {
        const int k = biShrink ? levels - 1 - step : step;
        for (int d = 1; d <= 3; ++d) {
            shrinkLuminanceLevel(pyramid, planes, k, d, noiseMap, levelNoise, perLevel, code);
        }
    }
    return true;
}


// A view of one detail plane and its guide, owning neither. The size is taken from the chroma
// level and applied to the guide too, so both pyramids need the same dimensions at a level.
struct ChromaLevel {
    const float* guide;
    float* chroma;
    int width;
    int height;
};

ChromaLevel chromaLevel(const WaveletPyramid& guide, WaveletPyramid& chroma, int k, int d)
{
    const WaveletPyramidLevel* c = chroma.levels[k];
    return {guide.levels[k]->planes[d], c->planes[d], c->levelWidth, c->levelHeight};
}

float chromaNoiseVariance(const float* plane, int count, bool wide)
{
    // A single sample has no spread to measure. Variance 0 makes the ratio of a nonzero
    // coefficient infinite, so its gain is 1.
    if (count < 2) {
        return 0.f;
    }
    const float s = wide ? medianAbsDeviationSigmaWide(plane, count) : medianAbsDeviationSigma(plane, count);
    return s * s;
}

// The noise variance of every chroma detail plane of levels 0 .. levels - 1,
// before any is changed; false when a wide histogram cannot be had.
bool measureChromaVariances(const WaveletPyramid& guide, WaveletPyramid& chroma, int levels, bool wide,
                            std::vector<float>& variances)
{
    try {
        variances.assign(static_cast<std::size_t>(3 * std::max(levels, 1)), 0.f);
        for (int k = 0; k < levels; ++k) {
            for (int d = 1; d <= 3; ++d) {
                const ChromaLevel lv = chromaLevel(guide, chroma, k, d);
                variances[static_cast<std::size_t>(3 * k + d - 1)] =
                    chromaNoiseVariance(lv.chroma, lv.width * lv.height, wide);
            }
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// One plane with the smoothed gain; m is the plane's noise variance.
void shrinkChromaLevel(const ChromaLevel& lv, GainPlanes& planes, int k, const float* noiseMap, float lambda,
                       bool perLevelFlag, bool floorFlag, float lumaNoise, const float* perLevel, int code, float m)
{
    // The floor comes before a level value replaces lambda, so it does not lift a small level
    // value: such a plane is skipped below.
    if (floorFlag && lambda <= 0.001f) {
        lambda = 0.02f;
    }
    const int n = lv.width * lv.height;
    const bool byLevel = (code == 2 || code == 3) && perLevel && perLevelFlag;
    if (byLevel) {
        lambda = perLevel[k];
    }
    if (lambda <= 0.001f) {
        return;
    }
    // With perLevelFlag, lambda no longer scales the variance; it decides whether the plane is
    // skipped and, in the by-level case, enters through root. For m = 4 and lambda = 0.5 the
    // variance is 2 without the flag and 4 with it.
    const float effective = perLevelFlag ? m : m * lambda;
    const float root = std::sqrt(lambda);
    float* gain = planes.gain.data();
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        const vfloat local = chromaLocalNoise(LVFU(noiseMap + i), byLevel, root);
        STVFU(gain + i, gainOf(chromaExponent(LVFU(lv.chroma + i), LVFU(lv.guide + i), local, effective, lumaNoise)));
    }
    for (; i < n; ++i) {
        const float local = chromaLocalNoise(noiseMap[i], byLevel, root);
        gain[i] = gainOf(chromaExponent(lv.chroma[i], lv.guide[i], local, effective, lumaNoise));
    }
    applySmoothedGain(lv.chroma, planes, k, lv.width, lv.height);
}

int chromaLevelCount(int code, const WaveletPyramid& guide, const WaveletPyramid& chroma)
{
    // Codes other than 2 and 3 ask for the whole guide pyramid. The loop then stops where either
    // pyramid ends or lacks planes, as both are read at the same level.
    const int asked = code == 2 ? 7 : code == 3 ? 4 : guide.lastLevel + 1;
    int usable = 0;
    while (usable < std::min({asked, guide.lastLevel + 1, chroma.lastLevel + 1}) && guide.levels[usable] &&
           chroma.levels[usable] && guide.levels[usable]->planes && chroma.levels[usable]->planes) {
        ++usable;
    }
    return usable;
}

} // namespace

bool denoiseLuminanceWavelet(WaveletPyramid& pyramid, const float* noiseMap, const float* levelNoise,
                             const float* perLevel, int levelSetCode)
{
    return denoiseLuminance(pyramid, noiseMap, levelNoise, perLevel, levelSetCode, false);
}

bool denoiseLuminanceWaveletBiShrink(WaveletPyramid& pyramid, const float* noiseMap, const float* levelNoise,
                                     const float* perLevel, int levelSetCode)
{
    return denoiseLuminance(pyramid, noiseMap, levelNoise, perLevel, levelSetCode, true);
}

bool denoiseChromaWavelet(const WaveletPyramid& guide, WaveletPyramid& chroma, const float* noiseMap,
                          const float* levelNoise, const float* perLevel, int levelSetCode, float lambda,
                          bool perLevelFlag, bool floorFlag, bool wideFlag)
{
    const int levels = chromaLevelCount(levelSetCode, guide, chroma);
    GainPlanes planes;
    std::vector<float> variances;
    if (!planes.allocate(guide, levels) || !measureChromaVariances(guide, chroma, levels, wideFlag, variances)) {
        return false;
    }
    // Each plane is measured before it is shrunk and nothing else changes it,
    // so measuring all of them first gives the same variances.
    for (int k = 0; k < levels; ++k) {
        for (int d = 1; d <= 3; ++d) {
            shrinkChromaLevel(chromaLevel(guide, chroma, k, d), planes, k, noiseMap, lambda, perLevelFlag, floorFlag,
                              levelNoise[3 * k + d - 1], perLevel, levelSetCode,
                              variances[static_cast<std::size_t>(3 * k + d - 1)]);
        }
    }
    return true;
}

bool denoiseChromaWaveletBiShrink(const WaveletPyramid& guide, WaveletPyramid& chroma, const float* noiseMap,
                                  const float* levelNoise, const float* perLevel, int levelSetCode, float lambda,
                                  bool perLevelFlag, bool floorFlag, bool wideFlag)
{
    // The floor is settled once for the whole run, so the call for the coarsest level passes false
    // for it.
    if (floorFlag && lambda <= 0.001f) {
        lambda = 0.02f;
    }
    const int levels = chromaLevelCount(levelSetCode, guide, chroma);
    GainPlanes planes;
    std::vector<float> variances;
    if (!planes.allocate(guide, levels) || !measureChromaVariances(guide, chroma, levels, wideFlag, variances)) {
        return false;
    }
    const bool byLevel = (levelSetCode == 2 || levelSetCode == 3) && perLevel && perLevelFlag;
    for (int k = levels - 1; k >= 0; --k) {
        for (int d = 1; d <= 3; ++d) {
            const ChromaLevel lv = chromaLevel(guide, chroma, k, d);
            const float m = variances[static_cast<std::size_t>(3 * k + d - 1)];
            const float h = levelNoise[3 * k + d - 1];
            if (k == levels - 1) {
                // Null and 0 switch the level values off: the coarsest level goes by lambda even
                // when the finer ones have their own values. A small lambda leaves this level
                // unchanged, while finer ones still run if their p is large enough.
                shrinkChromaLevel(lv, planes, k, noiseMap, lambda, perLevelFlag, false, h, nullptr, 0, m);
                continue;
            }
            const float p = byLevel ? perLevel[k] : lambda;
            if (p <= 0.001f) {
                continue;
            }
            // Compared with shrinkChromaLevel there is one more factor of the noise level. With m
            // = 4 and a level of 0.5, the first two cases give 2 and the last gives 1; a smaller
            // variance shrinks less.
            const float g = byLevel ? m * p : (perLevelFlag ? m * lambda : m * lambda * lambda);
            const float root = std::sqrt(p);
            const int n = lv.width * lv.height;
            float* c = lv.chroma;
            int i = 0;
            // Without smoothing no neighbour is needed, so results go straight back into the plane
            // and the gain buffers stay unused at these levels.
            for (; i + 4 <= n; i += 4) {
                const vfloat C = LVFU(c + i);
                const vfloat v = chromaLocalNoise(LVFU(noiseMap + i), byLevel, root);
                STVFU(c + i, sharpShrink(C, chromaExponent(C, LVFU(lv.guide + i), v, g, h)));
            }
            for (; i < n; ++i) {
                const float v = chromaLocalNoise(noiseMap[i], byLevel, root);
                c[i] = sharpShrink(c[i], chromaExponent(c[i], lv.guide[i], v, g, h));
            }
        }
    }
    return true;
}

} // namespace kxengine
