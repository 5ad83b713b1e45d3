// The RGB stage's first tools (channel mixer, highlight compression, shadow
// table, out-of-gamut clamp, tone table with histogram, RGB curves): the
// tile forms against the per-pixel rules on random tiles, and the rules'
// own cases.

#include <cmath>
#include <cstddef>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "kxengine/colour/colortableset.h"
#include "kxengine/core/iccstore.h"
#include "kxengine/curves/exposuretonecurves.h"
#include "kxengine/engine/enginestartup.h"
#include "kxengine/params/channelmixersettings.h"
#include "kxengine/pipeline/channelmixer.h"
#include "kxengine/pipeline/rgbcurves.h"
#include "kxengine/pipeline/rgbstagetile.h"
#include "kxengine/pipeline/tonetables.h"

using namespace kxengine;

namespace {

// Serves as the tile's side and as its row stride: sample (x, y) lies at y * kTile + x even when a
// smaller width is processed.
constexpr int kTile = rgbStageTileSize;

// Takes a plain function pointer, so a lambda passed here can't capture anything. The value is
// worked out in double and rounded to float once, on storing.
LUTf tableOf(unsigned clip, double (*f)(double))
{
    LUTf t(65536, clip);
    for (int i = 0; i < 65536; ++i) {
        t.data[i] = static_cast<float>(f(i));
    }
    return t;
}

// The member order matters, as snapshot() fills the struct by position.
struct Pixels {
    std::vector<float> r, g, b;
};

// Each check fills the tile with fresh random samples, runs the tile form on it in place and the
// pixel rule on a copy taken before, then compares the two.
class RgbStageTools : public ::testing::Test {
protected:
    static void SetUpTestSuite() { initialiseEngine(); }

    // A fatal failure in SetUp keeps the test body from running, so no test touches a tile that
    // could not be allocated.
    void SetUp() override { ASSERT_TRUE(tile.allocate(3)); }

    // Random samples over -2000 … 75000, with a share in 65534 … 65536 (the
    // last table segment), pixels wholly out of range and in-range groups.
    void fillRandom(unsigned seed)
    {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<float> wide(-2000.f, 75000.f);
        // Lies half below and half above 65535, so both sides of the table's end are met often;
        // the wide range alone would seldom hit so narrow a span.
        std::uniform_real_distribution<float> top(65534.f, 65536.f);
        std::uniform_real_distribution<float> inside(0.f, 65534.f);
        // One sample in ten of the wide rows comes from the top span. About 18 percent of the
        // samples in these rows then lie outside 0 … 65535, so roughly one pixel in 160 has all
        // three channels outside.
        std::uniform_int_distribution<int> kind(0, 9);
        for (int y = 0; y < kTile; ++y) {
            // Every other row lies wholly in range, so the 4-lane paths run.
            const bool tame = y % 2 == 0;
            for (int x = 0; x < kTile; ++x) {
                const std::size_t i = static_cast<std::size_t>(y) * kTile + x;
                float* c[3] = {tile.r() + i, tile.g() + i, tile.b() + i};
                for (float* v : c) {
                    // Drawn for each channel on its own, so the three channels of a pixel can fall
                    // into different ranges.
                    const int k = kind(rng);
                    *v = tame ? inside(rng) : (k == 0 ? top(rng) : wide(rng));
                }
            }
        }
    }

    Pixels snapshot() const
    {
        // Copies the whole tile and not just the processed part, so that the comparison can also
        // see writes beyond it.
        const std::size_t n = static_cast<std::size_t>(kTile) * kTile;
        return {std::vector<float>(tile.r(), tile.r() + n), std::vector<float>(tile.g(), tile.g() + n),
                std::vector<float>(tile.b(), tile.b() + n)};
    }

