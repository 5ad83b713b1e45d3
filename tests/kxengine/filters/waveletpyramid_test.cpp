#include "kxengine/filters/waveletpyramid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "support/pictureerror.h"

// The allocation-failure tests ask for absurd sizes; under the address
// sanitizer such a request must come back null instead of ending the run.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }

using kxengine::WaveletPyramid;
using kxengine::WaveletPyramidLevel;

namespace {

constexpr float kRange = 1000.f;
// Float rounding of the taps and sums stays under 1e-6 of the range; a
// border that does not rebuild is off by a sizeable fraction of it.
constexpr float kTolerance = 5e-6f * kRange;

std::vector<float> randomPlane(int w, int h, unsigned seed)
{
    std::vector<float> p(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> d(0.f, kRange);
    for (float& v : p) {
        v = d(rng);
    }
    return p;
}

struct Worst {
    double error = 0.0;
    int x = -1;
    int y = -1;
};

Worst worstDifference(const std::vector<float>& a, const std::vector<float>& b, int w, int h)
{
    Worst worst;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * w + x;
            const double e = std::fabs(static_cast<double>(a[i]) - b[i]);
            if (!(e <= worst.error)) { // NaN counts as worst
                worst = {std::isnan(e) ? std::numeric_limits<double>::infinity() : e, x, y};
            }
        }
    }
    return worst;
}

// Filter taps as tabled for the decomposition.
std::vector<double> tableTaps(int length, bool high)
{
    static const std::vector<double> low4 = {0, 0, 0.5, 0.5};
    static const std::vector<double> high4 = {-0.5, 0.5, 0, 0};
    static const std::vector<double> low6 = {0, 0, 0.341506362, 0.591506362, 0.1584936529, -0.09150635451};
    static const std::vector<double> high6 = {-0.09150635451, -0.1584936529, 0.591506362, -0.341506362, 0, 0};
    static const std::vector<double> low8 = {0,           0,              0.2352336049,   0.5705584884,
                                             0.3251824975, -0.09546720982, -0.06041610613, 0.02490874939};
    static const std::vector<double> high8 = {-0.02490874939, -0.06041610613, 0.09546720982, 0.3251824975,
                                              -0.5705584884,  0.2352336049,   0,             0};
    static const std::vector<double> low12 = {0,           0,            0.1132094935,    0.4269717634,
                                              0.5121634603, 0.09788347781, -0.1713283509,   -0.02280056477,
                                              0.05485132337, -0.004413399845, -0.008895934559, 0.002358713886};
    static const std::vector<double> high12 = {-0.002358713886, -0.008895934559, 0.004413399845, 0.05485132337,
                                               0.02280056477,   -0.1713283509,   -0.09788347781, 0.5121634603,
                                               -0.4269717634,   0.1132094935,    0,              0};
    static const std::vector<double> low16 = {0,           0,            0.0550497137,   0.280395627,
                                              0.5155742168, 0.3321862519, -0.101756908,   -0.158417508,
                                              0.05042335019, 0.05700172484, -0.02689122409, -0.01171997003,
                                              0.008874895051, 0.0003037574934, -0.001273952425, 0.0002501134004};
    static const std::vector<double> high16 = {-0.0002501134004, -0.001273952425, -0.0003037574934, 0.008874895051,
                                               0.01171997003,    -0.02689122409,  -0.05700172484,   0.05042335019,
                                               0.158417508,      -0.101756908,    -0.3321862519,    0.5155742168,
                                               -0.280395627,     0.0550497137,    0,                0};
    switch (length) {
    case 4:
        return high ? high4 : low4;
    case 6:
        return high ? high6 : low6;
    case 8:
        return high ? high8 : low8;
    case 12:
        return high ? high12 : low12;
    default:
        return high ? high16 : low16;
    }
}

int clampTo(int i, int n) { return std::min(std::max(i, 0), n - 1); }

// ---------------------------------------------------------------------------
// Round trip

struct RoundTripCase {
    const char* name;
    int width;
    int height;
    int levels;
    int mask;
    int skipDivisor;
    int filterLength;
};

void PrintTo(const RoundTripCase& c, std::ostream* os) { *os << c.name; }

class WaveletRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

// Samples at least `margin` from every edge.
Worst worstInside(const std::vector<float>& a, const std::vector<float>& b, int w, int h, int margin)
{
    Worst worst;
    for (int y = margin; y < h - margin; ++y) {
        for (int x = margin; x < w - margin; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * w + x;
            const double e = std::fabs(static_cast<double>(a[i]) - b[i]);
            if (!(e <= worst.error)) {
                worst = {std::isnan(e) ? std::numeric_limits<double>::infinity() : e, x, y};
            }
        }
    }
    return worst;
}

