// The plain RGB chain in one row pass; see rgbstageplainchain.h. Neighbouring
// pixels are the lanes; every table is read lane by lane as the scalar lookup
// reads it, and the rare lanes the scalar form treats apart (a channel above
// 65535 for the clamp, XYZ outside the Lab tables) are redone by it.
#include "kxengine/pipeline/rgbstageplainchain.h"

#include <cstdint>
#include <cstring>

#include "kxengine/colour/colortableset.h"
#include "kxengine/colour/labconversions.h"
#include "kxengine/colour/matrixconversions.h"
#include "kxengine/core/assertion.h"
#include "kxengine/pipeline/rgbstagelookup.h"
#include "kxengine/pipeline/rgbstagepixelops.h"
#include "kxengine/pipeline/segmentlookup.h"

// The 8-lane helpers are always inlined into AVX2 code, so no call passes a
// wide vector. The note comes at the end of the file, so it stays off to the
// end.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace kxengine {

// The scalar form of the chain, used for the pixels left over at a row's end. The lane groups
// below must keep the same order of steps: clamp, then tone table with its histogram, then Lab.
void plainRgbChainPixel(const PlainRgbChain& chain, float r, float g, float b, float& L, float& a, float& bOut)
{
    if (chain.clampOutOfGamut) {
        clampOutOfGamut(r, g, b);
    }
    applyToneTable(*chain.toneTable, *chain.histogram, r, g, b);
    float x, y, z;
    ColorMath::xyzFromRgbF(r, g, b, x, y, z, chain.toLab);
    ColorMath::labFromWhiteNormalisedXyz(x, y, z, L, a, bOut);
}