    // The tile form over width × height against the pixel rule on a copy.
    template <typename TileForm, typename PixelForm>
    void expectTileEqualsPixels(int width, int height, TileForm tileForm, PixelForm pixelForm)
    {
        // Must be taken before the tile form runs, since that form replaces the samples in place.
        Pixels expected = snapshot();
        tileForm(tile.r(), tile.g(), tile.b(), width, height);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const std::size_t i = static_cast<std::size_t>(y) * kTile + x;
                pixelForm(expected.r[i], expected.g[i], expected.b[i]);
            }
        }
        const Pixels got = snapshot();
        // Runs over the whole tile. Samples outside width × height still have their old values in
        // the expected copy, so a tile form that changes them, say at x = 37 in a 37 x 5 run,
        // fails here.
        for (std::size_t i = 0; i < got.r.size(); ++i) {
            // Exact equality without a tolerance: the tile form must give the pixel rule's own
            // value. A failure returns from this helper only, and the next tool starts on a newly
            // filled tile.
            ASSERT_EQ(got.r[i], expected.r[i]) << "sample " << i;
            ASSERT_EQ(got.g[i], expected.g[i]) << "sample " << i;
            ASSERT_EQ(got.b[i], expected.b[i]) << "sample " << i;
        }
    }

    RgbStageTile tile;
};

