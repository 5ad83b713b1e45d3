// The noise-reduction driver: what it does with nothing to do, the RGB
// median, the always-printed lines and the memory fallback, the tile
// blending (flat pictures stay flat across seams) and, on a noisy gradient,
// how much closer to the clean picture it comes.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "kxengine/core/engineoptions.h"
#include "kxengine/core/fftwplans.h"
#include "kxengine/core/imagefloat.h"
#include "kxengine/curves/lookupcurves.h"
#include "kxengine/denoise/noisereductionpass.h"
#include "kxengine/engine/enginestartup.h"
#include "kxengine/ops/imageops.h"
#include "kxengine/params/processingsettings.h"
#include "support/pictureerror.h"

using namespace kxengine;

namespace {

// Restores the engine options a test changes.
class OptionsGuard {
public:
    // Copies the whole options object and writes it back on destruction, so the options are
    // restored even when an ASSERT ends the test early.
    OptionsGuard() : saved(*engineOptions) {}
    ~OptionsGuard() { *engineOptions = saved; }

private:
    EngineOptions saved;
};

// Lets the DCT buffers fail above a size, for one test.
class FftwLimit {
public:
    // The old limit is saved before the new one is set. Tests hold the guard in an inner block, so
    // that calls after the block have the normal limit again.
    explicit FftwLimit(std::size_t bytes) : saved(FftwFloatBuffer::sizeLimit())
    {
        FftwFloatBuffer::setSizeLimit(bytes);
    }
    ~FftwLimit() { FftwFloatBuffer::setSizeLimit(saved); }

private:
    std::size_t saved;
};

using Pixel = std::array<float, 3>;

using Picture = std::unique_ptr<Imagefloat>;

Picture picture(int w, int h, const std::function<Pixel(int x, int y)>& at)
{
    auto image = std::make_unique<Imagefloat>(w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // The callback gets x before y and is called row by row from left to right. Callers
            // that draw random numbers rely on that fixed order to get the same picture for the
            // same seed.
            const Pixel p = at(x, y);
            image->r(y, x) = p[0];
            image->g(y, x) = p[1];
            image->b(y, x) = p[2];
        }
    }
    return image;
}

Picture copyOf(const Imagefloat& from)
{
    // The target starts out without a size and gets both its size and its pixels from copyData.
    auto to = std::make_unique<Imagefloat>();
    from.copyData(to.get());
    return to;
}

std::vector<float> samples(const Imagefloat& image)
{
    std::vector<float> out;
    for (int y = 0; y < image.getHeight(); ++y) {
        for (int x = 0; x < image.getWidth(); ++x) {
            // Three values a pixel, row by row, so sample i of two pictures of the same size is
            // the same pixel and channel.
            out.insert(out.end(), {image.r(y, x), image.g(y, x), image.b(y, x)});
        }
    }
    return out;
}

// Peak signal-to-noise ratio in dB against a peak of 65535.
double psnr(const Imagefloat& a, const Imagefloat& b)
{
    const std::vector<float> x = samples(a);
    const std::vector<float> y = samples(b);
    double sum = 0.0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double d = static_cast<double>(x[i]) - y[i];
        sum += d * d;
    }
    // The error is averaged over all channels: noise of sigma 1500 gives 20 log10(65535 / 1500) =
    // 32.8 dB. Equal pictures divide by 0 and give infinity. The loop runs over the samples of a,
    // so b must have at least as many.
    return 10.0 * std::log10(65535.0 * 65535.0 / (sum / static_cast<double>(x.size())));
}

// A smooth, nearly grey gradient (so that the chroma boost, which lifts
// colours above a chroma of 3000, stays out of the comparison), and the same
// with Gaussian noise of the given sigma (fixed seed) in every channel.
Pixel gradientAt(int x, int y)
{
    const float r = 20000.f + 80.f * x;
    return {r, r + 500.f + 30.f * y, r - 300.f};
}

