// ToneCurve::applyToTile: every mode against the single-triple rule on a
// tile of random values (out-of-range ones included), the rectangle and
// stride handling, and the mode rules' own edge cases.

#include <cmath>
#include <cstddef>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "kxengine/curves.h"
#include "kxengine/curves/perceptualtonecurve.h"
#include "kxengine/engine/enginestartup.h"
#include "kxengine/pipeline/rgbstagetile.h"

using namespace kxengine;

namespace {

// Samples lie row after row with a stride of kTile, so pixel (x, y) is at y * kTile + x. The
// rectangles below reach column 106, so this must be at least 107.
constexpr int kTile = rgbStageTileSize;

// GoogleTest builds a new fixture object for each test, so tile and curve changes do not carry
// over, while the engine is initialised once for the whole suite.
class ToneCurveTile : public ::testing::Test {
protected:
    static void SetUpTestSuite() { initialiseEngine(); }

    void SetUp() override
    {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test writes through
        // planes that were not allocated.
        ASSERT_TRUE(tile.allocate(3));
        // A lifting curve that is not the identity anywhere inside.
        curve.lutToneCurve.allocate(65536, LUT_CLIP_BELOW | LUT_CLIP_ABOVE);
        // The two ends map to themselves and everything between is raised: entry 32768 holds about
        // 43237. A pixel that is wrongly skipped or wrongly mapped therefore shows up as a
        // different value.
        for (int i = 0; i < 65536; ++i) {
            curve.lutToneCurve.data[i] = static_cast<float>(65535.0 * std::pow(i / 65535.0, 0.6));
        }
    }

    // Random samples in -3000 … 72000 with some pixels wholly out of range.
    // The open band 65534 … 65535 is left out: there the 4-lane lookup of
    // the batch forms interpolates the last segment, the triple form does not.
    void fillRandom(unsigned seed)
    {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<float> value(-3000.f, 72000.f);
        std::uniform_int_distribution<int> kind(0, 9);
        auto draw = [&] {
            float v;
            do {
                v = value(rng);
            } while (v > 65534.f && v < 65535.f);
            return v;
        };
        for (int i = 0; i < kTile * kTile; ++i) {
            // One independent draw falls outside 0 … 65535 about one time in eight, so all three
            // channels would do so only about once in 500 pixels. Forcing the fixed triple for k
            // == 0 raises that to about one pixel in ten, enough to exercise the skip rule.
            const int k = kind(rng);
            if (k == 0) {
                tile.r()[i] = -5.f;
                tile.g()[i] = 70000.f;
                tile.b()[i] = -1.f;
            } else {
                tile.r()[i] = draw();
                tile.g()[i] = draw();
                tile.b()[i] = draw();
            }
        }
    }

    // Copies the plane, because applyToTile works in place and the tests still need the input
    // afterwards.
    std::vector<float> snapshot(const float* plane) const { return std::vector<float>(plane, plane + kTile * kTile); }

