// The automatic chroma-noise estimate of the preparation step: it measures
// the chroma noise of a few small regions of the source picture (never the
// whole picture), at full size and at half size, and either writes chroma,
// red/green and blue/yellow strengths into the job's noise group (nine
// regions) or leaves per-tile values for the noise reduction (tiles).
#include "kxengine/pipeline/autonoiseestimate.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <new>
#include <stdexcept>

#include "kxengine/core/allocationfailure.h"
#include "kxengine/core/engineoptions.h"
#include "kxengine/core/imagefloat.h"
#include "kxengine/core/previewregion.h"
#include "kxengine/denoise/tilenoisestats.h"
#include "kxengine/params/processingsettings.h"
#include "kxengine/pipeline/pipelinerun.h"
#include "kxengine/pipeline/processingjob.h"
#include "kxengine/sources/imagesource.h"

namespace kxengine {

// The engine's mode decides which of the two strings counts: mode 0 looks only at chromaAutoMode,
// mode 1 only at chromaMode. Other combinations, such as mode 0 with "PON" as chromaMode and no
// "AUTO", give None.
AutoNoiseForm chooseAutoNoiseForm(int autoNoiseMode, const std::string& chromaAutoMode, const std::string& chromaMode)
{
    if (autoNoiseMode == 0 && chromaAutoMode == "AUTO") {
        return AutoNoiseForm::NineRegions;
    }
    if (autoNoiseMode == 1 && chromaMode == "PON") {
        return AutoNoiseForm::Tiles;
    }
    if (autoNoiseMode == 1 && chromaMode == "AUT") {
        return AutoNoiseForm::NineRegions;
    }
    return AutoNoiseForm::None;
}

// Gives the size in pixels of one sample region. Modes 2 and 3 follow the tile step: a step of
// 1024 gives 512 or 1014. In mode 3 a step of 10 or less gives no positive size, which
// clipRegionToPicture then rejects.
void autoNoiseRegionSize(int regionMode, int stepAcross, int stepDown, int& width, int& height)
{
    switch (regionMode) {
    case 1:
        width = height = 250;
        break;
    case 2:
        width = stepAcross / 2;
        height = stepDown / 2;
        break;
    case 3:
        width = stepAcross - 10;
        height = stepDown - 10;
        break;
    default:
        width = height = 100;
        break;
    }
}

// The factor is used in divisors, so a smaller one gives stronger noise reduction: 0.7692308 is
// 1/1.3 and raises a strength 1.3 times. A name not listed here counts like ProPhoto.
float autoNoiseProfileFactor(const std::string& workingProfile)
{
    if (workingProfile == "ProPhoto") {
        return 1.f;
    }
    if (workingProfile == "Adobe RGB" || workingProfile == "sRGB") {
        return 0.7692308f;
    }
    if (workingProfile == "WideGamut" || workingProfile == "Rec2020") {
        return 0.9090909f;
    }
    if (workingProfile == "Beta RGB" || workingProfile == "BestRGB" || workingProfile == "BruceRGB") {
        return 0.8333333f;
    }
    return 1.f;
}

// Cuts the region to the picture in place and tells whether a part is left. With x = -20 and width
// = 100 in a wide picture, x becomes 0 and width 80. On false the sizes are 0 but x and y keep
// their old values.
bool clipRegionToPicture(int& x, int& y, int& width, int& height, int pictureWidth, int pictureHeight)
{
    // In 64 bits: a far-off start plus a size must not overflow.
    const long long x1 = std::max<long long>(x, 0);
    const long long y1 = std::max<long long>(y, 0);
    // The far edge comes from the uncut start; using x1 instead would shift a region that begins
    // left of the picture rather than shorten it.
    const long long x2 = std::min<long long>(static_cast<long long>(x) + width, pictureWidth);
    const long long y2 = std::min<long long>(static_cast<long long>(y) + height, pictureHeight);
    if (width <= 0 || height <= 0 || x2 <= x1 || y2 <= y1) {
        width = height = 0;
        return false;
    }
    x = static_cast<int>(x1);
    y = static_cast<int>(y1);
    width = static_cast<int>(x2 - x1);
    height = static_cast<int>(y2 - y1);
    return true;
}

// Picks pixels without averaging, since averaging would smooth away the noise to be measured. The
// size of half sets the loop, so source must reach row 2 * (height - 1) and column 2 * (width - 1)
// of half's size.
void takeEverySecondPixel(const Imagefloat& source, Imagefloat& half)
{
    const int halfWidth = half.getWidth();
    for (int j = 0; j < half.getHeight(); ++j) {
        const float* r = source.r(2 * j);
        const float* g = source.g(2 * j);
        const float* b = source.b(2 * j);
        float* hr = half.r(j);
        float* hg = half.g(j);
        float* hb = half.b(j);
        for (int i = 0; i < halfWidth; ++i) {
            hr[i] = r[2 * i];
            hg[i] = g[2 * i];
            hb[i] = b[2 * i];
        }
    }
}

namespace {

// The check follows the allocation directly, before a caller writes pixels into the picture.
void ensureSize(Imagefloat& image, int width, int height)
{
    image.allocate(width, height);
    checkAllocated(image, width, height, "noise sample picture");
}

// Reads and measures sample regions; the two pictures are reused for every
// region and only change size when a region was cut at the picture's edge.
class RegionSampler {
public:
    explicit RegionSampler(PipelineRun& run) : run(run), settings(run.job->settings)
    {
        // Must be set before the next call, which takes it as an argument. The gamma table and its
        // values are prepared once here and then serve each region measured.
        raw = run.imageSource->holdsRawData();
        run.ops->prepareDenoiseGamma(settings.noiseReduction, raw, gammaCurve, gamma, toeThreshold, toeSlope);
    }