Picture noisy(const Imagefloat& clean, float sigma, unsigned seed)
{
    std::mt19937 random(seed);
    std::normal_distribution<float> noise(0.f, sigma);
    return picture(clean.getWidth(), clean.getHeight(), [&](int x, int y) {
        // The braces fix the order of the three draws as red, green, blue; the same calls as
        // function arguments could be evaluated in any order.
        return Pixel{clean.r(y, x) + noise(random), clean.g(y, x) + noise(random), clean.b(y, x) + noise(random)};
    });
}

class NoiseReductionTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { initialiseEngine(); }

    NoiseReductionTest()
    {
        // Tests edit this copy of the settings, and reduce passes it as an argument of its own.
        // The section inside record keeps its defaults, including the chroma curve that one test
        // builds from.
        noise = record.noiseReduction;
        noise.Enabled = true;
    }

    // One call on image in place, its standard output kept in printed.
    // tileChroma: the chroma of each zone of the multizone mode, with no
    // red/green or blue/yellow correction.
    void reduce(Imagefloat& image, Imagefloat* destination = nullptr, std::vector<float> tileChroma = {})
    {
        ImageOps ops(&record);
        // One array of zeros serves as both corrections. It has one entry for each zone, to match
        // the count passed with it.
        std::vector<float> corrections(tileChroma.size(), 0.f);
        testing::internal::CaptureStdout();
        // Without zone values the call gets null pointers together with a count of 0.
        float* chroma = tileChroma.empty() ? nullptr : tileChroma.data();
        float* correction = tileChroma.empty() ? nullptr : corrections.data();
        ops.reduceNoise(mode, &image, destination ? destination : &image, nullptr, chroma, correction, correction,
                        tileChroma.size(), false, noise, 0.0, lumaCurve, chromaCurve, residual, residualHigh);
        // Ends the capture right after the call. Only one capture can be open at a time, and a
        // later reduce in the same test starts its own.
        printed = testing::internal::GetCapturedStdout();
        // The flag belongs to ops, which is gone when this function returns, so it is kept in the
        // fixture.
        failed = ops.noiseReductionFailed;
    }

    ProcessingSettings record;
    NoiseReductionSettings noise;
    NoiseCurve lumaCurve;
    NoiseCurve chromaCurve;
    // With 2 the picture is denoised; the estimation test sets 0 to have the residual noise
    // written.
    int mode = 2;
    // Both residuals start at a value no noise level can have, so a test can tell whether the call
    // wrote them.
    float residual = -1.f;
    float residualHigh = -1.f;
    std::string printed;
    bool failed = false;
    OptionsGuard options;
};

const char* const kTiledLine = "Tiled denoise processing caused by Automatic Multizone mode\n";
const char* const kRetryLine =
    "1st denoise pass failed due to insufficient memory, starting 2nd (tiled) pass now...\n";
// One test compares the whole output with these lines joined together, so they must match the
// printed text character for character, spelling and line ends included.
const char* const kFailedLine = "tiled denoise failed due to isufficient memory. Output is not denoised!\n";

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

} // namespace

TEST_F(NoiseReductionTest, NothingToDoCopiesTheSourceAndPrintsNothing)
{
    noise.Luma = 0.0;
    noise.Chroma = 0.0;
    const Picture source = picture(13, 9, gradientAt);
    Imagefloat destination(13, 9);
    reduce(*source, &destination);
    // The result goes to a separate picture here, so the early exit has to copy the source rather
    // than just return.
    EXPECT_EQ(samples(destination), samples(*source));
    EXPECT_EQ(printed, "");
    EXPECT_FALSE(failed);
}

TEST_F(NoiseReductionTest, ZeroAmountsWithoutALabMedianLeaveThePictureAndPrintTheTime)
{
    for (const char* target : {"ab", "Lpab", "none", "RGB"}) {
        noise.Luma = 0.0;
        noise.Chroma = 0.0;
        noise.Median = false;
        noise.MedianChannels = target;
        // A curve in use keeps the call from its early exit.
        chromaCurve.buildFromControlPoints(record.noiseReduction.ChromaCurve);
        ASSERT_TRUE(chromaCurve.isInUse());
        const Picture image = picture(20, 14, gradientAt);
        const std::vector<float> before = samples(*image);
        reduce(*image);
        // Exact equality: even a round trip through another colour space would show up as small
        // changes.
        EXPECT_EQ(samples(*image), before) << target;
        EXPECT_TRUE(contains(printed, "Denoise performed in ")) << target;
        EXPECT_TRUE(contains(printed, " usec:\n")) << target;
    }
}

