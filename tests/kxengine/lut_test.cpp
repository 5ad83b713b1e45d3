/*
 * Pins down how the lookup table answers float, four-lane and integer indices, inside its range
 * and beyond, and how it is allocated, copied, shared and rebinned. Tests fill a table by integer
 * index, often through tableOf, then read it back and compare with literals or with the
 * double-precision referenceLookup. A scalar float read obeys the clip flags of its table, while a
 * four-lane read clamps at both ends whatever they are. Tests share no state, and random inputs
 * come from fixed seeds, so a failure repeats on the same standard library.
 */
#include "kxengine/LUT.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

using kxengine::F2V;
using kxengine::LUT;
using kxengine::LUT_CLIP_ABOVE;
using kxengine::LUT_CLIP_BELOW;
using kxengine::vfloat;

namespace {

constexpr unsigned kBothClips = LUT_CLIP_BELOW | LUT_CLIP_ABOVE;

// The table is not asked to zero its entries (no third constructor argument), which is fine
// because the loop writes each one.
LUT<float> tableOf(const std::vector<float>& values, unsigned flags)
{
    LUT<float> t(static_cast<int>(values.size()), flags);
    for (std::size_t i = 0; i < values.size(); ++i) {
        t[i] = values[i];
    }
    return t;
}

// The lookup as defined, in double: clip or extend the end segments.
double referenceLookup(const std::vector<float>& v, unsigned flags, double x)
{
    // Needs at least two entries, since both end segments read a pair of neighbours, and a finite
    // x, since a NaN would pass both range checks.
    const int n = static_cast<int>(v.size());
    if (x < 0) {
        // Extends the line through entries 0 and 1: with 0 and 10, x = -1 gives -10.
        return (flags & LUT_CLIP_BELOW) ? v[0] : v[0] + x * (double(v[1]) - v[0]);
    }
    // The limit is n - 2, not n - 1, so the whole last segment counts as outside. For {0, 10, 20,
    // 40} and x = 2.5 a clipped table jumps to 40, an open one gives 20 + 0.5 * 20 = 30.
    if (x > n - 2) {
        return (flags & LUT_CLIP_ABOVE) ? v[n - 1] : v[n - 2] + (x - (n - 2)) * (double(v[n - 1]) - v[n - 2]);
    }
    // Here x lies in 0 .. n - 2, so i + 1 is at most n - 1 and stays inside the vector.
    const int i = static_cast<int>(std::floor(x));
    return v[i] + (x - i) * (double(v[i + 1]) - v[i]);
}

float lane(vfloat v, int k) { return v[k]; }

} // namespace

TEST(Lut, DefaultTableIsEmpty)
{
    const LUT<float> t;
    EXPECT_FALSE(t);
    EXPECT_EQ(t.data, nullptr);
    EXPECT_EQ(t.size, 0u);
    EXPECT_EQ(t.lastIndex, 0u);
    EXPECT_EQ(t.maxIndex, 0);
    EXPECT_EQ(t.maxIndexF, 0.f);
    EXPECT_EQ(t.clip, 0u);
    // A table without entries still counts as an owner; owner is 0 for a view made by
    // shareDataFrom.
    EXPECT_EQ(t.owner, 1);
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(t.maxIndexLanes[k], 0.f);
        EXPECT_EQ(t.lastIndexLanes[k], 0.f);
        EXPECT_EQ(t.lastIndexIntLanes[k], 0);
    }
}

