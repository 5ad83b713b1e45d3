/*
 * Checks the box averages against means computed in double, and against themselves where two call
 * forms must give the same bits. The parameterized test runs each size through the plain and the
 * absolute form, first into a separate plane and then in place. The later tests cover what one
 * reference comparison does not: two heights that must agree on their shared rows, constant
 * planes, strided against row-pointer calls, and inputs that must leave the destination alone.
 */
#include "kxengine/filters/boxblur.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "blurtestplane.h"

using blurtest::Plane;
using blurtest::randomPlane;

namespace {

// Mean over the window cut at the edges, from a double summed-area table.
std::vector<double> summedAreaMeans(const Plane& p, int radius, bool absolute)
{
    const int w = p.width;
    const int h = p.height;
    // The table has an extra zero row and column in front, so windows that start at x0 = 0 or y0 =
    // 0 need no special case below.
    std::vector<double> sat(static_cast<std::size_t>(w + 1) * (h + 1), 0.0);
    const auto s = [&](int x, int y) -> double& { return sat[static_cast<std::size_t>(y) * (w + 1) + x]; };
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // The magnitude is taken per sample, before summing: samples -1 and 1 average to 1 in
            // the absolute form, not to 0.
            const double v = absolute ? std::fabs(p.at(x, y)) : p.at(x, y);
            // The sums to the left and above both contain the rectangle s(x, y), so it is
            // subtracted once.
            s(x + 1, y + 1) = v + s(x, y + 1) + s(x + 1, y) - s(x, y);
        }
    }
    std::vector<double> out(static_cast<std::size_t>(w) * h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // The window shrinks at an edge instead of repeating samples. With w = 7 and radius 2,
            // x = 0 covers columns 0 to 2 and x = 3 covers 1 to 5.
            const int x0 = std::max(0, x - radius), x1 = std::min(w - 1, x + radius);
            const int y0 = std::max(0, y - radius), y1 = std::min(h - 1, y + radius);
            const double sum = s(x1 + 1, y1 + 1) - s(x0, y1 + 1) - s(x1 + 1, y0) + s(x0, y0);
            // The divisor is the number of samples really covered: 9 in the corner of a 7 x 5
            // plane at radius 2, and 25 at its centre.
            out[static_cast<std::size_t>(y) * w + x] = sum / ((x1 - x0 + 1) * (y1 - y0 + 1));
        }
    }
    return out;
}

