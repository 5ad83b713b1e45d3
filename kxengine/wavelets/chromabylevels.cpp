// Chroma by levels: variances, chroma noise profile, level counts and the
// a/b decompositions through denoise and the chroma level passes.
#include "kxengine/wavelets/chromabylevels.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "kxengine/core/allocationfailure.h"
#include "kxengine/core/labplanes.h"
#include "kxengine/denoise/waveletshrinkage.h"
#include "kxengine/wavelets/waveletengineoptions.h"
#include "kxengine/wavelets/waveletlevelpasses.h"
#include "kxengine/wavelets/waveletlevelsettings.h"
#include "kxengine/wavelets/waveletlevelshared.h"
#include "kxengine/wavelets/waveletlevelstatistics.h"
#include "kxengine/filters/waveletpyramid.h"

namespace kxengine {

namespace {

// Denoises and reshapes a picture's a and b planes level by level, in place. processChromaByLevels
// derives seven variances per plane and one block profile from the untouched chroma, then
// decomposes a plane, runs ChromaPlaneWork::process on it and rebuilds the plane from the result.
// With a hue curve both decompositions are held together, so that their residuals can be rotated
// as a pair; without one, a is finished before b starts, and chromaLevelCount may cut the levels
// or skip a plane. Both planes share the settings and the scratch buffer and so take turns.
bool chromaDenoiseOn(const WaveletLevelSettings& s) { return s.chromaDenoiseFine > 0.f || s.chromaDenoiseCoarse > 0.f; }

// The level factors of the fine strength: first row whose limit F is below.
void fineFactors(float F, float& k1, float& k2, float& k3)
{
    // The comparison is strict, so a strength equal to a limit falls into the next row: F = 2.5
    // stops at limit 3, row 6, and yields 0.6, 0.45 and 0.3.
    constexpr float limits[12] = {0.2f, 0.3f, 0.5f, 0.8f, 1.f, 2.f, 3.f, 4.f, 5.f, 6.f, 8.f, 10.f};
    constexpr float f1[13] = {0.05f, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.85f, 0.9f, 1.f, 1.f};
    constexpr float f2[13] = {0.f, 0.f, 0.1f, 0.25f, 0.25f, 0.3f, 0.45f, 0.5f, 0.6f, 0.7f, 0.8f, 1.f, 1.f};
    constexpr float f3[13] = {0.f, 0.f, 0.f, 0.f, 0.1f, 0.15f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.9f, 1.f};
    // Row 12, the extra row of the factor tables, serves strengths of 10 and above, which match no
    // limit.
    int row = 12;
    for (int i = 0; i < 12; ++i) {
        if (F < limits[i]) {
            row = i;
            break;
        }
    }
    k1 = f1[row], k2 = f2[row], k3 = f3[row];
}

// Scales of the fine variance and of the coarse term by the coarse strength.
void coarseFactors(float C, float& fine, float& coarse)
{
    constexpr float limits[6] = {0.2f, 0.5f, 1.f, 3.f, 4.f, 6.f};
    constexpr float fines[6] = {0.1f, 0.15f, 0.15f, 0.3f, 0.6f, 0.8f};
    constexpr float coarses[6] = {0.02f, 0.05f, 0.1f, 0.15f, 0.4f, 0.6f};
    // Both scales stay 1 from a coarse strength of 6 up; C = 2 stops at limit 3 and gives 0.3 and
    // 0.15.
    fine = coarse = 1.f;
    for (int i = 0; i < 6; ++i) {
        if (C < limits[i]) {
            fine = fines[i], coarse = coarses[i];
            return;
        }
    }
}

// f and c are one plane's squared strengths after the balance, while F and C are the plain
// strengths that select the factors, so both planes use the same rows. With F = 2.5, C = 2 and no
// balance, f = 6.25 and c = 4 give 6.25, 3.75, 2.8125, 1.875, 1.875, 0.6 and 1e-5. The floors keep
// each entry above zero.
void fillVariances(float f, float c, float F, float C, float out[7])
{
    float k1, k2, k3;
    fineFactors(F, k1, k2, k3);
    out[0] = std::max(f, 1e-6f);
    out[1] = std::max(f * k1, 1e-6f);
    out[2] = std::max(f * k2, 1e-6f);
    out[3] = std::max(f * k3, 1e-6f);
    float fineScale, coarseScale;
    coarseFactors(C, fineScale, coarseScale);
    out[4] = std::max(f * fineScale, 1e-6f);
    out[5] = std::max(c * coarseScale, 1e-6f);
    // The last entry fades in with the coarse strength; below 4 it is zero and only the floor
    // remains.
    const float last = C < 4.f ? 0.f : C < 5.f ? 0.4f : C < 6.f ? 0.7f : 1.f;
    out[6] = std::max(c * last, 1e-5f);
}

// One value per 2 x 2 block from the chroma of the working picture.
std::vector<float> chromaProfile(const LabPlanes& tile, float coarse)
{
    // The sloped piece meets both flat ones: intercept + slope × c gives 0.6 at 4000 and 0.1 at
    // 15000, or 0.8 and 0.4 when strong. Change these constants together, or the profile jumps at
    // a threshold.
    const bool strong = coarse > 30.f;
    const float low = strong ? 0.8f : 0.6f;
    const float slope = strong ? -3.6363635e-5f : -4.5454544e-5f;
    const float intercept = strong ? 0.94545454f : 0.7818182f;
    const float high = strong ? 0.4f : 0.1f;
    const int stride = (tile.width + 1) / 2;
    // Sized for the full plane, though only the first stride × ((height + 1) / 2) entries are
    // written; the rest stay 0.
    std::vector<float> profile(static_cast<std::size_t>(tile.width) * static_cast<std::size_t>(tile.height), 0.f);
    for (int y = 0; y < tile.height; ++y) {
        for (int x = 0; x < tile.width; ++x) {
            const float c = std::sqrt(tile.a[y][x] * tile.a[y][x] + tile.b[y][x] * tile.b[y][x]);
            // Pixels of a block overwrite one another, so the value comes from the last one
            // visited, the lower right where the block is complete, and not from a mean.
            profile[static_cast<std::size_t>(y / 2) * stride + x / 2] =
                c < 4000.f ? low : c < 15000.f ? intercept + slope * c : high;
        }
    }
    return profile;
}

// Chroma denoise of one plane's decomposition by the switch, the strengths
// and the method.
void denoiseChroma(const WaveletPyramid* luma, WaveletPyramid& chroma, const float* profile, const float* madL,
                   const float* variances, const WaveletLevelSettings& s)
{
    // Without a luma decomposition there is nothing to guide the shrinkage, and the chroma
    // coefficients stay as they are.
    if (!luma) {
        return;
    }
    const bool E = s.denoiseEnabled;
    const float F = s.chromaDenoiseFine;
    const float C = s.chromaDenoiseCoarse;
    const int A = s.denoiseAggressive;
    // standard needs the switch on and method 0, with either strength above 0. both needs a fine
    // strength above 0 and a coarse one of at least 2, with method 1 or the switch off, so the two
    // never hold together.
    const bool standard = (E && F > 0.f && A == 0) || (E && F <= 0.f && C > 0.f && A == 0);
    const bool both = (E && F > 0.f && A == 1 && C >= 2.f) || (!E && F > 0.f && C >= 2.f);
    // Starts true so that a run without any pass does not count as a failed allocation.
    bool shrunk = true;
    if (both) {
        shrunk = denoiseChromaWaveletBiShrink(*luma, chroma, profile, madL, variances, 2, 100.f, true, false, false);
    }
    // In the both case this pass works on the coefficients the first one has already shrunk, and
    // it is left out if that one failed.
    if (shrunk && (standard || both)) {
        shrunk = denoiseChromaWavelet(*luma, chroma, profile, madL, variances, 2, 100.f, true, false, false);
    }
    if (!shrunk) {
        failAllocation("chroma denoise planes", chroma.width, chroma.height);
    }
}

// Holds only references and pointers, so the profile and the other arguments must outlive it.
struct ChromaPlaneWork {
    const WaveletGuides& guides;
    const WaveletPyramid* luma;
    const float* profile;
    const float* madL;
    WaveletLevelSettings& settings;
    const Wavblcurve& blurCurve;
    const WavOpacityCurveW& curveW;
    std::vector<float>& scratch;

