// Automatic exposure from a compressed channel histogram: the pictures it
// cannot judge, the bounds of its results, the direction it moves a dark or
// a bright picture, and what a few highlights change.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "kxengine/engine/enginestartup.h"
#include "kxengine/ops/imageops.h"

using namespace kxengine;

namespace {

constexpr int kShift = 3;
constexpr int kBins = 65536 >> kShift;

struct Result {
    double ec = -1.0;
    int brightness = -1;
    int contrast = -1;
    int black = -1;
    int compression = -1;
    int threshold = -1;

    bool allZero() const
    {
        return ec == 0.0 && brightness == 0 && contrast == 0 && black == 0 && compression == 0 && threshold == 0;
    }
    bool operator==(const Result& o) const
    {
        return ec == o.ec && brightness == o.brightness && contrast == o.contrast && black == o.black &&
               compression == o.compression && threshold == o.threshold;
    }
};

Result measure(const LUTu& histogram, double clip = 0.02, int shift = kShift)
{
    Result r;
    ImageOps::computeAutoExposure(histogram, shift, clip, r.ec, r.brightness, r.contrast, r.black, r.compression,
                                  r.threshold);
    return r;
}

LUTu histogramOf(const std::function<unsigned(int)>& count, int bins = kBins)
{
    LUTu h(bins, LUT_CLIP_BELOW | LUT_CLIP_ABOVE, true);
    for (int i = 0; i < bins; ++i) {
        h[i] = count(i);
    }
    return h;
}

// A smooth bump of counts around bin centre.
LUTu bump(double centre, double width, unsigned peak = 5000)
{
    return histogramOf([=](int i) {
        const double d = (i - centre) / width;
        return static_cast<unsigned>(peak * std::exp(-0.5 * d * d));
    });
}

class AutoExposure : public ::testing::Test {
protected:
    static void SetUpTestSuite() { initialiseEngine(); }
};

} // namespace

TEST_F(AutoExposure, PicturesItCannotJudgeGiveZeros)
{
    struct Case {
        const char* name;
        LUTu histogram;
    };
    LUTu beyond = histogramOf([](int i) { return i == 10000 ? 100u : 0u; }, 2 * kBins);
    const Case cases[] = {
        {"black picture", histogramOf([](int i) { return i == 0 ? 1000u : 0u; })},
        {"empty histogram", histogramOf([](int) { return 0u; })},
        {"one grey value (nothing below the mean)", histogramOf([](int i) { return i == 700 ? 400u : 0u; })},
        {"mean beyond the walked bins", beyond},
        {"no table", LUTu()},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(measure(c.histogram).allZero()) << c.name;
    }
}

TEST_F(AutoExposure, ResultsStayWithinTheirBounds)
{
    for (double centre = 40.0; centre < kBins; centre *= 1.7) {
        for (const double width : {5.0, 60.0, 900.0}) {
            for (const double clip : {0.0, 0.02, 5.0}) {
                const Result r = measure(bump(centre, width), clip);
                const std::string at = "centre " + std::to_string(centre) + " width " + std::to_string(width);
                EXPECT_GE(r.ec, -5.0) << at;
                EXPECT_LE(r.ec, 12.0) << at;
                EXPECT_GE(r.brightness, 0) << at;
                EXPECT_LE(r.brightness, 100) << at;
                EXPECT_GE(r.contrast, 0) << at;
                EXPECT_LE(r.contrast, 100) << at;
                EXPECT_GE(r.compression, 0) << at;
                EXPECT_LE(r.compression, 100) << at;
                EXPECT_EQ(r.threshold, 0) << at;
            }
        }
    }
}

TEST_F(AutoExposure, DarkPicturesAreBrightenedAndBrightOnesDarkened)
{
    const Result dark = measure(bump(150.0, 60.0));
    EXPECT_GT(dark.ec, 1.0);
    const Result bright = measure(bump(6500.0, 400.0));
    EXPECT_LT(bright.ec, 0.0);
}

TEST_F(AutoExposure, CountsScaledByAPowerOfTwoGiveTheSameResult)
{
    // Without clipping every sum, mean and octile scales exactly.
    const LUTu once = bump(900.0, 300.0);
    const LUTu fourTimes = histogramOf([&](int i) { return 4u * once[i]; });
    EXPECT_EQ(measure(once, 0.0), measure(fourTimes, 0.0));
}

TEST_F(AutoExposure, AFewCountsHighUpMoveTheWhitePoint)
{
    // The raw maximum and the white clip (clip 0) move down to the highest
    // counted bin, so a handful of highlights raise the compression.
    const LUTu base = bump(900.0, 200.0);
    const LUTu withHighlight = histogramOf([&](int i) { return base[i] + (i == 7000 ? 50u : 0u); });
    EXPECT_LT(measure(base, 0.0).compression, measure(withHighlight, 0.0).compression);
    EXPECT_LT(measure(withHighlight, 0.0).ec, measure(base, 0.0).ec);
}

TEST_F(AutoExposure, AClipShareOutsideItsRangeCountsAsItsNearestBound)
{
    const LUTu h = bump(900.0, 300.0);
    const struct {
        double clip;
        double same;
    } cases[] = {
        {std::nan(""), 0.0},
        {-5.0, 0.0},
        {-1e300, 0.0},
        {250.0, 100.0},
        {1e300, 100.0},
        {double(INFINITY), 0.0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(measure(h, c.clip), measure(h, c.same)) << c.clip;
    }
}