    RgbStageTile tile;
    ToneCurve curve;
};

// The limits themselves count as in range: 0 and 65535 are not out. One channel in range is enough
// to make the result false.
bool allOut(float r, float g, float b)
{
    auto out = [](float v) { return v < 0.f || v > 65535.f; };
    return out(r) && out(g) && out(b);
}

float clamped(float v)
{
    return v < 0.f ? 0.f : (v > 65535.f ? 65535.f : v);
}

TEST_F(ToneCurveTile, EveryModeMatchesItsTripleRuleOverARectangle)
{
    struct Case {
        const char* name;
        int mode;
    };
    const Case cases[] = {{"perChannel", 0}, {"weighted", 1}, {"hueKeeping", 2}, {"satAndValueBlending", 3},
                          {"luminance", 4}};
    // Rows 3 … 60, columns 5 … 106: an unaligned start and a tail of two.
    const int rowStart = 3, rowEnd = 61, colStart = 5, colEnd = 107;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous mode has overwritten part of the tile, so it is filled again, with a seed
        // of its own for each mode.
        fillRandom(17u + static_cast<unsigned>(c.mode));
        const std::vector<float> r0 = snapshot(tile.r()), g0 = snapshot(tile.g()), b0 = snapshot(tile.b());
        // The plane pointers passed in address the rectangle's first pixel, not the start of the
        // tile: row 3, column 5 is sample 3 * kTile + 5. The row and column bounds are still
        // passed as tile coordinates.
        const std::size_t first = static_cast<std::size_t>(rowStart) * kTile + colStart;
        curve.applyToTile(c.mode, tile.r() + first, tile.g() + first, tile.b() + first, rowStart, rowEnd, colStart,
                          colEnd, nullptr);
        // The loop covers the whole tile, not just the rectangle. Outside it the expected values
        // stay at the snapshot, so a write past an edge or a wrong stride fails here.
        for (int y = 0; y < kTile; ++y) {
            for (int x = 0; x < kTile; ++x) {
                const std::size_t i = static_cast<std::size_t>(y) * kTile + x;
                float er = r0[i], eg = g0[i], eb = b0[i];
                const bool inside = y >= rowStart && y < rowEnd && x >= colStart && x < colEnd;
                if (inside) {
                    switch (c.mode) {
                    case 0:
                        // A pixel with all channels out of range is left alone; otherwise every
                        // channel is clamped and looked up. For example (-5, 70000, 100) becomes
                        // (t[0], t[65535], t[100]), while (-5, 70000, -1) stays.
                        if (!allOut(er, eg, eb)) {
                            er = curve.lutToneCurve[clamped(er)];
                            eg = curve.lutToneCurve[clamped(eg)];
                            eb = curve.lutToneCurve[clamped(eb)];
                        }
                        break;
                    case 1: curve.applyWeighted(er, eg, eb); break;
                    case 2: curve.applyKeepingHue(er, eg, eb); break;
                    case 3: curve.applySaturationValueBlend(er, eg, eb); break;
                    case 4: curve.applyLuminance(er, eg, eb); break;
                    }
                }
                // The comparison is exact, so a change to the arithmetic of either the tile form
                // or the triple form must be made in both.
                ASSERT_EQ(tile.r()[i], er) << "x " << x << " y " << y;
                ASSERT_EQ(tile.g()[i], eg) << "x " << x << " y " << y;
                ASSERT_EQ(tile.b()[i], eb) << "x " << x << " y " << y;
            }
        }
    }
}

TEST_F(ToneCurveTile, PerceptualModeRunsTheRowFormOnEveryTileRow)
{
    // Mode 5 is the one mode here that is given a state; it has to be prepared from the curve
    // before the call.
    PerceptualApplyState state{};
    curve.preparePerceptualState(state, "sRGB");
    fillRandom(5u);
    // These copies are not const: the row form below turns them into the expected result in place.
    std::vector<float> r0 = snapshot(tile.r()), g0 = snapshot(tile.g()), b0 = snapshot(tile.b());
    curve.applyToTile(5, tile.r(), tile.g(), tile.b(), 0, 40, 0, 99, &state);
    for (int y = 0; y < 40; ++y) {
        const std::size_t row = static_cast<std::size_t>(y) * kTile;
        curve.applyPerceptualRows(0, 99, r0.data() + row, g0.data() + row, b0.data() + row, state);
    }
    // Rows from 40 and columns from 99 were not given to the row form, so there the copies still
    // hold the input and the tile must match it.
    for (int i = 0; i < kTile * kTile; ++i) {
        ASSERT_EQ(tile.r()[i], r0[i]) << i;
        ASSERT_EQ(tile.g()[i], g0[i]) << i;
        ASSERT_EQ(tile.b()[i], b0[i]) << i;
    }
}

