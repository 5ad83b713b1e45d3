// The tone equalizer of a spot: band gains, the smoothing of each
// regularization, the gain of a luminance against a plain sum of the twelve
// Gaussians, and the table and the direct paths on a picture.
#include <gtest/gtest.h>

#include <cmath>

#include "kxengine/core/iccstore.h"
#include "kxengine/engine/enginestartup.h"
#include "kxengine/local/spotworkingparameters.h"
#include "kxengine/local/toneequalizer.h"

using namespace kxengine;

namespace {

// The gain in double: the bands' Gaussians weighted by their gains over the
// same sum at 0 EV with unit gains.
double referenceGain(const ToneEqualizerGains& gains, double u)
{
    // NaN fails the comparison and takes the -18 branch together with zero and negative values.
    // Tiny positive values stop there too: log2(1e-7) is about -23.3.
    const double x = u > 0.0 ? std::max(std::log2(u), -18.0) : -18.0;
    double sum = 0.0;
    double norm = 0.0;
    for (int k = 0; k < kToneEqualizerBands; ++k) {
        // The centres run from -18 EV for band 0 to +4 EV for band 11. A band weighs 1 at its own
        // centre and exp(-1), about 0.37, at the next one.
        const double c = -18.0 + 2.0 * k;
        sum += std::exp(-(x - c) * (x - c) / 4.0) * gains[static_cast<std::size_t>(k)];
        // The norm is the sum of weights at 0 EV, whatever x is. Unit gains therefore give 1 at 0
        // EV but only about 0.78 at -18 EV (1.386 / 1.773), where there are no bands further down.
        norm += std::exp(-c * c / 4.0);
    }
    return sum / norm;
}

class ToneEqualizerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { initialiseEngine(); }
};

} // namespace

// Full settings are not symmetric. +100 means 3 EV (gain 8) in bands 0 to 6 and 2 EV (gain 4) in
// bands 8 to 11; -100 means -2 EV and -3 EV. Band 7 lies halfway in EV.
TEST_F(ToneEqualizerTest, BandGainsOfTheFiveSettings)
{
    const ToneEqualizerGains up = toneEqualizerBandGains({100, 100, 100, 100, 100});
    const ToneEqualizerGains down = toneEqualizerBandGains({-100, -100, -100, -100, -100});
    const double upExpected[] = {8, 8, 8, 8, 8, 8, 8, std::pow(2.0, 2.5), 4, 4, 4, 4};
    const double downExpected[] = {0.25, 0.25, 0.25, 0.25, 0.25, 0.25, 0.25, std::pow(2.0, -2.5), 0.125,
                                   0.125, 0.125, 0.125};
    for (int k = 0; k < kToneEqualizerBands; ++k) {
        EXPECT_NEAR(up[static_cast<std::size_t>(k)], upExpected[k], 1e-3 * upExpected[k]) << k;
        EXPECT_NEAR(down[static_cast<std::size_t>(k)], downExpected[k], 1e-3 * downExpected[k]) << k;
    }
    for (float g : toneEqualizerBandGains({0, 0, 0, 0, 0})) {
        EXPECT_NEAR(g, 1.f, 1e-6f);
    }
    // Each setting drives its own bands only.
    const ToneEqualizerGains second = toneEqualizerBandGains({0, 50, 0, 0, 0});
    // Half the setting is half the EV, not half the gain: 0.5 * 3 EV = 1.5 EV.
    EXPECT_NEAR(second[6], std::pow(2.f, 1.5f), 1e-3f);
    EXPECT_NEAR(second[5], 1.f, 1e-6f);
    EXPECT_NEAR(second[7], 1.f, 1e-6f);
}

// At scale 1 the radius is 5, less one for each negative step, and 0 from -5 down. A positive r
// adds a second stage whose epsilon fits 0.02 / (6 - r) with r held at 5: 1 gives 0.004, 3 gives
// 0.02 / 3, and 12 gives the same 0.02 as 5. The scale divides both radii, so 5 / 2 gives 3 and
// 350 / 4 gives 87; a scale of 0 or NaN counts as 1.
TEST_F(ToneEqualizerTest, SmoothingOfEachRegularization)
{
    struct Case {
        int r;
        double scale;
        int radius;
        float epsilon;
        bool second;
        int secondRadius;
        float secondEpsilon;
    };
    const Case cases[] = {
        {0, 1.0, 5, 0.014f, false, 0, 0.f},    {-2, 1.0, 3, 0.01f, false, 0, 0.f},
        {-4, 1.0, 1, 0.01f, false, 0, 0.f},    {-5, 1.0, 0, 0.f, false, 0, 0.f},
        {-9, 1.0, 0, 0.f, false, 0, 0.f},      {1, 1.0, 5, 0.014f, true, 350, 0.004f},
        {5, 1.0, 5, 0.014f, true, 350, 0.02f}, {12, 1.0, 5, 0.014f, true, 350, 0.02f},
        {0, 2.0, 3, 0.014f, false, 0, 0.f},    {3, 4.0, 1, 0.014f, true, 87, 0.02f / 3.f},
        {0, 0.0, 5, 0.014f, false, 0, 0.f},    {0, std::nan(""), 5, 0.014f, false, 0, 0.f},
    };
    for (const Case& c : cases) {
        const ToneEqualizerSmoothing s = toneEqualizerSmoothing(c.r, c.scale);
        EXPECT_EQ(s.radius, c.radius) << c.r << " at " << c.scale;
        EXPECT_NEAR(s.epsilon, c.epsilon, 1e-7f) << c.r;
        EXPECT_EQ(s.secondStage, c.second) << c.r;
        if (c.second) {
            EXPECT_EQ(s.secondRadius, c.secondRadius) << c.r;
            EXPECT_NEAR(s.secondEpsilon, c.secondEpsilon, 1e-7f) << c.r;
        }
    }
}

