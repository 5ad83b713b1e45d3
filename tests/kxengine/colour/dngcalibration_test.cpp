// Calibration steps of the camera profiles: illuminant temperatures,
// Robertson's temperature of a chromaticity, the blend weight in either
// order of the calibrations, the checked inverse and the default tone curve.
#include "kxengine/colour/dngcalibration.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

using namespace kxengine;

namespace {

TEST(DngCalibration, IlluminantCodesGiveTheirKelvin)
{
    // The codes 0, 5, 255 and -1 must give 0, the value the weight test below passes as an unknown
    // temperature.
    const struct {
        int code;
        double kelvin;
    } rows[] = {{21, 6500}, {17, 2850}, {23, 5000}, {24, 3200}, {15, 3525}, {0, 0}, {5, 0}, {255, 0}, {-1, 0}};
    for (const auto& row : rows) {
        EXPECT_EQ(calibrationIlluminantTemperature(row.code), row.kelvin) << "code " << row.code;
    }
}

TEST(DngCalibration, TemperatureOfKnownWhites)
{
    EXPECT_NEAR(temperatureFromXy(0.3457, 0.3585), 5001.0, 3.0);
    EXPECT_NEAR(temperatureFromXy(0.3127, 0.3290), 6504.0, 3.0);
    // Beyond the last line, toward red.
    EXPECT_NEAR(temperatureFromXy(0.62, 0.36), 1e6 / 600.0, 1e-6);
    EXPECT_TRUE(std::isnan(temperatureFromXy(std::nan(""), 0.3)));
}

TEST(DngCalibration, WeightFollowsTheWarmerCalibrationInEitherOrder)
{
    // The weight is linear in reciprocal temperature, not in kelvin: (0.000250 - 0.000154) /
    // (0.000351 - 0.000154) gives about 0.488, where a blend in kelvin would give (6500 - 4000) /
    // (6500 - 2850), about 0.685.
    const double expected = (1 / 4000.0 - 1 / 6500.0) / (1 / 2850.0 - 1 / 6500.0);
    EXPECT_NEAR(calibrationWeight(4000, 2850, 6500), expected, 1e-12);
    EXPECT_NEAR(expected, 0.488, 0.001);
    // Swapping the calibrations must give the complement, about 0.512, because the weight belongs
    // to the calibration passed first and not to the warmer one.
    EXPECT_NEAR(calibrationWeight(4000, 6500, 2850), 1.0 - expected, 1e-12);
    // Outside the two temperatures the weight is clamped, not extrapolated: 2000 K lies beyond
    // 2850 K, so the 2850 K calibration gets the whole weight.
    EXPECT_EQ(calibrationWeight(2000, 2850, 6500), 1.0);
    EXPECT_EQ(calibrationWeight(9000, 2850, 6500), 0.0);
    EXPECT_EQ(calibrationWeight(2000, 6500, 2850), 0.0);
    EXPECT_EQ(calibrationWeight(9000, 6500, 2850), 1.0);
}

TEST(DngCalibration, WeightKeepsCalibrationOneWhenTheTwoCannotBeToldApart)
{
    const struct {
        const char* name;
        double T, T1, T2;
    } rows[] = {{"first temperature unknown", 4000, 0, 6500},
                {"second temperature unknown", 4000, 2850, 0},
                {"equal temperatures", 4000, 5000, 5000},
                {"temperature not a number", std::nan(""), 2850, 6500}};
    for (const auto& row : rows) {
        EXPECT_EQ(calibrationWeight(row.T, row.T1, row.T2), 1.0) << row.name;
    }
}

TEST(DngCalibration, InverseRoundTripsAndSingularMatricesAreReported)
{
    const DngMatrix m{{{0.8951, 0.2664, -0.1614}, {-0.7502, 1.7135, 0.0367}, {0.0389, -0.0685, 1.0296}}};
    DngMatrix inverse;
    // An assertion stops the test here, since the product below means nothing without an inverse.
    ASSERT_TRUE(matrixInverse3(m, inverse));
    const DngMatrix product = multiply(m, inverse);
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            EXPECT_NEAR(product[i][j], i == j ? 1.0 : 0.0, 1e-12);
        }
    }

    // The second row is twice the first, so the determinant is 0. The value-initialised matrix in
    // the loop is singular too, and the infinite one must be refused as well.
    const DngMatrix singular{{{1, 2, 3}, {2, 4, 6}, {0, 1, 0}}};
    const DngMatrix notFinite{{{std::numeric_limits<double>::infinity(), 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    for (const DngMatrix& bad : {singular, notFinite, DngMatrix{}}) {
        // The sevens show that a failed inversion leaves the output alone. Capture has to start
        // before the call, or the message would reach the real stderr and the comparison would see
        // an empty string.
        DngMatrix untouched{{{7, 7, 7}, {7, 7, 7}, {7, 7, 7}}};
        testing::internal::CaptureStderr();
        EXPECT_FALSE(matrixInverse3(bad, untouched));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "DCP matrix cannot be inverted! Profile skipped.\n");
        EXPECT_EQ(untouched[1][1], 7.0);
    }
}

TEST(DngCalibration, BlendTakesEitherEndWhole)
{
    const DngMatrix a{{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}};
    const DngMatrix b{};
    EXPECT_EQ(blendMatrices(a, b, 1.0), a);
    EXPECT_EQ(blendMatrices(a, b, 1.5), a);
    EXPECT_EQ(blendMatrices(a, b, 0.0), b);
    // 0.25 * 8 + 0.75 * 0 = 2; the weight applies to the first matrix.
    EXPECT_DOUBLE_EQ(blendMatrices(a, b, 0.25)[2][1], 2.0);
}

TEST(DngCalibration, DefaultToneCurveHoldsItsRowsAndRises)
{
    const auto& v = defaultDngToneCurve();
    const struct {
        int index;
        float value;
    } rows[] = {{0, 0.f},         {1, 0.00078f},    {2, 0.0016f},     {3, 0.00242f},   {64, 0.10433f},
                {128, 0.25961f},  {256, 0.52069f},  {512, 0.80486f},  {768, 0.93986f}, {1023, 0.99987f},
                {1024, 1.f}};
    for (const auto& row : rows) {
        EXPECT_EQ(v[row.index], row.value) << "row " << row.index;
    }
    for (int i = 1; i <= 1024; ++i) {
        ASSERT_GT(v[i], v[i - 1]) << "at " << i;
    }
}

} // namespace