namespace {

// The mask's lanes read as 64-bit words.
template<typename M>
KX_LANES_INLINE bool anyLane(M m)
{
    // Copying into words works for masks of either width, 16 or 32 bytes. One word spans two
    // 32-bit lanes, which is enough here because any set bit counts.
    std::uint64_t w[sizeof(M) / 8];
    std::memcpy(w, &m, sizeof w);
    std::uint64_t any = 0;
    for (std::uint64_t word : w) {
        any |= word;
    }
    return any != 0;
}

template<typename M>
KX_LANES_INLINE bool everyLane(M m)
{
    // A true lane of a vector comparison has all its bits set, so every word must be all ones; a
    // single false lane clears half a word and fails the test.
    std::uint64_t w[sizeof(M) / 8];
    std::memcpy(w, &m, sizeof w);
    std::uint64_t all = ~std::uint64_t(0);
    for (std::uint64_t word : w) {
        all &= word;
    }
    return all == ~std::uint64_t(0);
}

template<typename V>
KX_LANES_INLINE lanes::MaskOf<V> inRange(V v)
{
    // A NaN lane fails both comparisons and so counts as out of range.
    return (v >= 0.f) & (v <= 65535.f);
}

template<typename V>
KX_LANES_INLINE V clampToRange(V v)
{
    // The test is v > 0 rather than v < 0 so that a NaN lane, which fails it, becomes 0 and can
    // never turn into a wild table index.
    return lanes::select(v > 0.f, lanes::smaller(v, lanes::splat<V>(65535.f)), lanes::splat<V>(0.f));
}

// The chain's constants in lanes, made once per row.
template<typename V>
struct LaneChain {
    V m[3][3];
    lanes::SegmentTable<V> tone;
    lanes::SegmentTable<V> cubeRoot;
    // Has to have as many entries as cubeRoot, because labGroup finds one segment for y and uses
    // it in both tables.
    lanes::SegmentTable<V> lightness;
};

// Negative channels become 0 in lanes; only pixels with a channel above 65535 go through the
// scalar clip. For example (70000, -10, 300) first becomes (70000, 0, 300), then r clips to 65535
// and b is scaled to about 280.9.
template<typename V>
KX_LANES_INLINE void clampGroup(V& r, V& g, V& b)
{
    constexpr int n = lanes::laneCount<V>;
    const auto above = (r > 65535.f) | (g > 65535.f) | (b > 65535.f);
    const V zero = lanes::splat<V>(0.f);
    r = lanes::select(r < 0.f, zero, r);
    g = lanes::select(g < 0.f, zero, g);
    b = lanes::select(b < 0.f, zero, b);
    // Storing and reloading the lanes is slow, so it is skipped when no pixel of the group is too
    // bright. Inside, the mask keeps the other pixels away from the clip.
    if (anyLane(above)) {
        alignas(32) float rr[n], gg[n], bb[n];
        lanes::storeUnaligned(rr, r);
        lanes::storeUnaligned(gg, g);
        lanes::storeUnaligned(bb, b);
        for (int k = 0; k < n; ++k) {
            if (above[k]) {
                clipRgbHueStable(rr[k], gg[k], bb[k]);
            }
        }
        r = lanes::loadUnaligned<V>(rr);
        g = lanes::loadUnaligned<V>(gg);
        b = lanes::loadUnaligned<V>(bb);
    }
}

// Pixels are counted one at a time, since several lanes may fall on the same counter and a
// lane-wise update would lose counts.
template<typename V>
KX_LANES_INLINE void countGroup(const ToneTableHistogram& histogram, V r, V g, V b)
{
    for (int k = 0; k < lanes::laneCount<V>; ++k) {
        countToneTableInput(histogram, r[k], g[k], b[k]);
    }
}

// The table at c limited to 0 … 65535: the index is never below 0, so of
// the scalar lookup's rules only the clip above can apply.
template<typename V>
KX_LANES_INLINE V toneOf(const lanes::SegmentTable<V>& table, V c)
{
    const V x = clampToRange(c);
    lanes::MaskOf<V> index;
    V offset;
    lanes::segmentOf(table, x, index, offset);
    const V v = lanes::valueOnSegment(table, index, offset);
    // Above maxIndexF a table that clips above yields its last entry instead of an interpolated
    // value, as the scalar lookup does; without this the lanes and the row's tail would differ
    // there.
    return table.clipAbove ? lanes::select(x > table.maxIndexF, table.last, v) : v;
}

template<typename V>
KX_LANES_INLINE void toneGroup(const lanes::SegmentTable<V>& table, V& r, V& g, V& b)
{
    // A pixel is left alone only if all three channels are out of range. One channel in range
    // sends all three through the table, with the others limited first: (70000, 30000, -5) is read
    // at 65535, 30000 and 0, while (70000, 80000, -5) stays unchanged. The mask must be made
    // before r is overwritten.
    const auto keep = ~(inRange(r) | inRange(g) | inRange(b));
    r = lanes::select(keep, r, toneOf(table, r));
    g = lanes::select(keep, g, toneOf(table, g));
    b = lanes::select(keep, b, toneOf(table, b));
}

// Computes the table values for the whole group first, then replaces those of pixels whose XYZ
// leaves the table range. The matrix must already bring XYZ to the scale the tables are read at,
// as no division by a white point happens here.
template<typename V>
KX_LANES_INLINE void labGroup(const LaneChain<V>& t, V r, V g, V b, float* L, float* A, float* B)
{
    constexpr int n = lanes::laneCount<V>;
    const V x = t.m[0][0] * r + t.m[0][1] * g + t.m[0][2] * b;
    const V y = t.m[1][0] * r + t.m[1][1] * g + t.m[1][2] * b;
    const V z = t.m[2][0] * r + t.m[2][1] * g + t.m[2][2] * b;
    // Only lanes with x, y and z in 0 … 65535 keep the table values; there the
    // lookup is plain interpolation, and y's segment serves both tables.
    lanes::MaskOf<V> ix, iy, iz;
    V ox, oy, oz;
    lanes::segmentOf(t.cubeRoot, x, ix, ox);
    lanes::segmentOf(t.cubeRoot, y, iy, oy);
    lanes::segmentOf(t.cubeRoot, z, iz, oz);
    V fx = lanes::valueOnSegment(t.cubeRoot, ix, ox);
    V fy = lanes::valueOnSegment(t.cubeRoot, iy, oy);
    V fz = lanes::valueOnSegment(t.cubeRoot, iz, oz);
    V lv = lanes::valueOnSegment(t.lightness, iy, oy);
    const auto inside = inRange(x) & inRange(y) & inRange(z);
    // Groups wholly in range skip the scalar detour. Otherwise the inputs and the four results go
    // to arrays, so that single pixels can be replaced.
    if (!everyLane(inside)) {
        alignas(32) float ax[n], ay[n], az[n], afx[n], afy[n], afz[n], al[n];
        lanes::storeUnaligned(ax, x);
        lanes::storeUnaligned(ay, y);
        lanes::storeUnaligned(az, z);
        lanes::storeUnaligned(afx, fx);
        lanes::storeUnaligned(afy, fy);
        lanes::storeUnaligned(afz, fz);
        lanes::storeUnaligned(al, lv);
        for (int k = 0; k < n; ++k) {
            // One component out of range is enough to redo all four values of that pixel. With z =
            // 66000 alone, fx, fy and L are recomputed as well, as the scalar form would give
            // them.
            if (!inside[k]) {
                afx[k] = ColorMath::cieFScaled(ax[k]);
                afy[k] = ColorMath::cieFScaled(ay[k]);
                afz[k] = ColorMath::cieFScaled(az[k]);
                al[k] = ColorMath::lightnessFromY(ay[k]);
            }
        }
        fx = lanes::loadUnaligned<V>(afx);
        fy = lanes::loadUnaligned<V>(afy);
        fz = lanes::loadUnaligned<V>(afz);
        lv = lanes::loadUnaligned<V>(al);
    }
    lanes::storeUnaligned(L, lv);
    // Differences of the scaled cube roots, so a pixel with equal fx, fy and fz gets a = b = 0 and
    // is neutral.
    lanes::storeUnaligned(A, 500.f * (fx - fy));
    lanes::storeUnaligned(B, 200.f * (fy - fz));
}

// Handles whole groups only and returns how many pixels it did, a multiple of the lane count: a
// width of 21 gives 16 with eight lanes and 20 with four. The caller has to finish the rest.
template<typename V>
KX_LANES_INLINE int chainGroups(const PlainRgbChain& chain, const float* r, const float* g, const float* b, float* L,
                                float* a, float* bOut, int width)
{
    constexpr int n = lanes::laneCount<V>;
    LaneChain<V> t;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            t.m[i][j] = lanes::splat<V>(chain.toLab[i][j]);
        }
    }
    t.tone = lanes::segmentTable<V>(*chain.toneTable);
    t.cubeRoot = lanes::segmentTable<V>(ColorMath::cubeRootTable);
    t.lightness = lanes::segmentTable<V>(ColorMath::lightnessTable);
    // The in-range lanes read the tables as their scalar lookup does only for
    // 65536 entries that do not clip above.
    KX_ASSERT(ColorMath::cubeRootTable.getSize() == 65536 && ColorMath::lightnessTable.getSize() == 65536);
    KX_ASSERT(!(ColorMath::cubeRootTable.getClip() & LUT_CLIP_ABOVE) &&
              !(ColorMath::lightnessTable.getClip() & LUT_CLIP_ABOVE));
    const ToneTableHistogram& histogram = *chain.histogram;
    int x = 0;
    for (; x + n <= width; x += n) {
        V vr = lanes::loadUnaligned<V>(r + x);
        V vg = lanes::loadUnaligned<V>(g + x);
        V vb = lanes::loadUnaligned<V>(b + x);
        if (chain.clampOutOfGamut) {
            clampGroup(vr, vg, vb);
        }
        // Counting sits after the clamp and before the tone table, so the histogram describes the
        // table's input. A null counts pointer turns it off for the row.
        if (histogram.counts) {
            countGroup(histogram, vr, vg, vb);
        }
        toneGroup(t.tone, vr, vg, vb);
        labGroup(t, vr, vg, vb, L + x, a + x, bOut + x);
    }
    return x;
}