TEST(Lut, AllocationSetsBoundsAndLanes)
{
    LUT<float> t(7, LUT_CLIP_ABOVE, true);
    EXPECT_TRUE(t);
    EXPECT_EQ(t.size, 7u);
    EXPECT_EQ(t.lastIndex, 6u);
    // maxIndex is size - 2, the last index that still has a right neighbour to interpolate with: 5
    // for 7 entries.
    EXPECT_EQ(t.maxIndex, 5);
    EXPECT_EQ(t.maxIndexF, 5.f);
    EXPECT_EQ(t.getClip(), LUT_CLIP_ABOVE);
    EXPECT_EQ(t.owner, 1);
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(t.maxIndexLanes[k], 5.f);
        EXPECT_EQ(t.lastIndexLanes[k], 6.f);
        EXPECT_EQ(t.lastIndexIntLanes[k], 6);
    }
    // The third constructor argument asked for zeroed entries.
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(t[i], 0.f);
    }

    // Re-allocation replaces size, bounds and flags.
    t.allocate(65536, kBothClips);
    EXPECT_EQ(t.size, 65536u);
    EXPECT_EQ(t.maxIndex, 65534);
    EXPECT_EQ(t.lastIndex, 65535u);
    EXPECT_EQ(t.getClip(), kBothClips);
}

TEST(Lut, ClearZeroesEveryEntry)
{
    LUT<unsigned> h(300, 0);
    // Filling with i + 1 leaves no entry at zero, entry 0 included, so clear() has to touch each
    // of them.
    for (unsigned i = 0; i < 300; ++i) {
        h[i] = i + 1;
    }
    h.clear();
    for (unsigned i = 0; i < 300; ++i) {
        EXPECT_EQ(h[i], 0u) << i;
    }
}

TEST(Lut, NonPositiveSizeIsFatal)
{
    // EXPECT_DEATH runs the statement in a child process and matches its stderr. The pattern
    // quotes the asserted expression, so rewording that condition, even renaming s, breaks the
    // match.
    EXPECT_DEATH(LUT<float>(0, 0), "Assertion `s > 0' failed");
    LUT<float> t(4, 0);
    EXPECT_DEATH(t.allocate(-3, 0), "Assertion `s > 0' failed");
}

TEST(Lut, FromValuesCopiesTheSequence)
{
    const LUT<float> t = LUT<float>::fromValues({1.f, 4.f, 9.f}, kBothClips);
    EXPECT_EQ(t.size, 3u);
    EXPECT_EQ(t.maxIndex, 1);
    EXPECT_EQ(t.getClip(), kBothClips);
    EXPECT_EQ(t[0], 1.f);
    EXPECT_EQ(t[1], 4.f);
    EXPECT_EQ(t[2], 9.f);
    // The pattern is a regular expression, hence the escaped parentheses of empty().
    EXPECT_DEATH(LUT<float>::fromValues({}, kBothClips), "Assertion `!input.empty\\(\\)' failed");
}

// The name becomes the suffix of the generated test, so it must be unique and made of letters,
// digits or underscores.
struct LookupCase {
    const char* name;
    unsigned flags;
    float x;
    float expected;
};

class LutLookup : public ::testing::TestWithParam<LookupCase> {};

// The last segment rises by 20 and the others by 10, so a lookup that extends the wrong segment
// shows: x = 4 must give 20 + 2 * 20 = 60, not 50.
TEST_P(LutLookup, FourEntryTable)
{
    const LookupCase& c = GetParam();
    const LUT<float> t = tableOf({0.f, 10.f, 20.f, 40.f}, c.flags);
    EXPECT_FLOAT_EQ(t[c.x], c.expected);
}

// The rows with a single flag prove that the two ends are governed independently.
INSTANTIATE_TEST_SUITE_P(
    Cases, LutLookup,
    ::testing::Values(LookupCase{"InsideClipped", kBothClips, 1.5f, 15.f},
                      LookupCase{"OnAnEntry", kBothClips, 2.f, 20.f},
                      LookupCase{"BelowClipped", kBothClips, -1.f, 0.f},
                      LookupCase{"OpenLastSegmentClipped", kBothClips, 2.5f, 40.f},
                      LookupCase{"PastTheEndClipped", kBothClips, 3.7f, 40.f},
                      LookupCase{"BelowExtended", 0, -1.f, -10.f},
                      LookupCase{"LastSegmentExtended", 0, 2.5f, 30.f},
                      LookupCase{"PastTheEndExtended", 0, 4.f, 60.f},
                      LookupCase{"OnlyBelowClipsBelow", LUT_CLIP_BELOW, -1.f, 0.f},
                      LookupCase{"OnlyBelowExtendsAbove", LUT_CLIP_BELOW, 4.f, 60.f},
                      LookupCase{"OnlyAboveExtendsBelow", LUT_CLIP_ABOVE, -1.f, -10.f},
                      LookupCase{"OnlyAboveClipsAbove", LUT_CLIP_ABOVE, 2.5f, 40.f}),
    [](const ::testing::TestParamInfo<LookupCase>& info) { return std::string(info.param.name); });

