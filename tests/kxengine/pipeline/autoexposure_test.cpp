// Automatic exposure from a compressed channel histogram: the six values of
// small pictures worked out by hand, the pictures it cannot judge, the bounds
// of its results, the direction it moves a dark or a bright picture, and what
// a few highlights change.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <initializer_list>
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

// Bins lo .. hi (inclusive) each holding count.
struct Box {
    int lo;
    int hi;
    unsigned count;
};

LUTu boxes(std::initializer_list<Box> parts)
{
    return histogramOf([=](int i) {
        unsigned n = 0;
        for (const Box& b : parts) {
            n += i >= b.lo && i <= b.hi ? b.count : 0u;
        }
        return n;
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

// Every value of a few small pictures, worked step by step in single
// precision (shift 3: 8192 bins, L = ln 8193 = 9.011). Each comment gives
// the intermediate values: the mean and median bin, the octiles (log2 of
// their last bin + 1, '*' where the overexposure rule replaced one), the
// spread, raw maximum, white and black clip (16-bit), e1, e2, the gain
// 2^ec, corr, the gamma-space white and average, and the linear white tl
// that divides the black.
TEST_F(AutoExposure, SmallPicturesGiveTheValuesWorkedByHand)
{
    struct Case {
        const char* name;
        LUTu histogram;
        double clip;
        Result expected;
    };
    const Case cases[] = {
        // mean 50, median 50, clippable 1; octiles 4.807 .. 6.322, none
        // above L; spread 0.4190; rawmax = wc = 640, shc = 160; e1 = 5.4854,
        // e2 = 6.3911, averaged: ec 5.9382; gain 61.317, corr 79.239; black
        // 160 x 79.239 = 12678; comp (640 x 61.3 / 65536 - 1) 230 < 0; mid
        // 0.374, b = -36; whiteG 58529, gavg 46640; tl 0.7738, 12678 / tl.
        {"dark", boxes({{20, 80, 100}}), 0.02, {5.938212633, 0, 34, 16383, 0, 0}},
        // mean 202.91, median 53; octiles 4.858 .. 6.209, then oct[7] > L
        // (bin 8192 + 1 walk end) gives 6.303* and 6.350*; spread 0.4090;
        // rawmax = wc = 16800, shc 160; e1 3.0156, e2 4.0336: ec 3.5246;
        // gain 11.508, corr 6.7002; comp (16800 x 11.508 / 65536 - 1) 230 /
        // (ec + 1) = 99.13; mid 0.1457 < 0.1842: b = 6, brightness 1; whiteG
        // 83014 (above 65535), tl 1.7176: black 1072 / tl.
        {"dark with a few mid greys", boxes({{20, 80, 100}, {2000, 2100, 5}}), 0.02,
         {3.524597645, 1, 34, 624, 99, 0}},
        // mean = median = 1500; octiles 10.317 .. 10.744 (oct[6], oct[7]
        // above L: 10.727*, 10.744*); spread 0.1306; rawmax = wc = 14400,
        // shc 9600; e1 1.5341, e2 1.9625: ec 1.7483; gain 3.3596, corr
        // 3.9102; black 37538; whiteG 62756, gavg 56452; tl 0.9062.
        {"mid grey", boxes({{1200, 1800, 10}}), 0.02, {1.748286247, 0, 48, 41421, 0, 0}},
        // mean 2155.19, median 1535; spread 0.1413; rawmax 65528, wc 65520,
        // shc 9600; e1 0.3594, e2 0.8463: ec 0.6028; gain 1.5187, corr
        // 1.2324; comp (65520 x 1.5187 / 65536 - 1) 230 / 1.6028 = 74.38;
        // black 11831; whiteG 71818, tl 1.2321.
        {"mid grey with highlights", boxes({{1200, 1800, 10}, {7500, 8191, 1}}), 0.02,
         {0.602828965, 0, 47, 9602, 74, 0}},
        // mean = median = 6250, clippable 2; spread 0.1294; rawmax = wc =
        // 60000, shc 40000; e1 -0.5248, e2 -0.0938: ec -0.3093; gain 0.8070,
        // corr 0.9389; black 37555; whiteG 62768, tl 0.9066.
        {"bright", boxes({{5000, 7500, 4}}), 0.02, {-0.309309732, 0, 48, 41422, 0, 0}},
        // mean 1204.04, median 51 (the dark peak holds 12400 of 17450),
        // clippable 3; octiles 5.170 .. 5.907, 11.979, then 15.015* and
        // 16.533* (both above L); spread 0.4665; rawmax = wc = 32800, shc
        // 240; e1 0.3553, e2 -2.2760: ec -0.9603; gain 0.5139, corr 1.0133;
        // mid 0.0155: b = int(0.1687 x 15 / 0.0155) = 162, brightness 40;
        // black 243; whiteG 48500, tl 0.5072.
        {"two peaks", boxes({{30, 60, 400}, {4000, 4100, 50}}), 0.02, {-0.960332721, 40, 31, 479, 0, 0}},
        // The same with clip 5 (clippable 872): wc 32664, shc 256; e1
        // 0.3573: ec -0.9593; corr 1.0137; black 259; whiteG 48417, tl
        // 0.5052.
        {"two peaks, clip 5", boxes({{30, 60, 400}, {4000, 4100, 50}}), 5.0, {-0.959334254, 40, 31, 512, 0, 0}},
        // mean 43.858, median 24, clippable 0; octiles 3.322 .. 5.322 and
        // 8.693 (below L); spread 0.4924; rawmax = wc = 3360, shc 40; e1
        // 5.2454, e2 2.3604: |e1| - |e2| > 1, so ec = 2 e1 e2 / (e1 + e2) =
        // 3.2557; gain 9.5513, corr 13.649; mid 0.0378: b = 58, brightness
        // 14; black 545; whiteG 55979, tl 0.6998.
        {"deep shadows with a second peak", boxes({{5, 40, 100}, {400, 420, 10}}), 0.02,
         {3.255693388, 14, 30, 778, 0, 0}},
    };
    for (const Case& c : cases) {
        const Result r = measure(c.histogram, c.clip);
        EXPECT_NEAR(r.ec, c.expected.ec, 1e-6) << c.name;
        EXPECT_EQ(r.brightness, c.expected.brightness) << c.name;
        EXPECT_EQ(r.contrast, c.expected.contrast) << c.name;
        EXPECT_EQ(r.black, c.expected.black) << c.name;
        EXPECT_EQ(r.compression, c.expected.compression) << c.name;
        EXPECT_EQ(r.threshold, c.expected.threshold) << c.name;
    }
}
