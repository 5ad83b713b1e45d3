// The plain RGB chain's row pass against its per-pixel form, bit for bit, at
// both lane widths: awkward samples (zeros of both signs, negatives, NaN,
// infinities, subnormals, the table's top segment, values far above the
// range), row widths that are no multiple of the lane count, the clamp on and
// off, a clipping and a non-clipping tone table, and the histogram. The tile
// path's shared steps (the tone table alone, the Lab conversion alone) the
// same way.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "kxengine/colour/colortableset.h"
#include "kxengine/colour/labconversions.h"
#include "kxengine/colour/matrixconversions.h"
#include "kxengine/core/vfloat8.h"
#include "kxengine/engine/enginestartup.h"
#include "kxengine/pipeline/rgbstageplainchain.h"
#include "support/lanetestvalues.h"

using namespace kxengine;

namespace {

// Mostly ordinary samples with every awkward value sprinkled in, so groups
// mix the lanes each form treats apart.
std::vector<float> channel(int count, unsigned seed)
{
    // The seed fixes the generator, so a failing row can be run again with the same samples, and
    // callers pass a different seed for each channel.
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> value(-2000.f, 67000.f);
    // A pick of 0 comes up for one sample in six on average, which leaves about 48 percent of
    // 4-lane groups and 23 percent of 8-lane groups with nothing from the awkward list, so mixed
    // and plain groups both occur.
    std::uniform_int_distribution<int> pick(0, 5);
    const std::vector<float>& awkward = lanetest::awkwardSamples();
    // Both ends are included, hence the size less one. The awkward list must not be empty: an
    // upper bound of -1 would break the distribution's precondition.
    std::uniform_int_distribution<int> which(0, static_cast<int>(awkward.size()) - 1);
    std::vector<float> v(count);
    for (float& s : v) {
        s = pick(rng) == 0 ? awkward[which(rng)] : value(rng);
    }
    return v;
}

// A smooth power curve with a small ripple: (i % 7) * 0.37 gives neighbouring entries uneven
// steps, so a slightly wrong index or fraction in a lookup shows in the result. Entry 0 is 0, and
// the last is 65535.37, since 65535 % 7 is 1, so the table itself ends just above the range.
LUTf toneTable(unsigned flags)
{
    LUTf t(65536, flags);
    for (int i = 0; i < 65536; ++i) {
        t.data[i] = 65535.f * std::pow(i / 65535.f, 0.8f) + (i % 7) * 0.37f;
    }
    return t;
}

// 256 bins of the encoded luminance.
ToneTableHistogram luminanceHistogram(LUTu& counts)
{
    ToneTableHistogram histogram;
    // The histogram holds the address alone, so the caller's table must outlive it.
    histogram.counts = &counts;
    // The shift for 256 bins is 8: 65535 >> 8 is 255, the last bin. The weights below sum to 1, so
    // three equal channels keep their value as luminance.
    histogram.shift = histogramShiftFor(256);
    histogram.weights[0] = 0.2126f;
    histogram.weights[1] = 0.7152f;
    histogram.weights[2] = 0.0722f;
    return histogram;
}

// Holds one chain that the tests fill in before each run. The tests of the whole chain set its
// tone table, histogram and clamp; the tests of single steps take only the matrix from it or pass
// their own arguments. The engine is initialised once, before the first test of the suite.
class PlainRgbChainRow : public ::testing::Test {
protected:
    static void SetUpTestSuite() { initialiseEngine(); }

    PlainRgbChainRow()
    {
        // Each row sums to 1, so a pixel with equal channels gets three equal values, that is, a
        // neutral colour.
        const float m[3][3] = {{0.4522f, 0.3993f, 0.1485f}, {0.2225f, 0.7169f, 0.0606f}, {0.0169f, 0.1177f, 0.8654f}};
        std::memcpy(chain.toLab, m, sizeof m);
    }