TEST_F(NoiseReductionTest, RgbMedianAloneFiltersEachChannelAndKeepsTheBorder)
{
    noise.Luma = 0.0;
    noise.Chroma = 0.0;
    noise.Median = true;
    noise.MedianChannels = "RGB";
    noise.RgbMedianKernel = "33";
    noise.MedianPasses = 1;
    std::mt19937 random(5);
    std::uniform_real_distribution<float> any(0.f, 65535.f);
    // Random samples make neighbours differ almost everywhere, so a filter that did nothing would
    // be caught.
    const Picture image = picture(11, 8, [&](int, int) { return Pixel{any(random), any(random), any(random)}; });
    const Picture original = copyOf(*image);
    reduce(*image);
    EXPECT_TRUE(contains(printed, "Denoise performed in "));
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 11; ++x) {
            // The 3 x 3 window does not fit on the outermost rows and columns, so these pixels
            // keep their values.
            if (y == 0 || x == 0 || y == 7 || x == 10) {
                EXPECT_EQ(image->g(y, x), original->g(y, x));
                continue;
            }
            std::vector<float> window;
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    // The window is read from the untouched copy: the median must see the original
                    // neighbours and not ones already filtered.
                    window.push_back(original->g(y + dy, x + dx));
                }
            }
            // Index 4 of nine values in ascending order is the median.
            std::nth_element(window.begin(), window.begin() + 4, window.end());
            EXPECT_EQ(image->g(y, x), window[4]) << x << ", " << y;
        }
    }
}

TEST_F(NoiseReductionTest, RgbMedianWithNoPassesChangesNothing)
{
    noise.Luma = 0.0;
    noise.Chroma = 0.0;
    noise.Median = true;
    noise.MedianChannels = "RGB";
    noise.MedianPasses = 0;
    const Picture image = picture(9, 9, [](int x, int y) { return Pixel{1000.f * ((x * y) % 7), 5.f, 9.f * x}; });
    const std::vector<float> before = samples(*image);
    reduce(*image);
    EXPECT_EQ(samples(*image), before);
}

TEST_F(NoiseReductionTest, NoisyGradientComesCloserToTheCleanOne)
{
    noise.Luma = 50.0;
    noise.LumaDetail = 20.0;
    noise.Chroma = 40.0;
    const Picture clean = picture(192, 160, gradientAt);
    const Picture image = noisy(*clean, 1500.f, 42);
    const double before = psnr(*image, *clean);
    reduce(*image);
    const double after = psnr(*image, *clean);
    // 32.8 dB become 42.7 dB.
    EXPECT_GT(after - before, 9.0) << before << " dB -> " << after << " dB";
    EXPECT_FALSE(failed);
    EXPECT_EQ(residual, -1.f) << "written only when estimating";
}

TEST_F(NoiseReductionTest, HighQualityAndRgbModeDenoiseToo)
{
    const Picture clean = picture(192, 160, gradientAt);
    // The bivariate shrink of high quality gains about 3 dB more.
    for (const auto& [space, depth, gain] :
         {std::tuple{"Lab", "shalbi", 12.0}, std::tuple{"RGB", "shal", 9.0}, std::tuple{"RGB", "shalbi", 12.0}}) {
        noise.Luma = 50.0;
        // All settings are written again on each round, and the noise uses the same seed, so the
        // three gains are measured on the same noisy picture. A gain of 12 dB means a quarter of
        // the error, 9 dB about a third.
        noise.LumaDetail = 20.0;
        noise.Chroma = 40.0;
        noise.ColorSpace = space;
        noise.WaveletDepth = depth;
        const Picture image = noisy(*clean, 1500.f, 42);
        const double before = psnr(*image, *clean);
        reduce(*image);
        EXPECT_GT(psnr(*image, *clean) - before, gain) << space << " " << depth;
    }
}

