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
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "kxengine/core/engineoptions.h"
#include "kxengine/core/fftwplans.h"
#include "kxengine/core/imagefloat.h"
#include "kxengine/curves/lookupcurves.h"
#include "kxengine/denoise/noisereductionpass.h"
#include "kxengine/engine/enginestartup.h"
#include "kxengine/ops/imageops.h"
#include "kxengine/params/processingsettings.h"

using namespace kxengine;

namespace {

// Restores the engine options a test changes.
class OptionsGuard {
public:
    OptionsGuard() : saved(*engineOptions) {}
    ~OptionsGuard() { *engineOptions = saved; }

private:
    EngineOptions saved;
};

// Lets the DCT buffers fail above a size, for one test.
class FftwLimit {
public:
    explicit FftwLimit(std::size_t bytes) : saved(FftwFloatBuffer::sizeLimit()) { FftwFloatBuffer::setSizeLimit(bytes); }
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
    auto to = std::make_unique<Imagefloat>();
    from.copyData(to.get());
    return to;
}

std::vector<float> samples(const Imagefloat& image)
{
    std::vector<float> out;
    for (int y = 0; y < image.getHeight(); ++y) {
        for (int x = 0; x < image.getWidth(); ++x) {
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
        return Pixel{clean.r(y, x) + noise(random), clean.g(y, x) + noise(random), clean.b(y, x) + noise(random)};
    });
}

class NoiseReductionTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { initialiseEngine(); }

    NoiseReductionTest()
    {
        noise = record.noiseReduction;
        noise.Enabled = true;
    }

    // One call on image in place, its standard output kept in printed.
    // tileChroma: the chroma of each zone of the multizone mode, with no
    // red/green or blue/yellow correction.
    void reduce(Imagefloat& image, Imagefloat* destination = nullptr, std::vector<float> tileChroma = {})
    {
        ImageOps ops(&record);
        std::vector<float> corrections(tileChroma.size(), 0.f);
        testing::internal::CaptureStdout();
        float* chroma = tileChroma.empty() ? nullptr : tileChroma.data();
        float* correction = tileChroma.empty() ? nullptr : corrections.data();
        ops.reduceNoise(mode, &image, destination ? destination : &image, nullptr, chroma, correction, correction,
                        tileChroma.size(), false, noise, 0.0, lumaCurve, chromaCurve, residual, residualHigh);
        printed = testing::internal::GetCapturedStdout();
        failed = ops.noiseReductionFailed;
    }

    ProcessingSettings record;
    NoiseReductionSettings noise;
    NoiseCurve lumaCurve;
    NoiseCurve chromaCurve;
    int mode = 2;
    float residual = -1.f;
    float residualHigh = -1.f;
    std::string printed;
    bool failed = false;
    OptionsGuard options;
};

const char* const kTiledLine = "Tiled denoise processing caused by Automatic Multizone mode\n";
const char* const kRetryLine =
    "1st denoise pass failed due to insufficient memory, starting 2nd (tiled) pass now...\n";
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
    const Picture image = picture(11, 8, [&](int, int) { return Pixel{any(random), any(random), any(random)}; });
    const Picture original = copyOf(*image);
    reduce(*image);
    EXPECT_TRUE(contains(printed, "Denoise performed in "));
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 11; ++x) {
            if (y == 0 || x == 0 || y == 7 || x == 10) {
                EXPECT_EQ(image->g(y, x), original->g(y, x));
                continue;
            }
            std::vector<float> window;
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    window.push_back(original->g(y + dy, x + dx));
                }
            }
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
    EXPECT_GE(residualHigh, residual);
}

TEST_F(NoiseReductionTest, AFlatPictureStaysFlatAcrossTileSeams)
{
    noise.Luma = 30.0;
    noise.Chroma = 20.0;
    const Pixel flat{31000.f, 26000.f, 21000.f};
    const Picture whole = picture(1000, 900, [&](int, int) { return flat; });
    reduce(*whole);
    ASSERT_FALSE(contains(printed, kTiledLine));

    // 2 x 2 tiles of 768 with an overlap of 96, every zone with the
    // record's chroma.
    engineOptions->autoNoiseMode = 1;
    engineOptions->noiseTileSizeChoice = 1;
    noise.ChromaSubMethod = "PON";
    const Picture tiled = picture(1000, 900, [&](int, int) { return flat; });
    reduce(*tiled, nullptr, std::vector<float>(4, 20.f));
    EXPECT_TRUE(contains(printed, kTiledLine));
    const std::vector<float> a = samples(*whole);
    const std::vector<float> b = samples(*tiled);
    float largest = 0.f;
    for (std::size_t i = 0; i < a.size(); ++i) {
        largest = std::max(largest, std::fabs(a[i] - b[i]));
    }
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
            ASSERT_NEAR(v, grey, 0.002f * grey) << grey;
        }
    }
}

TEST(TileBlendWeights, OverlappingTilesAddUpToOne)
{
    for (const int extent : {1025, 1300, 4000}) {
        int tiles = 0, down = 0, size = 0, height = 0, step = 0, stepDown = 0;
        ImageOps::planDenoiseTiles(1024, 128, 2, extent, 10, tiles, down, size, height, step, stepDown);
        std::vector<double> total(static_cast<std::size_t>(extent), 0.0);
        for (int x0 = 0; x0 < extent; x0 += step) {
            const int length = std::min(x0 + size, extent) - x0;
            const std::vector<float> w = tileBlendWeights(length, 128, x0 > 0, x0 + length < extent, 1.f);
            ASSERT_EQ(w.size(), static_cast<std::size_t>(length) + 1);
            for (int i = 0; i < length; ++i) {
                total[static_cast<std::size_t>(x0 + i)] += w[static_cast<std::size_t>(i)];
            }
        }
        for (int x = 0; x < extent; ++x) {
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
        const FftwLimit limit(1024);
        reduce(*image);
    }
    EXPECT_TRUE(contains(printed, kRetryLine));
    EXPECT_TRUE(contains(printed, kFailedLine));
    EXPECT_LT(printed.find(kRetryLine), printed.find(kFailedLine));
    EXPECT_TRUE(failed);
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
    EXPECT_GT(psnr(*tiled, *whole), 45.0) << "the tiles give nearly the whole picture's result";
}