TEST(Lut, LookupMatchesDoubleReferenceForEveryFlagSet)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> value(-100.f, 100.f);
    std::vector<float> v(1001);
    for (float& e : v) {
        e = value(rng);
    }
    // Positions run about 50 past either end of the 1001 entries, so clipping and extension are
    // both exercised.
    std::uniform_real_distribution<float> position(-50.f, 1050.f);
    for (unsigned flags = 0; flags < 4; ++flags) {
        const LUT<float> t = tableOf(v, flags);
        for (int n = 0; n < 5000; ++n) {
            const float x = position(rng);
            const double ref = referenceLookup(v, flags, x);
            // The tolerance grows with the value, because an extended segment with a slope near
            // 200 can reach about 10000 after 50 steps, where float rounding is much coarser than
            // near zero.
            EXPECT_NEAR(t[x], ref, 1e-4 * (1.0 + std::fabs(ref))) << "flags " << flags << " x " << x;
        }
    }
}

TEST(Lut, FourLaneLookupClampsBothEndsWhateverTheFlags)
{
    for (unsigned flags = 0; flags < 4; ++flags) {
        const LUT<float> t = tableOf({0.f, 10.f, 20.f, 40.f}, flags);
        // Lane 0 lies in the last segment and is interpolated to 30 even with the upper clip flag,
        // where the scalar form returns 40. Lanes 2 and 3 clamp to the last and first entry.
        const vfloat r = t[vfloat{2.5f, 3.f, 7.f, -5.f}];
        EXPECT_FLOAT_EQ(lane(r, 0), 30.f) << flags;
        EXPECT_FLOAT_EQ(lane(r, 1), 40.f) << flags;
        EXPECT_FLOAT_EQ(lane(r, 2), 40.f) << flags;
        EXPECT_FLOAT_EQ(lane(r, 3), 0.f) << flags;
    }
}

TEST(Lut, FourLaneLookupEqualsScalarInsideTheTable)
{
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> value(0.f, 65535.f);
    LUT<float> t(65536, kBothClips);
    for (int i = 0; i < 65536; ++i) {
        t[i] = value(rng);
    }
    // Stops at maxIndexF because past it the scalar form clips to the last entry while the
    // four-lane form still interpolates.
    std::uniform_real_distribution<float> position(0.f, t.maxIndexF);
    for (int n = 0; n < 20000; ++n) {
        // The fourth lane takes whole positions 0 to 19999, which must return the entries
        // themselves.
        const vfloat x = {position(rng), position(rng), position(rng), float(n % 65535)};
        const vfloat r = t[x];
        for (int k = 0; k < 4; ++k) {
            // Exact equality: both forms must round alike, so changing the order of arithmetic in
            // one of them can fail here.
            EXPECT_EQ(lane(r, k), t[x[k]]) << x[k];
        }
    }
}

TEST(Lut, NanIndexStaysInsideTheTable)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Entry 0 is 5 rather than 0, to tell a read of the first entry from a plain zero result.
    const LUT<float> clipped = tableOf({5.f, 10.f, 20.f, 40.f}, kBothClips);
    EXPECT_EQ(clipped[nan], 5.f);
    const LUT<float> open = tableOf({5.f, 10.f, 20.f, 40.f}, 0);
    // Without clip flags the NaN passes through the interpolation into the result.
    EXPECT_TRUE(std::isnan(open[nan]));
    // The 4-lane form clamps a NaN to the top of the table.
    const vfloat r = clipped[F2V(nan)];
    for (int k = 0; k < 4; ++k) {
        EXPECT_FLOAT_EQ(lane(r, k), 40.f);
    }
}