// The clamp, histogram and tone part of chainGroups, with RGB stored instead of Lab. Each group
// loads all three channels before it stores any, so the output rows may be the input rows
// themselves.
template<typename V>
KX_LANES_INLINE int toneGroups(const LUTf& toneTable, const ToneTableHistogram& histogram, bool clamp, const float* r,
                               const float* g, const float* b, float* outR, float* outG, float* outB, int width)
{
    constexpr int n = lanes::laneCount<V>;
    const lanes::SegmentTable<V> tone = lanes::segmentTable<V>(toneTable);
    int x = 0;
    for (; x + n <= width; x += n) {
        V vr = lanes::loadUnaligned<V>(r + x);
        V vg = lanes::loadUnaligned<V>(g + x);
        V vb = lanes::loadUnaligned<V>(b + x);
        if (clamp) {
            clampGroup(vr, vg, vb);
        }
        if (histogram.counts) {
            countGroup(histogram, vr, vg, vb);
        }
        toneGroup(tone, vr, vg, vb);
        lanes::storeUnaligned(outR + x, vr);
        lanes::storeUnaligned(outG + x, vg);
        lanes::storeUnaligned(outB + x, vb);
    }
    return x;
}

template<typename V>
KX_LANES_INLINE int labGroups(const float toLab[3][3], const float* r, const float* g, const float* b, float* L,
                              float* a, float* bOut, int width)
{
    constexpr int n = lanes::laneCount<V>;
    // The tone member stays unset on purpose, as labGroup reads only the matrix and the other two
    // tables.
    LaneChain<V> t;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            t.m[i][j] = lanes::splat<V>(toLab[i][j]);
        }
    }
    t.cubeRoot = lanes::segmentTable<V>(ColorMath::cubeRootTable);
    t.lightness = lanes::segmentTable<V>(ColorMath::lightnessTable);
    // labGroup reads y's segment in both tables, and its in-range test assumes that 65535 is the
    // last index; other sizes would give wrong values without any failure.
    KX_ASSERT(ColorMath::cubeRootTable.getSize() == 65536 && ColorMath::lightnessTable.getSize() == 65536);
    int x = 0;
    for (; x + n <= width; x += n) {
        labGroup(t, lanes::loadUnaligned<V>(r + x), lanes::loadUnaligned<V>(g + x), lanes::loadUnaligned<V>(b + x),
                 L + x, a + x, bOut + x);
    }
    return x;
}