// Merges clamp their coefficient index at the border, so only the samples
// that clamp nothing come back to rounding; the rest (a few lines of a
// decimated level, random samples being the worst case) must be finite.
TEST_P(WaveletRoundTrip, UnchangedCoefficientsRebuildTheInside)
{
    const RoundTripCase c = GetParam();
    const std::vector<float> src = randomPlane(c.width, c.height, 11u + c.width * 7u + c.height * 13u);
    WaveletPyramid pyramid(src.data(), c.width, c.height, c.levels, c.mask, c.skipDivisor, 1, c.filterLength);
    ASSERT_FALSE(pyramid.allocationFailed);
    // Blend 1 must not read the destination.
    std::vector<float> dst(src.size(), std::numeric_limits<float>::quiet_NaN());
    pyramid.rebuildPlane(dst.data(), 1.f);
    // Each decimated level clamps within its filter's reach of the border.
    int decimated = 0;
    for (int k = 0; k <= pyramid.lastLevel && k < 30; ++k) {
        decimated += (c.mask >> k) & 1;
    }
    const Worst worst = worstInside(dst, src, c.width, c.height, decimated * c.filterLength);
    EXPECT_LE(worst.error, kTolerance) << "at x=" << worst.x << " y=" << worst.y;
    for (const float v : dst) {
        ASSERT_TRUE(std::isfinite(v));
    }
    EXPECT_EQ(pyramid.approximation, nullptr);
    for (const WaveletPyramidLevel* level : pyramid.levels) {
        EXPECT_EQ(level, nullptr);
    }
}

TEST_P(WaveletRoundTrip, RebuildsInPlace)
{
    const RoundTripCase c = GetParam();
    const std::vector<float> original = randomPlane(c.width, c.height, 5u + c.width + c.height);
    std::vector<float> apart(original.size());
    {
        WaveletPyramid pyramid(original.data(), c.width, c.height, c.levels, c.mask, c.skipDivisor, 1,
                               c.filterLength);
        pyramid.rebuildPlane(apart.data(), 1.f);
    }
    std::vector<float> plane = original;
    WaveletPyramid pyramid(plane.data(), c.width, c.height, c.levels, c.mask, c.skipDivisor, 1, c.filterLength);
    ASSERT_FALSE(pyramid.allocationFailed);
    pyramid.rebuildPlane(plane.data(), 1.f);
    EXPECT_EQ(plane, apart);
}

const RoundTripCase kRoundTripCases[] = {
    {"Even64x48Taps6Levels5", 64, 48, 5, 1, 1, 6},
    {"Odd37x23Taps4", 37, 23, 4, 1, 1, 4},
    {"Odd37x23Taps6", 37, 23, 4, 1, 1, 6},
    {"Odd37x23Taps8", 37, 23, 4, 1, 1, 8},
    {"Odd37x23Taps12", 37, 23, 4, 1, 1, 12},
    {"Odd37x23Taps16", 37, 23, 4, 1, 1, 16},
    {"OddWidthEvenHeight33x20Taps16Levels8", 33, 20, 8, 1, 1, 16},
    {"EvenWidthOddHeight40x31Taps12Levels7", 40, 31, 7, 1, 1, 12},
    {"SkipDivisor2Size101x51Levels8", 101, 51, 8, 1, 2, 6},
    {"TwoDecimatedLevels50x40", 50, 40, 5, 3, 1, 8},
    {"AllUndecimated20x12", 20, 12, 4, 0, 1, 6},
    {"OnePixel", 1, 1, 1, 1, 1, 6},
    {"OnePixelTenLevels", 1, 1, 10, 1, 1, 16},
    {"OneColumn1x9", 1, 9, 5, 1, 1, 8},
    {"OneRow9x1", 9, 1, 5, 1, 1, 8},
    {"TwoByTwoTenLevels", 2, 2, 10, 1, 1, 6},
    {"TwoRows7x2Taps16", 7, 2, 6, 1, 1, 16},
    {"ThreeByThreeTenLevels", 3, 3, 10, 1, 1, 12},
    {"Narrow5x64Taps16Levels10", 5, 64, 10, 1, 1, 16},
    {"LevelCountAboveTen", 30, 30, 15, 1, 1, 6},
};

INSTANTIATE_TEST_SUITE_P(Planes, WaveletRoundTrip, ::testing::ValuesIn(kRoundTripCases),
                         [](const ::testing::TestParamInfo<RoundTripCase>& info) { return info.param.name; });

// ---------------------------------------------------------------------------
// Borders of a photograph-like plane

// A 640 x 480 gradient on a 0 .. 255 scale, clean or with Gaussian noise of
// sigma 12 (fixed seed).
std::vector<float> gradientPlane(int w, int h, float sigma)
{
    std::vector<float> p(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    std::mt19937 rng(12);
    std::normal_distribution<float> noise(0.f, sigma);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            p[static_cast<std::size_t>(y) * w + x] =
                40.f + 120.f * static_cast<float>(x) / w + 80.f * static_cast<float>(y) / h + (sigma > 0.f ? noise(rng) : 0.f);
        }
    }
    return p;
}

using picturetest::Line;
using picturetest::lineError;

