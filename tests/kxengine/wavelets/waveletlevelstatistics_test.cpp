/*
 * Checks the path from wavelet coefficients to per-level responses. Means by sign are taken first,
 * since the deviations need them; mean and deviation then give ten thresholds, which split
 * magnitudes into eleven response bands, read either as steps or through an interpolated table.
 * LevelPosition maps a magnitude to 0..1 from the mean, deviation and maximum. Apart from the
 * first test, each stage gets fixed inputs, so a failure points to one stage.
 */
#include "kxengine/wavelets/waveletlevelstatistics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace kxengine;

TEST(CoefficientStatistics, OnlySignificantCoefficientsCount)
{
    // -32.7 exactly counts in the deviations but not in the means.
    const std::vector<float> v = {40.f, 60.f, -50.f, -32.7f, 10.f, -20.f, 32.7f};
    float meanPositive, meanNegative, maximum, minimum;
    coefficientMeansBySign(v.data(), static_cast<int>(v.size()), meanPositive, meanNegative, maximum, minimum);
    // The positive side does include 32.7 itself, unlike the negative side: 132.7 / 3 is about
    // 44.23.
    EXPECT_NEAR(meanPositive, (40.0 + 60.0 + 32.7) / 3.0, 1e-4);
    EXPECT_FLOAT_EQ(meanNegative, -50.f);
    EXPECT_FLOAT_EQ(maximum, 60.f);
    EXPECT_FLOAT_EQ(minimum, -50.f);
    float sigmaPositive, sigmaNegative;
    coefficientSigmasBySign(v.data(), static_cast<int>(v.size()), meanPositive, meanNegative, sigmaPositive,
                            sigmaNegative);
    // Uses the returned mean, as the function does, so rounding in the mean does not count as an
    // error of the deviation. The divisor is the full count, 3, not 3 - 1.
    const double m = meanPositive;
    const double sp = std::sqrt(((40 - m) * (40 - m) + (60 - m) * (60 - m) + (32.7 - m) * (32.7 - m)) / 3.0);
    EXPECT_NEAR(sigmaPositive, sp, 1e-3);
    // Negatives of the deviation: -50 and -32.7 around the mean -50.
    EXPECT_NEAR(sigmaNegative, std::sqrt((0.0 + 17.3 * 17.3) / 2.0), 1e-3);

    // All four lie below the cut in size. The output variables still hold the results above, so
    // zeros prove that they are written even when nothing counts, with no 0 / 0.
    const std::vector<float> small = {1.f, -30.f, 32.6f, -0.5f};
    coefficientMeansBySign(small.data(), 4, meanPositive, meanNegative, maximum, minimum);
    coefficientSigmasBySign(small.data(), 4, meanPositive, meanNegative, sigmaPositive, sigmaNegative);
    for (float x : {meanPositive, meanNegative, maximum, minimum, sigmaPositive, sigmaNegative}) {
        EXPECT_EQ(x, 0.f);
    }
}

TEST(LevelThresholds, SpreadAtOrBelowOneAndAbove)
{
    const float mean[1] = {100.f};
    const float sigma[1] = {40.f};
    float t[10];
    // The return value is the last threshold, t[9].
    EXPECT_FLOAT_EQ(levelThresholdsFromStatistics(0, mean, sigma, t, 1.f, 1.f), 200.f);
    // In deviations from the mean these are -1, -0.5, -0.2, 0, 0.5, 1, 1.2, 1.5, 2 and 2.5; for
    // example 100 + 2.5 x 40 = 200.
    const float expected[10] = {60.f, 80.f, 92.f, 100.f, 120.f, 140.f, 148.f, 160.f, 180.f, 200.f};
    for (int k = 0; k < 10; ++k) {
        EXPECT_FLOAT_EQ(t[k], expected[k]) << k;
    }
    // With 3 as the fifth argument the lowest three thresholds become the mean over 6, 4 and 2, in
    // place of 60, 80 and 92.
    levelThresholdsFromStatistics(0, mean, sigma, t, 3.f, 1.f);
    EXPECT_FLOAT_EQ(t[0], 100.f / 6.f);
    EXPECT_FLOAT_EQ(t[1], 25.f);
    EXPECT_FLOAT_EQ(t[2], 50.f);
    // No significant coefficient: everything starts at 0.
    const float zero[1] = {0.f};
    levelThresholdsFromStatistics(0, zero, zero, t, 1.f, 1.f);
    EXPECT_EQ(t[0], 0.f);
    EXPECT_EQ(t[9], 0.f);
}