TEST_F(RgbStageTools, TileFormsEqualThePixelRules)
{
    // Highlight table from the builder (clip below only), as the run makes it.
    LUTf highlight(65536, LUT_CLIP_BELOW | LUT_CLIP_ABOVE), shadow(65536, LUT_CLIP_BELOW | LUT_CLIP_ABOVE),
        tone(65536, 0);
    LUTu histogram(65536, 0, true), preCurve;
    ToneCurve c1, c2;
    // Fills the highlight, shadow and tone tables that the tile runs below read, so it has to come
    // before them. The remaining outputs are not used afterwards.
    buildExposureToneCurves(0.7, 1500.0 / 65535.0, 40, 20, 50, 10, 20, {0.0}, {0.0}, histogram, highlight, shadow,
                            tone, preCurve, c1, c2, 1);
    // Tables that clip above, to reach the last-segment rule of the lanes.
    const LUTf clipped = tableOf(LUT_CLIP_BELOW | LUT_CLIP_ABOVE, [](double i) { return 30000.0 + i * 0.4; });

    ChannelMixerSettings mixerSettings;
    mixerSettings.Enabled = true;
    // The weights are in thousandths and each row sums to 1000, so grey stays grey. The negative
    // entries can take a dark channel below 0, which the tile form must carry through as the pixel
    // rule does.
    mixerSettings.Red = {1200, -150, -50};
    mixerSettings.Green = {100, 850, 50};
    mixerSettings.Blue = {-30, 200, 830};
    const ChannelMixerWeights mixer = channelMixerWeights(mixerSettings);
    // Uses the same 0.7, 40 and 20 that the table builder was given, so that the constants and the
    // highlight table belong to one setting.
    const HighlightCompression compression = highlightCompressionFor(0.7, 40, 20);

    LUTu counts(4096, 0, true);
    ToneTableHistogram tableHistogram;
    tableHistogram.counts = &counts;
    tableHistogram.shift = histogramShiftFor(4096);
    tableHistogram.weights[0] = 0.2f;
    tableHistogram.weights[1] = 0.7f;
    tableHistogram.weights[2] = 0.1f;
    LUTu scalarCounts(4096, 0, true);
    // Copied first and then pointed at its own table: both forms share the shift and the weights
    // but count apart.
    ToneTableHistogram scalarHistogram = tableHistogram;
    scalarHistogram.counts = &scalarCounts;

    RgbCurves curves;
    // Green is left without a curve, so one run covers a clipping table, a non-clipping one and a
    // channel that has none.
    curves.red = &clipped;
    curves.blue = &tone;

    struct Size {
        int width, height;
    };
    // A full tile, a width with one sample left over after nine groups of four, and a width too
    // small for a single group.
    const Size sizes[] = {{kTile, kTile}, {37, 5}, {1, 3}};
    unsigned seed = 1;
    for (const Size& s : sizes) {
        SCOPED_TRACE(::testing::Message() << s.width << " x " << s.height);
        // Each tool leaves its output in the tile, so the tile is filled anew before every run,
        // and the rising seed gives each run other samples.
        fillRandom(seed++);
        expectTileEqualsPixels(
            s.width, s.height, [&](float* r, float* g, float* b, int w, int h) { mixChannelsTile(mixer, r, g, b, w, h, kTile); },
            [&](float& r, float& g, float& b) { mixChannels(mixer, r, g, b); });
        fillRandom(seed++);
        expectTileEqualsPixels(
            s.width, s.height,
            [&](float* r, float* g, float* b, int w, int h) { compressHighlightsTile(highlight, compression, r, g, b, w, h, kTile); },
            [&](float& r, float& g, float& b) { compressHighlights(highlight, compression, r, g, b); });
        // The same tool again with a table that has other values and a steady slope, so that
        // agreement doesn't hang on the shape of the built table.
        fillRandom(seed++);
        expectTileEqualsPixels(
            s.width, s.height,
            [&](float* r, float* g, float* b, int w, int h) { compressHighlightsTile(clipped, compression, r, g, b, w, h, kTile); },
            [&](float& r, float& g, float& b) { compressHighlights(clipped, compression, r, g, b); });
        fillRandom(seed++);
        expectTileEqualsPixels(
            s.width, s.height, [&](float* r, float* g, float* b, int w, int h) { applyShadowTableTile(shadow, r, g, b, w, h, kTile); },
            [&](float& r, float& g, float& b) { applyShadowTable(shadow, r, g, b); });
        fillRandom(seed++);
        expectTileEqualsPixels(
            s.width, s.height, [&](float* r, float* g, float* b, int w, int h) { clampOutOfGamutTile(r, g, b, w, h, kTile); },
            [&](float& r, float& g, float& b) { clampOutOfGamut(r, g, b); });
        for (const LUTf* table : std::vector<const LUTf*>{&tone, &clipped}) {
            fillRandom(seed++);
            // The counts add up over calls. Clearing both tables gives each tone table and tile
            // size its own comparison.
            counts.clear();
            scalarCounts.clear();
            expectTileEqualsPixels(
                s.width, s.height,
                [&](float* r, float* g, float* b, int w, int h) { applyToneTableTile(*table, tableHistogram, r, g, b, w, h, kTile); },
                [&](float& r, float& g, float& b) { applyToneTable(*table, scalarHistogram, r, g, b); });
            for (unsigned i = 0; i < 4096; ++i) {
                ASSERT_EQ(counts[i], scalarCounts[i]) << "bin " << i;
            }
        }
        fillRandom(seed++);
        expectTileEqualsPixels(
            s.width, s.height,
            [&](float* r, float* g, float* b, int w, int h) { applyRgbCurvesPerChannelTile(curves, r, g, b, w, h, kTile); },
            [&](float& r, float& g, float& b) { applyRgbCurvesPerChannel(curves, r, g, b); });
    }
}

TEST(RgbStageToolRules, ChannelMixer)
{
    ChannelMixerSettings mixer;
    mixer.Enabled = true;
    EXPECT_FALSE(channelMixerChangesPicture(mixer)) << "the identity matrix changes nothing";
    // Half red and half green, so the new red is 0.5 * 1000 + 0.5 * 3000 = 2000. Green and blue
    // keep their identity rows and stay as they are.
    mixer.Red = {500, 500, 0};
    EXPECT_TRUE(channelMixerChangesPicture(mixer));
    // The switch outranks the weights: a mixer that is off changes nothing even though its matrix
    // is not the identity.
    mixer.Enabled = false;
    EXPECT_FALSE(channelMixerChangesPicture(mixer));

    mixer.Enabled = true;
    float r = 1000.f, g = 3000.f, b = 7000.f;
    mixChannels(channelMixerWeights(mixer), r, g, b);
    EXPECT_FLOAT_EQ(r, 2000.f);
    EXPECT_FLOAT_EQ(g, 3000.f);
    EXPECT_FLOAT_EQ(b, 7000.f);
}

