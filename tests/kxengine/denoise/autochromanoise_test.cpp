// The automatic chroma-noise estimate's measures: the gamma working curve,
// the statistics of one region (a noisy region against a clean one, the
// manual methods that measure nothing) and the refinement's tables.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <tuple>
#include <utility>

#include "kxengine/LUT.h"
#include "kxengine/core/engineoptions.h"
#include "kxengine/core/imagefloat.h"
#include "kxengine/denoise/tilenoisestats.h"
#include "kxengine/engine/enginestartup.h"
#include "kxengine/ops/imageops.h"
#include "kxengine/params/processingsettings.h"

using namespace kxengine;

namespace {

// Tests edit record to choose settings. measure() builds its ImageOps on that record at each call,
// so edits made between two calls take effect.
class AutoChromaNoiseTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { initialiseEngine(); }

    // A region of one colour with Gaussian noise of sigma in every channel,
    // and its every-second-pixel half.
    void region(float sigma, unsigned seed = 1)
    {
        // The generator is seeded again on each call, so two regions with the same seed and sigma
        // are identical.
        std::mt19937 rng(seed);
        std::normal_distribution<float> noise(0.f, sigma);
        tile = std::make_unique<Imagefloat>(120, 90);
        // Half the width and half the height of the tile; the two sizes must be changed together.
        half = std::make_unique<Imagefloat>(60, 45);
        for (int y = 0; y < 90; ++y) {
            for (int x = 0; x < 120; ++x) {
                tile->r(y, x) = 30000.f + noise(rng);
                tile->g(y, x) = 28000.f + noise(rng);
                tile->b(y, x) = 24000.f + noise(rng);
            }
        }
    }

    // Runs the two steps in their required order: prepareDenoiseGamma fills the curve and its
    // parameters, then the estimate reads them together with both pictures and writes its results
    // into the fields of s.
    TileNoiseStats measure()
    {
        ImageOps ops(&record);
        LUTf curve(65536, 0);
        float gamma = 0.f, threshold = 0.f, slope = 0.f;
        ops.prepareDenoiseGamma(record.noiseReduction, false, curve, gamma, threshold, slope);
        TileNoiseStats s;
        ops.estimateTileChromaNoise(tile.get(), half.get(), false, curve, gamma, threshold, slope,
                                    record.noiseReduction, 0.0, s.chromaSigma, s.directionCount, s.largestSigmaA,
                                    s.largestSigmaB, s.smallestSigmaA, s.smallestSigmaB, s.meanChroma,
                                    s.meanLightness, s.highChromaMean, s.lowChromaMean, s.lowChromaFraction);
        return s;
    }

    ProcessingSettings record;
    std::unique_ptr<Imagefloat> tile;
    std::unique_ptr<Imagefloat> half;
};

} // namespace

TEST_F(AutoChromaNoiseTest, GammaOfAStandardSourceIsRemapped)
{
    // With raw false the gamma is remapped, 1.7 to 0.9333 and 3.0 to 2.4, but 3.5 passes through.
    // With raw true 1.7 stays 1.7.
    ImageOps ops(&record);
    for (const auto& [given, raw, expected] : {std::tuple{1.7, false, 0.9333333f}, std::tuple{1.9, false, 1.f},
                                               std::tuple{3.0, false, 2.4f}, std::tuple{3.5, false, 3.5f},
                                               std::tuple{1.7, true, 1.7f}}) {
        NoiseReductionSettings s = record.noiseReduction;
        s.Gamma = given;
        LUTf curve(65536, 0);
        // The slope starts at -1 as a marker, so the check below can tell an untouched slope from
        // one that was written.
        float gamma = 0.f, threshold = 0.f, slope = -1.f;
        ops.prepareDenoiseGamma(s, raw, curve, gamma, threshold, slope);
        EXPECT_NEAR(gamma, expected, 2e-5f) << given;
        EXPECT_EQ(threshold, 0.001f);
        EXPECT_EQ(slope, -1.f) << "the slope is only written for RGB";
        // 0.25000381 is 16384 / 65535, and the curve's output scale tops out at 32768: with gamma
        // 1 the entry is about 8192.1. The gamma returned by the call is used, so its own rounding
        // does not count against the curve.
        EXPECT_NEAR(curve[16384.f], 32768.f * std::pow(0.25000381f, 1.f / gamma), 0.05f);
        EXPECT_EQ(curve[0.f], 0.f);
    }
}

