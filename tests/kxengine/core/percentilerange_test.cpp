// Percentiles by histogram: values on simple distributions, the fraction
// limits, constant and empty data, large counts, and the values left out.
#include "kxengine/core/percentilerange.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <random>
#include <vector>

using kxengine::percentileRange;

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// 1, 2, ..., n.
std::vector<float> counting(int n)
{
    std::vector<float> v(static_cast<std::size_t>(n));
    std::iota(v.begin(), v.end(), 1.f);
    return v;
}

// The start values cannot come from the test data, so finding them afterwards proves that an
// output was not written.
struct Range {
    float low = -12345.f;
    float high = -12345.f;
};

Range range(const std::vector<float>& data, float lowFraction, float highFraction)
{
    Range r;
    percentileRange(data.data(), data.size(), lowFraction, r.low, highFraction, r.high);
    return r;
}

} // namespace

TEST(PercentileRange, ValuesOnOneToOneHundred)
{
    // 100 values, 100 buckets of width 1: the fraction's count is reached at
    // the end of its bucket, which reads as the bucket's upper edge.
    struct Case {
        const char* name;
        float low;
        float high;
        float expectedLow;
        float expectedHigh;
    };
    // At 0.5 the count of 50 is reached at the end of the bucket from 50 to 51, hence 51. At 0.305
    // the count is 30.5: 30 full buckets end at 31 and half of the next gives 31.5. Fraction 1 is
    // held at the maximum, 100, instead of the upper edge 101.
    const Case cases[] = {
        {"median twice", 0.5f, 0.5f, 51.f, 51.f},
        {"quartiles from one walk", 0.25f, 0.75f, 26.f, 76.f},
        {"fraction 0 gives the minimum", 0.f, 0.1f, 1.f, 11.f},
        {"fraction 1 gives the maximum", 0.9f, 1.f, 91.f, 100.f},
        {"fractions beyond 0 and 1 stay at the ends", -0.5f, 1.5f, 1.f, 100.f},
        {"halfway into a bucket", 0.305f, 0.305f, 31.5f, 31.5f},
    };
    const std::vector<float> data = counting(100);
    for (const Case& c : cases) {
        const Range r = range(data, c.low, c.high);
        EXPECT_NEAR(r.low, c.expectedLow, 1e-4f) << c.name;
        EXPECT_NEAR(r.high, c.expectedHigh, 1e-4f) << c.name;
    }
}

TEST(PercentileRange, EmptyDataWritesNothing)
{
    const std::vector<float> none;
    EXPECT_EQ(range(none, 0.2f, 0.8f).low, -12345.f);
    // The count is 3, yet with nothing finite to rank the outputs must stay as they were, just as
    // for a count of 0.
    const std::vector<float> noneFinite = {kNaN, kInf, -kInf};
    const Range r = range(noneFinite, 0.2f, 0.8f);
    EXPECT_EQ(r.low, -12345.f);
    EXPECT_EQ(r.high, -12345.f);
}

TEST(PercentileRange, ConstantDataGivesThatValueTwice)
{
    // Minimum and maximum coincide, which leaves no width to divide into buckets. The value must
    // come back exactly.
    const std::vector<float> data(500, 3.25f);
    const Range r = range(data, 0.1f, 0.9f);
    EXPECT_EQ(r.low, 3.25f);
    EXPECT_EQ(r.high, 3.25f);
}

TEST(PercentileRange, TheSameVariableForBothOutputs)
{
    const std::vector<float> data = counting(100);
    float value = 0.f;
    // Both references name one variable, so the high result has to be written last to remain: 76,
    // not 26.
    percentileRange(data.data(), data.size(), 0.25f, value, 0.75f, value);
    EXPECT_NEAR(value, 76.f, 1e-4f);
}

TEST(PercentileRange, NaNAndInfiniteValuesAreLeftOut)
{
    std::vector<float> data = counting(100);
    const Range clean = range(data, 0.25f, 0.75f);
    // The fractions must apply to the 100 finite values. Counting all 104 entries would move the
    // lower quartile from 26 to 27.
    data.insert(data.begin() + 10, kNaN);
    data.insert(data.begin() + 40, kInf);
    data.push_back(-kInf);
    data.push_back(kNaN);
    const Range dirty = range(data, 0.25f, 0.75f);
    EXPECT_EQ(dirty.low, clean.low);
    EXPECT_EQ(dirty.high, clean.high);
}

TEST(PercentileRange, RangeBeyondFloatStaysFinite)
{
    // The span of 6e38 exceeds the largest float, about 3.4e38, so a width computed in float would
    // become infinite.
    const std::vector<float> data = {-3e38f, -1e38f, 0.f, 1e38f, 3e38f};
    const Range r = range(data, 0.f, 1.f);
    EXPECT_EQ(r.low, -3e38f);
    EXPECT_EQ(r.high, 3e38f);
    const Range middle = range(data, 0.5f, 0.5f);
    EXPECT_TRUE(std::isfinite(middle.low));
}

TEST(PercentileRange, SeventyThousandValuesInAtMost65536Buckets)
{
    // A shuffled 0 .. 69999: each percentile lies within about one bucket
    // (70000 / 65535 apart) of the exact one.
    std::vector<float> data(70000);
    std::iota(data.begin(), data.end(), 0.f);
    std::shuffle(data.begin(), data.end(), std::mt19937(9));
    for (const float fraction : {0.01f, 0.5f, 0.93f}) {
        const Range r = range(data, fraction, fraction);
        // Two bucket widths of about 1.07 make 2.14, just inside the tolerance.
        EXPECT_NEAR(r.low, fraction * 70000.f, 2.2f) << fraction;
        // Equal fractions must give bit-equal results for both outputs.
        EXPECT_EQ(r.low, r.high);
    }
}