TEST(StepResponse, BandsOfTheEdgeAttenuation)
{
    const float t[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    struct Case {
        float m, expected;
    };
    // The response is constant inside a band: 5.5 lies between t[4] = 5 and t[5] = 6 and gives
    // 0.8. Below t[0] the first value applies, above t[9] the last.
    for (const Case c : {Case{0.5f, 0.05f}, Case{1.5f, 0.2f}, Case{2.5f, 0.7f}, Case{4.5f, 1.f}, Case{5.5f, 0.8f},
                         Case{9.5f, 0.1f}, Case{11.f, 0.f}}) {
        EXPECT_FLOAT_EQ(stepResponse(c.m, t, kEdgeAttenuation), c.expected) << c.m;
    }
    // The two attenuation sets differ above the top threshold: this one keeps 0.01 where the edge
    // set gives 0.
    EXPECT_FLOAT_EQ(stepResponse(11.f, t, kBalanceAttenuation), 0.01f);
}

TEST(LevelResponseTable, PiecewiseLinearThroughTheThresholds)
{
    const float y[11] = {0.05f, 0.2f, 0.7f, 1.f, 1.f, 0.8f, 0.6f, 0.4f, 0.2f, 0.1f, 0.f};
    const float t[10] = {10.f, 20.f, 30.f, 40.f, 50.f, 60.f, 70.f, 80.f, 90.f, 99.5f};
    float inverseStep = 0.f;
    const LUTf table = buildLevelResponseTable(y, t, inverseStep);
    EXPECT_FLOAT_EQ(inverseStep, 1.f); // top 100, step 1
    // Each y[k] is reached exactly at t[k], with straight lines between: x = 15 gives 0.05 + 0.15
    // x 5 / 10 = 0.125. Below t[0] the value stays y[0].
    const auto reference = [&](float x) {
        if (x < t[0]) {
            return y[0];
        }
        for (int k = 1; k < 10; ++k) {
            if (x <= t[k]) {
                return y[k - 1] + (y[k] - y[k - 1]) * (x - t[k - 1]) / (t[k] - t[k - 1]);
            }
        }
        return y[10];
    };
    for (int i = 0; i < 100; ++i) {
        EXPECT_NEAR(table[i], reference(static_cast<float>(i)), 1e-5f) << i;
    }
}

TEST(LevelResponseTable, TopRoundsUpAndAnEmptyLevelStaysInside)
{
    const float y[11] = {0.05f, 0.2f, 0.7f, 1.f, 1.f, 0.8f, 0.6f, 0.4f, 0.2f, 0.1f, 0.01f};
    const float t[10] = {1.f, 2.f, 3.f, 4.f, 5.f, 6.f, 7.f, 8.f, 9.f, 12.3f};
    float inverseStep = 0.f;
    buildLevelResponseTable(y, t, inverseStep);
    // The top threshold 12.3 rounds up to 13, and a hundredth of that is the step, 0.13.
    EXPECT_NEAR(inverseStep, 1.f / 0.13f, 1e-4f);

    // All thresholds at 0 make the step 0 and its inverse infinite, yet the table must still be
    // readable.
    const float zero[10] = {};
    const LUTf empty = buildLevelResponseTable(y, zero, inverseStep);
    EXPECT_TRUE(std::isinf(inverseStep));
    for (int k = 0; k < 9; ++k) {
        EXPECT_FLOAT_EQ(empty[k], y[k + 1]);
    }
    // The tail is 0, not y[10], which is 0.01 here.
    EXPECT_EQ(empty[50], 0.f);
    // 0 x inf reads entry 0, any other coefficient the last entry.
    EXPECT_FLOAT_EQ(empty[0.f * inverseStep], y[1]);
    EXPECT_FLOAT_EQ(empty[5.f * inverseStep], 0.f);
}

TEST(LevelPosition, HalfAtTheMeanTwoThirdsAtTheThresholdOneAtTheMaximum)
{
    // The threshold is mean plus deviation, 150. Up to the mean the position is linear, so 50
    // gives 0.5 x 50 / 100 = 0.25; the values at 149.999 and 150 show that the bands meet without
    // a jump.
    const LevelPosition p(100.f, 50.f, 1000.f, 1.f, 1.f);
    EXPECT_NEAR(p.at(0.f), 0.f, 1e-6f);
    EXPECT_NEAR(p.at(50.f), 0.25f, 1e-6f);
    EXPECT_NEAR(p.at(100.f), 0.5f, 1e-5f);
    EXPECT_NEAR(p.at(149.999f), 0.666f, 1e-4f);
    EXPECT_NEAR(p.at(150.f), 0.666f, 1e-4f);
    EXPECT_NEAR(p.at(1000.f), 1.f, 1e-4f);
    // A threshold at the maximum: the top band is the maximum alone, at 1.
    const LevelPosition flat(1000.f, 0.f, 1000.f, 1.f, 1.f);
    EXPECT_FLOAT_EQ(flat.at(1000.f), 1.f);
    EXPECT_FALSE(std::isnan(flat.at(999.f)));
}