TEST_F(NoiseReductionTest, EstimationModeWritesTheResidualNoise)
{
    mode = 0;
    noise.Chroma = 20.0;
    const Picture image = noisy(*picture(64, 64, gradientAt), 800.f, 3);
    reduce(*image);
    EXPECT_GT(residual, 0.f);
    // The high residual may equal the ordinary one but must not lie below it.
    EXPECT_GE(residualHigh, residual);
}

TEST_F(NoiseReductionTest, AFlatPictureStaysFlatAcrossTileSeams)
{
    noise.Luma = 30.0;
    noise.Chroma = 20.0;
    const Pixel flat{31000.f, 26000.f, 21000.f};
    const Picture whole = picture(1000, 900, [&](int, int) { return flat; });
    // The reference must come from a single untiled pass, or the comparison would not show the
    // seams; the check on the output makes sure of that.
    reduce(*whole);
    ASSERT_FALSE(contains(printed, kTiledLine));

    // 2 x 2 tiles of 768 with an overlap of 96, every zone with the
    // record's chroma.
    engineOptions->autoNoiseMode = 1;
    engineOptions->noiseTileSizeChoice = 1;
    noise.ChromaSubMethod = "PON";
    const Picture tiled = picture(1000, 900, [&](int, int) { return flat; });
    // Four zones for 2 x 2 tiles. Their chroma of 20 equals the setting above, so any difference
    // from the whole picture comes from the tiling.
    reduce(*tiled, nullptr, std::vector<float>(4, 20.f));
    EXPECT_TRUE(contains(printed, kTiledLine));
    const std::vector<float> a = samples(*whole);
    const std::vector<float> b = samples(*tiled);
    float largest = 0.f;
    for (std::size_t i = 0; i < a.size(); ++i) {
        largest = std::max(largest, std::fabs(a[i] - b[i]));
    }
    // Only the largest difference counts, as an average would hide a thin seam.
    EXPECT_LT(largest, 0.05f);
    // Flat in, flat out; the colour moves only by the chroma boost.
    EXPECT_NEAR(a[0], flat[0], 150.f);
}

TEST_F(NoiseReductionTest, AGreyPictureComesBackAsItWas)
{
    // Nothing to shrink and no chroma to boost: only the working curves'
    // round trip remains.
    noise.Luma = 30.0;
    noise.Chroma = 20.0;
    for (const float grey : {300.f, 20000.f, 60000.f}) {
        const Picture image = picture(70, 50, [&](int, int) { return Pixel{grey, grey, grey}; });
        reduce(*image);
        const std::vector<float> after = samples(*image);
        for (const float v : after) {
            // The tolerance grows with the level: 0.6 at grey 300 and 120 at grey 60000.
            ASSERT_NEAR(v, grey, 0.002f * grey) << grey;
        }
    }
}

TEST(TileBlendWeights, OverlappingTilesAddUpToOne)
{
    // The extents start one pixel past the tile size of 1024, where a single tile is no longer
    // enough.
    for (const int extent : {1025, 1300, 4000}) {
        int tiles = 0, down = 0, size = 0, height = 0, step = 0, stepDown = 0;
        ImageOps::planDenoiseTiles(1024, 128, 2, extent, 10, tiles, down, size, height, step, stepDown);
        std::vector<double> total(static_cast<std::size_t>(extent), 0.0);
        for (int x0 = 0; x0 < extent; x0 += step) {
            // The last tile is cut off at the edge of the picture.
            const int length = std::min(x0 + size, extent) - x0;
            // The two flags tell whether there is a neighbour before and after the tile. Without
            // one the weight has to stay at 1, as no other tile makes up for a ramp there.
            const std::vector<float> w = tileBlendWeights(length, 128, x0 > 0, x0 + length < extent, 1.f);
            ASSERT_EQ(w.size(), static_cast<std::size_t>(length) + 1);
            for (int i = 0; i < length; ++i) {
                // The weights have one entry more than the tile has pixels; the extra one is not
                // part of the sum.
                total[static_cast<std::size_t>(x0 + i)] += w[static_cast<std::size_t>(i)];
            }
        }
        for (int x = 0; x < extent; ++x) {
            // Flat areas keep their level in a weighted sum of tiles only if the weights add up to
            // 1 at each pixel, overlaps included.
            ASSERT_NEAR(total[static_cast<std::size_t>(x)], 1.0, 1e-6) << "extent " << extent << " at " << x;
        }
    }
}