    bool holdsRaw() const { return raw; }

    // Regions outside the picture are cut to it; a region with nothing
    // inside leaves its results at 0.
    TileNoiseStats measure(int x, int y, int width, int height)
    {
        TileNoiseStats noise;
        if (!clipRegionToPicture(x, y, width, height, run.width, run.height)) {
            return noise;
        }
        // Set for each region, because a region cut at the edge before this one may have left a
        // smaller picture.
        ensureSize(sample, width, height);
        run.imageSource->fetchImage(run.whiteBalance, run.transformMask, &sample,
                                    PreviewRegion(x, y, width, height, 1), settings.exposure, settings.raw);
        // Rounded up, so a region one pixel wide still gives one pixel. A width of 5 gives 3 and
        // reads columns 0, 2 and 4, which stay inside the sample.
        const int halfWidth = (width + 1) / 2;
        const int halfHeight = (height + 1) / 2;
        ensureSize(half, halfWidth, halfHeight);
        takeEverySecondPixel(sample, half);
        // Comes after the halving, so only the small picture is converted here; the full-size
        // sample goes to the estimate as it was fetched.
        run.imageSource->convertToWorkingSpace(&half, settings.colorManagement, run.whiteBalance);
        run.ops->estimateTileChromaNoise(&sample, &half, raw, gammaCurve, gamma, toeThreshold, toeSlope,
                                         settings.noiseReduction, run.imageSource->denoiseExposureCompensation,
                                         noise.chromaSigma, noise.directionCount, noise.largestSigmaA,
                                         noise.largestSigmaB, noise.smallestSigmaA, noise.smallestSigmaB,
                                         noise.meanChroma, noise.meanLightness, noise.highChromaMean,
                                         noise.lowChromaMean, noise.lowChromaFraction);
        return noise;
    }

