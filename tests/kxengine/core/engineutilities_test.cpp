// Byte-pair swap, scoped timer and point helpers.
#include "kxengine/core/bytepairs.h"
#include "kxengine/core/polarpoints.h"
#include "kxengine/core/scopedtimer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cmath>
#include <string>
#include <thread>

using namespace kxengine;

TEST(SwapBytePairsTest, SwapsWholePairsOnly)
{
    const unsigned char source[5] = {1, 2, 3, 4, 5};
    unsigned char dest[5] = {9, 9, 9, 9, 9};
    // Five bytes hold two pairs; the fifth has no partner, so dest[4] keeps its 9.
    swapBytePairs(source, dest, 5);
    EXPECT_THAT(dest, ::testing::ElementsAre(2, 1, 4, 3, 9));

    unsigned char untouched[2] = {9, 9};
    // A count of 1 has no whole pair, and a negative count means nothing to do, not a huge size.
    swapBytePairs(source, untouched, 1);
    swapBytePairs(source, untouched, -4);
    EXPECT_THAT(untouched, ::testing::ElementsAre(9, 9));

    unsigned char inPlace[4] = {1, 2, 3, 4};
    // Source and destination may be the same array. One pass gives 2, 1, 4, 3 and the second
    // restores the order.
    swapBytePairs(inPlace, inPlace, 4);
    swapBytePairs(inPlace, inPlace, 4);
    EXPECT_THAT(inPlace, ::testing::ElementsAre(1, 2, 3, 4));
}

namespace {

// The number between prefix and suffix of a whole printed line, or −1 when
// the line has another shape.
long long printedValue(const std::string& out, const std::string& prefix, const std::string& suffix)
{
    // The length test comes first: it demands at least one character between the two parts and
    // keeps the subtraction of the suffix length from wrapping. For a line reading step took 12
    // us, what remains is 12.
    if (out.size() <= prefix.size() + suffix.size() || out.compare(0, prefix.size(), prefix) != 0 ||
        out.compare(out.size() - suffix.size(), suffix.size(), suffix) != 0) {
        return -1;
    }
    const std::string digits = out.substr(prefix.size(), out.size() - prefix.size() - suffix.size());
    // A minus sign is refused too, so −1 cannot be a parsed value. A line printed twice fails here
    // as well, as its middle holds letters.
    if (digits.find_first_not_of("0123456789") != std::string::npos) {
        return -1;
    }
    return std::stoll(digits);
}

} // namespace

TEST(ScopedTimerTest, PrintsOnceWithDividedElapsedTime)
{
    ::testing::internal::CaptureStdout();
    {
        ScopedTimer timer("dazidori Denoise called", " ms", 1000);
        std::this_thread::sleep_for(std::chrono::microseconds(2500));
    }
    std::string out = ::testing::internal::GetCapturedStdout();
    // Slept at least 2.5 ms, so at least 2 whole milliseconds.
    EXPECT_GE(printedValue(out, "dazidori Denoise called took ", " ms\n"), 2) << out;

    ::testing::internal::CaptureStdout();
    {
        ScopedTimer timer("step", " us", 0);  // a zero divisor counts as 1
        // stop prints at once, and the destructor then has to stay silent; a second line would
        // make printedValue return −1.
        timer.stop();
    }
    out = ::testing::internal::GetCapturedStdout();
    EXPECT_GE(printedValue(out, "step took ", " us\n"), 0) << out;
}

TEST(PolarPointsTest, RoundTripsAndTruncation)
{
    struct Case {
        double radius, angle;
        int x, y;
    };
    // Coordinates are cut towards zero: 2.9 at 45° is about 2.05 on each axis and becomes 2. A
    // radius of 1e20 is beyond int and ends at INT_MAX.
    const Case cases[] = {
        {10, 0, 10, 0}, {10, 90, 0, 10}, {10, 180, -10, 0}, {2.9, 45, 2, 2}, {5, -90, 0, -5}, {1e20, 0, INT_MAX, 0},
    };
    for (const Case& c : cases) {
        const IntPoint p = pointFromPolar(c.radius, c.angle);
        EXPECT_EQ(p.x, c.x) << c.radius << "@" << c.angle;
        EXPECT_EQ(p.y, c.y) << c.radius << "@" << c.angle;
    }
    const PolarPoint polar = polarFromPoint({3, -4});
    EXPECT_DOUBLE_EQ(polar.radius, 5.0);
    EXPECT_NEAR(polar.angle, std::atan2(-4.0, 3.0) * 180.0 / M_PI, 1e-12);
    EXPECT_DOUBLE_EQ(polarFromPoint({-2, 0}).angle, 180.0);
}

TEST(PolarPointsTest, ClipToBox)
{
    struct Case {
        IntPoint in;
        int maxX, maxY;
        IntPoint out;
        bool changed;
    };
    const Case cases[] = {
        {{-3, 50}, 10, 20, {0, 20}, true},
        {{4, 5}, 10, 20, {4, 5}, false},
        {{10, 20}, 10, 20, {10, 20}, false},
        {{11, -1}, 10, 20, {10, 0}, true},
        {{5, 5}, -2, 3, {0, 3}, true},  // a negative bound still ends at 0
    };
    for (const Case& c : cases) {
        // The point is clipped in place, so a copy is used; the return value tells whether a
        // coordinate moved. The bounds themselves count as inside.
        IntPoint p = c.in;
        EXPECT_EQ(clipPointToBox(p, c.maxX, c.maxY), c.changed);
        EXPECT_EQ(p.x, c.out.x);
        EXPECT_EQ(p.y, c.out.y);
    }
}