TEST(RgbStageToolRules, ExposureConstants)
{
    const HighlightCompression neutral = highlightCompressionFor(0.0, 0, 0);
    EXPECT_FLOAT_EQ(neutral.e, 1.f);
    EXPECT_FLOAT_EQ(neutral.k, 0.f);
    // With a threshold of 0 only the 0.1 is taken off: 65536 - 0.1 = 65535.9.
    EXPECT_FLOAT_EQ(neutral.s, 65535.9f);
    const HighlightCompression oneStop = highlightCompressionFor(1.0, 50, 40);
    // The gain is a power of two of the exposure: 0 gives 1 and 1 gives 2.
    EXPECT_FLOAT_EQ(oneStop.e, 2.f);
    EXPECT_FLOAT_EQ(oneStop.k, 1.f);
    // 40 / 200 * 32768 is 6553.6, and with the 0.1 added s comes to 65536 - 6553.7 = 58982.3.
    EXPECT_FLOAT_EQ(oneStop.s, static_cast<float>(65536.0 - (40.0 / 200.0 * 32768.0 + 0.1)));
    // The same 50 gave 1 at an exposure of 1. A negative exposure does not shrink k further than
    // an exposure of 0 would: (0 + 1) * 50 / 100 = 0.5.
    EXPECT_FLOAT_EQ(highlightCompressionFor(-1.0, 50, 0).k, 0.5f);
}

TEST(RgbStageToolRules, HighlightCompression)
{
    LUTf table = tableOf(LUT_CLIP_BELOW, [](double i) { return 1.0 - i / 200000.0; });
    // ec = 0, hc = 0: a channel at or above 65535 counts with the factor 1.
    float r = 70000.f, g = 100.f, b = 100.f;
    compressHighlights(table, highlightCompressionFor(0.0, 0, 0), r, g, b);
    // One factor, the mean of the three, scales all channels and so keeps their ratios. The table
    // gives 1 - 100 / 200000 = 0.9995 for green and blue, so m is about 0.99967 and red comes to
    // about 69976.7.
    const float m = (1.f + table[100.f] + table[100.f]) / 3.f;
    EXPECT_FLOAT_EQ(r, 70000.f * m);
    EXPECT_FLOAT_EQ(g, 100.f * m);

    // With compression the factor follows the log shoulder.
    const HighlightCompression hc = highlightCompressionFor(1.0, 100, 0);
    // Three equal channels have equal factors, so their mean is the factor itself and the formula
    // can be checked directly.
    r = 80000.f;
    g = 80000.f;
    b = 80000.f;
    compressHighlights(table, hc, r, g, b);
    // s is 65535.9 at a threshold of 0, so the shifted value is 79999.9. The expected result is
    // worked out in double, hence the tolerance below.
    const double shifted = 80000.0 + hc.s - 65536.0;
    const double f = hc.s / (shifted * hc.k) * std::log(1.0 + hc.e * shifted / hc.s * hc.k);
    EXPECT_NEAR(r, 80000.0 * f, 0.05);
}