// The merge of the split of one line of n samples at a decimated level
// (taps one sample apart), from the tabled taps as a matrix: row x holds the
// weights of the input samples in rebuilt sample x (2 per direction of the
// merge's 4). Taps and coefficient indices clamp as they do in the pyramid.
std::vector<std::vector<double>> lineRebuildMatrix(int taps, int n)
{
    const std::vector<double> lo = tableTaps(taps, false);
    const std::vector<double> hi = tableTaps(taps, true);
    const int m = (n + 1) / 2;
    std::vector<std::vector<double>> low(m, std::vector<double>(n, 0.0));
    std::vector<std::vector<double>> high = low;
    for (int p = 0; p < m; ++p) {
        for (int j = 0; j < taps; ++j) {
            const int i = clampTo(2 * p + 2 - j, n);
            low[p][i] += lo[j];
            high[p][i] += hi[j];
        }
    }
    std::vector<std::vector<double>> rebuild(n, std::vector<double>(n, 0.0));
    for (int x = 0; x < n; ++x) {
        const int o = taps - 3 + x;
        for (int k = o % 2, step = 0; k < taps; k += 2, ++step) {
            const int c = clampTo(o / 2 - step, m);
            const double gLow = 2.0 * lo[taps - 1 - k];
            const double gHigh = 2.0 * hi[taps - 1 - k];
            for (int i = 0; i < n; ++i) {
                rebuild[x][i] += gLow * low[c][i] + gHigh * high[c][i];
            }
        }
    }
    return rebuild;
}

// What one rebuilt line x owes to the input: the sums of |weight| of its row
// and of that row less the unit row, and the span of samples it reads.
struct LineReach {
    double weights = 0.0;
    double error = 0.0;
    int first = 0;
    int last = 0;
};

std::vector<LineReach> lineReaches(int taps, int n)
{
    const std::vector<std::vector<double>> rebuild = lineRebuildMatrix(taps, n);
    std::vector<LineReach> reaches(n);
    for (int x = 0; x < n; ++x) {
        LineReach& r = reaches[x];
        r.first = n;
        r.last = -1;
        for (int i = 0; i < n; ++i) {
            const double w = rebuild[x][i];
            r.weights += std::fabs(w);
            r.error += std::fabs(w - (i == x ? 1.0 : 0.0));
            if (std::fabs(w) > 1e-12 || i == x) {
                r.first = std::min(r.first, i);
                r.last = std::max(r.last, i);
            }
        }
    }
    return reaches;
}

// The decimated level's merge reads one coefficient beyond either end of
// the level: the high-pass one before the first for line 0, and for the
// last lines the one after the last, which the clamp replaces. That is the
// last taps − 3 lines of an even length, taps − 4 of an odd one.
bool rebuildsExactly(int taps, int n, int line)
{
    const int lastLines = std::max(taps - (n % 2 == 0 ? 3 : 4), 0);
    return line > 0 && line < n - lastLines;
}

struct BorderCase {
    int taps;
    float sigma;
    int width;
    int height;
};

void PrintTo(const BorderCase& c, std::ostream* os)
{
    *os << c.taps << " taps, sigma " << c.sigma << ", " << c.width << " x " << c.height;
}

class WaveletNeutralBorder : public ::testing::TestWithParam<BorderCase> {};

// Unchanged coefficients, five levels (the undecimated ones rebuild
// exactly): every sample comes back to float rounding but those of the
// lines that read a clamped coefficient of the decimated level. There the
// error is E·src, with E a row of the rebuild less the unit row. Every row
// of the rebuild keeps a constant (the clamp repeats the border sample), so
// |E·src| <= |E|_1 times half the range of what the row reads; across the
// two directions the row is Ry ⊗ Rx, whose E is at most
// |Ey| |Rx| + |Ex|.
TEST_P(WaveletNeutralBorder, OnlyTheClampedLinesDifferAndWithinTheirReach)
{
    const BorderCase c = GetParam();
    const int w = c.width;
    const int h = c.height;
    const std::vector<float> src = gradientPlane(w, h, c.sigma);
    WaveletPyramid pyramid(src.data(), w, h, 5, 1, 1, 1, c.taps);
    ASSERT_FALSE(pyramid.allocationFailed);
    std::vector<float> dst(src.size());
    pyramid.rebuildPlane(dst.data(), 1.f);

    const double peak = *std::max_element(src.begin(), src.end());
    const double rounding = 1e-5 * peak;
    const std::vector<LineReach> columns = lineReaches(c.taps, w);
    const std::vector<LineReach> rows = lineReaches(c.taps, h);
    const auto at = [&](const std::vector<float>& p, int y, int x) {
        return static_cast<double>(p[static_cast<std::size_t>(y) * w + x]);
    };
    int bordersThatDiffer = 0;
    for (int y = 0; y < h; ++y) {
        const bool rowExact = rebuildsExactly(c.taps, h, y);
        for (int x = 0; x < w; ++x) {
            const bool columnExact = rebuildsExactly(c.taps, w, x);
            const double error = std::fabs(at(dst, y, x) - at(src, y, x));
            if (rowExact && columnExact) {
                ASSERT_LE(error, rounding) << "x=" << x << " y=" << y;
                continue;
            }
            const LineReach& ry = rows[y];
            const LineReach& rx = columns[x];
            double lowest = at(src, ry.first, rx.first);
            double highest = lowest;
            for (int v = ry.first; v <= ry.last; ++v) {
                for (int u = rx.first; u <= rx.last; ++u) {
                    lowest = std::min(lowest, at(src, v, u));
                    highest = std::max(highest, at(src, v, u));
                }
            }
            const double bound = (ry.error * rx.weights + rx.error) * 0.5 * (highest - lowest) + rounding;
            ASSERT_LE(error, bound) << "x=" << x << " y=" << y;
            bordersThatDiffer += error > rounding;
        }
    }
    // The clamp does change those lines: the noise or the slope reaches them.
    EXPECT_GT(bordersThatDiffer, 0);
}