TEST_F(NoiseReductionTest, OutOfMemoryTwiceLeavesTheSourceAndSaysSo)
{
    noise.Luma = 30.0;
    const Picture image = noisy(*picture(40, 30, gradientAt), 500.f, 1);
    const std::vector<float> before = samples(*image);
    {
        // 1024 bytes hold 256 floats, less than a single 64 x 64 block, so making the tiles
        // smaller does not help and the second pass fails like the first.
        const FftwLimit limit(1024);
        reduce(*image);
    }
    EXPECT_TRUE(contains(printed, kRetryLine));
    EXPECT_TRUE(contains(printed, kFailedLine));
    // The retry has to be announced before the failure.
    EXPECT_LT(printed.find(kRetryLine), printed.find(kFailedLine));
    EXPECT_TRUE(failed);
    // A failed call must not leave a partly processed picture behind, even though source and
    // destination are the same here.
    EXPECT_EQ(samples(*image), before);
}

TEST_F(NoiseReductionTest, AFirstPassOutOfMemoryIsRetriedInTiles)
{
    noise.Luma = 50.0;
    noise.LumaDetail = 20.0;
    noise.Chroma = 40.0;
    const Picture clean = picture(1100, 120, gradientAt);
    const Picture original = noisy(*clean, 1500.f, 11);
    const Picture whole = copyOf(*original);
    reduce(*whole);
    // Makes sure that the reference really came from the first pass, without tiles.
    ASSERT_FALSE(contains(printed, kRetryLine));

    const Picture tiled = copyOf(*original);
    {
        // The whole picture's DCT row needs 46 blocks, a tile's 30.
        const FftwLimit limit(600000);
        reduce(*tiled);
    }
    EXPECT_TRUE(contains(printed, kRetryLine));
    EXPECT_FALSE(contains(printed, kFailedLine));
    EXPECT_FALSE(failed);
    EXPECT_GT(psnr(*tiled, *clean), psnr(*original, *clean) + 9.0);
    // 45 dB is a root mean square difference of about 370 on the scale of 65535.
    EXPECT_GT(psnr(*tiled, *whole), 45.0) << "the tiles give nearly the whole picture's result";
}

TEST_F(NoiseReductionTest, WhatTheTextsAndModesSelect)
{
    struct Case {
        const char* name;
        int autoNoiseMode;
        const char* method;    // read in mode 0
        const char* subMethod; // read in mode 1
        bool autoChroma;
        bool multizone;
        float weight;
    };
    for (const Case c : {Case{"defaults", 0, "AUTO", "MAN", true, false, 1.f},
                         Case{"manual", 0, "MANU", "MAN", false, false, 1.f},
                         Case{"preview", 0, "PREV", "MAN", true, false, 0.5f},
                         Case{"multizone", 1, "AUTO", "PON", false, true, 0.5f},
                         Case{"preview in mode 1", 1, "AUTO", "PRE", true, false, 0.5f},
                         Case{"automatic in mode 1", 1, "AUTO", "AUT", true, false, 1.f},
                         Case{"another mode", 2, "AUTO", "PON", false, false, 1.f}}) {
        // A local options object is passed in, so the cases do not touch the global one.
        EngineOptions engine;
        engine.autoNoiseMode = c.autoNoiseMode;
        noise.ChromaMethod = c.method;
        // Each row fills in both texts, but only the one belonging to its mode may count. In the
        // last row the mode is 2, so PON does not switch on the multizone mode.
        noise.ChromaSubMethod = c.subMethod;
        NoiseReductionCall call(noise, lumaCurve, chromaCurve);
        deriveCallValues(call, engine, "sRGB");
        EXPECT_EQ(call.autoChroma, c.autoChroma) << c.name;
        EXPECT_EQ(call.multizone, c.multizone) << c.name;
        EXPECT_EQ(call.chromaCurveWeight, c.weight) << c.name;
    }

    struct Median {
        const char* kernel;
        const char* target;
        LabMedianTarget code;
        MedianKernel lab;
        MedianKernel lightness;
    };
    for (const Median m : {Median{"99", "Lpab", LabMedianTarget::LightnessPlusChroma, MedianKernel::Square9x9,
                                  MedianKernel::Diamond5x5},
                           Median{"55", "ab", LabMedianTarget::ChromaOnly, MedianKernel::Square5x5,
                                  MedianKernel::Square3x3},
                           Median{"77", "Lab", LabMedianTarget::Lab, MedianKernel::Square7x7, MedianKernel::Square3x3},
                           Median{"55soft", "Lonly", LabMedianTarget::LightnessOnly, MedianKernel::Diamond5x5,
                                  MedianKernel::Cross3x3},
                           Median{"other", "RGB", LabMedianTarget::None, MedianKernel::Cross3x3,
                                  MedianKernel::Cross3x3}}) {
        noise.MedianKernel = m.kernel;
        noise.MedianChannels = m.target;
        NoiseReductionCall call(noise, lumaCurve, chromaCurve);
        deriveCallValues(call, EngineOptions(), "sRGB");
        EXPECT_EQ(call.labMedianTarget, m.code) << m.target;
        // An unknown kernel text falls back to the 3 x 3 cross. The kernel for the lightness has
        // its own choice, often a smaller one: 99 gives a 9 x 9 square for Lab but a 5 x 5 diamond
        // for the lightness.
        EXPECT_EQ(call.labKernel, m.lab) << m.kernel;
        EXPECT_EQ(call.lightnessKernel, m.lightness) << m.kernel;
    }
}

