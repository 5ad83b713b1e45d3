// The lane lookup of float tables against the scalar lookup, bit for bit, at
// 4 and 8 lanes, for every clip setting and for awkward indices: zeros of
// both signs, negatives, NaN, infinities, subnormals, both ends of the last
// segment and beyond it.

#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "kxengine/pipeline/segmentlookup.h"
#include "support/lanetestvalues.h"

#pragma GCC diagnostic ignored "-Wpsabi"

using namespace kxengine;

namespace {

// The awkward samples with indices around the 100-entry table's last segment.
std::vector<float> indices()
{
    std::vector<float> values = lanetest::awkwardSamples();
    values.insert(values.end(), {3.f, 42.75f, 98.f, 98.5f, 99.f, 99.25f, 100.f, 1e9f});
    return values;
}

template <typename V>
void lookupAll(const LUTf& table, bool clipped, const float* in, float* out, int count)
{
    const lanes::SegmentTable<V> t = lanes::segmentTable<V>(table, clipped);
    constexpr int n = lanes::laneCount<V>;
    for (int i = 0; i + n <= count; i += n) {
        lanes::storeUnaligned(out + i, lanes::lookupSegments(t, lanes::loadUnaligned<V>(in + i)));
    }
}

#if KX_LANES_AVX2
KX_AVX2 void lookupAllAvx2(const LUTf& table, bool clipped, const float* in, float* out, int count)
{
    lookupAll<vfloat8>(table, clipped, in, out, count);
}
#endif

// A 100-entry table with uneven steps.
LUTf table(unsigned flags)
{
    LUTf t(100, flags);
    for (int i = 0; i < 100; ++i) {
        t.data[i] = 3.f + 0.37f * i * i - (i % 3);
    }
    return t;
}

TEST(SegmentLookup, LanesGiveTheScalarLookupsBits)
{
    // Each index in every lane position: the list repeated at eight offsets.
    std::vector<float> in;
    for (int shift = 0; shift < 8; ++shift) {
        in.insert(in.end(), 8 - shift, 50.f);
        const std::vector<float> list = indices();
        in.insert(in.end(), list.begin(), list.end());
    }
    in.resize(in.size() / 8 * 8, 1.f);
    const int count = static_cast<int>(in.size());
    for (const unsigned flags : {0u, LUT_CLIP_BELOW, LUT_CLIP_ABOVE, LUT_CLIP_BELOW | LUT_CLIP_ABOVE}) {
        SCOPED_TRACE(::testing::Message() << "flags " << flags);
        const LUTf t = table(flags);
        std::vector<float> four(count), eight(count);
        lookupAll<vfloat>(t, true, in.data(), four.data(), count);
#if KX_LANES_AVX2
        if (avx2Available()) {
            lookupAllAvx2(t, true, in.data(), eight.data(), count);
        } else {
            eight = four;
        }
#else
        eight = four;
#endif
        for (int i = 0; i < count; ++i) {
            const float want = t[in[i]];
            ASSERT_TRUE(lanetest::sameFloat(four[i], want)) << four[i] << " against " << want << ", index " << in[i];
            ASSERT_TRUE(lanetest::sameFloat(eight[i], want)) << eight[i] << " against " << want << ", index " << in[i];
        }
    }
}

TEST(SegmentLookup, UnclippedFormGivesTheFourLaneLookupInTheRange)
{
    // The 4-lane LUTf lookup interpolates the last segment even when the
    // table clips above.
    const LUTf t = table(LUT_CLIP_BELOW | LUT_CLIP_ABOVE);
    std::vector<float> in;
    for (float x : indices()) {
        if (x >= 0.f && x <= 99.f) {
            in.push_back(x);
        }
    }
    in.resize((in.size() + 3) / 4 * 4, 98.75f);
    std::vector<float> got(in.size());
    lookupAll<vfloat>(t, false, in.data(), got.data(), static_cast<int>(in.size()));
    for (std::size_t i = 0; i < in.size(); i += 4) {
        const vfloat want = t[LVFU(&in[i])];
        for (int k = 0; k < 4; ++k) {
            ASSERT_TRUE(lanetest::sameFloat(got[i + k], want[k]))
                << got[i + k] << " against " << want[k] << ", index " << in[i + k];
        }
    }
}

} // namespace