TEST_F(ToneCurveTile, SinglePixelRules)
{
    const LUTf& t = curve.lutToneCurve;
    struct Case {
        const char* name;
        int mode;
        float in[3];
        float out[3];
    };
    // Expected values are read from the same table as the curve uses, so the cases hold for any
    // table contents except black, which needs entry 0 to be 0. Modes 6 and -1 lie just outside
    // the handled range 0 … 5 and must change nothing.
    const Case cases[] = {
        {"all out of range, per channel", 0, {-10.f, 70000.f, -1.f}, {-10.f, 70000.f, -1.f}},
        {"all out of range, hue keeping", 2, {-10.f, 70000.f, -1.f}, {-10.f, 70000.f, -1.f}},
        {"all out of range, luminance", 4, {-10.f, 70000.f, -1.f}, {-10.f, 70000.f, -1.f}},
        {"one in range, per channel", 0, {-10.f, 30000.f, 70000.f}, {t[0.f], t[30000.f], t[65535.f]}},
        {"grey, hue keeping", 2, {20000.f, 20000.f, 20000.f}, {t[20000.f], t[20000.f], t[20000.f]}},
        {"black, luminance", 4, {0.f, 0.f, 0.f}, {0.f, 0.f, 0.f}},
        {"mode 6", 6, {1000.f, 2000.f, 3000.f}, {1000.f, 2000.f, 3000.f}},
        {"mode -1", -1, {1000.f, 2000.f, 3000.f}, {1000.f, 2000.f, 3000.f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tile.r()[0] = c.in[0];
        tile.g()[0] = c.in[1];
        tile.b()[0] = c.in[2];
        curve.applyToTile(c.mode, tile.r(), tile.g(), tile.b(), 0, 1, 0, 1, nullptr);
        EXPECT_EQ(tile.r()[0], c.out[0]);
        EXPECT_EQ(tile.g()[0], c.out[1]);
        EXPECT_EQ(tile.b()[0], c.out[2]);
    }
}

TEST_F(ToneCurveTile, BlendingWithAnIdentityTableLeavesEveryPixel)
{
    ToneCurve identity;
    identity.lutToneCurve.allocate(65536, LUT_CLIP_BELOW | LUT_CLIP_ABOVE);
    for (int i = 0; i < 65536; ++i) {
        identity.lutToneCurve.data[i] = static_cast<float>(i);
    }
    fillRandom(3u);
    // The identity table gives every mean back exactly, so no pixel moves,
    // out-of-range channels included.
    const std::vector<float> r0 = snapshot(tile.r()), g0 = snapshot(tile.g()), b0 = snapshot(tile.b());
    identity.applyToTile(3, tile.r(), tile.g(), tile.b(), 0, kTile, 0, kTile, nullptr);
    for (int i = 0; i < kTile * kTile; ++i) {
        ASSERT_EQ(tile.r()[i], r0[i]) << i;
        ASSERT_EQ(tile.g()[i], g0[i]) << i;
        ASSERT_EQ(tile.b()[i], b0[i]) << i;
    }
}

TEST_F(ToneCurveTile, EmptyRangesProcessNothing)
{
    fillRandom(9u);
    const std::vector<float> r0 = snapshot(tile.r());
    // Covers a range whose end equals its start, one whose end lies before its start, and an empty
    // column range.
    for (int mode = 0; mode <= 4; ++mode) {
        curve.applyToTile(mode, tile.r(), tile.g(), tile.b(), 5, 5, 0, kTile, nullptr);
        curve.applyToTile(mode, tile.r(), tile.g(), tile.b(), 7, 3, 0, kTile, nullptr);
        curve.applyToTile(mode, tile.r(), tile.g(), tile.b(), 0, kTile, 10, 10, nullptr);
    }
    // One comparison after all the calls is enough, since nothing restores the plane between them;
    // only red is checked.
    EXPECT_EQ(snapshot(tile.r()), r0);
}

} // namespace