TEST(Lut, OneEntryTableIsConstant)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (unsigned flags = 0; flags < 4; ++flags) {
        LUT<float> t(1, flags);
        t[0] = 7.f;
        // size - 2 is -1 here: there is no segment to interpolate or extend, so even an infinite
        // or NaN position must yield the single entry.
        EXPECT_EQ(t.maxIndex, -1);
        EXPECT_EQ(t.lastIndex, 0u);
        EXPECT_EQ(t.getClip(), flags);
        for (float x : {-3.f, 0.f, 0.5f, 1.f, 12.f, -inf, inf, nan}) {
            EXPECT_EQ(t[x], 7.f) << "flags " << flags << " x " << x;
        }
        const vfloat r = t[vfloat{-3.f, 0.f, 12.f, nan}];
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(lane(r, k), 7.f) << flags;
        }
    }
}

TEST(Lut, IntegerIndexIsClampedToTheTable)
{
    LUT<unsigned> h(4, 0, true);
    // Negative indices land on entry 0 and large ones on entry 3, which collects 5 + 1 = 6.
    h[-2] += 3;
    h[9] += 5;
    // The low 32 bits of 2^40 are zero, so narrowing the index before clamping would count this
    // into entry 0.
    h[std::uint64_t(1) << 40] += 1;
    EXPECT_EQ(h[0], 3u);
    EXPECT_EQ(h[3], 6u);
    EXPECT_EQ(h[1] + h[2], 0u);
}

TEST(Lut, ApplyExtendedContinuesWithSlopeOne)
{
    LUT<float> identity(65536, kBothClips);
    LUT<float> flat(65536, kBothClips);
    for (int i = 0; i < 65536; ++i) {
        identity[i] = float(i);
        flat[i] = 100.f;
    }
    struct Case {
        const LUT<float>& table;
        float in;
        float out;
    };
    // Outside the table the distance to the nearer end is added to the end entry, despite both
    // clip flags: flat gives 100 - 5 = 95 and 100 + (70000 - 65535) = 4565.
    const Case cases[] = {{identity, -5.f, -5.f},   {identity, 70000.f, 70000.f}, {identity, 1234.25f, 1234.25f},
                          {flat, -5.f, 95.f},        {flat, 70000.f, 4565.f},       {flat, 30000.f, 100.f},
                          {identity, 65535.f, 65535.f}};
    for (const Case& c : cases) {
        float v = c.in;
        // The argument is changed in place and also returned.
        const float returned = c.table.applyExtended(v);
        EXPECT_FLOAT_EQ(v, c.out) << c.in;
        EXPECT_EQ(returned, v);
    }
}

TEST(Lut, RebinFoldsAHistogramIntoFewerBins)
{
    LUT<unsigned> source(65536, 0);
    for (unsigned i = 0; i < 65536; ++i) {
        // Counts run from 1 to 7, never 0, so a skipped source bin changes a sum.
        source[i] = i % 7 + 1;
    }
    struct Case {
        unsigned count;
        std::uint64_t n;
    };
    // A count of 0 takes the whole source, 1000 its first 1000 bins, and 70000 is cut to the
    // source size.
    for (const Case c : {Case{0, 65536}, Case{1000, 1000}, Case{70000, 65536}}) {
        LUT<unsigned> target(256, 0, true);
        std::vector<std::uint64_t> expected(256, 0);
        for (std::uint64_t i = 0; i < c.n; ++i) {
            // Bin 0 maps to 0 and bin n - 1 to 255; with n = 1000, bin 500 goes to 127500 / 999 =
            // 127.
            expected[i * 255 / (c.n - 1)] += source[i];
        }
        EXPECT_EQ(source.rebinInto(target, c.count), 255) << c.count;
        for (unsigned b = 0; b < 256; ++b) {
            ASSERT_EQ(target[b], expected[b]) << "count " << c.count << " bin " << b;
        }
    }
}

