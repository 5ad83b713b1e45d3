// The exposure core of a spot and its chroma compensation: the choice of
// variant and what it writes back into the settings, the Laplacian
// threshold, both variants against a plain reference of their formulas, the
// whole area written, and the compensation's gain and factor.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "kxengine/core/labplanes.h"
#include "kxengine/local/spotexposure.h"
#include "kxengine/local/spotexposurechroma.h"
#include "kxengine/local/spotexposurecore.h"
#include "kxengine/local/spotworkingparameters.h"

using namespace kxengine;

namespace {

// A highlight table of one constant gain, a shadow table of 1 and a tone
// table that gives back its index: the core's output is then gain x L below
// the tables' end.
struct Tables {
    LUTf highlight{65536};
    LUTf shadow{65536};
    LUTf tone{65536};
    explicit Tables(float gain)
    {
        for (int i = 0; i < 65536; ++i) {
            highlight[i] = gain;
            shadow[i] = 1.f;
            tone[i] = static_cast<float>(i);
        }
    }
};

// The compressed gain, written out in double from the formula.
double referenceCompressedGain(double gainBefore, double F, double threshold, double x)
{
    const double Gmax = gainBefore > 1.0 ? 65536.0 / gainBefore : 65536.0;
    const double h = 65536.0 - (0.1 + threshold / 200.0 * Gmax);
    double i = h - 65536.0 + x;
    if (i == 0.0) {
        i = 1e-6;
    }
    double j = gainBefore * i / h * F;
    if (j <= -1.0) {
        j = -0.999999;
    }
    return h / (F * i) * std::log(1.0 + j);
}

LabPlanes filled(int w, int h, float L)
{
    LabPlanes lab(w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            lab.L[y][x] = L;
            lab.a[y][x] = 1000.f;
            lab.b[y][x] = -500.f;
        }
    }
    return lab;
}

} // namespace

TEST(SpotExposureCore, VariantChoiceAndTheSettingsItLeaves)
{
    struct Case {
        float laplacian, linear, compensation;
        ExposureCoreVariant variant;
        float linearAfter, compensationAfter;
    };
    const Case cases[] = {
        {0.f, 0.05f, 0.f, ExposureCoreVariant::Standard, 0.f, 0.f},
        {0.05f, 0.05f, 0.f, ExposureCoreVariant::Standard, 0.05f, 0.001f},
        {0.5f, 0.05f, 0.f, ExposureCoreVariant::Linear, 0.05f, 0.001f},
        {0.5f, 0.05f, 1.f, ExposureCoreVariant::Linear, 0.05f, 1.f},
        {0.5f, 0.f, 0.f, ExposureCoreVariant::Standard, 0.f, 0.f},
        {0.5f, -0.2f, 1.f, ExposureCoreVariant::Standard, -0.2f, 1.f},
    };
    for (const Case& c : cases) {
        SpotWorkingParameters lp;
        lp.exposureLaplacian = c.laplacian;
        lp.exposureLinear = c.linear;
        lp.exposureCompensation = c.compensation;
        EXPECT_EQ(chooseExposureCoreVariant(lp), c.variant) << c.laplacian << " " << c.linear;
        EXPECT_EQ(lp.exposureLinear, c.linearAfter);
        EXPECT_EQ(lp.exposureCompensation, c.compensationAfter);
    }
}

TEST(SpotExposureCore, LaplacianThresholdOfTheSensitivity)
{
    const std::pair<int, float> cases[] = {{60, 200.f}, {10, 600.f}, {75, 100.f}, {20, 600.f},
                                           {70, 100.f}, {0, 600.f},  {100, 100.f}, {45, 350.f}};
    for (const auto& [sensitivity, tau] : cases) {
        EXPECT_EQ(exposureLaplacianThreshold(sensitivity), tau) << sensitivity;
    }
}