TEST(RgbStageToolRules, HighlightStepOfOnesIsAnExactIdentity)
{
    LUTf ones = tableOf(LUT_CLIP_BELOW, [](double) { return 1.0; });
    // The threshold of 50 has no effect while the exposure and the compression are 0, so this
    // still counts as neutral.
    const HighlightCompression neutral = highlightCompressionFor(0.0, 0, 50);
    EXPECT_TRUE(highlightCompressionIsIdentity(ones, neutral));
    // What the skip relies on: every value, out-of-range ones included, stays.
    const float samples[] = {-70000.f, -1.f, 0.f, 0.5f, 1234.567f, 65534.5f, 65535.f, 65536.f, 1e9f};
    for (float v : samples) {
        float r = v, g = 100.f, b = -v;
        compressHighlights(ones, neutral, r, g, b);
        // Compared exactly: if the step changed even the last bit of a value, leaving it out would
        // give a different picture.
        EXPECT_EQ(r, v);
        EXPECT_EQ(g, 100.f);
        EXPECT_EQ(b, -v);
    }
    // Either a non-zero exposure or a non-zero compression is enough to rule out the identity,
    // even with a table of ones.
    EXPECT_FALSE(highlightCompressionIsIdentity(ones, highlightCompressionFor(0.1, 0, 0)));
    EXPECT_FALSE(highlightCompressionIsIdentity(ones, highlightCompressionFor(0.0, 10, 0)));
    // A single entry off by 0.001 in the middle of the table must be noticed, so checking only its
    // ends would not do.
    ones.data[40000] = 0.999f;
    EXPECT_FALSE(highlightCompressionIsIdentity(ones, neutral));
    // An empty table has no entry that differs from 1, yet it must not pass for a table of ones.
    EXPECT_FALSE(highlightCompressionIsIdentity(LUTf(), neutral));
}

TEST(RgbStageToolRules, ShadowTable)
{
    LUTf table = tableOf(LUT_CLIP_ABOVE, [](double i) { return 0.5 + i / 131070.0; });
    float r = 10000.f, g = 20000.f, b = 30000.f;
    applyShadowTable(table, r, g, b);
    // The index is 2990 + 11740 + 3420 = 18150, so s is 0.5 + 18150 / 131070, about 0.6385. All
    // channels share it: red becomes about 6384.8 and blue about 19154.
    const float s = table[0.299f * 10000.f + 0.587f * 20000.f + 0.114f * 30000.f];
    EXPECT_FLOAT_EQ(r, 10000.f * s);
    EXPECT_FLOAT_EQ(b, 30000.f * s);
    // The index is limited to 0 … 65535.
    r = -5000.f;
    g = -5000.f;
    b = -5000.f;
    applyShadowTable(table, r, g, b);
    // The index would be -5000 and is held at 0, where the factor is 0.5, giving -2500: only the
    // index is limited, and the sample keeps its sign. The entry is read through data because this
    // table doesn't clip below.
    EXPECT_FLOAT_EQ(r, -5000.f * table.data[0]);
}

TEST(RgbStageToolRules, OutOfGamutClamp)
{
    float r = -5.f, g = 100.f, b = 200.f;
    clampOutOfGamut(r, g, b);
    EXPECT_EQ(r, 0.f);
    EXPECT_EQ(g, 100.f);
    EXPECT_EQ(b, 200.f);
    r = 70000.f;
    g = 30000.f;
    b = 10000.f;
    clampOutOfGamut(r, g, b);
    EXPECT_EQ(r, 65535.f);
    // The middle channel keeps its relative place between the lowest and the highest: 10000 +
    // 20000 * 55535 / 60000 = 28511.67. Cutting off red alone would shift the hue.
    EXPECT_NEAR(g, 28511.67f, 0.01f);
    EXPECT_EQ(b, 10000.f);
}

TEST(RgbStageToolRules, ToneTable)
{
    LUTf table = tableOf(0, [](double i) { return 0.5 * i; });
    // All three outside 0 … 65535: unchanged.
    float r = -1.f, g = 70000.f, b = -3.f;
    applyToneTable(table, ToneTableHistogram{}, r, g, b);
    EXPECT_EQ(r, -1.f);
    EXPECT_EQ(g, 70000.f);
    EXPECT_EQ(b, -3.f);
    // One inside: every channel is clamped and looked up.
    r = -1.f;
    g = 70000.f;
    b = 1000.f;
    applyToneTable(table, ToneTableHistogram{}, r, g, b);
    EXPECT_EQ(r, 0.f);
    // 70000 is first held at 65535 and then halved. The table has no clip flags, so the limit has
    // to be applied before the lookup.
    EXPECT_EQ(g, 32767.5f);
    EXPECT_EQ(b, 500.f);
}