    // Every width up to 40 and a long one, at each lane width.
    void expectRowsMatchPixels()
    {
        // The AVX2 rows run only where the processor has the instructions, as executing them
        // elsewhere would stop the whole test program.
        std::vector<LaneWidth> widths{LaneWidth::Sse};
        if (avx2Available()) {
            widths.push_back(LaneWidth::Avx2);
        }
        for (const LaneWidth lanes : widths) {
            // Whole groups of 4, 8 and 16 with widths just beside them, widths below one group,
            // and 1003, which leaves 3 samples over at either lane width.
            for (int width : {1, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 40, 1003}) {
                SCOPED_TRACE(::testing::Message() << "width " << width << " lanes " << static_cast<int>(lanes));
                // The seeds depend on the width and not on the lanes, so both lane widths are
                // given the same three channels.
                const std::vector<float> r = channel(width, 1u + width);
                const std::vector<float> g = channel(width, 2u + width);
                const std::vector<float> b = channel(width, 3u + width);
                std::vector<float> L(width), a(width), bb(width);
                plainRgbChainRow(chain, r.data(), g.data(), b.data(), L.data(), a.data(), bb.data(), width, lanes);
                for (int x = 0; x < width; ++x) {
                    float eL, ea, eb;
                    plainRgbChainPixel(chain, r[x], g[x], b[x], eL, ea, eb);
                    // A plain == would reject two NaNs and accept zeros of opposite sign, so it
                    // can't stand in for this comparison. A failed assertion leaves this helper
                    // only; the calling test goes on with its next flags and clamp.
                    ASSERT_TRUE(lanetest::sameFloat(L[x], eL))
                        << L[x] << " against " << eL << ", L at " << x << " of " << r[x] << ", " << g[x] << ", " << b[x];
                    ASSERT_TRUE(lanetest::sameFloat(a[x], ea))
                        << a[x] << " against " << ea << ", a at " << x << " of " << r[x] << ", " << g[x] << ", " << b[x];
                    ASSERT_TRUE(lanetest::sameFloat(bb[x], eb))
                        << bb[x] << " against " << eb << ", b at " << x << " of " << r[x] << ", " << g[x] << ", " << b[x];
                }
            }
        }
    }