    // Corrects noise.chromaSigma in place; returns the delta.
    float refine(TileNoiseStats& noise, int plan) const
    {
        const EngineOptions& engine = PipelineRun::engineSettings();
        float delta = 0.f;
        // Takes the larger of the two axis sigmas as one value. Call this once per measured
        // region: chromaSigma is replaced, so a second call would correct an already corrected
        // value.
        run.ops->refineAutoChromaNoise(noise.chromaSigma, delta, noise.directionCount, engine.noiseEstimateWeighting,
                                       std::max(noise.largestSigmaA, noise.largestSigmaB), noise.meanLightness,
                                       noise.meanChroma, plan, engine.noiseEstimateVariant, noise.highChromaMean,
                                       noise.lowChromaMean, noise.lowChromaFraction);
        return delta;
    }

private:
    // Both references point into the caller's run, so the sampler must not outlive it.
    PipelineRun& run;
    const ProcessingSettings& settings;
    bool raw = false;
    LUTf gammaCurve{65536, 0};
    float gamma = 0.f;
    float toeThreshold = 0.f;
    float toeSlope = 0.f;
    Imagefloat sample;
    Imagefloat half;
};

// The index is a region or a tile number; the slots must already have been sized by
// estimateAutoNoise.
void storeStatistics(PipelineRun& run, int index, const TileNoiseStats& noise)
{
    run.noiseStats[NoiseStatistic1][index] = noise.meanLightness;
    run.noiseStats[NoiseStatistic2][index] = noise.meanChroma;
    run.noiseStats[NoiseStatistic3][index] = noise.highChromaMean;
    run.noiseStats[NoiseStatistic4][index] = noise.lowChromaMean;
    run.noiseStats[NoiseStatistic5][index] = noise.lowChromaFraction;
}

// An empty range gives 0 instead of a division by zero.
float meanOf(const float* values, int count)
{
    float sum = 0.f;
    for (int i = 0; i < count; ++i) {
        sum += values[i];
    }
    return count > 0 ? sum / static_cast<float>(count) : 0.f;
}

// Uses the steady clock, so a change of the system time cannot distort the duration.
long long microsecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count();
}

// Measures a 3 by 3 grid of regions, refines each and condenses the results into three strengths,
// which replace those in the job's noise group. Those settings are written only at the end,
// because the sampler reads the same group while measuring.
void measureNineRegions(PipelineRun& run, int regionWidth, int regionHeight, float compensation)
{
    ProcessingSettings& settings = run.job->settings;
    RegionSampler sampler(run);
    TileNoiseStats regions[9];
    // With a width of 4000 and regions of 100 the starts are 50, 1950 and 3850. In a small picture
    // the regions overlap and the last start can be negative; measure then cuts the region.
    const int xs[3] = {50, run.width / 2 - regionWidth / 2, run.width - regionWidth - 50};
    const int ys[3] = {50, run.height / 2 - regionHeight / 2, run.height - regionHeight - 50};
    for (int xi = 0; xi < 3; ++xi) {
        for (int yi = 0; yi < 3; ++yi) {
            // Numbers the regions row by row although the loops go column by column: the top right
            // one is 2, the bottom left one 6.
            const int index = xi + 3 * yi;
            regions[index] = sampler.measure(xs[xi], ys[yi], regionWidth, regionHeight);
            const TileNoiseStats& noise = regions[index];
            run.noiseStats[NoiseChroma][index] = noise.chromaSigma;
            run.noiseStats[NoiseRedGreen][index] = noise.largestSigmaA;
            run.noiseStats[NoiseBlueYellow][index] = noise.largestSigmaB;
            // The pair is stored crosswise: NineA holds the smallest sigma B, used below for
            // blue/yellow, and NineB the smallest sigma A, used for red/green.
            run.noiseStats[NoiseNineA][index] = noise.smallestSigmaB;
            run.noiseStats[NoiseNineB][index] = noise.smallestSigmaA;
            storeStatistics(run, index, noise);
        }
    }

    float refined[9];
    for (int i = 0; i < 9; ++i) {
        refined[i] = sampler.refine(regions[i], 1);
        // Replaces the measured sigma with the refined one, which the differences and the final
        // chroma mean below rely on.
        run.noiseStats[NoiseChroma][i] = regions[i].chromaSigma;
    }

    const float profile = autoNoiseProfileFactor(settings.colorManagement.WorkingProfile);
    const float rawFactor = sampler.holdsRaw() ? 1.f : 2.f;
    const float divisor = compensation * run.colourNoiseScale * rawFactor * profile;
    // X, W: the refined deltas of the red/green and blue/yellow dominated
    // regions; Y, Z: the other axis, from the smallest sigma.
    float X[9], W[9], Y[9], Z[9];
    // Each region feeds one axis with its refined delta and the other with a reduction. With
    // divisor 2, a delta of 3 gives G = 3 / 1 = 3; E = 10 and a smallest sigma of 4 give -(10 - 4)
    // / 2 = -3. Equal sigmas count as blue/yellow.
    for (int i = 0; i < 9; ++i) {
        const float E = run.noiseStats[NoiseChroma][i];
        const float G = refined[i] / (0.5f * divisor);
        if (run.noiseStats[NoiseRedGreen][i] > run.noiseStats[NoiseBlueYellow][i]) {
            X[i] = G;
            W[i] = 0.f;
            Y[i] = 0.f;
            Z[i] = -(E - run.noiseStats[NoiseNineA][i]) / divisor;
        } else {
            W[i] = G;
            X[i] = 0.f;
            Z[i] = 0.f;
            Y[i] = -(E - run.noiseStats[NoiseNineB][i]) / divisor;
        }
    }
    // The means divide by nine, including the zeros of regions that fed the other axis, so a
    // colour cast seen in few regions weighs less.
    const float meanX = meanOf(X, 9), meanW = meanOf(W, 9), meanY = meanOf(Y, 9), meanZ = meanOf(Z, 9);
    // The maxima start from 0, the minima from 1e8.
    const float maxX = std::max(0.f, *std::max_element(X, X + 9));
    const float maxW = std::max(0.f, *std::max_element(W, W + 9));
    const float minY = *std::min_element(Y, Y + 9), minZ = *std::min_element(Z, Z + 9);
    float redGreen, blueYellow;
    // The axis with the larger peak moves from its mean 66 % of the way to its maximum, the other
    // one to its minimum. A mean of 3 and a maximum of 9 give 3 + 6 * 0.66 = 6.96.
    if (maxW < maxX) {
        redGreen = meanX + (maxX - meanX) * 0.66f;
        blueYellow = meanZ + (minZ - meanZ) * 0.66f;
    } else {
        redGreen = meanY + (minY - meanY) * 0.66f;
        blueYellow = meanW + (maxW - meanW) * 0.66f;
    }
    NoiseReductionSettings& noise = settings.noiseReduction;
    noise.RedGreen = redGreen;
    noise.BlueYellow = blueYellow;
    noise.Chroma = meanOf(run.noiseStats[NoiseChroma].data(), 9) / (profile * rawFactor * run.chromaNoiseScale);
}

// Measures one region per tile and leaves the strengths in the run's statistics, without touching
// the job's settings.
void measureTiles(PipelineRun& run, int tilesAcross, int tilesDown, int stepAcross, int stepDown, int regionWidth,
                  int regionHeight, float compensation)
{
    const EngineOptions& engine = PipelineRun::engineSettings();
    RegionSampler sampler(run);
    const float profile = autoNoiseProfileFactor(run.job->settings.colorManagement.WorkingProfile);
    const float rawFactor = sampler.holdsRaw() ? 1.f : 2.f;
    const float divisor = run.colourNoiseScale * rawFactor * profile * compensation;
    const float chromaDivisor = run.chromaNoiseScale * rawFactor * profile * compensation;
    for (int col = 0; col < tilesAcross; ++col) {
        for (int row = 0; row < tilesDown; ++row) {
            // Centred in the tile's step cell.
            const int x = static_cast<int>(col * stepAcross + 0.5f * stepAcross - 0.5f * regionWidth);
            // Row 1 with a step of 800 and a height of 100 starts at 800 + 400 - 50 = 1150.
            const int y = static_cast<int>(row * stepDown + 0.5f * stepDown - 0.5f * regionHeight);
            TileNoiseStats noise = sampler.measure(x, y, regionWidth, regionHeight);
            const float delta = sampler.refine(noise, 2);
            const float G = delta / (0.5f * divisor);
            // Read after refine, so this is the corrected sigma.
            const float c = noise.chromaSigma;
            const float e = noise.smallestSigmaB;
            const float g = noise.smallestSigmaA;
            float redGreen, blueYellow;
            // The axis with the larger sigma gets G. The other is lowered only if its smallest
            // sigma is no larger than that of the first axis and lies below c; otherwise it stays
            // 0. With divisor 2, c = 10, g = 4 and e = 5, the last case but one gives red/green (4
            // - 10) / 2 = -3.
            if (noise.largestSigmaA > noise.largestSigmaB) {
                redGreen = G;
                blueYellow = (e <= g && e < c) ? (e - c) / divisor : 0.f;
            } else if (e >= g && g < c) {
                redGreen = (g - c) / divisor;
                blueYellow = G;
            } else {
                redGreen = 0.f;
                blueYellow = G;
            }
            // Row by row, unlike the loops, so a reader must use the same tilesAcross.
            const int index = row * tilesAcross + col;
            run.noiseStats[NoiseChroma][index] = c / chromaDivisor;
            run.noiseStats[NoiseRedGreen][index] = redGreen;
            run.noiseStats[NoiseBlueYellow][index] = blueYellow;
            storeStatistics(run, index, noise);
        }
    }

    const int count = tilesAcross * tilesDown;
    std::vector<float>& chroma = run.noiseStats[NoiseChroma];
    const float meanChroma = meanOf(chroma.data(), count);
    // Variant 2 pulls each tile towards the mean, which itself stays the same: with a mean of 10,
    // a value of 20 becomes 14. Variant 3 gives all tiles one common value per slot. Other
    // variants keep the tiles as measured.
    if (engine.noiseEstimateVariant == 2) {
        for (float& value : chroma) {
            value = meanChroma + (value - meanChroma) * 0.4f;
        }
    } else if (engine.noiseEstimateVariant == 3) {
        std::fill(chroma.begin(), chroma.end(), meanChroma);
        for (int slot : {NoiseRedGreen, NoiseBlueYellow}) {
            std::vector<float>& values = run.noiseStats[slot];
            const float mean = meanOf(values.data(), count);
            // The peak is at least 0, so if all tiles are negative the result moves towards 0: a
            // mean of -3 gives -3 + 3 * 0.66 = -1.02.
            const float largest = std::max(0.f, *std::max_element(values.begin(), values.end()));
            std::fill(values.begin(), values.end(), mean + (largest - mean) * 0.66f);
        }
    }
}

} // namespace