TEST(RgbStageToolRules, ToneTableHistogramBins)
{
    // This test has no fixture to do it, and the bins depend on the sRGB encoding table read
    // below.
    initialiseEngine();
    EXPECT_EQ(histogramShiftFor(4096), 4);
    EXPECT_EQ(histogramShiftFor(65536), 0);
    EXPECT_EQ(histogramShiftFor(256), 8);
    // 65536 / 3000 is a little over 2 to the power of 4, and the shift is rounded down to 4.
    EXPECT_EQ(histogramShiftFor(3000), 4);
    EXPECT_EQ(histogramShiftFor(1), 16);
    EXPECT_EQ(histogramShiftFor(100000), 0) << "a table larger than the range never shifts left";

    LUTf table = tableOf(0, [](double i) { return i; });
    LUTu counts(4096, 0, true);
    ToneTableHistogram h;
    h.counts = &counts;
    h.shift = 4;
    // The weights sum to 1.5 on purpose, so that white lands above the range: 98302 >> 4 is 6143,
    // well past the last bin, 4095.
    h.weights[0] = h.weights[1] = h.weights[2] = 0.5f;
    // Encoded 65535 × 1.5 lies above the range: the last bin.
    float r = 65535.f, g = 65535.f, b = 65535.f;
    applyToneTable(table, h, r, g, b);
    EXPECT_EQ(counts[4095], 1u);
    // Black counts in bin 0; the bin is the encoded value, not the linear one.
    r = g = b = 0.f;
    applyToneTable(table, h, r, g, b);
    EXPECT_EQ(counts[0], 1u);
    r = g = b = 1000.f;
    applyToneTable(table, h, r, g, b);
    // Cut to a whole number before the shift, in the same order as the tool does it; the factor
    // 1.5 is the sum of the three weights.
    const int encoded = static_cast<int>(ColorMath::srgbEncodeClipTable[1000.f] * 1.5f) >> 4;
    EXPECT_EQ(counts[encoded], 1u);
    // NaN counts in bin 0 instead of an undefined one.
    r = g = b = std::nanf("");
    applyToneTable(table, h, r, g, b);
    // Two, because black was already counted in this bin above. Converting NaN to an integer is
    // undefined in C++, so it needs a rule of its own.
    EXPECT_EQ(counts[0], 2u);
}

TEST(RgbStageToolRules, RgbCurvesPerChannel)
{
    LUTf half = tableOf(0, [](double i) { return 0.5 * i; });
    RgbCurves curves;
    // Red and blue have no curve and must pass through unchanged.
    curves.green = &half;
    float r = 1000.f, g = 70000.f, b = 3000.f;
    applyRgbCurvesPerChannel(curves, r, g, b);
    EXPECT_EQ(r, 1000.f);
    EXPECT_EQ(g, 70000.f) << "values outside 0 … 65535 stay";
    EXPECT_EQ(b, 3000.f);
    g = 4000.f;
    applyRgbCurvesPerChannel(curves, r, g, b);
    EXPECT_EQ(g, 2000.f);
}

class RgbCurvesLuminance : public ::testing::Test {
protected:
    static void SetUpTestSuite() { initialiseEngine(); }

    void SetUp() override
    {
        // Both matrices have to come from the same profile: the pixel goes out through one and
        // back through the other, and a mismatch would change colours even with identity curves.
        const Matrix3x3& m = ICCStore::instance()->rgbToXyzMatrix("sRGB");
        const double divisor[3] = {0.9642, 1.0, 0.8249};
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j) {
                // Row i is divided by its own divisor, so that a weighted sum over 65535 can go
                // straight into the Lab formula, as the check in the last test does. The weights
                // below take the undivided matrix.
                curves.normalisedXyz[i][j] = static_cast<float>(m[i][j] / divisor[i]);
            }
        }
        setRgbCurveWeights(curves, m);
        curves.xyzToRgb = ICCStore::instance()->xyzToRgbMatrix("sRGB");
    }

    RgbCurves curves;
};