#if KX_LANES_AVX2
// Call this and the two wrappers below only after avx2Available() has answered true; on a
// processor without AVX2 their instructions would fault.
KX_AVX2 int toneGroupsAvx2(const LUTf& toneTable, const ToneTableHistogram& histogram, bool clamp, const float* r,
                           const float* g, const float* b, float* outR, float* outG, float* outB, int width)
{
    return toneGroups<vfloat8>(toneTable, histogram, clamp, r, g, b, outR, outG, outB, width);
}

KX_AVX2 int labGroupsAvx2(const float toLab[3][3], const float* r, const float* g, const float* b, float* L, float* a,
                          float* bOut, int width)
{
    return labGroups<vfloat8>(toLab, r, g, b, L, a, bOut, width);
}

KX_AVX2 int chainGroupsAvx2(const PlainRgbChain& chain, const float* r, const float* g, const float* b, float* L,
                            float* a, float* bOut, int width)
{
    return chainGroups<vfloat8>(chain, r, g, b, L, a, bOut, width);
}
#endif

} // namespace

// The row is done in up to three passes, each starting where the last one stopped. With AVX2 and a
// width of 23, eight lanes take pixels 0 to 15, four lanes take 16 to 19 and the scalar form takes
// 20 to 22.
void plainRgbChainRow(const PlainRgbChain& chain, const float* r, const float* g, const float* b, float* L, float* a,
                      float* bOut, int width, LaneWidth lanes)
{
    int x = 0;
#if KX_LANES_AVX2
    // The caller's choice alone is not enough: the processor must support it too. Otherwise x
    // stays 0 and the four-lane pass starts from the beginning of the row.
    if (lanes == LaneWidth::Avx2 && avx2Available()) {
        x = chainGroupsAvx2(chain, r, g, b, L, a, bOut, width);
    }
#endif
    (void)lanes;
    x += chainGroups<vfloat>(chain, r + x, g + x, b + x, L + x, a + x, bOut + x, width - x);
    for (; x < width; ++x) {
        plainRgbChainPixel(chain, r[x], g[x], b[x], L[x], a[x], bOut[x]);
    }
}

// The passes never overlap, so each pixel enters the histogram once; a repeated group would be
// harmless to the output rows but would count twice.
void toneTableRow(const LUTf& toneTable, const ToneTableHistogram& histogram, bool clamp, const float* r,
                  const float* g, const float* b, float* outR, float* outG, float* outB, int width, LaneWidth lanes)
{
    int x = 0;
#if KX_LANES_AVX2
    if (lanes == LaneWidth::Avx2 && avx2Available()) {
        x = toneGroupsAvx2(toneTable, histogram, clamp, r, g, b, outR, outG, outB, width);
    }
#endif
    (void)lanes;
    x += toneGroups<vfloat>(toneTable, histogram, clamp, r + x, g + x, b + x, outR + x, outG + x, outB + x,
                            width - x);
    for (; x < width; ++x) {
        // Works on local copies, because the clamp and the tone table change their arguments in
        // place and the input rows are const.
        float pr = r[x], pg = g[x], pb = b[x];
        if (clamp) {
            clampOutOfGamut(pr, pg, pb);
        }
        applyToneTable(toneTable, histogram, pr, pg, pb);
        outR[x] = pr;
        outG[x] = pg;
        outB[x] = pb;
    }
}

// Only the Lab part of the chain: values are neither clamped nor toned here, so out-of-range RGB
// is expected and ends in labGroup's scalar branch when its XYZ leaves the tables.
void labRowFromRgbRowInLanes(const float toLab[3][3], const float* r, const float* g, const float* b, float* L,
                             float* a, float* bOut, int width, LaneWidth lanes)
{
    int x = 0;
#if KX_LANES_AVX2
    if (lanes == LaneWidth::Avx2 && avx2Available()) {
        x = labGroupsAvx2(toLab, r, g, b, L, a, bOut, width);
    }
#endif
    (void)lanes;
    x += labGroups<vfloat>(toLab, r + x, g + x, b + x, L + x, a + x, bOut + x, width - x);
    for (; x < width; ++x) {
        float xx, yy, zz;
        // The same two calls that end plainRgbChainPixel, so this tail and the full chain turn
        // equal RGB into equal Lab.
        ColorMath::xyzFromRgbF(r[x], g[x], b[x], xx, yy, zz, toLab);
        ColorMath::labFromWhiteNormalisedXyz(xx, yy, zz, L[x], a[x], bOut[x]);
    }
}

} // namespace kxengine