struct BoxCase {
    const char* name;
    int width;
    int height;
    int radius;
    int effectiveRadius; // the radius cut to width - 1 and height - 1
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// BoxCase. Without it a failing case is printed as raw bytes.
void PrintTo(const BoxCase& c, std::ostream* os) { *os << c.name; }

class BoxBlurCases : public ::testing::TestWithParam<BoxCase> {};

TEST_P(BoxBlurCases, MatchesSummedAreaMeans)
{
    const BoxCase c = GetParam();
    for (const bool absolute : {false, true}) {
        const Plane src = randomPlane(c.width, c.height, 7u + c.width * 31u + c.height);
        // The fill of 99 lies outside the sample range of -1 to 1, so a sample the filter never
        // writes fails the comparison.
        Plane dst(c.width, c.height, 99.f);
        // rows() is not const, so the filter gets a copy while src stays as the untouched original
        // for the check below.
        Plane srcCopy = src;
        if (absolute) {
            kxengine::boxAverageAbsPlane(srcCopy.rows(), dst.rows(), c.radius, c.width, c.height);
        } else {
            kxengine::boxAveragePlane(srcCopy.rows(), dst.rows(), c.radius, c.width, c.height);
        }
        EXPECT_EQ(srcCopy.samples, src.samples) << "source modified";
        const std::vector<double> ref = summedAreaMeans(src, c.effectiveRadius, absolute);
        for (std::size_t i = 0; i < ref.size(); ++i) {
            // The allowance grows with the window: 2e-6 at radius 0 and 8e-6 at radius 3.
            ASSERT_NEAR(dst.samples[i], ref[i], 2e-6 * (1 + c.effectiveRadius))
                << (absolute ? "abs " : "") << "sample " << i % c.width << "," << i / c.width;
        }

        // In place gives the same samples as a separate destination.
        Plane inPlace = src;
        if (absolute) {
            kxengine::boxAverageAbsPlane(inPlace.rows(), inPlace.rows(), c.radius, c.width, c.height);
        } else {
            kxengine::boxAveragePlane(inPlace.rows(), inPlace.rows(), c.radius, c.width, c.height);
        }
        EXPECT_EQ(inPlace.samples, dst.samples) << (absolute ? "abs" : "plain");
    }
}

// The cut radius applies to both axes, which matters for the reference. In radiusCutToWidth, 10 is
// limited to 4 - 1 = 3, and the 30 rows are averaged with 3 as well. A single row or column gives
// 0, so its samples come back unblurred even though the requested radius is 2.
INSTANTIATE_TEST_SUITE_P(
    Sizes, BoxBlurCases,
    ::testing::Values(BoxCase{"radiusZeroCopies", 9, 6, 0, 0}, BoxCase{"smallSquare", 7, 5, 2, 2},
                      BoxCase{"fullBlocksAndRowGroups", 32, 16, 3, 3},
                      BoxCase{"partialColumnBlockAndShortRowGroup", 37, 23, 4, 4},
                      BoxCase{"windowLongerThanRow", 5, 12, 4, 4}, BoxCase{"windowLongerThanBoth", 6, 7, 5, 5},
                      BoxCase{"radiusCutToWidth", 4, 30, 10, 3}, BoxCase{"radiusCutToHeight", 30, 3, 10, 2},
                      BoxCase{"singlePixel", 1, 1, 3, 0}, BoxCase{"singleRow", 17, 1, 2, 0},
                      BoxCase{"singleColumn", 1, 17, 2, 0}, BoxCase{"twoByTwo", 2, 2, 5, 1},
                      BoxCase{"twoRows", 19, 2, 3, 1}, BoxCase{"twoColumns", 2, 19, 3, 1},
                      BoxCase{"longRows", 300, 9, 20, 8}, BoxCase{"dctBlock", 64, 64, 3, 3},
                      BoxCase{"oneSweepWithTails", 37, 60, 4, 4},
                      BoxCase{"oneSweepWindowLongerThanRow", 5, 40, 4, 4},
                      BoxCase{"oneSweepRingWrapsOften", 23, 100, 2, 2}),
    [](const ::testing::TestParamInfo<BoxCase>& info) { return std::string(info.param.name); });

// A radius small against the height runs rows and columns as one sweep; a
// radius near the height runs them as two passes. The rows above the bottom
// window see the same samples and must come out the same either way.
TEST(BoxBlur, OneSweepAndTwoPassesAgree)
{
    const int w = 29, r = 5;
    const Plane tall = randomPlane(w, 40, 12);
    Plane shorter(w, 37);
    std::copy(tall.samples.begin(), tall.samples.begin() + static_cast<std::ptrdiff_t>(w) * 37, shorter.samples.begin());
    Plane a(w, 40), b(w, 37);
    Plane tallCopy = tall;
    kxengine::boxAveragePlane(tallCopy.rows(), a.rows(), r, w, 40);
    kxengine::boxAveragePlane(shorter.rows(), b.rows(), r, w, 37);
    // Only rows whose whole window lies inside both planes are compared. With r = 5 the last one
    // is y = 31, whose window ends at row 36; from y = 32 on, the shorter plane cuts the window
    // and the means differ.
    for (int y = 0; y + r < 37; ++y) {
        for (int x = 0; x < w; ++x) {
            ASSERT_EQ(a.at(x, y), b.at(x, y)) << x << "," << y;
        }
    }
}

TEST(BoxBlur, ConstantPlaneStaysConstant)
{
    Plane p(45, 21, 0.37f);
    kxengine::boxAveragePlane(p.rows(), p.rows(), 6, 45, 21);
    for (float v : p.samples) {
        ASSERT_NEAR(v, 0.37f, 1e-6f);
    }
}

TEST(BoxBlur, AbsOfNegativeConstantIsItsMagnitude)
{
    Plane src(64, 64, -2.f);
    Plane dst(64, 64);
    kxengine::boxAverageAbsPlane(src.rows(), dst.rows(), 3, 64, 64);
    for (float v : dst.samples) {
        ASSERT_NEAR(v, 2.f, 1e-6f);
    }
}

TEST(BoxBlur, StridedFormsMatchRowForms)
{
    for (const int height : {40, 300}) { // below and above the stack row tables
        const Plane src = randomPlane(24, height, 3);
        Plane viaRows(24, height);
        Plane srcRows = src;
        kxengine::boxAveragePlane(srcRows.rows(), viaRows.rows(), 5, 24, height);
        std::vector<float> strided(src.samples.size());
        kxengine::boxAveragePlaneStrided(src.samples.data(), strided.data(), 5, 24, height);
        EXPECT_EQ(strided, viaRows.samples);

        // Both destinations still hold the plain averages here, so the absolute forms must
        // overwrite them. The random source has both signs, which keeps the two kinds of average
        // apart.
        kxengine::boxAverageAbsPlane(srcRows.rows(), viaRows.rows(), 5, 24, height);
        kxengine::boxAverageAbsPlaneStrided(src.samples.data(), strided.data(), 5, 24, height);
        EXPECT_EQ(strided, viaRows.samples);
    }
}

TEST(BoxBlur, EmptyOrNegativeInputsLeaveTheDestination)
{
    Plane src = randomPlane(8, 8, 1);
    Plane dst(8, 8, 5.f);
    // Zero width, zero height and a null source are tried in turn on one destination, so the loop
    // below covers all three calls.
    kxengine::boxAveragePlane(src.rows(), dst.rows(), 2, 0, 8);
    kxengine::boxAveragePlane(src.rows(), dst.rows(), 2, 8, 0);
    kxengine::boxAveragePlane(nullptr, dst.rows(), 2, 8, 8);
    for (float v : dst.samples) {
        ASSERT_EQ(v, 5.f);
    }
    // A negative radius copies.
    kxengine::boxAveragePlane(src.rows(), dst.rows(), -3, 8, 8);
    EXPECT_EQ(dst.samples, src.samples);
}

} // namespace