TEST_F(RgbCurvesLuminance, IdentityCurvesKeepThePixel)
{
    const LUTf identity = tableOf(0, [](double i) { return i; });
    // Red is left without a curve, which must act the same as an identity curve.
    curves.green = &identity;
    curves.blue = &identity;
    const float pixels[][3] = {{12000.f, 30000.f, 5000.f}, {60000.f, 100.f, 900.f}, {20000.f, 20000.f, 20000.f}};
    for (const auto& p : pixels) {
        float r = p[0], g = p[1], b = p[2];
        applyRgbCurvesLuminance(curves, r, g, b);
        // The way through the matrices and back is not exact in float, so the tolerance grows with
        // the value: 0.07 at 100 and 6.05 at 30000.
        EXPECT_NEAR(r, p[0], 0.05f * 1 + p[0] * 2e-4f);
        EXPECT_NEAR(g, p[1], 0.05f * 1 + p[1] * 2e-4f);
        EXPECT_NEAR(b, p[2], 0.05f * 1 + p[2] * 2e-4f);
    }
    // Wholly out of range: untouched.
    float r = -1.f, g = 70000.f, b = -2.f;
    applyRgbCurvesLuminance(curves, r, g, b);
    EXPECT_EQ(r, -1.f);
    EXPECT_EQ(g, 70000.f);
}

TEST_F(RgbCurvesLuminance, ChangesLightnessAndKeepsChromaAndHue)
{
    // The cap starts at about 50412. The three samples stay well below it, with 25000 giving
    // 32500, so each channel is raised by the full factor 1.3.
    const LUTf brighter = tableOf(0, [](double i) { return std::min(65535.0, 1.3 * i); });
    curves.red = &brighter;
    curves.green = &brighter;
    curves.blue = &brighter;
    const float r0 = 15000.f, g0 = 25000.f, b0 = 8000.f;
    float r = r0, g = g0, b = b0;
    applyRgbCurvesLuminance(curves, r, g, b);
    // Works out Lab in double from the definition, apart from the tool's own conversion, so an
    // error there can't hide itself. The cube root holds above 216 / 24389 and the straight line
    // below, and the two meet at that point.
    auto lab = [&](float rr, float gg, float bb, double& L, double& a, double& bo) {
        const auto& n = curves.normalisedXyz;
        auto f = [](double t) { return t > 216.0 / 24389.0 ? std::cbrt(t) : (24389.0 / 27.0 * t + 16.0) / 116.0; };
        const double fx = f((n[0][0] * rr + n[0][1] * gg + n[0][2] * bb) / 65535.0);
        const double fy = f((n[1][0] * rr + n[1][1] * gg + n[1][2] * bb) / 65535.0);
        const double fz = f((n[2][0] * rr + n[2][1] * gg + n[2][2] * bb) / 65535.0);
        L = 116.0 * fy - 16.0;
        a = 500.0 * (fx - fy);
        bo = 200.0 * (fy - fz);
    };
    double L0, a0, bb0, L1, a1, bb1;
    lab(r0, g0, b0, L0, a0, bb0);
    lab(r, g, b, L1, a1, bb1);
    EXPECT_GT(L1, L0 + 3.0);
    // Multiplying the three channels by 1.3 directly would scale a and b by the cube root of 1.3,
    // about 9 percent. Holding both still shows that only the lightness was taken from the curves.
    EXPECT_NEAR(a1, a0, 0.05);
    EXPECT_NEAR(bb1, bb0, 0.05);
}

} // namespace