    PlainRgbChain chain;
    ToneTableHistogram noHistogram;
};

TEST_F(PlainRgbChainRow, LanesGiveThePixelFormsBits)
{
    for (const unsigned flags : {0u, LUT_CLIP_BELOW | LUT_CLIP_ABOVE}) {
        for (const bool clamp : {false, true}) {
            SCOPED_TRACE(::testing::Message() << "flags " << flags << " clamp " << clamp);
            const LUTf table = toneTable(flags);
            // The chain keeps the address of a table that lives for one turn of the loop, so it
            // has to be set again in each turn before any row runs.
            chain.toneTable = &table;
            chain.histogram = &noHistogram;
            chain.clampOutOfGamut = clamp;
            expectRowsMatchPixels();
        }
    }
}

TEST_F(PlainRgbChainRow, HistogramCountsWhatThePixelFormCounts)
{
    const LUTf table = toneTable(0);
    LUTu laneCounts(256, 0, true);
    LUTu pixelCounts(256, 0, true);
    const ToneTableHistogram lanesHistogram = luminanceHistogram(laneCounts);
    const ToneTableHistogram pixelHistogram = luminanceHistogram(pixelCounts);

    // 301 is 75 groups of 4 and 1 over, or 37 groups of 8 and 5 over, so the samples after the
    // last whole group must be counted too.
    const int width = 301;
    const std::vector<float> r = channel(width, 7u);
    const std::vector<float> g = channel(width, 8u);
    const std::vector<float> b = channel(width, 9u);
    std::vector<float> L(width), a(width), bb(width);
    chain.toneTable = &table;
    chain.clampOutOfGamut = true;
    chain.histogram = &lanesHistogram;
    plainRgbChainRow(chain, r.data(), g.data(), b.data(), L.data(), a.data(), bb.data(), width);
    // The same chain now counts into the second table. Without this switch the pixel loop would
    // add to the row pass's own counts. The Lab values it computes are not used.
    chain.histogram = &pixelHistogram;
    for (int x = 0; x < width; ++x) {
        float eL, ea, eb;
        plainRgbChainPixel(chain, r[x], g[x], b[x], eL, ea, eb);
    }
    unsigned total = 0;
    for (unsigned i = 0; i < 256; ++i) {
        EXPECT_EQ(laneCounts[i], pixelCounts[i]) << "bin " << i;
        total += laneCounts[i];
    }
    // Equal bins alone would also result if both forms dropped the same pixel; the total demands
    // one count for each pixel, NaN included.
    EXPECT_EQ(total, static_cast<unsigned>(width));
}

// The shared steps at each lane width on every width of the table above.
template<typename Check>
void forEachLaneWidthAndRow(Check check)
{
    std::vector<LaneWidth> widths{LaneWidth::Sse};
    if (avx2Available()) {
        widths.push_back(LaneWidth::Avx2);
    }
    for (const LaneWidth lanes : widths) {
        for (int width : {1, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 40, 112, 1003}) {
            SCOPED_TRACE(::testing::Message() << "width " << width << " lanes " << static_cast<int>(lanes));
            // Each channel has its own seed and generator, so the order in which the arguments are
            // evaluated doesn't matter. They are temporaries: a check may take them by value and
            // write to them, or by reference for the length of the call.
            check(lanes, width, channel(width, 11u + width), channel(width, 12u + width), channel(width, 13u + width));
        }
    }
}

// In place and into rows apart, the clamp on and off.
TEST_F(PlainRgbChainRow, ToneTableRowGivesThePixelFormsBits)
{
    for (const unsigned flags : {0u, LUT_CLIP_BELOW | LUT_CLIP_ABOVE}) {
        for (const bool clamp : {false, true}) {
            for (const bool inPlace : {false, true}) {
                SCOPED_TRACE(::testing::Message()
                             << "flags " << flags << " clamp " << clamp << " in place " << inPlace);
                const LUTf table = toneTable(flags);
                forEachLaneWidthAndRow([&](LaneWidth lanes, int width, std::vector<float> r, std::vector<float> g,
                                           std::vector<float> b) {
                    // The in-place run overwrites its input, so the pixel form needs these copies
                    // of the original samples.
                    const std::vector<float> r0 = r, g0 = g, b0 = b;
                    std::vector<float> outR(width), outG(width), outB(width);
                    float* const oR = inPlace ? r.data() : outR.data();
                    float* const oG = inPlace ? g.data() : outG.data();
                    float* const oB = inPlace ? b.data() : outB.data();
                    toneTableRow(table, noHistogram, clamp, r.data(), g.data(), b.data(), oR, oG, oB, width, lanes);
                    for (int x = 0; x < width; ++x) {
                        float er = r0[x], eg = g0[x], eb = b0[x];
                        // The row pass takes the clamp as a flag, while the pixel form has it as a
                        // step of its own. It has to come before the table, which would otherwise
                        // look up unclamped values.
                        if (clamp) {
                            clampOutOfGamut(er, eg, eb);
                        }
                        applyToneTable(table, noHistogram, er, eg, eb);
                        ASSERT_TRUE(lanetest::sameFloat(oR[x], er) && lanetest::sameFloat(oG[x], eg) &&
                                    lanetest::sameFloat(oB[x], eb))
                            << oR[x] << ", " << oG[x] << ", " << oB[x] << " against " << er << ", " << eg << ", "
                            << eb << " at " << x << " of " << r0[x] << ", " << g0[x] << ", " << b0[x];
                    }
                });
            }
        }
    }
}

TEST_F(PlainRgbChainRow, ToneTableRowCountsWhatThePixelFormCounts)
{
    const LUTf table = toneTable(0);
    LUTu laneCounts(256, 0, true);
    LUTu pixelCounts(256, 0, true);
    const ToneTableHistogram lanesHistogram = luminanceHistogram(laneCounts);
    const ToneTableHistogram pixelHistogram = luminanceHistogram(pixelCounts);
    const int width = 301;
    std::vector<float> r = channel(width, 17u), g = channel(width, 18u), b = channel(width, 19u);
    // The pixel form runs first and on copies, because the row pass below writes its results over
    // r, g and b.
    for (int x = 0; x < width; ++x) {
        float pr = r[x], pg = g[x], pb = b[x];
        applyToneTable(table, pixelHistogram, pr, pg, pb);
    }
    toneTableRow(table, lanesHistogram, false, r.data(), g.data(), b.data(), r.data(), g.data(), b.data(), width);
    for (unsigned i = 0; i < 256; ++i) {
        EXPECT_EQ(laneCounts[i], pixelCounts[i]) << "bin " << i;
    }
}

TEST_F(PlainRgbChainRow, LabRowGivesThePixelFormsBits)
{
    forEachLaneWidthAndRow([&](LaneWidth lanes, int width, const std::vector<float>& r, const std::vector<float>& g,
                               const std::vector<float>& b) {
        std::vector<float> L(width), a(width), bb(width);
        labRowFromRgbRowInLanes(chain.toLab, r.data(), g.data(), b.data(), L.data(), a.data(), bb.data(), width,
                                lanes);
        for (int x = 0; x < width; ++x) {
            float xx, yy, zz, eL, ea, eb;
            // The pixel form takes two steps, first the matrix and then the Lab curve, where the
            // row pass does both in one call.
            ColorMath::xyzFromRgbF(r[x], g[x], b[x], xx, yy, zz, chain.toLab);
            ColorMath::labFromWhiteNormalisedXyz(xx, yy, zz, eL, ea, eb);
            ASSERT_TRUE(lanetest::sameFloat(L[x], eL) && lanetest::sameFloat(a[x], ea) &&
                        lanetest::sameFloat(bb[x], eb))
                << L[x] << ", " << a[x] << ", " << bb[x] << " against " << eL << ", " << ea << ", " << eb << " at "
                << x << " of " << r[x] << ", " << g[x] << ", " << b[x];
        }
    });
}

} // namespace
