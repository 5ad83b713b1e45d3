// Noise reduction of one tile: working RGB (0 .. 65535) into the working
// planes under the gamma curve, the tile's noise maps, wavelet shrinkage of
// the three planes, the DCT detail pass, the Lab median, and back to RGB.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <new>

#include "kxengine/colour/colortableset.h"
#include "kxengine/colour/labconversions.h"
#include "kxengine/colour/matrixconversions.h"
#include "kxengine/colour/rowconversions.h"
#include "kxengine/core/contiguousrows2d.h"
#include "kxengine/core/imagefloat.h"
#include "kxengine/core/labplanes.h"
#include "kxengine/curves/lookupcurves.h"
#include "kxengine/denoise/noisereductionpass.h"
#include "kxengine/denoise/noisestatistics.h"
#include "kxengine/denoise/waveletshrinkage.h"
#include "kxengine/filters/medianfilter.h"
#include "kxengine/filters/waveletpyramid.h"
#include "kxengine/ops/imageops.h"
#include "kxengine/params/noisereductionsettings.h"

namespace kxengine {

namespace {

// c0 + d as the chroma amount of one axis and its variance; amounts at or
// below 0 take the floor 0.001.
void axisNoise(float c0, float d, float& k, float& v)
{
    // A negative amount would still square to a positive variance, so without the floor a strong
    // negative correction would denoise as hard as a positive one. With c0 = 1.5 and d = -2 the
    // sum is -0.5, so k becomes 0.001 and v 0.000001; on both paths v stays the square of k.
    k = c0 + d;
    if (k <= 0.f) {
        k = 0.001f;
        v = 0.001f * 0.001f;
    } else {
        v = k * k;
    }
}

// Negative corrections count a third more than positive ones.
float axisCorrection(double value) { return static_cast<float>(value > 0.0 ? value / 10.0 : value / 7.0); }

// Linear 0 .. 65535 to the working curve's 0 .. 32768; the formula above the
// table.
inline float encode(const NoiseReductionCall& call, float v)
{
    // From 65535 on the power law takes over, so highlights lifted above the range by the gain are
    // not clipped. With gamma 2, v = 262140 is four times 65535 and gives 32768 * 2 = 65536.
    return v < 65535.f ? call.forward[v] : 32768.f * std::pow(v / 65535.f, 1.f / call.gamma);
}

// The same with the curve's linear toe beyond the table (raw RGB mode).
inline float encodeWithToe(const NoiseReductionCall& call, float v)
{
    if (v < 65535.f) {
        return call.forward[v];
    }
    const float x = v / 65535.f;
    return x > 0.001f ? 32768.f * std::pow(x, 1.f / call.gamma) : 32768.f * call.toeSlope * x;
}

// Undoes encode: the inverse table below 32768, the reciprocal exponent from there on. With gamma
// 2, 65536 goes back to 65535 * 4 = 262140. Change the two together, or samples no longer return
// to the scale they came from.
inline float decode(const NoiseReductionCall& call, float v)
{
    return v < 32768.f ? call.inverse[v] : 65535.f * std::pow(v / 32768.f, call.gamma);
}

// Pairs with encodeWithToe as decode pairs with encode, and serves the raw RGB branch of
// convertBack.
inline float decodeWithToe(const NoiseReductionCall& call, float v)
{
    if (v < 32768.f) {
        return call.inverse[v];
    }
    const float x = v / 32768.f;
    return x > 0.001f * call.toeSlope ? 65535.f * std::pow(x, call.gamma) : 65535.f * x / call.toeSlope;
}

// x0 and y0 place the tile in the picture, while the loops over i and j count from the tile's own
// corner. halfWidth is the row length of the pass's noise maps, rounded up so that an odd last
// column keeps an entry: width 101 gives 51.
struct Tile {
    int x0;
    int y0;
    int width;
    int height;
    int halfWidth;
};

// The four samples of a 2 x 2 block share one map entry. With halfWidth 51, sample (5, 7) lands on
// 2 * 51 + 3 = 105, and so do (4, 6), (4, 7) and (5, 6).
inline std::size_t mapIndex(const Tile& t, int i, int j)
{
    return static_cast<std::size_t>(i / 2) * static_cast<std::size_t>(t.halfWidth) + static_cast<std::size_t>(j / 2);
}

// Non-raw pictures: sRGB-decoded, gamma-encoded, then Lab; the maps from the
// Lab of the unconverted samples.
void convertStandardTile(const NoiseReductionCall& call, NoiseReductionPass& pass, const Tile& t,
                         const TileChromaNoise& noise, LabPlanes& lab)
{
    const Imagefloat& src = *call.source;
    // Until the curve maps are done the luminance curve is ignored and the whole tile gets
    // call.lumaVariance.
    const bool curveLuma = call.useLumaCurve && call.curveMapsDone;
    const float(&M)[3][3] = call.rgbToXyz;
    for (int i = 0; i < t.height; ++i) {
        const float* R = src.r(t.y0 + i) + t.x0;
        const float* G = src.g(t.y0 + i) + t.x0;
        const float* B = src.b(t.y0 + i) + t.x0;
        for (int j = 0; j < t.width; ++j) {
            float X, Y, Z;
            ColorMath::xyzFromRgbF(encode(call, ColorMath::srgbDecodeTable[R[j]]),
                                   encode(call, ColorMath::srgbDecodeTable[G[j]]),
                                   encode(call, ColorMath::srgbDecodeTable[B[j]]), X, Y, Z, M);
            ColorMath::labFromXyz(X, Y, Z, lab.L[i][j], lab.a[i][j], lab.b[i][j]);
            // Each map entry is written once, from the top left sample of its 2 x 2 block; the
            // other samples need only their Lab planes.
            if ((i & 1) || (j & 1)) {
                continue;
            }
            float Lu = 0.f, au = 0.f, bu = 0.f;
            // X, Y and Z can be reused because this pixel's Lab is already stored. The second
            // conversion is made only when a curve will read it; otherwise Lu, au and bu stay 0
            // and go unused.
            if (curveLuma || call.useChromaCurve) {
                ColorMath::xyzFromRgbF(R[j], G[j], B[j], X, Y, Z, M);
                ColorMath::labFromXyz(X, Y, Z, Lu, au, bu);
            }
            const std::size_t m = mapIndex(t, i, j);
            pass.lumaMap[m] = curveLuma ? lumaCurveVariance(call.lumaCurve, Lu, call.settings.Luma) : call.lumaVariance;
            // With the curve, the larger axis variance is scaled by the factor for this sample's
            // chroma. Without it the entry is 1 and carries no strength of its own; the strength
            // then reaches the shrinkage through the vA and vB arguments.
            pass.chromaMap[m] = call.useChromaCurve ? noise.vMax * chromaCurveFactor(call.chromaCurve,
                                                                                     call.chromaCurveWeight,
                                                                                     std::sqrt(au * au + bu * bu))
                                                    : 1.f;
        }
    }
}

// Raw pictures: the maps come from the call's curve maps.
void rawTileMaps(const NoiseReductionCall& call, NoiseReductionPass& pass, const Tile& t, const TileChromaNoise& noise,
                 int i)
{
    // An odd row shares the entries of the even row above it, so convertRawTile can call this for
    // every row.
    if (i & 1) {
        return;
    }
    // The curve maps are indexed by halved picture coordinates, the pass's maps by halved tile
    // coordinates. With y0 = 100 and i = 4 the values are read from map row 52 and written to tile
    // row 2.
    const std::size_t row = static_cast<std::size_t>((t.y0 + i) / 2) * static_cast<std::size_t>(call.curveMapWidth);
    for (int j = 0; j < t.width; j += 2) {
        const std::size_t at = row + static_cast<std::size_t>((t.x0 + j) / 2);
        const std::size_t m = mapIndex(t, i, j);
        pass.lumaMap[m] = call.useLumaCurve && call.curveMapsDone ? call.curveLumaMap[at] : call.lumaVariance;
        pass.chromaMap[m] = call.useChromaCurve && call.curveMapsDone ? noise.vMax * call.curveChromaMap[at] : 1.f;
    }
}

void convertRawTile(const NoiseReductionCall& call, NoiseReductionPass& pass, const Tile& t,
                    const TileChromaNoise& noise, LabPlanes& lab)
{
    const Imagefloat& src = *call.source;
    const float gain = call.gain;
    for (int i = 0; i < t.height; ++i) {
        const float* R = src.r(t.y0 + i) + t.x0;
        const float* G = src.g(t.y0 + i) + t.x0;
        const float* B = src.b(t.y0 + i) + t.x0;
        float* L = lab.L[i];
        float* a = lab.a[i];
        float* b = lab.b[i];
        if (call.rgbMode) {
            // Green goes to the L plane, the other two hold differences. Encoded r = 9000, g =
            // 8000 and bl = 7500 are stored as 8000, 1000 and 500; convertBack recovers red as
            // 8000 + 1000 and blue as 8000 - 500, so the signs here must match the ones there.
            for (int j = 0; j < t.width; ++j) {
                const float r = encodeWithToe(call, R[j] * gain);
                const float g = encodeWithToe(call, G[j] * gain);
                const float bl = encodeWithToe(call, B[j] * gain);
                L[j] = g;
                a[j] = r - g;
                b[j] = g - bl;
            }
        } else {
            // The rows hold encoded R, G and B only until labRowFromRgbRow overwrites them with
            // Lab in place.
            for (int j = 0; j < t.width; ++j) {
                L[j] = encode(call, ColorMath::denoiseGammaDecodeTable[R[j] * gain]);
                a[j] = encode(call, ColorMath::denoiseGammaDecodeTable[G[j] * gain]);
                b[j] = encode(call, ColorMath::denoiseGammaDecodeTable[B[j] * gain]);
            }
            ColorMath::labRowFromRgbRow(L, a, b, L, a, b, call.rgbToXyzWhite, t.width);
        }
        rawTileMaps(call, pass, t, noise, i);
    }
}

// The squared robust sigma of every detail plane, level after level.
std::vector<float> levelNoiseTable(const WaveletPyramid& pyramid, bool wide)
{
    // Three entries a level: direction d of level k sits at 3 * k + d - 1, so level 2 starts at 6.
    // The shrinkage functions receive only a pointer to the data, so they depend on this layout.
    std::vector<float> table(static_cast<std::size_t>(3 * (pyramid.lastLevel + 1)), 0.f);
    for (int k = 0; k <= pyramid.lastLevel; ++k) {
        const WaveletPyramidLevel* level = pyramid.levels[k];
        const int n = level->levelWidth * level->levelHeight;
        for (int d = 1; d <= 3; ++d) {
            // The narrow histogram puts every magnitude from 32768 up into its last bin; the wide
            // one keeps them apart up to 65535. The caller asks for the wide one in RGB mode.
            const float s = wide ? ImageOps::levelNoiseSigmaWide(level->planes[d], n)
                                 : ImageOps::levelNoiseSigma(level->planes[d], n);
            table[static_cast<std::size_t>(3 * k + d - 1)] = s * s;
        }
    }
    return table;
}

// The caller owns the result. Both callers hand it straight to a unique_ptr and test
// allocationFailed before touching a level.
inline WaveletPyramid* decompose(float* plane, const Tile& t, int levels)
{
    return new WaveletPyramid(plane, t.width, t.height, levels, 1, 1, 1, 6);
}

// Shrinks one chroma plane guided by the lightness pyramid and rebuilds it;
// false on a memory failure.
bool shrinkChromaPlane(const NoiseReductionCall& call, NoiseReductionPass& pass, const WaveletPyramid& luma,
                       const std::vector<float>& levelNoise, float* plane, const Tile& t, int levels, float lambda,
                       float& sum, float& largest)
{
    // The same tile size and level count as for the lightness pyramid, so that the two correspond
    // level by level.
    std::unique_ptr<WaveletPyramid> chroma(decompose(plane, t, levels));
    if (chroma->allocationFailed) {
        return false;
    }
    const float* map = pass.chromaMap.data();
    bool ok = true;
    // High quality runs the bivariate pass first and then the ordinary pass on the same pyramid.
    // Both use the noise table measured on the lightness, which is not measured again in between.
    // If the first pass fails, the second is skipped.
    if (call.highQuality) {
        ok = denoiseChromaWaveletBiShrink(luma, *chroma, map, levelNoise.data(), nullptr, 0, lambda,
                                          call.useChromaCurve, call.autoChroma, call.rgbMode);
    }
    ok = ok && denoiseChromaWavelet(luma, *chroma, map, levelNoise.data(), nullptr, 0, lambda, call.useChromaCurve,
                                    call.autoChroma, call.rgbMode);
    if (!ok) {
        return false;
    }
    // The residual noise has to be measured between shrinking and rebuilding: before, it would
    // still be the full noise, and a rebuilt pyramid has no planes left to measure.
    if (call.mode == 0) {
        ImageOps::maxLevelNoiseVariance(*chroma, sum, largest, call.rgbMode);
    }
    chroma->rebuildPlane(plane, 1.f);
    // Rebuilding can run out of memory as well, so the flag is tested once more after it.
    return !chroma->allocationFailed;
}

// The wavelet stage; lumaBefore receives the lightness before its
// reconstruction when luminance denoising is on. False on a memory failure.
bool runWaveletStage(const NoiseReductionCall& call, NoiseReductionPass& pass, LabPlanes& lab, const Tile& t,
                     const TileChromaNoise& noise, ContiguousRows2D& lumaBefore)
{
    const int levels = waveletLevelCount(call, pass, noise);
    const std::size_t planeSize = static_cast<std::size_t>(t.width) * static_cast<std::size_t>(t.height);
    // The three planes lie one after another in lab.data: lightness at 0, a at planeSize, b at 2 *
    // planeSize. For a 128 x 128 tile that is 0, 16384 and 32768.
    float* L = lab.data;
    std::unique_ptr<WaveletPyramid> luma(decompose(L, t, levels));
    if (luma->allocationFailed) {
        return false;
    }
    const std::vector<float> levelNoise = levelNoiseTable(*luma, call.rgbMode);

    float sumA = 0.f, maxA = 0.f, sumB = 0.f, maxB = 0.f;
    // Chroma goes first because it is guided by the lightness coefficients, which must still be
    // unshrunk at this point. Shrinking the lightness earlier would change the guide and with it
    // the chroma result.
    if (!shrinkChromaPlane(call, pass, *luma, levelNoise, lab.data + planeSize, t, levels, noise.vA, sumA, maxA) ||
        !shrinkChromaPlane(call, pass, *luma, levelNoise, lab.data + 2 * planeSize, t, levels, noise.vB, sumB,
                           maxB)) {
        return false;
    }
    if (call.mode == 0) {
        // The sums cover three directions of two planes on each level, hence 6 * levels. With 5
        // levels and sums of 480 and 270, n is the root of 750 / 30, which is 5. Largest variances
        // of 64 and 57 give a root of 11, and the high value is 5 + 0.66 * 6 = 8.96.
        const float n = std::sqrt((sumA + sumB) / (6.f * static_cast<float>(levels)));
        pass.residualMeasured = true;
        pass.residualNoise = n;
        pass.residualNoiseHigh = n + 0.66f * (std::sqrt(maxA + maxB) - n);
    }
    // With luminance denoising off the lightness pyramid was only the guide: it is dropped without
    // a rebuild, the L plane stays as converted and lumaBefore stays empty.
    if (!call.lumaOn) {
        return true;
    }
    const float* map = pass.lumaMap.data();
    bool ok = true;
    if (call.highQuality) {
        ok = denoiseLuminanceWaveletBiShrink(*luma, map, levelNoise.data(), nullptr, 0);
    }
    ok = ok && denoiseLuminanceWavelet(*luma, map, levelNoise.data(), nullptr, 0);
    if (!ok) {
        return false;
    }
    // The copy must be taken before rebuildPlane writes over L, because restoreDetail needs both
    // versions. One copy to rows[0] fills the whole plane, as the rows are contiguous.
    lumaBefore = ContiguousRows2D(t.width, t.height);
    std::copy(L, L + planeSize, lumaBefore.rows[0]);
    luma->rebuildPlane(L, 1.f);
    return !luma->allocationFailed;
}

void medianOfTile(const NoiseReductionCall& call, LabPlanes& lab, const Tile& t)
{
    const LabMedianTarget target = call.labMedianTarget;
    if (target == LabMedianTarget::None || !call.settings.Median) {
        return;
    }
    // One scratch plane serves the three filter calls in turn; each call filters its plane in
    // place.
    ContiguousRows2D buffer(t.width, t.height);
    const int passes = call.settings.MedianPasses;
    if (target != LabMedianTarget::ChromaOnly) {
        // The separate lightness kernel applies only when lightness and chroma are both filtered
        // with their own kernels; the other targets that include lightness use labKernel.
        const MedianKernel kernel =
            target == LabMedianTarget::LightnessPlusChroma ? call.lightnessKernel : call.labKernel;
        medianFilterPlane(lab.L, lab.L, t.width, t.height, kernel, passes, buffer.rows);
    }
    if (target != LabMedianTarget::LightnessOnly) {
        medianFilterPlane(lab.a, lab.a, t.width, t.height, call.labKernel, passes, buffer.rows);
        medianFilterPlane(lab.b, lab.b, t.width, t.height, call.labKernel, passes, buffer.rows);
    }
}

// Back to RGB in place: the L, a and b planes become R, G and B.
void convertBack(const NoiseReductionCall& call, LabPlanes& lab, const Tile& t, const TileChromaNoise& noise)
{
    // The boost grows with the denoising amount of its own axis, so the axis that was smoothed
    // harder gets more colour back. A chromaBoost of 50 with kA = 2 gives 1 + 50 * 2 / 100 = 2.
    const float boostA = 1.f + call.chromaBoost * noise.kA / 100.f;
    const float boostB = 1.f + call.chromaBoost * noise.kB / 100.f;
    for (int i = 0; i < t.height; ++i) {
        float* L = lab.L[i];
        float* a = lab.a[i];
        float* b = lab.b[i];
        if (call.rawSource && !call.rgbMode) {
            ColorMath::rgbRowFromLabRowScaledChroma(L, a, b, L, a, b, call.xyzToRgb, 9000000.f, boostA, boostB,
                                                    t.width);
            // The rows now hold R, G and B. The two curves come off in the reverse order of
            // convertRawTile, first decode, then the denoise gamma table. Negative values are
            // raised to 0 before they index a table.
            for (float* row : {L, a, b}) {
                for (int j = 0; j < t.width; ++j) {
                    row[j] = ColorMath::denoiseGammaEncodeTable[decode(call, std::max(row[j], 0.f))];
                }
            }
            continue;
        }
        for (int j = 0; j < t.width; ++j) {
            float av = a[j];
            float bv = b[j];
            // Near-neutral pixels are left alone, so the boost does not bring back colour noise in
            // greys. For a = 1000 and b = 1000 the chroma is about 1414 and stays; a = 3000 and b
            // = 4000 give 5000 and are scaled.
            if (std::sqrt(av * av + bv * bv) > 3000.f) {
                av *= boostA;
                bv *= boostB;
            }
            if (call.rawSource) {
                // Only raw RGB mode gets here. Green is saved first, because L[j] is overwritten
                // with red while the other two channels still need it.
                const float l = L[j];
                L[j] = decodeWithToe(call, l + av);
                a[j] = decodeWithToe(call, l);
                b[j] = decodeWithToe(call, l - bv);
                continue;
            }
            float X, Y, Z, R, G, B;
            ColorMath::xyzFromLab(L[j], av, bv, X, Y, Z);
            ColorMath::rgbFromXyzF(X, Y, Z, R, G, B, call.xyzToRgb);
            L[j] = decode(call, R);
            a[j] = decode(call, G);
            b[j] = decode(call, B);
        }
    }
}

} // namespace

TileChromaNoise tileChromaNoise(const NoiseReductionCall& call, const NoiseReductionPass& pass, int x0, int y0)
{
    TileChromaNoise n;
    // With multizone on, mode 0 uses a fixed tiny amount instead of the settings, so the residual
    // measured in runWaveletStage stays close to the tile's own noise. The variance 0.0001 is the
    // square of 0.01.
    if (call.mode == 0 && call.multizone) {
        n.kA = n.kB = 0.01f;
        n.vA = n.vB = n.vMax = 0.0001f;
        return n;
    }
    const NoiseReductionSettings& s = call.settings;
    // The settings are divided down to working amounts: Chroma 15 gives 1.5, RedGreen 14 gives 1.4
    // and RedGreen -14 gives -2.
    float c0 = static_cast<float>(s.Chroma / 10.0);
    float dA = axisCorrection(s.RedGreen);
    float dB = axisCorrection(s.BlueYellow);
    if (call.mode == 2 && call.multizone && call.tileChroma && call.tileRedGreen && call.tileBlueYellow) {
        // The arrays belong to the estimate's plan; a tile outside it (the
        // picture changed size since) keeps the record's amounts.
        const std::size_t t = static_cast<std::size_t>(x0 / pass.stepAcross) +
                              static_cast<std::size_t>(y0 / pass.stepDown) * static_cast<std::size_t>(pass.tilesAcross);
        if (t < call.tileValueCount) {
            // The per-tile values are all divided by 10, whatever their sign; the steeper scale
            // for negative corrections applies to the settings only.
            c0 = call.tileChroma[t] / 10.f;
            dA = call.tileRedGreen[t] / 10.f;
            dB = call.tileBlueYellow[t] / 10.f;
        }
    }
    axisNoise(c0, dA, n.kA, n.vA);
    axisNoise(c0, dB, n.kB, n.vB);
    n.vMax = std::max(n.vA, n.vB);
    return n;
}

// Stronger noise reaches coarser scales and gets more levels, up to 8, but small tiles cap the
// count. In high quality with extraLevels 1, a largest amount of 9 gives 6 + 1 = 7, and a tile
// size of 100 x 300 cuts that to 6. The cap uses the pass's tile size, not the rectangle of the
// tile at hand.
int waveletLevelCount(const NoiseReductionCall& call, const NoiseReductionPass& pass, const TileChromaNoise& noise)
{
    const float kMax = std::max(noise.kA, noise.kB);
    int levels = kMax < 8.f ? 5 : kMax < 10.f ? 6 : kMax < 15.f ? 7 : 8;
    if (call.highQuality) {
        levels = std::min(levels + call.extraLevels, 8);
    }
    const int m = std::min(pass.tileWidth, pass.tileHeight);
    const int bySize = m >= 256 ? 8 : m >= 128 ? 7 : m >= 64 ? 6 : 5;
    return std::min(levels, bySize);
}

float lumaCurveVariance(const NoiseCurve& lumaCurve, float L, double luma)
{
    // The clamp keeps the curve index between about 0.03 and 500. For L = 16384 the index is 250;
    // a curve value of 0.24 and luma 0 give v = 25, root = 0.2 * 2 = 0.4 and a variance of 0.16.
    // The 0.01 keeps the variance above 0 where curve and luma are both 0.
    const float k = std::min(std::max(L, 2.f), 32768.f);
    const float v = (lumaCurve[k * 500.f / 32768.f] + 0.01f) * 100.f + static_cast<float>(luma);
    const float root = (v / 125.f) * (1.f + v / 25.f);
    return root * root;
}

float chromaCurveFactor(const NoiseCurve& chromaCurve, float chromaWeight, float n)
{
    // Chroma below 100 counts as 100. For n = 6000 the index is 100; a curve value of 0.5 with
    // weight 1 gives 1 + 4 * 0.5 = 3 and a factor of 9, while a curve value of 0 gives 1 and
    // leaves the variance as it is.
    const float root = 1.f + chromaWeight * 4.f * chromaCurve[std::max(n, 100.f) / 60.f];
    return root * root;
}

// x1 and y1 are exclusive. The returned planes hold R, G and B in place of L, a and b, and a raw
// tile is still multiplied by call.gain. Null means a memory failure, which is also recorded in
// pass.memoryFailure.
std::unique_ptr<LabPlanes> denoiseTile(const NoiseReductionCall& call, NoiseReductionPass& pass, int x0, int y0,
                                       int x1, int y1)
{
    const Tile t{x0, y0, x1 - x0, y1 - y0, (x1 - x0 + 1) / 2};
    try {
        const TileChromaNoise noise = tileChromaNoise(call, pass, x0, y0);
        auto lab = std::make_unique<LabPlanes>(t.width, t.height);
        if (call.rawSource) {
            convertRawTile(call, pass, t, noise, *lab);
        } else {
            convertStandardTile(call, pass, t, noise, *lab);
        }
        if (call.waveletStageRuns) {
            // Starts empty and is filled only when luminance denoising is on, which is why the
            // detail step below tests lumaOn before using its rows.
            ContiguousRows2D lumaBefore(0, 0);
            if (!runWaveletStage(call, pass, *lab, t, noise, lumaBefore)) {
                pass.memoryFailure = true;
                return nullptr;
            }
            if (call.lumaOn && !pass.detail->restoreDetail(lumaBefore.rows, lab->L, t.width, t.height)) {
                pass.memoryFailure = true;
                return nullptr;
            }
        }
        // The median needs the working planes, so it has to run before convertBack turns them into
        // RGB.
        medianOfTile(call, *lab, t);
        convertBack(call, *lab, t, noise);
        return lab;
    } catch (const std::bad_alloc&) {
        // Failed allocations in the helpers, such as the noise tables or histograms, end here and
        // are reported like a failed pyramid.
        pass.memoryFailure = true;
        return nullptr;
    }
}

std::vector<float> tileBlendWeights(int length, int overlap, bool fadeIn, bool fadeOut, float scale)
{
    // There are length + 1 weights, because fading out counts back from index length itself. A
    // negative length leaves a single weight and no ramp.
    std::vector<float> weights(static_cast<std::size_t>(std::max(length, 0)) + 1, scale);
    // A tile shorter than the overlap (only ever the last one) fades over
    // what it has.
    const int ramp = std::min(overlap, length + 1);
    for (int i = 0; i < ramp; ++i) {
        // Squared sines let two tiles blend without a change in brightness: a rising and a falling
        // ramp that overlap add up to scale at each position. With overlap 4 the ramp is 0, 0.146,
        // 0.5, 0.854, and 0.146 meets 0.854 from the other side.
        const float s = std::sin(static_cast<float>(i * 3.141592653589793 / (2.0 * overlap)));
        const float m = s * s;
        if (fadeIn) {
            weights[static_cast<std::size_t>(i)] = m * scale;
        }
        if (fadeOut) {
            weights[static_cast<std::size_t>(length - i)] = m * scale;
        }
    }
    return weights;
}

} // namespace kxengine
