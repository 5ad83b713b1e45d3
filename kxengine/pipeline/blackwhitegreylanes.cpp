// Lane groups of the luminance equalizer's grey; see blackwhitegreylanes.h.
// A group converts to Lab, finds the hue, reads the curve, moves L and makes
// the gamut fit's first test lane by lane. Most colours pass that test, which
// leaves L as it is; the rest wait in a queue and are fitted together.
// The 8-lane helpers are always inlined into AVX2 code, so no call passes a
// wide vector; the note on passing one stays off for the whole file.
#pragma GCC diagnostic ignored "-Wpsabi"

#include "kxengine/pipeline/blackwhitegreylanes.h"

#include <cstddef>
#include <cstdint>

#include "kxengine/colour/colorconstants.h"
#include "kxengine/colour/colortableset.h"
#include "kxengine/colour/gamutfitlanes.h"
#include "kxengine/colour/labconversions.h"
#include "kxengine/colour/matrixconversions.h"
#include "kxengine/colour/skintoneprotection.h"
#include "kxengine/core/lanepairs.h"
#include "kxengine/core/fastmath.h"
#include "kxengine/curves/flatcurve.h"
#include "kxengine/pipeline/blackwhitestep.h"

namespace kxengine {

EqualizerLevelIndex equalizerLevelIndexFor(const FlatCurve* curve)
{
    EqualizerLevelIndex index;
    if (!curve || curve->kind != FlatCurveKind::ControlPoints) {
        return index;
    }
    const std::vector<double>& x = curve->polylineX;
    const std::size_t n = x.size();
    if (n < 2 || curve->polylineY.size() < n || curve->polylineSlopes.size() < n - 1) {
        return index;
    }
    for (std::size_t i = 0; i + 1 < n; ++i) {
        if (!(x[i] <= x[i + 1])) {
            return index;
        }
    }
    const double span = x[n - 1] - x[0];
    if (!(span > 0.0) || !(span < 1e6)) {
        return index;
    }
    const int buckets = static_cast<int>(4 * n);
    index.x = x.data();
    index.y = curve->polylineY.data();
    index.slope = curve->polylineSlopes.data();
    index.segments = static_cast<int>(n - 1);
    index.first = x[0];
    index.bucketsPerUnit = buckets / span;
    index.lastBucket = buckets - 1;
    index.bucketStart.resize(buckets);
    int lo = 0;
    for (int k = 0; k < buckets; ++k) {
        const double edge = x[0] + k / index.bucketsPerUnit;
        while (lo + 1 < index.segments && x[lo + 1] <= edge) {
            ++lo;
        }
        index.bucketStart[k] = lo;
    }
    return index;
}

namespace {

using ColorMath::d50WhiteX;
using ColorMath::d50WhiteZ;

// The search's segment from any start: the last one whose start is not
// above t (the first when there is none).
int walkToSegment(const EqualizerLevelIndex& index, int lo, double t)
{
    const double* x = index.x;
    while (lo + 1 < index.segments && x[lo + 1] <= t) {
        ++lo;
    }
    while (lo > 0 && x[lo] > t) {
        --lo;
    }
    return lo;
}

// Colours that failed the first test, waiting for the fit; a tile's worth
// at most between two flushes.
struct FitQueue {
    static constexpr int capacity = 512;
    int count = 0;
    std::int32_t where[capacity];
    float h[capacity];
    float sinH[capacity];
    float cosH[capacity];
    float L[capacity];
    float C[capacity];
    float fittedL[capacity];
    float fittedC[capacity];
};

template <typename V>
using Mask = lanes::MaskOf<V>;

template <typename V>
KX_LANES_INLINE Mask<V> inTable(V v)
{
    return (v >= 0.f) & (v <= 65535.f);
}

// LUTf::lookupEachLane of a table of two entries or more, for lanes that
// are all 0 or above: each lane loads its segment's two ends at once.
template <typename V>
KX_LANES_INLINE V lookupFromZero(const LUTf& table, V x)
{
    const Mask<V> above = x > table.maxIndexF;
    const Mask<V> i = lanes::truncated(lanes::select(above, lanes::splat<V>(table.maxIndexF), x));
    V lo, hi;
    lanes::loadPairs(table.data, i, lo, hi);
    const V v = lo + (x - lanes::floatsOf(i)) * (hi - lo);
    if (table.getClip() & LUT_CLIP_ABOVE) {
        return lanes::select(above, lanes::splat<V>(table.data[table.lastIndex]), v);
    }
    return v;
}

// ColorMath::labFromXyz: the tables when every lane reads them, else the
// scalar form lane by lane.
template <typename V>
KX_LANES_INLINE void labFromXyz(V x, V y, V z, V& L, V& a, V& b)
{
    const V xn = x / d50WhiteX;
    const V zn = z / d50WhiteZ;
    if (ColorMath::allLanesSet(inTable(xn) & inTable(y) & inTable(zn))) {
        const V fx = lookupFromZero(ColorMath::cubeRootTable, xn);
        const V fy = lookupFromZero(ColorMath::cubeRootTable, y);
        const V fz = lookupFromZero(ColorMath::cubeRootTable, zn);
        L = lookupFromZero(ColorMath::lightnessTable, y);
        a = 500.f * (fx - fy);
        b = 200.f * (fy - fz);
        return;
    }
    for (int i = 0; i < lanes::laneCount<V>; ++i) {
        float li, ai, bi;
        ColorMath::labFromXyz(x[i], y[i], z[i], li, ai, bi);
        L[i] = li;
        a[i] = ai;
        b[i] = bi;
    }
}

// levelAt on the lanes of a double vector, step by step across the lanes so
// that their loads overlap.
template <typename D>
KX_LANES_INLINE D levelsOfPositions(const EqualizerLevelIndex& index, D t)
{
    constexpr int m = sizeof(D) / sizeof(double);
    const double* x = index.x;
    const int top = index.segments - 1;
    D zero = {};
    D last = zero + index.lastBucket;
    t = t < x[0] ? t + 1.0 : t;
    D k = (t - index.first) * index.bucketsPerUnit;
    k = k > 0.0 ? k : zero;
    k = k < index.lastBucket ? k : last;
    int lo[m];
    for (int i = 0; i < m; ++i) {
        lo[i] = index.bucketStart[static_cast<std::size_t>(k[i])];
    }
    for (int i = 0; i < m; ++i) {
        lo[i] += (lo[i] < top) & (x[lo[i] + 1] <= t[i]);
    }
    bool found = true;
    for (int i = 0; i < m; ++i) {
        found &= ((lo[i] == 0) | (x[lo[i]] <= t[i])) & ((lo[i] == top) | (t[i] < x[lo[i] + 1]));
    }
    if (__builtin_expect(!found, 0)) {
        for (int i = 0; i < m; ++i) {
            lo[i] = walkToSegment(index, lo[i], t[i]);
        }
    }
    D start, y, slope;
    for (int i = 0; i < m; ++i) {
        start[i] = x[lo[i]];
        y[i] = index.y[lo[i]];
        slope[i] = index.slope[lo[i]];
    }
    return y + (t - start) * slope;
}

// levelAt for a polyline of few segments: the segment is the last one whose
// start is not above t (the first when none is), picked by compares.
template <typename D>
KX_LANES_INLINE D levelsOfFewSegments(const EqualizerLevelIndex& index, D t)
{
    const double* x = index.x;
    t = t < x[0] ? t + 1.0 : t;
    const D zero = {};
    D start = zero + x[0];
    D y = zero + index.y[0];
    D slope = zero + index.slope[0];
    for (int j = 1; j < index.segments; ++j) {
        const auto on = x[j] <= t;
        start = on ? zero + x[j] : start;
        y = on ? zero + index.y[j] : y;
        slope = on ? zero + index.slope[j] : slope;
    }
    return y + (t - start) * slope;
}

// Each lane rounded to float and widened again. Written with the vector
// conversions: GCC 12 folds lanes::toDoubles(lanes::fromDoubles(...)) of
// two-double halves into nothing, dropping the rounding.
template <typename D>
KX_LANES_INLINE D roundedToFloat(D p)
{
    typedef float Floats __attribute__((vector_size(sizeof(D) / 2)));
    return __builtin_convertvector(__builtin_convertvector(p, Floats), D);
}

// ColorMath::labHueToUnitHue on the lanes of a double vector: the piece's
// slope and offset by compares with the bounds in order.
template <typename D>
KX_LANES_INLINE D unitHues(D h)
{
    using namespace ColorMath::skin_detail;
    constexpr double piF = 3.14159274f;
    const D zero = {};
    D slope = zero;
    D offset = zero;
    for (int j = 0; j < 9; ++j) {
        const auto on = h >= static_cast<double>(hueLowerBound[j]);
        slope = on ? zero + hueSlope[j + 1] : slope;
        offset = on ? zero + hueOffset[j + 1] : offset;
    }
    // NaN, below the first bound or above pi: piece 0, whose x is 0.
    const auto none = ~(h >= static_cast<double>(hueLowerBound[0])) | (h > piF);
    slope = none ? zero : slope;
    offset = none ? zero : offset;
    D p = slope * (none ? zero : h) + offset;
    p = p < 0.0 ? p + 1.0 : p;
    p = p > 1.0 ? p - 1.0 : p;
    return p;
}

// The curve's level at each lane's hue, as the pixel rule reads it.
template <typename V>
KX_LANES_INLINE V levelsAt(const EqualizerLevelIndex& index, const FlatCurve& curve, V h)
{
    constexpr int m = lanes::laneCount<V> / 2;
    typedef lanes::HalfDoublesOf<V> D;
    D hLow, hHigh;
    lanes::toDoubles(h, hLow, hHigh);
    // The position as the float the pixel rule passes on.
    D tLow = roundedToFloat(unitHues(hLow));
    D tHigh = roundedToFloat(unitHues(hHigh));
    if (index.segments == 0) {
        for (int i = 0; i < m; ++i) {
            tLow[i] = curve.valueAt(tLow[i]);
            tHigh[i] = curve.valueAt(tHigh[i]);
        }
        return lanes::fromDoubles(tLow, tHigh);
    }
    if (index.segments <= EqualizerLevelIndex::fewSegments) {
        return lanes::fromDoubles(levelsOfFewSegments(index, tLow), levelsOfFewSegments(index, tHigh));
    }
    return lanes::fromDoubles(levelsOfPositions(index, tLow), levelsOfPositions(index, tHigh));
}

// grayXyzFromLightness and grayRgbFromXyz of an L* (the lightness divided
// by 327.68 first, as the pixel rule passes it).
template <typename V>
KX_LANES_INLINE V greyOfLightness(const double m[3][3], V lStar)
{
    using namespace ColorMath;
    const V lScaled = (lStar * 327.68f) / labScale;
    const V fy = oneOver116 * lScaled + sixteenOver116;
    const V v = ColorMath::inverseFLanes(fy) * 65535.f;
    const V x = d50WhiteX * v;
    const V z = d50WhiteZ * v;
    typedef lanes::HalfDoublesOf<V> D;
    const Mask<V> curved = lScaled > lightnessBoundary;
    V y = fy * fy * fy * 65535.f;
    if (!ColorMath::allLanesSet(curved)) {
        D sl, sh;
        lanes::toDoubles(lScaled * 65535.f, sl, sh);
        y = lanes::select(curved, y, lanes::fromDoubles(sl / kappa, sh / kappa));
    }
    D xl, xh, yl, yh, zl, zh;
    lanes::toDoubles(x, xl, xh);
    lanes::toDoubles(y, yl, yh);
    lanes::toDoubles(z, zl, zh);
    return lanes::fromDoubles(m[0][0] * xl + m[0][1] * yl + m[0][2] * zl, m[0][0] * xh + m[0][1] * yh + m[0][2] * zh);
}

// Lanes whose colour the fit leaves as it is: its input checks change
// nothing and the first colour it tries ends it.
template <typename V>
KX_LANES_INLINE Mask<V> fitsAsItIs(const BlackWhitePlan& plan, V lStar, V C, V sinH, V cosH)
{
    V r, g, b;
    ColorMath::fitPassColourLanes(lStar, C, sinH, cosH, plan.xyzToRgb, r, g, b);
    return ColorMath::fitInputsPlainLanes(lStar, C, sinH, cosH) &
           ColorMath::fitPassEndsLanes(r, g, b, plan.highlightReconstruction);
}

// Fits the queued colours and writes their greys.
template <typename V>
KX_LANES_INLINE void flush(const BlackWhitePlan& plan, FitQueue& queue, float* r, float* g, float* b)
{
    constexpr int n = lanes::laneCount<V>;
    ColorMath::fitLchIntoGamutQueue(queue.h, queue.sinH, queue.cosH, queue.L, queue.C, queue.count, queue.fittedL,
                                    queue.fittedC, plan.xyzToRgb, plan.highlightReconstruction, 0.15f, 0.96f,
                                    n > 4 ? LaneWidth::Avx2 : LaneWidth::Sse);
    int i = 0;
    for (; i + n <= queue.count; i += n) {
        const V grey = greyOfLightness(plan.xyzToRgb, lanes::loadUnaligned<V>(queue.fittedL + i));
        for (int k = 0; k < n; ++k) {
            const std::size_t at = static_cast<std::size_t>(queue.where[i + k]);
            r[at] = g[at] = b[at] = grey[k];
        }
    }
    for (; i < queue.count; ++i) {
        float gx, gy, gz;
        ColorMath::grayXyzFromLightness(queue.fittedL[i] * 327.68f, gx, gy, gz);
        const std::size_t at = static_cast<std::size_t>(queue.where[i]);
        r[at] = g[at] = b[at] = ColorMath::grayRgbFromXyz(gx, gy, gz, plan.xyzToRgb);
    }
    queue.count = 0;
}

// One group of lanes at rr, gg, bb (row offset `at` in the tile): the greys
// of the colours that fit as they are, the others queued.
template <typename V>
KX_LANES_INLINE void greyGroup(const BlackWhitePlan& plan, const EqualizerLevelIndex& index, float* rr, float* gg,
                               float* bb, std::int32_t at, FitQueue& queue)
{
    V x, y, z;
    ColorMath::matrixProductLanes(plan.rgbToXyz, lanes::loadUnaligned<V>(rr), lanes::loadUnaligned<V>(gg),
                  lanes::loadUnaligned<V>(bb), x, y, z);
    V L, la, lb;
    labFromXyz(x, y, z, L, la, lb);
    const V radius = lanes::root(la * la + lb * lb);
    const V C = radius / 327.68f;
    const V h = fastAtan2fLanes(lb, la);
    const Mask<V> noChroma = C == 0.f;
    const V sinH = lanes::select(noChroma, lanes::splat<V>(0.f), lb / radius);
    const V cosH = lanes::select(noChroma, lanes::splat<V>(1.f), la / radius);
    if (plan.luminanceEqualizer) {
        // Exactly L / 32768.
        const V Ln = L * 0x1p-15f;
        const V level = levelsAt(index, *plan.luminanceEqualizer, h);
        const V w = C / 70.f * (level - 0.5f) * 2.f;
        const V dark = 1.f - Ln;
        const V d2 = dark * dark;
        const V d4 = d2 * d2;
        const V d8 = d4 * d4;
        const V lift = lanes::select(Ln > 1.f, w, w * (1.f - d8 * d8));
        const V moved = lanes::select(w > 0.f, lift + (1.f - w) * Ln, (w + 1.f) * Ln);
        L = moved * 32768.f;
    }
    const V lStar = L / 327.68f;
    const Mask<V> fits = fitsAsItIs(plan, lStar, C, sinH, cosH);
    const V grey = greyOfLightness(plan.xyzToRgb, lStar);
    lanes::storeUnaligned(rr, grey);
    lanes::storeUnaligned(gg, grey);
    lanes::storeUnaligned(bb, grey);
    for (unsigned waiting = ColorMath::laneBits(~fits); waiting != 0; waiting &= waiting - 1) {
        const int i = __builtin_ctz(waiting);
        const int q = queue.count++;
        queue.where[q] = at + i;
        queue.h[q] = h[i];
        queue.sinH[q] = sinH[i];
        queue.cosH[q] = cosH[i];
        queue.L[q] = lStar[i];
        queue.C[q] = C[i];
    }
}

// The groups of V of one row from x on; returns where they stop.
template <typename V>
KX_LANES_INLINE int greyGroupsOfRow(const BlackWhitePlan& plan, const EqualizerLevelIndex& index, float* r, float* g,
                                    float* b, std::int32_t rowAt, int x, int width, FitQueue& queue)
{
    constexpr int n = lanes::laneCount<V>;
    for (; x + n <= width; x += n) {
        greyGroup<V>(plan, index, r + rowAt + x, g + rowAt + x, b + rowAt + x, rowAt + x, queue);
    }
    return x;
}

template <typename V>
KX_LANES_INLINE void greyTile(const BlackWhitePlan& plan, float* r, float* g, float* b, int width, int height,
                              int stride)
{
    const EqualizerLevelIndex& index = plan.levelIndex;
    FitQueue queue;
    for (int y = 0; y < height; ++y) {
        if (queue.count + width > FitQueue::capacity) {
            flush<V>(plan, queue, r, g, b);
        }
        const std::int32_t rowAt = y * stride;
        int x = greyGroupsOfRow<V>(plan, index, r, g, b, rowAt, 0, width, queue);
        if constexpr (lanes::laneCount<V> > 4) {
            x = greyGroupsOfRow<vfloat>(plan, index, r, g, b, rowAt, x, width, queue);
        }
        for (; x < width; ++x) {
            const std::size_t at = static_cast<std::size_t>(rowAt) + x;
            r[at] = g[at] = b[at] = luminanceEqualizedGrey(plan, r[at], g[at], b[at]);
        }
    }
    flush<V>(plan, queue, r, g, b);
}

#if KX_LANES_AVX2
KX_AVX2 void greyTileAvx2(const BlackWhitePlan& plan, float* r, float* g, float* b, int width, int height,
                          int stride)
{
    greyTile<vfloat8>(plan, r, g, b, width, height, stride);
}
#endif

} // namespace

void luminanceEqualizedGreyTile(const BlackWhitePlan& plan, float* r, float* g, float* b, int width, int height,
                                int stride, LaneWidth laneWidth)
{
    if (width > FitQueue::capacity) {
        // Wider than a queue holds: a row at a time.
        for (int y = 0; y < height; ++y) {
            const std::size_t row = static_cast<std::size_t>(y) * stride;
            for (int x0 = 0; x0 < width; x0 += FitQueue::capacity) {
                const int w = width - x0 < FitQueue::capacity ? width - x0 : FitQueue::capacity;
                luminanceEqualizedGreyTile(plan, r + row + x0, g + row + x0, b + row + x0, w, 1, stride, laneWidth);
            }
        }
        return;
    }
#if KX_LANES_AVX2
    if (laneWidth == LaneWidth::Avx2 && avx2Available()) {
        greyTileAvx2(plan, r, g, b, width, height, stride);
        return;
    }
#endif
    (void)laneWidth;
    greyTile<vfloat>(plan, r, g, b, width, height, stride);
}

} // namespace kxengine
