// The plain RGB chain's row pass against its per-pixel form, bit for bit, at
// both lane widths: awkward samples (zeros of both signs, negatives, NaN,
// infinities, subnormals, the table's top segment, values far above the
// range), row widths that are no multiple of the lane count, the clamp on and
// off, a clipping and a non-clipping tone table, and the histogram.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "kxengine/colour/colortableset.h"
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
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> value(-2000.f, 67000.f);
    std::uniform_int_distribution<int> pick(0, 5);
    const std::vector<float>& awkward = lanetest::awkwardSamples();
    std::uniform_int_distribution<int> which(0, static_cast<int>(awkward.size()) - 1);
    std::vector<float> v(count);
    for (float& s : v) {
        s = pick(rng) == 0 ? awkward[which(rng)] : value(rng);
    }
    return v;
}

LUTf toneTable(unsigned flags)
{
    LUTf t(65536, flags);
    for (int i = 0; i < 65536; ++i) {
        t.data[i] = 65535.f * std::pow(i / 65535.f, 0.8f) + (i % 7) * 0.37f;
    }
    return t;
}

class PlainRgbChainRow : public ::testing::Test {
protected:
    static void SetUpTestSuite() { initialiseEngine(); }

    PlainRgbChainRow()
    {
        const float m[3][3] = {{0.4522f, 0.3993f, 0.1485f}, {0.2225f, 0.7169f, 0.0606f}, {0.0169f, 0.1177f, 0.8654f}};
        std::memcpy(chain.toLab, m, sizeof m);
    }

    // Every width up to 40 and a long one, at each lane width.
    void expectRowsMatchPixels()
    {
        std::vector<LaneWidth> widths{LaneWidth::Sse};
        if (avx2Available()) {
            widths.push_back(LaneWidth::Avx2);
        }
        for (const LaneWidth lanes : widths) {
            for (int width : {1, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 40, 1003}) {
                SCOPED_TRACE(::testing::Message() << "width " << width << " lanes " << static_cast<int>(lanes));
                const std::vector<float> r = channel(width, 1u + width);
                const std::vector<float> g = channel(width, 2u + width);
                const std::vector<float> b = channel(width, 3u + width);
                std::vector<float> L(width), a(width), bb(width);
                plainRgbChainRow(chain, r.data(), g.data(), b.data(), L.data(), a.data(), bb.data(), width, lanes);
                for (int x = 0; x < width; ++x) {
                    float eL, ea, eb;
                    plainRgbChainPixel(chain, r[x], g[x], b[x], eL, ea, eb);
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
    ToneTableHistogram lanesHistogram;
    lanesHistogram.counts = &laneCounts;
    lanesHistogram.shift = histogramShiftFor(256);
    lanesHistogram.weights[0] = 0.2126f;
    lanesHistogram.weights[1] = 0.7152f;
    lanesHistogram.weights[2] = 0.0722f;
    ToneTableHistogram pixelHistogram = lanesHistogram;
    pixelHistogram.counts = &pixelCounts;

    const int width = 301;
    const std::vector<float> r = channel(width, 7u);
    const std::vector<float> g = channel(width, 8u);
    const std::vector<float> b = channel(width, 9u);
    std::vector<float> L(width), a(width), bb(width);
    chain.toneTable = &table;
    chain.clampOutOfGamut = true;
    chain.histogram = &lanesHistogram;
    plainRgbChainRow(chain, r.data(), g.data(), b.data(), L.data(), a.data(), bb.data(), width);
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
    EXPECT_EQ(total, static_cast<unsigned>(width));
}

} // namespace