TEST_F(NoiseReductionTest, QualityLumaVarianceAndTheSkippedWaveletStage)
{
    noise.Luma = 50.0;
    noise.WaveletDepth = "shalbi";
    NoiseReductionCall call(noise, lumaCurve, chromaCurve);
    deriveCallValues(call, EngineOptions(), "sRGB");
    EXPECT_TRUE(call.highQuality);
    EXPECT_FLOAT_EQ(call.chromaBoost, 1.f / 0.45f);
    EXPECT_FLOAT_EQ(call.lumaVariance, 1.44f); // ((50 / 125) (1 + 50 / 25))^2
    EXPECT_TRUE(call.lumaOn);

    // A median on L alone with negligible amounts skips the shrinkage,
    // unless an automatic chroma method asks for it.
    noise.Luma = 0.0;
    noise.Chroma = 0.4;
    noise.Median = true;
    noise.MedianChannels = "Lonly";
    // The engine options are the defaults, where the chroma method is the text that counts. The
    // two rounds differ in nothing else, so the method alone decides whether the stage runs.
    for (const auto& [method, runs] : {std::pair{"MANU", false}, std::pair{"AUTO", true}}) {
        noise.ChromaMethod = method;
        NoiseReductionCall skipped(noise, lumaCurve, chromaCurve);
        deriveCallValues(skipped, EngineOptions(), "sRGB");
        EXPECT_EQ(skipped.waveletStageRuns, runs) << method;
    }
}