// Plans the tiles, chooses the form, sizes the statistics and then measures. The sizing comes
// first because the measuring functions write by index without growing the slots.
void PipelineRun::estimateAutoNoise()
{
    const EngineOptions& engine = engineSettings();
    const NoiseReductionSettings& noise = job->settings.noiseReduction;

    int tilesAcross = 1, tilesDown = 1, tileWidth = 0, tileHeight = 0, stepAcross = 0, stepDown = 0;
    ImageOps::planDenoiseTiles(tileSize, tileOverlap, 2, width, height, tilesAcross, tilesDown, tileWidth,
                               tileHeight, stepAcross, stepDown);
    noiseEstimateWidth = width;
    noiseEstimateHeight = height;
    const AutoNoiseForm form = chooseAutoNoiseForm(engine.autoNoiseMode, noise.ChromaMethod, noise.ChromaSubMethod);
    // Widened before multiplying so that a large tile count does not overflow int. The form None
    // also gets one entry per tile.
    const long long samples =
        form == AutoNoiseForm::NineRegions ? 9 : static_cast<long long>(tilesAcross) * tilesDown;
    // A negative count would turn into a huge size in the cast below.
    if (samples < 0) {
        throw std::length_error("noise estimate: negative sample count");
    }
    for (int slot = 0; slot < NoiseStatSlotCount; ++slot) {
        const bool nine = slot == NoiseNineA || slot == NoiseNineB;
        // Clears what an earlier estimate left, so with noise reduction off or the form None the
        // slots read as 0. The NineA and NineB slots have nine entries in either form.
        noiseStats[slot].assign(nine ? 9 : static_cast<std::size_t>(samples), 0.f);
    }
    if (form == AutoNoiseForm::None) {
        return;
    }

    int regionWidth = 0, regionHeight = 0;
    autoNoiseRegionSize(engine.noiseEstimateArea, stepAcross, stepDown, regionWidth, regionHeight);
    // Used in divisors, so 0.7 raises the strengths derived from them by about 1.43 times.
    const float compensation = engine.noiseEstimateWeighting == 1 ? 0.7f : 1.f;

    const auto start = std::chrono::steady_clock::now();
    if (form == AutoNoiseForm::NineRegions) {
        if (noise.Enabled) {
            measureNineRegions(*this, regionWidth, regionHeight, compensation);
        }
        // Printed also when nothing was measured.
        if (engine.verbose) {
            std::printf("Info denoise auto performed in %lld usec:\n", microsecondsSince(start));
        }
    } else if (noise.Enabled) {
        measureTiles(*this, tilesAcross, tilesDown, stepAcross, stepDown, regionWidth, regionHeight, compensation);
        if (engine.verbose) {
            std::printf("Info denoise ponderated performed in %lld usec:\n", microsecondsSince(start));
        }
    }
}

} // namespace kxengine