TEST(SpotExposureCore, CompressedGainMatchesItsFormulaAndStaysFinite)
{
    for (float gainBefore : {0.5f, 1.f, 2.f, 8.f}) {
        for (float F : {0.2f, 1.f, 3.f}) {
            for (float threshold : {0.f, 30.f, 100.f}) {
                for (float x : {65535.f, 70000.f, 120000.f}) {
                    const double expected = referenceCompressedGain(gainBefore, F, threshold, x);
                    EXPECT_NEAR(compressedHighlightGain(gainBefore, F, threshold, x), expected,
                                1e-4 * std::abs(expected) + 1e-6);
                }
            }
        }
    }
    // Thresholds far past the range and an i of exactly 0 give finite gains.
    for (float threshold : {199.f, 200.f, 400.f, 1e6f}) {
        for (float x : {65535.f, 65535.5f, 1e6f}) {
            EXPECT_TRUE(std::isfinite(compressedHighlightGain(1.f, 1.f, threshold, x))) << threshold << " " << x;
        }
    }
    EXPECT_TRUE(std::isfinite(compressedHighlightGain(1.f, 1.f, 0.f, 65536.1f)));
}

TEST(SpotExposureCore, LinearVariantLiftsBlackMostAndMatchesTheStandardAboveMidScale)
{
    SpotWorkingParameters lp;
    lp.exposureLaplacian = 0.5f;
    lp.exposureLinear = 0.4f;
    lp.exposureCompensation = 1.f;
    lp.exposureHighlightCompression = 50;
    lp.exposureHighlightThreshold = 30;
    const Tables tables(2.f);
    const float samples[] = {0.f, 1000.f, 16384.f, 32767.f, 32768.f, 40000.f, 60000.f};
    const int n = sizeof samples / sizeof samples[0];
    LabPlanes input(n, 1);
    for (int x = 0; x < n; ++x) {
        input.L[0][x] = samples[x];
    }
    LabPlanes output(input);
    exposureSpotCore(lp, 1, n, 1, n, input, output, tables.highlight, tables.shadow, tables.tone, 0.f, 50.f, 0.f);
    for (int x = 0; x < n; ++x) {
        const double t = samples[x];
        const double v = (1.0 - std::min(std::max(t / 32768.0, 0.0), 1.0)) * 0.4;
        const double G0 = std::pow(2.0, 1.0 + v);
        const double F = 0.5 * (1.0 + v + 1.0);
        const double g = 2.0 * t < 65535.0 ? 2.0 : referenceCompressedGain(G0, F, 30.0, 2.0 * t);
        const double expected = g * std::pow(2.0, v) * t;
        EXPECT_NEAR(output.L[0][x], expected, 1e-4 * expected + 1e-3) << t;
    }
    // At black the extra exposure is the whole linear amount.
    EXPECT_NEAR(output.L[0][1] / 1000.f, 2.f * std::pow(2.f, 0.4f * (1.f - 1000.f / 32768.f)), 1e-4);

    // Above mid-scale v is 0: the standard formula (its Poisson step left
    // out by the inverse flag) gives the same lightness.
    SpotWorkingParameters standard = lp;
    standard.exposureLaplacian = 0.f;
    standard.exposureInverse = true;
    LabPlanes plain(input);
    exposureSpotCore(standard, 1, n, 1, n, input, plain, tables.highlight, tables.shadow, tables.tone, 0.f, 50.f,
                     0.f);
    for (int x = 4; x < n; ++x) {
        EXPECT_FLOAT_EQ(plain.L[0][x], output.L[0][x]) << samples[x];
    }
}

TEST(SpotExposureCore, LinearVariantOfTheInverseToolWritesNothing)
{
    SpotWorkingParameters lp;
    lp.exposureLaplacian = 0.5f;
    lp.exposureLinear = 0.3f;
    lp.exposureCompensation = 1.f;
    lp.exposureInverse = true;
    const Tables tables(2.f);
    LabPlanes input = filled(6, 5, 12000.f);
    LabPlanes output = filled(6, 5, 777.f);
    exposureSpotCore(lp, 5, 6, 5, 6, input, output, tables.highlight, tables.shadow, tables.tone, 0.f, 50.f, 0.f);
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 6; ++x) {
            EXPECT_EQ(output.L[y][x], 777.f);
        }
    }
}