TEST_F(ToneEqualizerTest, GainOfALuminanceAgainstThePlainSum)
{
    const ToneEqualizerGains gains = toneEqualizerBandGains({40, -30, 60, -80, 25});
    // 1e-7 lies below 2^-18 and tests the floor; 16 is +4 EV, the centre of the last band.
    for (double u : {1e-7, 0.001, 0.01, 0.18, 0.5, 1.0, 3.0, 16.0}) {
        const double expected = referenceGain(gains, u);
        EXPECT_NEAR(toneEqualizerGain(gains, static_cast<float>(u)), expected, 2e-3 * expected) << u;
    }
    // Zero, negative and NaN read at -18 EV.
    const float deepest = toneEqualizerGain(gains, std::pow(2.f, -18.f));
    EXPECT_FLOAT_EQ(toneEqualizerGain(gains, 0.f), deepest);
    EXPECT_FLOAT_EQ(toneEqualizerGain(gains, -1.f), deepest);
    EXPECT_FLOAT_EQ(toneEqualizerGain(gains, std::nanf("")), deepest);
    // All settings 0: 1 at 0 EV.
    EXPECT_NEAR(toneEqualizerGain(toneEqualizerBandGains({0, 0, 0, 0, 0}), 1.f), 1.f, 1e-5f);
}

TEST_F(ToneEqualizerTest, PictureTakesTheGainOfEachPixelsLuminance)
{
    // Without smoothing each pixel's gain is read at its own luminance:
    // through the table up to 1, directly above (for its whole group of
    // four).
    constexpr int w = 11;
    constexpr int h = 3;
    array2D<float> R(w, h), G(w, h), B(w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // In the first row v rises from 2^-12 at column 0 to 2 at column 10, so the row
            // crosses the table's upper end at 1. Eleven columns leave three after two groups of
            // four.
            const float v = std::pow(2.f, -12.f + 1.3f * static_cast<float>(x)) * (1.f + 0.1f * y);
            R[y][x] = v;
            G[y][x] = 0.8f * v;
            B[y][x] = 0.6f * v;
        }
    }
    G[1][5] = 1.5f; // lifts its group of four above 1
    array2D<float> R0(R), G0(G), B0(B);
    SpotWorkingParameters lp;
    lp.toneEqualizerBands = {50, -40, 30, 20, -60};
    // -5 gives radius 0 and no second stage, so no neighbour influences a pixel's gain.
    lp.toneEqualizerRegularization = -5;
    toneEqualizer(R, G, B, lp, "sRGB", 1.0);

    const Matrix3x3& m = ICCStore::instance()->rgbToXyzMatrix("sRGB");
    const ToneEqualizerGains gains = toneEqualizerBandGains(lp.toneEqualizerBands);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const double Y = m[1][0] * R0[y][x] + m[1][1] * G0[y][x] + m[1][2] * B0[y][x];
            const double g = referenceGain(gains, Y);
            EXPECT_NEAR(R[y][x], R0[y][x] * g, 3e-3 * R0[y][x] * g) << x << "," << y;
            EXPECT_NEAR(B[y][x], B0[y][x] * g, 3e-3 * B0[y][x] * g) << x << "," << y;
        }
    }
}

TEST_F(ToneEqualizerTest, FlatPictureStaysFlatAndNeutralSettingsBarelyChangeIt)
{
    constexpr int w = 40;
    constexpr int h = 30;
    array2D<float> R(w, h), G(w, h), B(w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            R[y][x] = G[y][x] = B[y][x] = 0.3f;
        }
    }
    SpotWorkingParameters lp;
    // The second radius of 350 far exceeds the 40 x 30 picture, so this also shows that the
    // borders stay even.
    lp.toneEqualizerRegularization = 2; // both smoothing stages
    toneEqualizer(R, G, B, lp, "sRGB", 1.0);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            EXPECT_FLOAT_EQ(R[y][x], R[0][0]);
            EXPECT_FLOAT_EQ(G[y][x], G[0][0]);
        }
    }
    // Not exact, because the gain is normalised at 0 EV and the sum of the Gaussians varies
    // slightly between centres; 0.3 lies near -1.7 EV.
    EXPECT_NEAR(R[0][0], 0.3f, 0.3f * 0.02f);
}