TEST_F(AutoChromaNoiseTest, RgbCurveHasALinearToe)
{
    ImageOps ops(&record);
    NoiseReductionSettings s = record.noiseReduction;
    // Selecting RGB makes the call write the slope as well. Raw is true below, so the gamma of 3
    // is used without remapping.
    s.ColorSpace = "RGB";
    s.Gamma = 3.0;
    LUTf curve(65536, 0);
    float gamma = 0.f, threshold = 0.f, slope = 0.f;
    ops.prepareDenoiseGamma(s, true, curve, gamma, threshold, slope);
    // The toe meets the power curve at 0.001: the cube root of 0.001 is 0.1, and 0.1 / 0.001 gives
    // a slope of 100. On the table's scale that is index 65.5, so entry 30 lies on the line, at
    // about 1500, and entry 40000 on the power curve.
    EXPECT_NEAR(slope, std::pow(0.001, 1.0 / 3.0) / 0.001, 1e-3);
    EXPECT_NEAR(curve[30.f], 30.f * slope * 32768.f / 65535.f, 1e-3f);
    EXPECT_NEAR(curve[40000.f], 32768.f * std::pow(40000.f / 65535.f, 1.f / 3.f), 0.05f);
}

TEST_F(AutoChromaNoiseTest, NoisyRegionMeasuresMoreThanACleanOne)
{
    region(0.f);
    const TileNoiseStats clean = measure();
    // Replaces both pictures with the same colour at a higher sigma, so the noise is the only
    // difference between the two measurements.
    region(600.f);
    const TileNoiseStats noisy = measure();
    EXPECT_EQ(noisy.directionCount, 15);
    EXPECT_EQ(clean.directionCount, 15);
    // The floor of 1 keeps the bound meaningful when the clean sigma is close to zero; without it
    // almost any noisy result would pass.
    EXPECT_GT(noisy.chromaSigma, 10.f * std::max(clean.chromaSigma, 1.f));
    EXPECT_GE(noisy.largestSigmaA, noisy.smallestSigmaA);
    EXPECT_GE(noisy.largestSigmaB, noisy.smallestSigmaB);
    // The colour statistics come from the tile's own samples: a pale warm
    // colour, lightness about L* 72.
    EXPECT_NEAR(noisy.meanLightness, clean.meanLightness, 0.02f * clean.meanLightness);
    // Lightness is stored at 327.68 units per L*, so these limits are about 21299 and 26214.
    EXPECT_GT(clean.meanLightness, 327.68f * 65.f);
    EXPECT_LT(clean.meanLightness, 327.68f * 80.f);
    EXPECT_GE(clean.meanChroma, 100.f);
    EXPECT_NEAR(clean.lowChromaFraction, 1.f, 1e-6f) << "hue in (0, 1.6), chroma below 10000";
    EXPECT_EQ(clean.highChromaMean, 0.f);
}

TEST_F(AutoChromaNoiseTest, ManualMethodsMeasureNothing)
{
    region(600.f);
    // The options are shared by the whole process. They are copied here and put back after the
    // loop; the checks inside are EXPECT, so a failed one still reaches the restore.
    const EngineOptions saved = *engineOptions;
    // Mode 0 follows ChromaMethod and mode 1 follows ChromaSubMethod. In each case the other
    // setting is left on automatic, so only the one that the mode reads can stop the measurement.
    for (const auto& [mode, method, subMethod] : {std::tuple{0, "MANU", "AUT"}, std::tuple{1, "AUTO", "MAN"}}) {
        engineOptions->autoNoiseMode = mode;
        record.noiseReduction.ChromaMethod = method;
        record.noiseReduction.ChromaSubMethod = subMethod;
        const TileNoiseStats s = measure();
        EXPECT_EQ(s.directionCount, 0);
        EXPECT_EQ(s.chromaSigma, 0.f);
        EXPECT_EQ(s.meanLightness, 0.f);
    }
    *engineOptions = saved;
}

TEST_F(AutoChromaNoiseTest, RefinementCompressesAbove300)
{
    ImageOps ops(&record);
    // n = 15 and the largest sigma equal to the sigma leave it as it is;
    // mean chroma 4000 and lightness 10000 take no factor.
    for (const auto& [sigma, expected] : {std::pair{300.f, 300.f}, std::pair{400.f, 371.4287f}}) {
        // Sigma is both input and output, so each case needs a fresh variable. For 400, the 100
        // above 300 shrinks to about 71.43, giving 371.43.
        float c = sigma, delta = 0.f;
        ops.refineAutoChromaNoise(c, delta, 15, 0, sigma, 10000.f, 4000.f, 1, 0, 0.f, 0.f, 0.f);
        EXPECT_NEAR(c, expected, 1e-3f);
    }
    // With a non-zero scale mode no compression.
    float c = 400.f, delta = 0.f;
    ops.refineAutoChromaNoise(c, delta, 15, 1, 400.f, 10000.f, 4000.f, 1, 0, 0.f, 0.f, 0.f);
    EXPECT_NEAR(c, 400.f, 1e-3f);
}