// Gradients of 640 x 480 and 641 x 479 on a 0 .. 255 scale, clean and with
// noise of sigma 12.
std::vector<BorderCase> borderCases()
{
    std::vector<BorderCase> cases;
    for (const int taps : {4, 6, 8, 12, 16}) {
        for (const float sigma : {0.f, 12.f}) {
            cases.push_back({taps, sigma, 640, 480});
            cases.push_back({taps, sigma, 641, 479});
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Gradients, WaveletNeutralBorder, ::testing::ValuesIn(borderCases()));

class WaveletZeroDetail : public ::testing::TestWithParam<int> {};

// Dropping every detail coefficient of a noisy gradient leaves the low-pass
// picture: the outermost lines must lose their noise as the inner ones do.
TEST_P(WaveletZeroDetail, SmoothsTheOutermostLinesLikeTheInside)
{
    const int taps = GetParam();
    const int w = 640;
    const int h = 480;
    const std::vector<float> clean = gradientPlane(w, h, 0.f);
    const std::vector<float> noisy = gradientPlane(w, h, 12.f);
    WaveletPyramid pyramid(noisy.data(), w, h, 1, 1, 1, 1, taps);
    ASSERT_FALSE(pyramid.allocationFailed);
    const WaveletPyramidLevel& level = *pyramid.levels[0];
    for (int d = 1; d <= 3; ++d) {
        std::fill_n(level.planes[d], static_cast<std::size_t>(level.levelWidth) * level.levelHeight, 0.f);
    }
    std::vector<float> smooth(noisy.size());
    pyramid.rebuildPlane(smooth.data(), 1.f);
    const double inside = lineError(smooth, clean, w, h, h / 2, -1);
    for (const Line line : {Line{"first row", 0, -1}, Line{"last row", h - 1, -1}, Line{"first column", -1, 0},
                            Line{"last column", -1, w - 1}}) {
        const double before = lineError(noisy, clean, w, h, line.row, line.column);
        const double after = lineError(smooth, clean, w, h, line.row, line.column);
        // Inside, 12 becomes about 6.
        EXPECT_LT(after, 1.5 * inside) << line.name << ": " << before << " -> " << after << ", inside " << inside;
        EXPECT_LT(after, 0.75 * before) << line.name;
    }
}

INSTANTIATE_TEST_SUITE_P(FilterLengths, WaveletZeroDetail, ::testing::Values(4, 6, 8, 12, 16));

// ---------------------------------------------------------------------------
// Flat planes

class WaveletFlatPlane : public ::testing::TestWithParam<int> {};

TEST_P(WaveletFlatPlane, HasZeroDetailAndAConstantApproximation)
{
    const int taps = GetParam();
    const int w = 29;
    const int h = 18;
    const float value = 750.f;
    const std::vector<float> src(static_cast<std::size_t>(w) * h, value);
    WaveletPyramid pyramid(src.data(), w, h, 5, 1, 1, 1, taps);
    ASSERT_FALSE(pyramid.allocationFailed);
    ASSERT_EQ(pyramid.lastLevel, 4);
    const float tiny = value * 1e-6f;
    for (int k = 0; k <= pyramid.lastLevel; ++k) {
        const WaveletPyramidLevel& level = *pyramid.levels[k];
        const std::size_t count = static_cast<std::size_t>(level.levelWidth) * level.levelHeight;
        for (int d = 1; d <= 3; ++d) {
            for (std::size_t i = 0; i < count; ++i) {
                ASSERT_NEAR(level.planes[d][i], 0.f, tiny) << "level " << k << " direction " << d << " at " << i;
            }
        }
    }
    const std::size_t count = static_cast<std::size_t>(pyramid.levels[4]->levelWidth) * pyramid.levels[4]->levelHeight;
    for (std::size_t i = 0; i < count; ++i) {
        ASSERT_NEAR(pyramid.approximation[i], value, tiny);
    }
    std::vector<float> dst(src.size(), 0.f);
    pyramid.rebuildPlane(dst.data(), 1.f);
    EXPECT_LE(worstDifference(dst, src, w, h).error, tiny);
}

INSTANTIATE_TEST_SUITE_P(FilterLengths, WaveletFlatPlane, ::testing::Values(4, 6, 8, 12, 16));

TEST(WaveletPyramid, OnePixelIsItsOwnApproximation)
{
    const float value = 123.5f;
    WaveletPyramid pyramid(&value, 1, 1, 1, 1, 1, 1, 6);
    ASSERT_FALSE(pyramid.allocationFailed);
    const WaveletPyramidLevel& level = *pyramid.levels[0];
    EXPECT_EQ(level.levelWidth, 1);
    EXPECT_EQ(level.levelHeight, 1);
    EXPECT_NEAR(pyramid.approximation[0], value, 1e-4f);
    for (int d = 1; d <= 3; ++d) {
        EXPECT_NEAR(level.planes[d][0], 0.f, 1e-4f);
    }
}

// ---------------------------------------------------------------------------
// Levels: counts, sizes, skips

TEST(WaveletPyramid, MaskOneHalvesOnceAndSkipsDouble)
{
    const std::vector<float> src = randomPlane(101, 51, 3);
    struct Row {
        const char* name;
        int divisor;
        std::vector<int> skips;
    };
    for (const Row& row : {Row{"divisor 1", 1, {1, 1, 2, 4, 8, 16}}, Row{"divisor 2", 2, {1, 1, 1, 2, 4, 8}}}) {
        SCOPED_TRACE(row.name);
        WaveletPyramid pyramid(src.data(), 101, 51, 6, 1, row.divisor, 7, 6);
        ASSERT_FALSE(pyramid.allocationFailed);
        ASSERT_EQ(pyramid.lastLevel, 5);
        for (int k = 0; k <= 5; ++k) {
            const WaveletPyramidLevel& level = *pyramid.levels[k];
            EXPECT_EQ(level.level, k);
            EXPECT_EQ(level.subsampled, k == 0);
            EXPECT_EQ(level.parameter, 7);
            EXPECT_EQ(level.skip, row.skips[static_cast<std::size_t>(k)]) << "level " << k;
            EXPECT_EQ(level.levelWidth, 51);
            EXPECT_EQ(level.levelHeight, 26);
            EXPECT_EQ(level.sourceWidth, k == 0 ? 101 : 51);
            EXPECT_EQ(level.sourceHeight, k == 0 ? 51 : 26);
        }
        for (int k = 6; k < WaveletPyramid::maxLevels; ++k) {
            EXPECT_EQ(pyramid.levels[k], nullptr);
        }
    }
}

TEST(WaveletPyramid, LevelCountsAreCutToOneThroughTen)
{
    const std::vector<float> src = randomPlane(16, 16, 4);
    struct Row {
        int asked;
        int lastLevel;
    };
    for (const Row row : {Row{0, 0}, Row{-3, 0}, Row{1, 0}, Row{10, 9}, Row{15, 9}}) {
        WaveletPyramid pyramid(src.data(), 16, 16, row.asked, 1, 1, 1, 4);
        ASSERT_FALSE(pyramid.allocationFailed);
        EXPECT_EQ(pyramid.lastLevel, row.lastLevel) << "asked " << row.asked;
        EXPECT_NE(pyramid.levels[row.lastLevel], nullptr);
    }
}

TEST(WaveletPyramid, EachDecimatedLevelHalvesRoundingUp)
{
    const std::vector<float> src = randomPlane(101, 51, 5);
    // Levels 0 and 1 decimated: 101 x 51 -> 51 x 26 -> 26 x 13, then kept.
    WaveletPyramid pyramid(src.data(), 101, 51, 4, 3, 1, 1, 6);
    ASSERT_FALSE(pyramid.allocationFailed);
    const int widths[] = {51, 26, 26, 26};
    const int heights[] = {26, 13, 13, 13};
    const int skips[] = {1, 1, 1, 2};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(pyramid.levels[k]->levelWidth, widths[k]);
        EXPECT_EQ(pyramid.levels[k]->levelHeight, heights[k]);
        EXPECT_EQ(pyramid.levels[k]->skip, skips[k]);
    }
}

TEST(WaveletPyramid, DecimatedLevelAfterAnUndecimatedOneIsSafe)
{
    // Mask 2: level 1 halves with taps two samples apart, which reads only
    // every other sample, so the rebuild is approximate; it must stay in
    // bounds and finite.
    const int w = 30;
    const int h = 21;
    const std::vector<float> src = randomPlane(w, h, 6);
    WaveletPyramid pyramid(src.data(), w, h, 3, 2, 1, 1, 8);
    ASSERT_FALSE(pyramid.allocationFailed);
    EXPECT_EQ(pyramid.levels[0]->levelWidth, 30);
    EXPECT_EQ(pyramid.levels[1]->levelWidth, 15);
    EXPECT_EQ(pyramid.levels[1]->levelHeight, 11);
    EXPECT_EQ(pyramid.levels[1]->skip, 2);
    EXPECT_EQ(pyramid.levels[2]->skip, 2);
    std::vector<float> dst(src.size(), std::numeric_limits<float>::quiet_NaN());
    pyramid.rebuildPlane(dst.data(), 1.f);
    for (const float v : dst) {
        ASSERT_TRUE(std::isfinite(v));
    }
}

// ---------------------------------------------------------------------------
// Coefficients against the formulas, in double

class WaveletCoefficients : public ::testing::TestWithParam<int> {};

TEST_P(WaveletCoefficients, DecimatedLevelMatchesClampedFilterSums)
{
    const int taps = GetParam();
    const int w = 37;
    const int h = 23;
    const std::vector<float> src = randomPlane(w, h, 17u + taps);
    WaveletPyramid pyramid(src.data(), w, h, 1, 1, 1, 1, taps);
    ASSERT_FALSE(pyramid.allocationFailed);
    const WaveletPyramidLevel& level = *pyramid.levels[0];
    const std::vector<double> lo = tableTaps(taps, false);
    const std::vector<double> hi = tableTaps(taps, true);
    const auto at = [&](int x, int y) { return static_cast<double>(src[static_cast<std::size_t>(y) * w + x]); };
    for (int r = 0; r < level.levelHeight; ++r) {
        for (int p = 0; p < level.levelWidth; ++p) {
            // [vertical][horizontal]: 0 = low-pass, 1 = high-pass
            double sums[2][2] = {};
            for (int i = 0; i < taps; ++i) {
                const int y = clampTo(2 * r + 2 - i, h);
                for (int j = 0; j < taps; ++j) {
                    const int x = clampTo(2 * p + 2 - j, w);
                    const double v = at(x, y);
                    sums[0][0] += lo[i] * lo[j] * v;
                    sums[0][1] += lo[i] * hi[j] * v;
                    sums[1][0] += hi[i] * lo[j] * v;
                    sums[1][1] += hi[i] * hi[j] * v;
                }
            }
            const std::size_t k = static_cast<std::size_t>(r) * level.levelWidth + p;
            const double tol = 1e-5 * kRange;
            ASSERT_NEAR(pyramid.approximation[k], sums[0][0], tol) << "p=" << p << " r=" << r;
            ASSERT_NEAR(level.planes[1][k], sums[0][1], tol) << "p=" << p << " r=" << r;
            ASSERT_NEAR(level.planes[2][k], sums[1][0], tol) << "p=" << p << " r=" << r;
            ASSERT_NEAR(level.planes[3][k], sums[1][1], tol) << "p=" << p << " r=" << r;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(FilterLengths, WaveletCoefficients, ::testing::Values(4, 6, 8, 12, 16));

TEST(WaveletPyramidLevel, UndecimatedLevelIsHaarWithHoles)
{
    const int w = 19;
    const int h = 13;
    const std::vector<float> src = randomPlane(w, h, 23);
    const auto at = [&](int x, int y) { return static_cast<double>(src[static_cast<std::size_t>(y) * w + x]); };
    // Mask 0: level k is undecimated with skip 1 << k.
    for (const int k : {0, 1, 2}) {
        WaveletPyramidLevel level(w, h, k, 0, 1, 1);
        ASSERT_FALSE(level.allocationFailed);
        const int s = level.skip;
        ASSERT_EQ(s, 1 << k);
        std::vector<float> approximation(src.size());
        level.analyze(src.data(), approximation.data(), nullptr, 0, 2);
        ASSERT_FALSE(level.allocationFailed);
        for (int y = 0; y < h; ++y) {
            const int py = y < h - s ? y + s : y - s;
            for (int x = 0; x < w; ++x) {
                const int px = x < w - s ? x + s : x - s;
                const double lowHere = (at(x, y) + at(x, py)) * 0.25;
                const double lowThere = (at(px, y) + at(px, py)) * 0.25;
                const double highHere = (at(x, y) - at(x, py)) * 0.25;
                const double highThere = (at(px, y) - at(px, py)) * 0.25;
                const std::size_t i = static_cast<std::size_t>(y) * w + x;
                ASSERT_NEAR(approximation[i], lowHere + lowThere, 1e-3) << "skip " << s << " x=" << x << " y=" << y;
                ASSERT_NEAR(level.planes[1][i], lowHere - lowThere, 1e-3);
                ASSERT_NEAR(level.planes[2][i], highHere + highThere, 1e-3);
                ASSERT_NEAR(level.planes[3][i], highHere - highThere, 1e-3);
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Changed coefficients

class WaveletChangedCoefficient : public ::testing::TestWithParam<int> {};

// Synthesis taps of either half sum to 1 and 0: an interior approximation
// coefficient raised by delta adds 4 delta to the plane's sum (the merge
// scales by 2 per direction), a detail coefficient adds nothing; either way
// the change stays within the filter's reach of the coefficient's position.
TEST_P(WaveletChangedCoefficient, SpreadsByTheSynthesisFilters)
{
    const int taps = GetParam();
    const int w = 64;
    const int h = 64;
    const std::vector<float> src = randomPlane(w, h, 31);
    std::vector<float> unchanged(src.size());
    {
        WaveletPyramid pyramid(src.data(), w, h, 1, 1, 1, 1, taps);
        pyramid.rebuildPlane(unchanged.data(), 1.f);
    }
    const int p = 16;
    const int r = 16;
    const double delta = 100.0;
    for (int d = 0; d <= 3; ++d) {
        SCOPED_TRACE("plane " + std::to_string(d));
        WaveletPyramid pyramid(src.data(), w, h, 1, 1, 1, 1, taps);
        ASSERT_FALSE(pyramid.allocationFailed);
        const WaveletPyramidLevel& level = *pyramid.levels[0];
        float* plane = d == 0 ? pyramid.approximation : level.planes[d];
        plane[static_cast<std::size_t>(r) * level.levelWidth + p] += static_cast<float>(delta);
        std::vector<float> changed(src.size());
        pyramid.rebuildPlane(changed.data(), 1.f);
        double sum = 0.0;
        double energy = 0.0;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const std::size_t i = static_cast<std::size_t>(y) * w + x;
                const double change = static_cast<double>(changed[i]) - unchanged[i];
                sum += change;
                energy += change * change;
                if (std::abs(x - 2 * p) > taps || std::abs(y - 2 * r) > taps) {
                    ASSERT_NEAR(change, 0.0, 1e-3) << "x=" << x << " y=" << y;
                }
            }
        }
        EXPECT_NEAR(sum, d == 0 ? 4 * delta : 0.0, 1e-2);
        // Orthogonal filters: the rebuilt change carries the coefficient's
        // energy times the merge's 4.
        EXPECT_NEAR(energy, 4 * delta * delta, 1e-3 * delta * delta);
    }
}

INSTANTIATE_TEST_SUITE_P(FilterLengths, WaveletChangedCoefficient, ::testing::Values(4, 6, 8, 12, 16));

// ---------------------------------------------------------------------------
// Blend

TEST(WaveletPyramid, BlendMixesDestinationAndReconstruction)
{
    const int w = 40;
    const int h = 30;
    const std::vector<float> src = randomPlane(w, h, 41);
    const std::vector<float> before = randomPlane(w, h, 43);
    {
        WaveletPyramid pyramid(src.data(), w, h, 4, 1, 1, 1, 8);
        std::vector<float> dst = before;
        pyramid.rebuildPlane(dst.data(), 0.f);
        EXPECT_EQ(dst, before);
    }
    {
        std::vector<float> reconstruction(src.size());
        WaveletPyramid(src.data(), w, h, 4, 1, 1, 1, 8).rebuildPlane(reconstruction.data(), 1.f);
        WaveletPyramid pyramid(src.data(), w, h, 4, 1, 1, 1, 8);
        std::vector<float> dst = before;
        pyramid.rebuildPlane(dst.data(), 0.5f);
        std::vector<float> expected(src.size());
        for (std::size_t i = 0; i < src.size(); ++i) {
            expected[i] = 0.5f * before[i] + 0.5f * reconstruction[i];
        }
        EXPECT_LE(worstDifference(dst, expected, w, h).error, kTolerance);
    }
    {
        // An undecimated level 0 rebuilds as is.
        WaveletPyramid pyramid(src.data(), w, h, 3, 0, 1, 1, 8);
        std::vector<float> dst = before;
        pyramid.rebuildPlane(dst.data(), 0.5f);
        EXPECT_LE(worstDifference(dst, src, w, h).error, kTolerance);
    }
}

// ---------------------------------------------------------------------------
// Vector and scalar paths

class WaveletTruncated : public ::testing::TestWithParam<int> {};

// Cutting columns off the right leaves every coefficient and rebuilt sample
// that does not reach the cut as it was. Each width moves other positions
// from the 4-lane interior to the scalar tails, and they must agree to the bit.
TEST_P(WaveletTruncated, KeepsWhatDoesNotReachTheCutBitForBit)
{
    const int taps = GetParam();
    const int fullWidth = 72;
    const int h = 11;
    const std::vector<float> full = randomPlane(fullWidth, h, 47);
    WaveletPyramid reference(full.data(), fullWidth, h, 1, 1, 1, 1, taps);
    ASSERT_FALSE(reference.allocationFailed);
    const WaveletPyramidLevel& ref = *reference.levels[0];
    const int refWidth = ref.levelWidth;
    std::vector<std::vector<float>> refPlanes;
    for (int d = 0; d <= 3; ++d) {
        const float* p = d == 0 ? reference.approximation : ref.planes[d];
        refPlanes.emplace_back(p, p + static_cast<std::size_t>(ref.levelWidth) * ref.levelHeight);
    }
    std::vector<float> refRebuilt(full.size());
    reference.rebuildPlane(refRebuilt.data(), 1.f);

    for (int w = fullWidth - 9; w < fullWidth; ++w) {
        SCOPED_TRACE("width " + std::to_string(w));
        std::vector<float> cut(static_cast<std::size_t>(w) * h);
        for (int y = 0; y < h; ++y) {
            std::copy_n(full.begin() + static_cast<std::ptrdiff_t>(y) * fullWidth, w,
                        cut.begin() + static_cast<std::ptrdiff_t>(y) * w);
        }
        WaveletPyramid pyramid(cut.data(), w, h, 1, 1, 1, 1, taps);
        ASSERT_FALSE(pyramid.allocationFailed);
        const WaveletPyramidLevel& level = *pyramid.levels[0];
        const int levelWidth = level.levelWidth;
        // Coefficient p reads the columns 2p + 2 - (taps - 1) .. 2p + 2.
        const int lastCoefficient = (w - 3) / 2;
        for (int d = 0; d <= 3; ++d) {
            const float* p = d == 0 ? pyramid.approximation : level.planes[d];
            for (int r = 0; r < level.levelHeight; ++r) {
                for (int c = 0; c <= lastCoefficient; ++c) {
                    ASSERT_EQ(p[static_cast<std::size_t>(r) * level.levelWidth + c],
                              refPlanes[static_cast<std::size_t>(d)][static_cast<std::size_t>(r) * refWidth + c])
                        << "plane " << d << " c=" << c << " r=" << r;
                }
            }
        }
        std::vector<float> rebuilt(cut.size());
        pyramid.rebuildPlane(rebuilt.data(), 1.f);
        // Sample x merges the coefficients up to (x + taps - 3) / 2, which
        // must be shared and must not be clamped at the cut.
        for (int y = 0; y < h; ++y) {
            for (int x = 0; (x + taps - 3) / 2 <= std::min(lastCoefficient, levelWidth - 1); ++x) {
                ASSERT_EQ(rebuilt[static_cast<std::size_t>(y) * w + x],
                          refRebuilt[static_cast<std::size_t>(y) * fullWidth + x])
                    << "x=" << x << " y=" << y;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(FilterLengths, WaveletTruncated, ::testing::Values(4, 6, 8, 12, 16));

// ---------------------------------------------------------------------------
// Failures

TEST(WaveletPyramid, AllocationFailureSetsTheFlagAndRebuildsNothing)
{
    // The scratch planes alone would take about 2^60 bytes; the source is
    // never read because nothing can be decomposed.
    const float source = 1.f;
    WaveletPyramid pyramid(&source, 1 << 30, 1 << 30, 5, 1, 1, 1, 6);
    EXPECT_TRUE(pyramid.allocationFailed);
    EXPECT_EQ(pyramid.approximation, nullptr);
    std::vector<float> dst(4, 9.f);
    pyramid.rebuildPlane(dst.data(), 1.f);
    EXPECT_EQ(dst, std::vector<float>(4, 9.f));
}

TEST(WaveletPyramidLevel, PlanesThatCannotBeHadAreReported)
{
    testing::internal::CaptureStdout();
    WaveletPyramidLevel level(1 << 30, 1 << 30, 3, 1, 1, 1);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(level.allocationFailed);
    EXPECT_FALSE(level.oneBlock);
    const std::string line = "Couldn't allocate memory in level 3 of wavelet\n";
    EXPECT_EQ(printed, line + line + line);
    ASSERT_NE(level.planes, nullptr);
    for (int d = 1; d <= 3; ++d) {
        EXPECT_EQ(level.planes[d], nullptr);
    }
}

TEST(WaveletPyramidLevel, FreeCoefficientsTakesEitherLayout)
{
    // Run under the address sanitizer these show a wrong free as an error.
    WaveletPyramidLevel::freeCoefficients(true, nullptr);
    WaveletPyramidLevel::freeCoefficients(false, nullptr);
    WaveletPyramidLevel block(8, 8, 0, 1, 1, 1);
    ASSERT_TRUE(block.oneBlock);
    EXPECT_EQ(block.planes[2], block.planes[1] + 16);
    EXPECT_EQ(block.planes[3], block.planes[1] + 32);
    WaveletPyramidLevel::freeCoefficients(block.oneBlock, block.planes);
    block.planes = nullptr;

    float** separate = new float*[4];
    separate[0] = nullptr;
    separate[1] = kxengine::allocateWaveletPlane(16);
    separate[2] = nullptr;
    separate[3] = kxengine::allocateWaveletPlane(16);
    WaveletPyramidLevel::freeCoefficients(false, separate);
}

TEST(WaveletPyramid, UnusableArgumentsBuildNothing)
{
    const std::vector<float> src = randomPlane(8, 8, 1);
    struct Row {
        const char* name;
        const float* source;
        int width;
        int height;
        int taps;
    };
    for (const Row row : {Row{"null source", nullptr, 8, 8, 6}, Row{"zero width", src.data(), 0, 8, 6},
                          Row{"negative height", src.data(), 8, -1, 6}, Row{"five taps", src.data(), 8, 8, 5}}) {
        WaveletPyramid pyramid(row.source, row.width, row.height, 3, 1, 1, 1, row.taps);
        EXPECT_TRUE(pyramid.allocationFailed) << row.name;
        EXPECT_EQ(pyramid.levels[0], nullptr) << row.name;
        std::vector<float> dst(64, 2.f);
        pyramid.rebuildPlane(dst.data(), 1.f);
        EXPECT_EQ(dst, std::vector<float>(64, 2.f)) << row.name;
    }
}

TEST(WaveletPyramid, SecondRebuildDoesNothing)
{
    const std::vector<float> src = randomPlane(12, 10, 2);
    WaveletPyramid pyramid(src.data(), 12, 10, 3, 1, 1, 1, 6);
    std::vector<float> dst(src.size());
    pyramid.rebuildPlane(dst.data(), 1.f);
    std::vector<float> again(src.size(), -1.f);
    pyramid.rebuildPlane(again.data(), 1.f);
    EXPECT_EQ(again, std::vector<float>(src.size(), -1.f));
}

} // namespace