TEST(Lut, RebinDegenerateSizes)
{
    LUT<unsigned> target(8, 0, true);
    const LUT<unsigned> empty;
    // An empty source still reports the top index of the target, 8 - 1 = 7.
    EXPECT_EQ(empty.rebinInto(target, 0), 7);
    LUT<unsigned> single(1, 0);
    single[0] = 9;
    EXPECT_EQ(single.rebinInto(target, 0), 0);
    EXPECT_EQ(target[0], 9u);
    LUT<unsigned> source(16, 0, true);
    source[3] = 2;
    EXPECT_EQ(source.rebinInto(target, 1), 0); // one source bin
    // The 9 from the previous call is still there, so rebinning does not clear the target first;
    // source[3] lies beyond the one bin read.
    EXPECT_EQ(target[0], 9u);
    LUT<unsigned> noTarget;
    EXPECT_EQ(source.rebinInto(noTarget, 0), -1);
}

TEST(Lut, CopiesAreDeepAndMovesTransfer)
{
    LUT<float> a = tableOf({1.f, 2.f, 3.f}, kBothClips);
    LUT<float> b = a;
    b[1] = 50.f;
    EXPECT_EQ(a[1], 2.f);
    EXPECT_EQ(b.size, 3u);
    EXPECT_EQ(b.getClip(), kBothClips);
    // Halfway between 1 and the changed 50; a keeps its own 2.
    EXPECT_FLOAT_EQ(b[0.5f], 25.5f);

    LUT<float> c = std::move(b);
    EXPECT_FALSE(b);
    EXPECT_EQ(b.data, nullptr);
    EXPECT_EQ(c[1], 50.f);

    a = c;
    EXPECT_EQ(a[1], 50.f);
    c.reset();
    EXPECT_FALSE(c);
    EXPECT_EQ(a[2], 3.f);
}

TEST(LUTView, SharesEntriesWithItsOwnClipFlagsAndNeverFreesThem)
{
    kxengine::LUTf source(4, 0);
    for (int i = 0; i < 4; ++i) {
        source[i] = static_cast<float>(10 * i);
    }
    {
        kxengine::LUTf view;
        // The view's flags are its own, so source keeps extending. As it borrows the entries,
        // source must outlive it.
        view.shareDataFrom(source, kxengine::LUT_CLIP_BELOW | kxengine::LUT_CLIP_ABOVE);
        EXPECT_EQ(view.data, source.data);
        EXPECT_EQ(view.owner, 0);
        EXPECT_EQ(view.getSize(), 4u);
        EXPECT_FLOAT_EQ(view[1.5f], 15.f);
        EXPECT_FLOAT_EQ(view[9.f], 30.f);   // clipped above
        EXPECT_FLOAT_EQ(source[4.f], 40.f); // source extends its last segment
    }
    // The view is gone; the source's data must still be intact (ASan checks the free).
    EXPECT_FLOAT_EQ(source[3], 30.f);
}

TEST(LUTView, SetClipChangesOutOfRangeLookupsOnly)
{
    kxengine::LUTf table(3, 0);
    table[0] = 0.f;
    table[1] = 1.f;
    table[2] = 2.f;
    EXPECT_FLOAT_EQ(table[-1.f], -1.f);
    table.setClip(kxengine::LUT_CLIP_BELOW);
    // The new flag acts without reallocation and on the lower end alone: position 5 still extends
    // to 1 + 4 * 1 = 5.
    EXPECT_FLOAT_EQ(table[-1.f], 0.f);
    EXPECT_FLOAT_EQ(table[5.f], 5.f);
    EXPECT_FLOAT_EQ(table[0.5f], 0.5f);
    EXPECT_EQ(table.getClip(), kxengine::LUT_CLIP_BELOW);
}