TEST_F(AutoChromaNoiseTest, RefinementDampsTheDelta)
{
    ImageOps ops(&record);
    float c = 200.f, delta = 0.f;
    // c = (15 * 200 - 1600) / 14 = 100; plan 1, lightness 4000: x1.1; chroma
    // 4000: none; D = 1600 - 110 = 1490 >= 400 -> 280 (mode 0), 200 (mode 1);
    // then x1.2 twice.
    ops.refineAutoChromaNoise(c, delta, 15, 0, 1600.f, 4000.f, 4000.f, 1, 0, 0.f, 0.f, 0.f);
    EXPECT_NEAR(c, 110.f, 1e-3f);
    EXPECT_NEAR(delta, 280.f * 1.44f, 1e-3f);
    // Only c is reset between the calls. The delta keeps its last result, so the next expectation
    // also shows that the call does not build on the old delta.
    c = 200.f;
    ops.refineAutoChromaNoise(c, delta, 15, 0, 1600.f, 4000.f, 4000.f, 2, 1, 0.f, 0.f, 0.f);
    // Plan 2: lightness < 5000 gives x1.2; D -> 200, then x1.4 twice.
    EXPECT_NEAR(c, 120.f, 1e-3f);
    // Here c is 100 * 1.2 = 120 and the difference is 1480, still above the step at 400, so the
    // base is 200 and the result 392.
    EXPECT_NEAR(delta, 200.f * 1.96f, 1e-3f);
    // A refine mode of 3: the delta stays (L - c) k, no further factor.
    c = 200.f;
    ops.refineAutoChromaNoise(c, delta, 15, 0, 1600.f, 4000.f, 4000.f, 1, 3, 0.f, 0.f, 0.f);
    EXPECT_NEAR(delta, 1600.f - 110.f, 1e-3f);
}

TEST_F(AutoChromaNoiseTest, RefinementByColour)
{
    ImageOps ops(&record);
    // Sigma 70 and largest 70 stay 70 before the colour factors.
    struct Case {
        float meanChroma;
        float meanLightness;
        int plan;
        float factor;
    };
    // Chroma 4000 and lightness 10000 are neutral, so most rows vary one of them and test a single
    // factor. The row with both at 2000 shows that factors multiply: 70 * 1.5 * 1.2 = 126. Plan 7
    // has no factors. All results stay below 300, where compression would begin.
    for (const Case k : {Case{12000.f, 10000.f, 1, 0.8f}, Case{12000.f, 10000.f, 2, 0.7f},
                         Case{8000.f, 10000.f, 1, 0.9f}, Case{2000.f, 10000.f, 1, 1.5f},
                         Case{2000.f, 10000.f, 2, 1.2f}, Case{4000.f, 2000.f, 2, 1.3f},
                         Case{4000.f, 3000.f, 1, 1.1f}, Case{4000.f, 25000.f, 1, 0.9f},
                         Case{2000.f, 2000.f, 1, 1.5f * 1.2f}, Case{4000.f, 10000.f, 7, 1.f}}) {
        float c = 70.f, delta = 0.f;
        ops.refineAutoChromaNoise(c, delta, 15, 0, 70.f, k.meanLightness, k.meanChroma, k.plan, 0, 0.f, 0.f, 0.f);
        EXPECT_NEAR(c, 70.f * k.factor, 1e-3f) << k.meanChroma << " " << k.meanLightness << " plan " << k.plan;
    }
    // Saturated regions with few pale pixels: x 0.45 first.
    float c = 70.f, delta = 0.f;
    // Mean chroma and lightness are neutral again, so the 0.45 is the only factor: 70 becomes
    // 31.5.
    ops.refineAutoChromaNoise(c, delta, 15, 0, 70.f, 10000.f, 4000.f, 1, 0, 6000.f, 0.f, 0.2f);
    EXPECT_NEAR(c, 70.f * 0.45f, 1e-3f);
}

TEST_F(AutoChromaNoiseTest, ASingleDirectionIsNotDividedByZero)
{
    ImageOps ops(&record);
    float c = 90.f, delta = 0.f;
    // With n = 1 the step (n * c - largest) / (n - 1) would divide by zero, so c must come back as
    // it went in.
    ops.refineAutoChromaNoise(c, delta, 1, 0, 150.f, 10000.f, 4000.f, 1, 0, 0.f, 0.f, 0.f);
    EXPECT_TRUE(std::isfinite(c));
    EXPECT_NEAR(c, 90.f, 1e-4f);
}