TEST_F(NoiseReductionTest, ChromaAmountsAndLevelsOfATile)
{
    NoiseReductionPass pass;
    pass.tileWidth = 600;
    pass.tileHeight = 400;
    pass.stepAcross = pass.stepDown = 1;
    // The lambda captures by reference, so later changes to the settings and to the tile size take
    // effect in the next call.
    const auto amounts = [&](bool highQuality) {
        NoiseReductionCall call(noise, lumaCurve, chromaCurve);
        deriveCallValues(call, EngineOptions(), "sRGB");
        call.mode = mode;
        // Set after deriveCallValues, which derives this flag from the wavelet depth and would
        // otherwise overwrite it.
        call.highQuality = highQuality;
        const TileChromaNoise n = tileChromaNoise(call, pass, 0, 0);
        return std::pair{n, waveletLevelCount(call, pass, n)};
    };
    // The defaults: chroma 15.
    auto [n, levels] = amounts(false);
    // Chroma 15 gives k = 15 / 10 = 1.5, and the variance is its square, 2.25. High quality then
    // adds one wavelet level, 6 instead of 5.
    EXPECT_FLOAT_EQ(n.kA, 1.5f);
    EXPECT_FLOAT_EQ(n.kB, 1.5f);
    EXPECT_FLOAT_EQ(n.vA, 2.25f);
    EXPECT_FLOAT_EQ(n.vMax, 2.25f);
    EXPECT_EQ(levels, 5);
    EXPECT_EQ(amounts(true).second, 6);

    // Negative corrections count by a seventh and floor at 0.001.
    noise.Chroma = 0.0;
    noise.RedGreen = -15.0;
    noise.BlueYellow = 100.0;
    // The correction of -15 would take k below 0, so the floor of 0.001 applies and the variance
    // is 1e-6. The other channel gets 100 / 10 = 10, and the stronger chroma raises the levels
    // from 5 to 7.
    std::tie(n, levels) = amounts(false);
    EXPECT_FLOAT_EQ(n.kA, 0.001f);
    EXPECT_FLOAT_EQ(n.vA, 1e-6f);
    EXPECT_FLOAT_EQ(n.kB, 10.f);
    EXPECT_EQ(levels, 7);

    // A narrow tile caps the levels.
    pass.tileWidth = 60;
    // The chroma is as strong as before, so it is the width of 60 that holds the count down to 5.
    EXPECT_EQ(amounts(true).second, 5);

    // Estimating in the multizone mode: fixed small variances.
    EngineOptions engine;
    engine.autoNoiseMode = 1;
    noise.ChromaSubMethod = "PON";
    NoiseReductionCall call(noise, lumaCurve, chromaCurve);
    deriveCallValues(call, engine, "sRGB");
    call.mode = 0;
    const TileChromaNoise fixed = tileChromaNoise(call, pass, 0, 0);
    // The corrections of -15 and 100 are still set but no longer matter: k is fixed at 0.01 and
    // the variance is its square.
    EXPECT_FLOAT_EQ(fixed.vA, 0.0001f);
    EXPECT_FLOAT_EQ(fixed.kB, 0.01f);
}

TEST_F(NoiseReductionTest, ZonesOutsideTheEstimatesPlanKeepTheRecordsChroma)
{
    // 1100 x 120 in the multizone mode: two zones. With values for one zone
    // only (the estimate planned a smaller picture), the second takes the
    // record's chroma, as with no values at all.
    engineOptions->autoNoiseMode = 1;
    noise.ChromaSubMethod = "PON";
    noise.Chroma = 30.0;
    const Picture original = noisy(*picture(1100, 120, gradientAt), 1200.f, 21);
    const Picture withRecord = copyOf(*original);
    reduce(*withRecord, nullptr, std::vector<float>(2, 30.f));
    const Picture withOne = copyOf(*original);
    // The array has a single entry and its length is passed along. The second zone's index has to
    // be checked against that length, or the call would read past the end of the array.
    reduce(*withOne, nullptr, std::vector<float>(1, 30.f));
    const Picture withNone = copyOf(*original);
    reduce(*withNone);
    // Exact equality, so the fallback must lead to the same chroma value and the same arithmetic,
    // not just to a similar picture.
    EXPECT_EQ(samples(*withOne), samples(*withRecord));
    EXPECT_EQ(samples(*withNone), samples(*withRecord));
    // Values that differ from the record do change the zone.
    const Picture other = copyOf(*original);
    reduce(*other, nullptr, std::vector<float>(2, 5.f));
    EXPECT_NE(samples(*other), samples(*withRecord));
}

TEST_F(NoiseReductionTest, TheMemoryLinesArePrintedWhateverTheVerboseFlag)
{
    engineOptions->verbose = false;
    noise.Luma = 30.0;
    const Picture image = noisy(*picture(30, 20, gradientAt), 500.f, 2);
    {
        const FftwLimit limit(1024);
        reduce(*image);
    }
    // Equality rather than a search: with the flag off nothing else may be printed, not even the
    // line with the time.
    EXPECT_EQ(printed, std::string(kRetryLine) + kFailedLine);

    engineOptions->autoNoiseMode = 1;
    noise.ChromaSubMethod = "PON";
    // The failed call left the picture as it was and the limit is lifted again, so this run starts
    // from the same noisy picture and needs no retry.
    reduce(*image);
    EXPECT_EQ(printed, kTiledLine);
}

