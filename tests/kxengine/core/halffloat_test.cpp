/*
 * Checks the conversions between float and 16-bit half against slow reference versions written
 * here from the format's definition. Decoding is compared for all 65536 bit patterns; encoding is
 * compared at rounding midpoints, at the range limits and on pseudo-random magnitudes. The two
 * directions are not symmetric for infinities and NaNs: encoding keeps them, decoding turns them
 * into finite values.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "kxengine/core/halffloat.h"

using namespace kxengine;

namespace {

// The value of a finite half by its definition, in double.
double halfByDefinition(std::uint16_t h)
{
    const int exponent = (h >> 10) & 0x1f;
    const int mantissa = h & 0x3ff;
    // Exponent 0 has no implicit leading 1, so the mantissa counts steps of 2^-24. Otherwise the
    // bias is 15: 0x3c00 has exponent 15 and mantissa 0, giving 1.0.
    const double magnitude =
        exponent == 0 ? std::ldexp(mantissa, -24) : std::ldexp(1.0 + mantissa / 1024.0, exponent - 15);
    return (h & 0x8000) ? -magnitude : magnitude;
}

// Nearest half by search over every positive finite half, ties away from
// zero (round half up on the magnitude); 65536 stands for infinity.
std::uint16_t nearestHalf(float v)
{
    // Magnitudes grow with the bit pattern, so a value's index in this table is also its half
    // encoding. The appended 65536 lands at index 0x7c00, the pattern of infinity.
    static const std::vector<double> magnitudes = [] {
        std::vector<double> m;
        for (std::uint32_t h = 0; h <= 0x7bff; ++h) {
            m.push_back(halfByDefinition(static_cast<std::uint16_t>(h)));
        }
        m.push_back(65536.0);
        return m;
    }();
    const std::uint16_t sign = std::signbit(v) ? 0x8000 : 0;
    const double a = std::fabs(static_cast<double>(v));
    auto above = std::lower_bound(magnitudes.begin(), magnitudes.end(), a);
    if (above == magnitudes.end()) {
        return sign | 0x7c00;
    }
    std::size_t index = static_cast<std::size_t>(above - magnitudes.begin());
    if (*above != a && index > 0) {
        const double low = magnitudes[index - 1];
        // The strict comparison sends a tie to the larger magnitude: 65520 is 16 from both 65504
        // and 65536 and becomes 0x7c00.
        if (a - low < *above - a) {
            --index;
        }
    }
    return static_cast<std::uint16_t>(sign | index);
}

float floatFromBits(std::uint32_t bits)
{
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

} // namespace

TEST(HalfFloat, DecodeMatchesTheDefinitionForEveryHalf)
{
    for (std::uint32_t h = 0; h <= 0xffff; ++h) {
        const std::uint16_t half = static_cast<std::uint16_t>(h);
        const int exponent = (h >> 10) & 0x1f;
        const float decoded = halfToFloat(half);
        if (exponent != 0x1f) {
            ASSERT_EQ(static_cast<double>(decoded), halfByDefinition(half)) << std::hex << h;
            ASSERT_EQ(std::signbit(decoded), (h & 0x8000) != 0) << std::hex << h;
        } else if ((h & 0x3ff) == 0) {
            // Infinity decodes to the largest finite half, and the branch below expects zero for a
            // NaN.
            ASSERT_EQ(decoded, (h & 0x8000) ? -65504.0f : 65504.0f);
        } else {
            ASSERT_EQ(decoded, 0.0f) << std::hex << h;
        }
    }
}

TEST(HalfFloat, EncodeOfEveryFiniteHalfGivesItBack)
{
    for (std::uint32_t h = 0; h <= 0xffff; ++h) {
        // These patterns decode to finite values and cannot come back: 0x7c00 gives 65504, which
        // encodes as 0x7bff.
        if (((h >> 10) & 0x1f) == 0x1f) {
            continue;
        }
        ASSERT_EQ(floatToHalf(halfToFloat(static_cast<std::uint16_t>(h))), h) << std::hex << h;
    }
}

TEST(HalfFloat, EncodeRoundsToNearestWithTiesAwayFromZero)
{
    std::vector<float> values;
    // Every midpoint between neighbouring halves, and a float either side.
    for (std::uint32_t h = 0; h < 0x7bff; ++h) {
        const double mid = (halfByDefinition(static_cast<std::uint16_t>(h)) +
                            halfByDefinition(static_cast<std::uint16_t>(h + 1))) / 2;
        // The cast is exact, since a midpoint needs just one more significant bit than a half has.
        const float m = static_cast<float>(mid);
        values.push_back(m);
        values.push_back(std::nextafter(m, 0.0f));
        values.push_back(std::nextafter(m, 1e9f));
    }
    // Overflow boundary: 65520 is midway between 65504 and "65536".
    for (float v : {65504.0f, 65519.99f, 65520.0f, 1e10f, 5.9604645e-8f, 2.9802322e-8f, 2.9802321e-8f, 1e-30f}) {
        values.push_back(v);
    }
    std::mt19937 random(7);
    // The range reaches below 2^-25, where values round to zero, and above 2^16, where they
    // overflow to infinity.
    std::uniform_real_distribution<float> exponentDistribution(-30.0f, 17.0f);
    for (int i = 0; i < 20000; ++i) {
        values.push_back(std::exp2(exponentDistribution(random)));
    }
    for (float v : values) {
        ASSERT_EQ(floatToHalf(v), nearestHalf(v)) << v;
        ASSERT_EQ(floatToHalf(-v), nearestHalf(-v)) << -v;
    }
}

TEST(HalfFloat, EncodeKeepsSpecialValues)
{
    const float inf = std::numeric_limits<float>::infinity();
    EXPECT_EQ(floatToHalf(inf), 0x7c00);
    EXPECT_EQ(floatToHalf(-inf), 0xfc00);
    EXPECT_EQ(floatToHalf(-0.0f), 0x8000);
    EXPECT_EQ(floatToHalf(0.0f), 0x0000);
    // A NaN keeps the top ten bits of its mantissa.
    EXPECT_EQ(floatToHalf(floatFromBits(0x7fc00000u)), 0x7e00);
    // The mantissa 0x202000 shifted right by 13 is 0x101, which joins sign and exponent 0xfc00 to
    // make 0xfd01.
    EXPECT_EQ(floatToHalf(floatFromBits(0xffa02000u)), 0xfd01);
    // A NaN whose payload lies only in the dropped bits stays a NaN.
    const std::uint16_t lowPayload = floatToHalf(floatFromBits(0x7f800001u));
    EXPECT_EQ(lowPayload & 0x7c00, 0x7c00);
    EXPECT_NE(lowPayload & 0x3ff, 0);
}