    // Denoise, statistics and the chroma level passes of one decomposition.
    void process(WaveletPyramid& pyramid, const float* variances, bool planeA) const
    {
        // Denoising comes first because the statistics handed to the level passes must describe
        // the shrunk coefficients.
        denoiseChroma(luma, pyramid, profile, madL, variances, settings);
        WaveletLevelStatistics statistics;
        computeAllLevelStatistics(pyramid, statistics);
        processChromaLevels(guides, pyramid, blurCurve, curveW, settings, planeA, statistics, scratch);
    }
};

} // namespace

void chromaDenoiseVariances(const WaveletLevelSettings& s, float a[7], float b[7])
{
    const float F = s.chromaDenoiseFine;
    const float C = s.chromaDenoiseCoarse;
    const float B = s.chromaDenoiseBalance;
    // A positive balance strengthens a, a negative one b, by a tenth of its size: F = 3 and B = 20
    // give 5 for a, hence 25, and leave b at 9.
    const float aF = B > 0.f ? F + B / 10.f : F;
    const float aC = B > 0.f ? C + B / 10.f : C;
    const float bF = B < 0.f ? F - B / 10.f : F;
    const float bC = B < 0.f ? C - B / 10.f : C;
    // Squaring would turn a negative strength into a real one; the tiny value instead ends at the
    // floors of fillVariances.
    const float fa = aF < 0.f ? 1e-10f : aF * aF;
    const float ca = aC < 0.f ? 1e-10f : aC * aC;
    const float fb = bF < 0.f ? 1e-10f : bF * bF;
    const float cb = bC < 0.f ? 1e-8f : bC * bC;
    fillVariances(fa, ca, F, C, a);
    fillVariances(fb, cb, F, C, b);
}

int chromaLevelCount(const WaveletLevelSettings& s, int maxLevels, bool planeA)
{
    int count = maxLevels;
    // Any residual change, level selection or toning named here keeps all levels; otherwise the
    // count ends at the last level with work to do. A gain on index 3 alone gives 4, and no work
    // gives 0.
    if (s.chromaResidualContrast == 0.f && s.chromaResidualBlur == 0.f && s.selection == LevelSelection::All &&
        !s.residualToningEnabled && !s.chromaToningActive) {
        const bool opacityActive = planeA ? s.opacityRedGreenActive : s.opacityBlueYellowActive;
        const float* opacity = planeA ? s.opacityRedGreen : s.opacityBlueYellow;
        count = 0;
        for (int k = 0; k < maxLevels && k < kMaxWaveletLevels; ++k) {
            const bool linked = s.chromaMode == 2 && s.chromaLinkStrength != 0 && s.levelContrast[k] != 0.f;
            const bool toned = k <= 8 && opacityActive && opacity[k] != 0.f;
            const bool gained = k <= 8 && s.chromaByLevel[k] != 0.f;
            if (linked || toned || gained) {
                count = k + 1;
            }
        }
    }
    // Denoising raises the count to the seven entries of the variance arrays, even past maxLevels.
    if (chromaDenoiseOn(s) && count < 7) {
        count = 7;
    }
    return count;
}

void processChromaByLevels(const WaveletGuides& guides, LabPlanes& tile, const WaveletPyramid* luma,
                           const float* madL, int maxLevels, bool blurLevels, WaveletLevelSettings& s,
                           const SampledCurve& chromaHueCurve, const Wavblcurve& blurCurve,
                           const WavOpacityCurveW& curveW, std::vector<float>& scratch)
{
    const bool verbose = multiScaleEngineOptions().verbose;
    float va[7], vb[7];
    chromaDenoiseVariances(s, va, vb);
    if (verbose) {
        std::printf("CHRO var0=%f va1=%f va2=%f va3=%f va4=%f val5=%f va6=%f\n", va[0], va[1], va[2], va[3], va[4],
                    va[5], va[6]);
    }
    // Must precede any rebuild: a is overwritten before b is processed, and both need the profile
    // of the original chroma.
    const std::vector<float> profile = chromaProfile(tile, s.chromaDenoiseCoarse);
    const ChromaPlaneWork work{guides, luma, profile.data(), madL, s, blurCurve, curveW, scratch};
    const int w = tile.width;
    const int h = tile.height;

    if (chromaHueCurve.present) {
        const int levels = chromaDenoiseOn(s) ? std::max(maxLevels, 7) : maxLevels;
        // Only the first row's address and the size are passed, so the plane's rows must lie back
        // to back.
        const auto a = decomposePlane(tile.a[0], w, h, levels, guides.skip, s.filterLength);
        const auto b = decomposePlane(tile.b[0], w, h, levels, guides.skip, s.filterLength);
        work.process(*a, va, true);
        work.process(*b, vb, false);
        // Needs both residuals after their level passes and before either plane is rebuilt.
        if (s.residualEnabled) {
            rotateResidualHue(*a, *b, chromaHueCurve);
        }
        rebuildPlane(*a, tile.a[0], s.lastLevelBlend);
        rebuildPlane(*b, tile.b[0], s.lastLevelBlend);
        return;
    }
    // With the blur by levels on a and b, both take every level.
    const bool blurBoth = s.chromaBlurStrength > 0.f && blurLevels;
    const int countA = blurBoth ? (chromaDenoiseOn(s) ? std::max(maxLevels, 7) : maxLevels)
                                : chromaLevelCount(s, maxLevels, true);
    const int countB = blurBoth ? maxLevels : chromaLevelCount(s, maxLevels, false);
    const struct {
        float* plane;
        int count;
        const float* variances;
        bool planeA;
        const char* name;
    } planes[2] = {{tile.a[0], countA, va, true, "a"}, {tile.b[0], countB, vb, false, "b"}};
    for (const auto& p : planes) {
        if (verbose) {
            std::printf("Leval decomp %s=%i\n", p.name, p.count);
        }
        // A count of 0 leaves the plane untouched, without a round trip through the decomposition.
        if (p.count < 1) {
            continue;
        }
        const auto pyramid = decomposePlane(p.plane, w, h, p.count, guides.skip, s.filterLength);
        work.process(*pyramid, p.variances, p.planeA);
        rebuildPlane(*pyramid, p.plane, s.lastLevelBlend);
    }
}

} // namespace kxengine