TEST_F(NoiseReductionTest, AnUnknownTileSizeChoiceTilesLikeChoiceZero)
{
    engineOptions->autoNoiseMode = 1;
    engineOptions->noiseTileSizeChoice = 7;
    noise.ChromaSubMethod = "PON";
    noise.Chroma = 30.0;
    const Picture original = noisy(*picture(1100, 60, gradientAt), 1200.f, 5);
    const Picture unknown = copyOf(*original);
    reduce(*unknown);
    engineOptions->noiseTileSizeChoice = 0;
    const Picture zero = copyOf(*original);
    reduce(*zero);
    EXPECT_EQ(samples(*unknown), samples(*zero));
    // Guards against a false pass, where both runs leave the picture untouched and are equal for
    // that reason.
    EXPECT_NE(samples(*unknown), samples(*original));
}

TEST_F(NoiseReductionTest, SamplesThatAreNotNumbersLeaveTheRestOfThePicture)
{
    // The box means run left to right and top to bottom, so a NaN in the
    // last corner reaches no sample far before it.
    noise.Luma = 30.0;
    noise.Chroma = 20.0;
    const Picture image = noisy(*picture(700, 24, gradientAt), 600.f, 8);
    // Row 23 and column 699 are the last ones of the picture. The infinity sits a little before
    // them, at column 690.
    image->r(23, 699) = std::numeric_limits<float>::quiet_NaN();
    image->g(20, 690) = std::numeric_limits<float>::infinity();
    reduce(*image);
    for (int y = 0; y < 24; ++y) {
        // Columns 0 to 299 are checked in every row, also in the two rows that hold the bad
        // samples; the nearest of these is almost 400 columns away.
        for (int x = 0; x < 300; ++x) {
            ASSERT_TRUE(std::isfinite(image->r(y, x)) && std::isfinite(image->g(y, x)) && std::isfinite(image->b(y, x)))
                << x << ", " << y;
        }
    }
}

// Noise of sigma 12 on a 0 .. 255 scale: the interior comes out at about 4;
// the outermost rows and columns must come as close, whatever the parity.
TEST_F(NoiseReductionTest, BorderLinesComeCloserToTheCleanPictureLikeTheInterior)
{
    noise.Luma = 50.0;
    noise.LumaDetail = 20.0;
    noise.Chroma = 40.0;
    // One size with even sides and one with odd sides, as a border can be handled differently for
    // each.
    for (const auto& [w, h] : {std::pair{256, 192}, std::pair{255, 191}}) {
        const Picture clean = picture(w, h, gradientAt);
        // 65535 / 255 = 257 turns the sigma of 12 into 3084 on the picture's own scale; the errors
        // below are divided by the same number.
        const Picture image = noisy(*clean, 12.f * 257.f, 42);
        // reduce works in place, so the noisy picture is copied for the comparison with the errors
        // before.
        const Picture before = copyOf(*image);
        reduce(*image);
        // On a 0 .. 255 scale.
        const auto lineError = [&](const Imagefloat& a, int row, int column) {
            return picturetest::lineError(a, *clean, row, column) / 257.0;
        };
        // A line is named by its row or its column, with -1 for the one not used. The middle row
        // stands for the interior.
        const double inside = lineError(*image, h / 2, -1);
        using picturetest::Line;
        for (const Line line : {Line{"first row", 0, -1}, Line{"last row", h - 1, -1}, Line{"first column", -1, 0},
                                Line{"last column", -1, w - 1}, Line{"row before last", h - 2, -1},
                                Line{"column before last", -1, w - 2}}) {
            const double noisyError = lineError(*before, line.row, line.column);
            const double after = lineError(*image, line.row, line.column);
            EXPECT_LT(after, 1.5 * inside) << w << " x " << h << " " << line.name << ": " << noisyError << " -> "
                                           << after << ", inside " << inside;
            // The second bound is needed because the first is only relative: with an interior that
            // was hardly denoised, a poor border would still pass it.
            EXPECT_LT(after, 0.6 * noisyError) << w << " x " << h << " " << line.name;
        }
    }
}