TEST(SpotExposureCore, WithoutCompressionTheHighlightsTakeThePlainGain)
{
    SpotWorkingParameters lp;
    lp.exposureCompensation = 0.5f;
    lp.exposureHighlightCompression = 0;
    lp.exposureInverse = true;
    const Tables tables(std::pow(2.f, 0.5f));
    LabPlanes input = filled(3, 2, 40000.f);
    LabPlanes output(input);
    exposureSpotCore(lp, 2, 3, 2, 3, input, output, tables.highlight, tables.shadow, tables.tone, 0.f, 50.f, 0.f);
    EXPECT_NEAR(output.L[1][2], 40000.f * std::pow(2.f, 0.5f), 0.05f);
}

TEST(SpotExposureCore, StandardVariantWritesTheWholeAreaBeyondTheTransformArea)
{
    // A flat area: the rebuilt lightness is the lightness itself, so every
    // pixel, inside the transform area or past it, takes the gain.
    SpotWorkingParameters lp;
    lp.exposureCompensation = 1.f;
    lp.exposureSensitivity = 60;
    const Tables tables(2.f);
    LabPlanes input = filled(12, 10, 9000.f);
    LabPlanes output = filled(12, 10, std::numeric_limits<float>::quiet_NaN());
    exposureSpotCore(lp, 10, 12, 8, 9, input, output, tables.highlight, tables.shadow, tables.tone, 0.f, 50.f, 0.f);
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 12; ++x) {
            EXPECT_NEAR(output.L[y][x], 18000.f, 2.f) << x << "," << y;
            EXPECT_EQ(output.a[y][x], 1000.f) << "only the lightness is written";
        }
    }
}

TEST(SpotExposureChroma, GainOfTheCompensationAmount)
{
    const std::pair<float, float> cases[] = {{-1.f, -1.98f}, {2.f, 2.8f}, {0.f, 0.f}, {1000.f, 140.f}, {-50.f, -99.f}};
    for (const auto& [c, g] : cases) {
        EXPECT_NEAR(exposureChromaGain(c), g, 1e-4f) << c;
    }
}

TEST(SpotExposureChroma, FactorFollowsTheChangeOfLightnessAndNeverInvertsTheHue)
{
    // Unchanged lightness keeps the colour whatever the gain (the form
    // L'/L x g + 1 would turn a and b over at c = -1).
    for (float g : {-1.98f, 0.f, 2.8f, 140.f}) {
        EXPECT_FLOAT_EQ(exposureChromaFactor(g, 12000.f, 12000.f), 1.f) << g;
    }
    EXPECT_NEAR(exposureChromaFactor(2.8f, 10000.f, 15000.f), 1.f + 2.8f * 0.5f, 1e-5f);
    EXPECT_NEAR(exposureChromaFactor(-1.98f, 10000.f, 12000.f), 1.f - 1.98f * 0.2f, 1e-5f);
    EXPECT_EQ(exposureChromaFactor(-1.98f, 10000.f, 20000.f), 0.f);
    // A black pixel before: finite, and no change for an unchanged black.
    EXPECT_TRUE(std::isfinite(exposureChromaFactor(2.8f, 0.f, 500.f)));
    EXPECT_FLOAT_EQ(exposureChromaFactor(2.8f, 0.f, 0.f), 1.f);

    LabPlanes base = filled(4, 3, 10000.f);
    LabPlanes result = filled(4, 3, 15000.f);
    result.L[0][0] = 10000.f;
    compensateExposureChroma(2.f, base, result, 4, 3);
    EXPECT_FLOAT_EQ(result.a[0][0], 1000.f);
    EXPECT_NEAR(result.a[2][3], 1000.f * 2.4f, 0.01f);
    EXPECT_NEAR(result.b[2][3], -500.f * 2.4f, 0.01f);
}

TEST(SpotExposureMedian, KernelOfTheModeBlackAndBoost)
{
    struct Case {
        const char* mode;
        int black;
        float linear;
        int kernel;
    };
    const Case cases[] = {
        {"med", -12000, 0.05f, 0},    {"medhi", -12000, 0.05f, 1},  {"medhi", -16000, 0.05f, 2},
        {"medhi", -18000, 0.05f, 3},  {"med", -40000, 0.05f, 2},    {"none", -30000, 0.05f, -1},
        {"medhi", -100, 0.05f, -1},   {"medhi", -30000, 0.01f, -1}, {"medhi", -101, 0.02f, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(exposureMedianKernel(c.mode, c.black, c.linear), c.kernel) << c.mode << " " << c.black;
    }
}
