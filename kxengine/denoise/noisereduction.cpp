// The main wavelet and DCT noise reduction of a working picture (RGB
// 0 .. 65535): the early exit, what the record's texts select, the curve
// maps, the working curves, the passes over whole picture or tiles with the
// memory fallback, the tile blending, the RGB median and the timing line.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <initializer_list>
#include <memory>
#include <new>
#include <string>

#include "kxengine/colour/colortableset.h"
#include "kxengine/colour/gammacurves.h"
#include "kxengine/colour/labconversions.h"
#include "kxengine/colour/matrixconversions.h"
#include "kxengine/core/allocationfailure.h"
#include "kxengine/core/contiguousrows2d.h"
#include "kxengine/core/engineoptions.h"
#include "kxengine/core/iccstore.h"
#include "kxengine/core/imagefloat.h"
#include "kxengine/core/labplanes.h"
#include "kxengine/curves/lookupcurves.h"
#include "kxengine/denoise/denoisetileplan.h"
#include "kxengine/denoise/noisereductionpass.h"
#include "kxengine/filters/medianfilter.h"
#include "kxengine/ops/imageops.h"
#include "kxengine/params/processingsettings.h"

namespace kxengine {

namespace {

bool isOneOf(const std::string& text, std::initializer_list<const char*> values)
{
    return std::any_of(values.begin(), values.end(), [&](const char* v) { return text == v; });
}

// An unknown name falls through the table to the 3 x 3 cross, the same kernel as "soft".
MedianKernel labMedianKernel(const std::string& name)
{
    static const struct {
        const char* name;
        MedianKernel kernel;
    } kernels[] = {{"soft", MedianKernel::Cross3x3},     {"33", MedianKernel::Square3x3},
                   {"55soft", MedianKernel::Diamond5x5}, {"55", MedianKernel::Square5x5},
                   {"77", MedianKernel::Square7x7},      {"99", MedianKernel::Square9x9}};
    for (const auto& k : kernels) {
        if (name == k.name) {
            return k.kernel;
        }
    }
    return MedianKernel::Cross3x3;
}

// The lightness gets a smaller window than a and b under "Lpab".
MedianKernel lightnessMedianKernel(const std::string& name)
{
    if (name == "55" || name == "77") {
        return MedianKernel::Square3x3;
    }
    return name == "99" ? MedianKernel::Diamond5x5 : MedianKernel::Cross3x3;
}

// The RGB median knows the four smaller windows only.
MedianKernel rgbMedianKernel(const std::string& name)
{
    const MedianKernel k = labMedianKernel(name);
    // The two large windows fall back to the smallest kernel, not to the nearest one: "77" gives
    // the 3 x 3 cross while "55" keeps its 5 x 5 square.
    return k == MedianKernel::Square7x7 || k == MedianKernel::Square9x9 ? MedianKernel::Cross3x3 : k;
}

// Any other text gives None, including "RGB", whose median reduceNoise runs on the whole picture
// after the passes.
LabMedianTarget labMedianTarget(const std::string& name)
{
    if (name == "Lonly") {
        return LabMedianTarget::LightnessOnly;
    }
    if (name == "Lab") {
        return LabMedianTarget::Lab;
    }
    if (name == "ab") {
        return LabMedianTarget::ChromaOnly;
    }
    return name == "Lpab" ? LabMedianTarget::LightnessPlusChroma : LabMedianTarget::None;
}

// Half-size maps of the noise curves over the half-size copy; only raw
// pictures read their values, the others only whether they exist.
void buildCurveMaps(NoiseReductionCall& call, const Imagefloat* halfSizeCopy, int width, int height)
{
    // Rounded up so that an odd last column or row keeps its own map entry: a width of 5 gives 3.
    const int halfWidth = (width + 1) / 2;
    const int halfHeight = (height + 1) / 2;
    // The copy must match the expected half size exactly, since the maps are indexed by halfWidth.
    // Otherwise curveMapsDone stays false and the maps stay empty.
    if (!(call.useLumaCurve || call.useChromaCurve) || !halfSizeCopy || halfSizeCopy->getWidth() != halfWidth ||
        halfSizeCopy->getHeight() != halfHeight) {
        return;
    }
    // Set before the raw check, because for other pictures the flag alone is the result.
    call.curveMapsDone = true;
    call.curveMapWidth = halfWidth;
    if (!call.rawSource) {
        return;
    }
    const std::size_t n = static_cast<std::size_t>(halfWidth) * static_cast<std::size_t>(halfHeight);
    // Both maps get their full size even when just one curve is in use; the map of the unused
    // curve then stays at zero.
    call.curveLumaMap.assign(n, 0.f);
    call.curveChromaMap.assign(n, 0.f);
    for (int y = 0; y < halfHeight; ++y) {
        for (int x = 0; x < halfWidth; ++x) {
            float X, Y, Z, L, a, b;
            ColorMath::xyzFromRgbF(halfSizeCopy->r(y, x), halfSizeCopy->g(y, x), halfSizeCopy->b(y, x), X, Y, Z,
                                   call.rgbToXyz);
            ColorMath::labFromXyz(X, Y, Z, L, a, b);
            const std::size_t at = static_cast<std::size_t>(y) * halfWidth + x;
            if (call.useLumaCurve) {
                call.curveLumaMap[at] = lumaCurveVariance(call.lumaCurve, L, call.settings.Luma);
            }
            if (call.useChromaCurve) {
                // The curve is looked up by the chroma, the distance of (a, b) from the neutral
                // axis, so hue plays no part.
                call.curveChromaMap[at] =
                    chromaCurveFactor(call.chromaCurve, call.chromaCurveWeight, std::sqrt(a * a + b * b));
            }
        }
    }
}

// Forward and inverse curves of the working gamma: a pure power in Lab mode,
// with a linear toe in RGB mode. A standard picture's gamma is remapped so
// that its usual range stays near 1.
void buildWorkingCurves(NoiseReductionCall& call)
{
    // Below 1.9 the distance to 1.9 shrinks to a third: 1.3 becomes 1 - 0.6 / 3 = 0.8. From 1.9 to
    // 3.0 a line takes over, giving about 1.0 at 1.9, where both branches meet, and about 2.4 at
    // 3.0. Larger values, and the gamma of a raw picture, are used as they are.
    double g = call.settings.Gamma;
    if (!call.rawSource) {
        if (g < 1.9) {
            g = 1.0 - (1.9 - g) / 3.0;
        } else if (g <= 3.0) {
            g = g * 1.2727272727272725 - 1.41818;
        }
    }
    const float gamma = static_cast<float>(g);
    // The constant is ln(0.001), so this is 0.001^(1/g) / 0.001: the slope of the straight line
    // from the origin that meets the power curve at 0.001. A gamma of 1 gives slope 1, a gamma of
    // 2 about 31.6.
    const float slope = static_cast<float>(std::exp(-6.907755278982137 / g) / 0.001);
    call.gamma = gamma;
    call.toeSlope = slope;
    if (call.rgbMode) {
        ColorMath::fillGammaLutWithToe(call.forward, gamma, 0.001f, slope, 65535.f, 32768.f);
        // The inverse swaps the two ranges and takes reciprocals of gamma and slope. Its toe ends
        // at 0.001 * slope, the height the forward toe reaches, so both curves change from line to
        // power at the same point. Change the two calls together.
        ColorMath::fillGammaLutWithToe(call.inverse, 1.f / gamma, 0.001f * slope, 1.f / slope, 32768.f, 65535.f);
    } else {
        ColorMath::fillPowerLut(call.forward, gamma, 65535.f, 32768.f);
        ColorMath::fillPowerLut(call.inverse, 1.f / gamma, 32768.f, 65535.f);
    }
}

// Adds (or, for a single tile, stores) a tile's RGB into the output.
void blendTile(const LabPlanes& rgb, Imagefloat& out, bool single, const NoiseReductionCall& call, int x0, int y0,
               int overlap)
{
    // The planes named L, a and b hold R, G and B at this stage, still multiplied by the call's
    // gain.
    const int w = rgb.width;
    const int h = rgb.height;
    const float inverseGain = 1.f / call.gain;
    // A single tile has no neighbour to blend with, so it overwrites the output directly and needs
    // no zeroed accumulator.
    if (single) {
        for (int i = 0; i < h; ++i) {
            for (int j = 0; j < w; ++j) {
                out.r(y0 + i, x0 + j) = rgb.L[i][j] * inverseGain;
                out.g(y0 + i, x0 + j) = rgb.a[i][j] * inverseGain;
                out.b(y0 + i, x0 + j) = rgb.b[i][j] * inverseGain;
            }
        }
        return;
    }
    const int W = out.getWidth();
    const int H = out.getHeight();
    // A side fades only where another tile adjoins it; at the picture's edge the weight stays
    // full, as nothing else would make up the missing share.
    const std::vector<float> down = tileBlendWeights(h, overlap, y0 > 0, y0 + h < H, 1.f);
    // The inverse gain goes into the horizontal weights alone, so that the product of both weights
    // applies it once. With a gain of 2, a sample outside the overlaps gets 1 * 0.5.
    const std::vector<float> across = tileBlendWeights(w, overlap, x0 > 0, x0 + w < W, inverseGain);
    for (int i = 0; i < h; ++i) {
        float* R = out.r(y0 + i) + x0;
        float* G = out.g(y0 + i) + x0;
        float* B = out.b(y0 + i) + x0;
        for (int j = 0; j < w; ++j) {
            const float weight = down[static_cast<std::size_t>(i)] * across[static_cast<std::size_t>(j)];
            // Adding relies on the output having been zeroed by preparePass; each tile contributes
            // its weighted share to the overlaps.
            R[j] += rgb.L[i][j] * weight;
            G[j] += rgb.a[i][j] * weight;
            B[j] += rgb.b[i][j] * weight;
        }
    }
}

// Replaces every sample by its table value in place, so it must run just once per picture. runPass
// calls it after all tiles are merged, and not for raw sources.
void encodeToSrgb(Imagefloat& image)
{
    for (int y = 0; y < image.getHeight(); ++y) {
        for (float* row : {image.r(y), image.g(y), image.b(y)}) {
            for (int x = 0; x < image.getWidth(); ++x) {
                row[x] = ColorMath::srgbEncodeTable[row[x]];
            }
        }
    }
}

// Allocations of the pass that, when they fail, fail the pass.
bool preparePass(const NoiseReductionCall& call, NoiseReductionPass& pass, int W, std::unique_ptr<Imagefloat>& acc,
                 int H)
{
    try {
        // The accumulator exists only for several tiles; a single one is written straight to the
        // destination.
        if (pass.tilesAcross * pass.tilesDown > 1) {
            acc = std::make_unique<Imagefloat>(W, H);
            // A size that differs from the request also counts as a failed allocation, besides the
            // exception caught below.
            if (acc->getWidth() != W || acc->getHeight() != H) {
                return false;
            }
            // blendTile adds to these samples, so they have to start at zero.
            for (int y = 0; y < H; ++y) {
                std::fill_n(acc->r(y), W, 0.f);
                std::fill_n(acc->g(y), W, 0.f);
                std::fill_n(acc->b(y), W, 0.f);
            }
        }
        if (call.lumaOn) {
            // The last tile across may be narrower than the others, so the detail pass is prepared
            // for both block counts. For example, with W = 2500 and three tiles of width 1024 at
            // step 896, the last one starts at 1792 and is 708 wide.
            const int lastLeft = (pass.tilesAcross - 1) * pass.stepAcross;
            pass.detail.emplace(call.detailSigma, call.detailWindows);
            if (!pass.detail->prepare(dctBlockCount(std::min(W, pass.tileWidth)),
                                      dctBlockCount(std::min(W, lastLeft + pass.tileWidth) - lastLeft))) {
                return false;
            }
        }
        // Sized for a full tile, with odd sizes rounded up; the tiles clipped at the right or
        // bottom edge are never larger.
        const std::size_t mapSize = static_cast<std::size_t>((pass.tileHeight + 1) / 2) *
                                    static_cast<std::size_t>((pass.tileWidth + 1) / 2);
        pass.lumaMap.assign(mapSize, 0.f);
        pass.chromaMap.assign(mapSize, 0.f);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// One pass over the picture; false on a memory failure (dst then holds the
// source).
bool runPass(const NoiseReductionCall& call, NoiseReductionPass& pass, int tileSize, int overlap, bool tiled,
             Imagefloat* src, Imagefloat* dst)
{
    const int W = src->getWidth();
    const int H = src->getHeight();
    ImageOps::planDenoiseTiles(tileSize, overlap, tiled ? 2 : 0, W, H, pass.tilesAcross, pass.tilesDown,
                               pass.tileWidth, pass.tileHeight, pass.stepAcross, pass.stepDown);
    // Decided by the resulting plan and not by the tiled argument, since a tiled request may still
    // end up with one tile.
    const bool single = pass.tilesAcross * pass.tilesDown == 1;
    std::unique_ptr<Imagefloat> accumulator;
    pass.memoryFailure = !preparePass(call, pass, W, accumulator, H);
    Imagefloat& out = single ? *dst : *accumulator;

    for (int y0 = 0; y0 < H && !pass.memoryFailure; y0 += pass.stepDown) {
        for (int x0 = 0; x0 < W && !pass.memoryFailure; x0 += pass.stepAcross) {
            // The steps place the tiles at fixed distances; those reaching over the right or
            // bottom edge are cut to the picture.
            const int y1 = std::min(y0 + pass.tileHeight, H);
            const int x1 = std::min(x0 + pass.tileWidth, W);
            // A tile that fails leaves nothing to blend, and every later one
            // would fail the same way.
            const std::unique_ptr<LabPlanes> rgb = denoiseTile(call, pass, x0, y0, x1, y1);
            if (rgb) {
                blendTile(*rgb, out, single, call, x0, y0, overlap);
            }
        }
    }
    if (pass.detail) {
        pass.detail->release();
    }
    // Swapping with an empty vector gives the memory back at once, whereas clear() would keep the
    // capacity while the result is copied out.
    std::vector<float>().swap(pass.lumaMap);
    std::vector<float>().swap(pass.chromaMap);

    // Nothing has reached the destination from a failed multi-tile pass, because its tiles went to
    // the accumulator, and a failed single tile is not blended. When source and destination are
    // the same picture it is therefore still intact and needs no copy.
    if (pass.memoryFailure) {
        // The output is the picture as it came in.
        if (dst != src) {
            src->copyData(dst);
        }
        return false;
    }
    // Holding the result back until now lets overlapping tiles read unmodified source pixels even
    // when the picture is processed in place.
    if (!single) {
        accumulator->copyData(dst);
    }
    if (!call.rawSource) {
        encodeToSrgb(*dst);
    }
    return true;
}

void rgbMedian(const NoiseReductionSettings& s, Imagefloat* from, Imagefloat* dst)
{
    const int passes = s.MedianPasses;
    const int W = dst->getWidth();
    const int H = dst->getHeight();
    if (passes <= 0 || W < 1 || H < 1) {
        return;
    }
    const MedianKernel kernel = rgbMedianKernel(s.RgbMedianKernel);
    // The outer band of this width is not copied back, so the destination keeps the values it
    // already had there.
    const int border = medianKernelRadius(kernel);
    ContiguousRows2D buffer(W, H);
    for (int p = 0; p < passes; ++p) {
        float** sources[3] = {from->r.ptrs, from->g.ptrs, from->b.ptrs};
        float** targets[3] = {dst->r.ptrs, dst->g.ptrs, dst->b.ptrs};
        for (int c = 0; c < 3; ++c) {
            // The filter writes to a separate buffer, so it never reads samples it has already
            // replaced; the buffer is reused for the three channels in turn.
            medianFilterPlane(sources[c], buffer.rows, W, H, kernel, 1, nullptr);
            for (int i = border; i < H - border; ++i) {
                std::copy(buffer.rows[i] + border, buffer.rows[i] + W - border, targets[c][i] + border);
            }
        }
    }
}

} // namespace

// The values of the call that the record, the curves and the engine options
// decide (everything but the working curves and the maps).
void deriveCallValues(NoiseReductionCall& call, const EngineOptions& engine, const std::string& profile)
{
    const NoiseReductionSettings& s = call.settings;
    call.rgbMode = s.ColorSpace == "RGB";
    call.highQuality = s.WaveletDepth != "shal";
    call.extraLevels = engine.noiseExtraLevels;
    // The boost is the reciprocal of the engine's factor in high quality and neutral otherwise.
    call.chromaBoost = call.highQuality ? static_cast<float>(1.0 / engine.shalbiChromaFactor) : 1.f;
    call.useChromaCurve = call.chromaCurve.isInUse() && call.chromaCurve.sum > 5.f;
    call.useLumaCurve = call.lumaCurve.isInUse() && call.lumaCurve.sum >= 7.f;
    // The record's ChromaSubMethod is read in automatic-noise mode 1, its
    // ChromaMethod in mode 0.
    if (engine.autoNoiseMode == 1) {
        // Multizone can be switched on only in this mode, and it makes reduceNoise start with a
        // tiled pass. In modes other than 0 and 1 the automatic flags and the curve weight keep
        // their defaults.
        const std::string& m = s.ChromaSubMethod;
        call.autoChroma = m == "AUT" || m == "PRE";
        call.multizone = m == "PON";
        call.chromaCurveWeight = m == "PON" || m == "PRE" ? 0.5f : 1.f;
    } else if (engine.autoNoiseMode == 0) {
        const std::string& m = s.ChromaMethod;
        call.autoChroma = m == "AUTO" || m == "PREV";
        call.chromaCurveWeight = m == "PREV" ? 0.5f : 1.f;
    }
    // Any text but the manual one counts as automatic here, so "PON" does too although it leaves
    // autoChroma false. The value is used only to decide whether the wavelet stage may be skipped.
    const bool automaticMethod = (engine.autoNoiseMode == 1 && s.ChromaSubMethod != "MAN") ||
                                 (engine.autoNoiseMode == 0 && s.ChromaMethod != "MANU");
    call.labMedianTarget = labMedianTarget(s.MedianChannels);
    call.labKernel = labMedianKernel(s.MedianKernel);
    call.lightnessKernel = lightnessMedianKernel(s.MedianKernel);

    const float luma = static_cast<float>(s.Luma);
    float root;
    // With the curve, in RGB mode or for a picture that is not raw, the amount is offset by 1:
    // Luma 0 gives a root of 0.0803 and a variance of about 0.0065, so the luminance stage is on
    // even then. The plain formula gives 0 for Luma 0, and 0.2 * 2 = 0.4 for Luma 25, a variance
    // of 0.16.
    if (call.useLumaCurve && (call.rgbMode || !call.rawSource)) {
        root = ((luma + 1.f) / 125.f) * (10.f + (luma + 1.f) / 25.f);
    } else {
        root = (luma / 125.f) * (1.f + luma / 25.f);
    }
    call.lumaVariance = root * root;
    // Under the plain formula this cuts off amounts below about 0.39. Later steps test lumaOn
    // before they prepare any detail data.
    call.lumaOn = call.lumaVariance > 1e-5f;
    // The stage is skipped only if all of these hold together: luminance off, Chroma below 0.5, a
    // median on "Lab" or "Lonly", and a manual chroma method.
    call.waveletStageRuns = !(!call.lumaOn && s.Chroma / 10.0 < 0.05 && s.Median &&
                              isOneOf(s.MedianChannels, {"Lab", "Lonly"}) && !automaticMethod);

    const ICCStore* store = ICCStore::instance();
    // The profile's matrices are converted once per call, so the tiles and the curve maps share
    // the same single-precision values.
    ColorMath::toSinglePrecision(store->rgbToXyzMatrix(profile), call.rgbToXyz);
    ColorMath::toSinglePrecision(store->xyzToRgbMatrix(profile), call.xyzToRgb);
    ColorMath::whiteNormalisedToSinglePrecision(store->rgbToXyzMatrix(profile), call.rgbToXyzWhite);
}

void ImageOps::reduceNoise(int mode, Imagefloat* source, Imagefloat* destination, Imagefloat* halfSizeCopy,
                           float* tileChroma, float* tileRedGreen, float* tileBlueYellow, std::size_t tileValueCount,
                           bool rawSource, const NoiseReductionSettings& settings, double rawExposure,
                           const NoiseCurve& lumaNoiseCurve, const NoiseCurve& chromaNoiseCurve,
                           float& residualNoise, float& residualNoiseHigh)
{
    const auto start = std::chrono::steady_clock::now();
    // Cleared on every call, so that a failure reported by an earlier one does not linger; it is
    // set again only when a tiled pass runs out of memory.
    noiseReductionFailed = false;
    // With both amounts at zero, no median and no curve in use, the picture is passed on
    // unchanged. The residual values are not written on this path.
    if (settings.Luma == 0.0 && settings.Chroma == 0.0 && !settings.Median && !lumaNoiseCurve.isInUse() &&
        !chromaNoiseCurve.isInUse()) {
        if (destination != source) {
            source->copyData(destination);
        }
        return;
    }
    const EngineOptions& engine = engineOptionsOrDefaults();
    const int W = source->getWidth();
    const int H = source->getHeight();
    if (destination != source && W > 0 && H > 0) {
        // Tiles are written at the source's positions.
        destination->allocate(W, H);
        checkAllocated(*destination, W, H, "noise-reduction output");
    }

    NoiseReductionCall call(settings, lumaNoiseCurve, chromaNoiseCurve);
    call.mode = mode;
    call.source = source;
    call.rawSource = rawSource;
    // The exposure is in powers of two: 1 gives a gain of 2, which blendTile divides out again.
    call.gain = rawSource ? static_cast<float>(std::pow(2.0, rawExposure)) : 1.f;
    call.tileChroma = tileChroma;
    call.tileRedGreen = tileRedGreen;
    call.tileBlueYellow = tileBlueYellow;
    call.tileValueCount = tileValueCount;
    // The parameter hides the member of the same name, hence this->; without a settings object the
    // sRGB profile is used. This has to come before buildCurveMaps, which reads the curve flags
    // and the RGB to XYZ matrix set here.
    deriveCallValues(call, engine,
                     this->settings ? this->settings->colorManagement.WorkingProfile : std::string("sRGB"));
    buildCurveMaps(call, halfSizeCopy, W, H);

    const bool anyPass = W > 0 && H > 0 &&
                         (settings.Luma != 0.0 || settings.Chroma != 0.0 ||
                          isOneOf(settings.MedianChannels, {"Lab", "Lonly"}));
    if (anyPass) {
        buildWorkingCurves(call);
        // preparePass builds the detail stage from these two values under the same condition, so
        // they must be filled before the first pass.
        if (call.lumaOn) {
            call.detailSigma = dctDetailNoiseVariance(settings.LumaDetail);
            call.detailWindows = makeDctDetailWindows();
        }
        int tileSize = 0, overlap = 0;
        denoiseTileSize(engine.noiseTileSizeChoice, tileSize, overlap);
        if (call.multizone) {
            std::printf("Tiled denoise processing caused by Automatic Multizone mode\n");
        }
        // Runs at most two passes. The first takes the whole picture unless multizone asks for
        // tiles, and a memory failure there leads to a tiled second one. A tiled pass ends the
        // loop whether it succeeds or not. Each attempt starts with fresh pass state, so the
        // failure flag and buffers of the first do not carry over.
        for (int attempt = 1;; ++attempt) {
            NoiseReductionPass pass;
            const bool tiled = attempt > 1 || call.multizone;
            const bool done = runPass(call, pass, tileSize, overlap, tiled, source, destination);
            // Taken over even from a pass that failed later on; a second pass that measures again
            // replaces the values. Otherwise the caller's variables keep what they held.
            if (mode == 0 && pass.residualMeasured) {
                residualNoise = pass.residualNoise;
                residualNoiseHigh = pass.residualNoiseHigh;
            }
            if (done) {
                break;
            }
            if (!tiled) {
                std::printf("1st denoise pass failed due to insufficient memory, starting 2nd (tiled) pass now...\n");
                continue;
            }
            std::printf("tiled denoise failed due to isufficient memory. Output is not denoised!\n");
            // The flag tells the caller that the destination holds the source picture, which
            // runPass has put there.
            noiseReductionFailed = true;
            break;
        }
        // Pushes the messages above out at once instead of leaving them in the output buffer.
        std::fflush(stdout);
    }

    if (settings.MedianChannels == "RGB" && settings.Median) {
        rgbMedian(settings, settings.Luma == 0.0 && settings.Chroma == 0.0 ? destination : source, destination);
    }

    // The time covers the passes and the RGB median; a call that took the early exit never gets
    // here and prints nothing.
    if (engine.verbose) {
        const long long elapsed =
            std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count();
        std::printf("Denoise performed in %lld usec:\n", elapsed);
    }
}

} // namespace kxengine
