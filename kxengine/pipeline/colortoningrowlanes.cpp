// Lane forms of the colour-curve (one colour) and RGB tile rules of colour
// toning over a tile: neighbouring pixels are the lanes, 4 (SSE) or 8 (AVX2,
// chosen at run time). Every step of the pixel rule runs in all lanes, its
// branches become selects, its double-precision steps run in double lanes
// (the same IEEE divisions) and its table reads are the tables' own
// interpolation, lane by lane, so each lane gets the pixel rule's bits.
// Engine RGB, 0..65535.
#include <cstddef>
#include <cstdint>

#include "kxengine/colour/colorconstants.h"
#include "kxengine/colour/colortableset.h"
#include "kxengine/colour/labconversions.h"
#include "kxengine/core/lanepairs.h"
#include "kxengine/core/vfloat8.h"
#include "kxengine/curves/colorgradientcurve.h"
#include "kxengine/curves/lookupcurves.h"
#include "kxengine/pipeline/colortoninglanes.h"
#include "kxengine/pipeline/colortoningstep.h"

// The 8-lane helpers are always inlined into AVX2 code, so no call passes a
// wide vector. The note comes at the end of the file, so it stays off to the
// end.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

namespace kxengine {

namespace {

constexpr float kTop = 65535.f;

template<typename V>
KX_LANES_INLINE V splat(float a)
{
    return lanes::splat<V>(a);
}

template<typename V>
KX_LANES_INLINE V pick(lanes::MaskOf<V> m, V a, V b)
{
    return lanes::select(m, a, b);
}

// True when every lane of a mask is set.
KX_LANES_INLINE bool allLanes(vint m)
{
    return _mm_movemask_ps((__m128)m) == 15;
}
#if KX_LANES_AVX2
KX_LANES_INLINE bool allLanes(vint8 m)
{
    const vint both = __builtin_shufflevector(m, m, 0, 1, 2, 3) & __builtin_shufflevector(m, m, 4, 5, 6, 7);
    return _mm_movemask_ps((__m128)both) == 15;
}
#endif

// The lanes as two double vectors of half the lanes each, and back (each
// double rounded to float).
template<typename V>
using PartsOf = lanes::HalfDoublesOf<V>[2];

template<typename V>
KX_LANES_INLINE void toParts(V v, PartsOf<V>& parts)
{
    lanes::toDoubles(v, parts[0], parts[1]);
}
template<typename V>
KX_LANES_INLINE V fromParts(const PartsOf<V>& parts)
{
    return lanes::fromDoubles(parts[0], parts[1]);
}

template<typename V>
KX_LANES_INLINE V clampToRange(V x)
{
    return pick(x > 0.f, pick(x < kTop, x, splat<V>(kTop)), splat<V>(0.f));
}

template<typename V>
KX_LANES_INLINE lanes::MaskOf<V> inRange(V x)
{
    return (x >= 0.f) & (x <= kTop);
}

// The double matrix product of matrixconversions.h (rgbFromXyz and
// xyzFromRgb), each half of the lanes in double lanes.
template<typename V>
KX_LANES_INLINE void matrixProduct(V x, V y, V z, V& r, V& g, V& b, const double m[3][3])
{
    PartsOf<V> dx, dy, dz, out[3];
    toParts(x, dx);
    toParts(y, dy);
    toParts(z, dz);
    for (int k = 0; k < 2; ++k) {
        for (int row = 0; row < 3; ++row) {
            out[row][k] = m[row][0] * dx[k] + m[row][1] * dy[k] + m[row][2] * dz[k];
        }
    }
    r = fromParts<V>(out[0]);
    g = fromParts<V>(out[1]);
    b = fromParts<V>(out[2]);
}

// LUTf's interpolating lookup (operator[] of a float index, clip flags
// included) in lanes, from a copy of what it reads of the table taken once
// per tile (the top index and clip flags as LUT sets them up): the position
// in the table is worked out once for any number of tables of the same
// shape, and each lane's two entries are one 8-byte load.
struct LaneTable {
    LaneTable() = default;
    explicit LaneTable(const LUTf& table)
        : data(table.data), maxIndexF(table.maxIndexF), topF(table.maxIndexF > 0.f ? table.maxIndexF : 0.f),
          clipBelow(table.size == 1 || (table.clip & LUT_CLIP_BELOW)),
          clipAbove(table.size == 1 || (table.clip & LUT_CLIP_ABOVE)), lastIndex(table.lastIndex),
          first(table.size ? table.data[0] : 0.f), last(table.size ? table.data[table.lastIndex] : 0.f)
    {
    }
    bool sameShape(const LaneTable& o) const
    {
        return maxIndexF == o.maxIndexF && clipBelow == o.clipBelow && clipAbove == o.clipAbove &&
               lastIndex == o.lastIndex;
    }

    const float* data = nullptr;
    float maxIndexF = 0.f;
    float topF = 0.f;
    bool clipBelow = false;
    bool clipAbove = false;
    std::uint32_t lastIndex = 0;
    float first = 0.f;
    float last = 0.f;
};

template<typename V>
struct TablePosition {
    lanes::MaskOf<V> index;
    V x;
    lanes::MaskOf<V> below;
    lanes::MaskOf<V> clipped;
};

template<typename V>
KX_LANES_INLINE TablePosition<V> tablePosition(const LaneTable& shape, V x)
{
    typedef lanes::MaskOf<V> M;
    TablePosition<V> p;
    p.x = x;
    p.below = ~(x >= 0.f);
    const M above = x > shape.maxIndexF;
    p.index = lanes::truncated(pick(p.below, splat<V>(0.f), pick(above, splat<V>(shape.topF), x)));
    const M none = lanes::splatInt<M>(0);
    p.clipped = (shape.clipBelow ? p.below : none) | (shape.clipAbove ? above : none);
    return p;
}

template<typename V>
KX_LANES_INLINE V tableValue(const LaneTable& table, const TablePosition<V>& p)
{
    const float* d = table.data;
    const auto& i = p.index;
    V lo, hi;
    lanes::loadPairs(d, i, lo, hi);
    const V v = lo + (p.x - lanes::floatsOf(i)) * (hi - lo);
    return pick(p.clipped, pick(p.below, splat<V>(table.first), splat<V>(table.last)), v);
}

template<typename V>
KX_LANES_INLINE V lookup(const LaneTable& table, V x)
{
    return tableValue(table, tablePosition(table, x));
}

inline LaneTable tableOrEmpty(const LUTf* table)
{
    return table ? LaneTable(*table) : LaneTable();
}

// What the tile forms read of the plan's tables and the colour tables.
struct ToningTables {
    explicit ToningTables(const ToningPlan& plan)
        : lut1(plan.in.colorCurve->lut1), lut2(plan.in.colorCurve->lut2), lut3(plan.in.colorCurve->lut3),
          opacity(plan.in.opacityCurve->lutCurve), table1(tableOrEmpty(plan.in.table1)),
          table2(tableOrEmpty(plan.in.table2)),
          srgbEncode(ColorMath::srgbEncodeUnitTable), cubeRoot(ColorMath::cubeRootTable),
          lightness(ColorMath::lightnessTable), gradientInUse(plan.in.colorCurve->isInUse()),
          opacityInUse(plan.in.opacityCurve->isInUse()), table1InUse(plan.in.table1 && *plan.in.table1),
          table2InUse(plan.in.table2 && *plan.in.table2),
          sharedGradient(lut1.sameShape(lut2) && lut1.sameShape(lut3)),
          sharedOpacity(sharedGradient && lut1.sameShape(opacity))
    {
    }

    LaneTable lut1, lut2, lut3, opacity, table1, table2, srgbEncode, cubeRoot, lightness;
    bool gradientInUse, opacityInUse, table1InUse, table2InUse;
    // lut2 and lut3 have lut1's shape; the opacity table as well.
    bool sharedGradient, sharedOpacity;
};

// A table's in-range lookup in all lanes; the lanes outside the table's
// range (and NaN) take the scalar rule's other cases one by one.
template<typename V, typename Scalar>
KX_LANES_INLINE V tableOrScalar(const LaneTable& table, V v, Scalar scalar)
{
    V f = lookup(table, v);
    const lanes::MaskOf<V> inTable = inRange(v);
    if (!allLanes(inTable)) {
        for (int i = 0; i < lanes::laneCount<V>; ++i) {
            if (!inTable[i]) {
                f[i] = scalar(v[i]);
            }
        }
    }
    return f;
}

template<typename V>
KX_LANES_INLINE V cieFScaled(const ToningTables& t, V v)
{
    return tableOrScalar(t.cubeRoot, v, [](float x) { return ColorMath::cieFScaled(x); });
}

template<typename V>
KX_LANES_INLINE V lightnessFromY(const ToningTables& t, V y)
{
    return tableOrScalar(t.lightness, y, [](float x) { return ColorMath::lightnessFromY(x); });
}

// ColorMath::labFromXyz's a and b (and its L when asked).
template<typename V>
KX_LANES_INLINE void labFromXyz(const ToningTables& t, V x, V y, V z, V* L, V& a, V& b)
{
    const V fx = cieFScaled(t, x / ColorMath::d50WhiteX);
    const V fy = cieFScaled(t, y);
    const V fz = cieFScaled(t, z / ColorMath::d50WhiteZ);
    if (L) {
        *L = lightnessFromY(t, y);
    }
    a = 500.f * (fx - fy);
    b = 200.f * (fy - fz);
}

template<typename V>
KX_LANES_INLINE V inverseF(V t)
{
    return pick(t > ColorMath::inverseFBoundary, t * t * t, (116.f * t - 16.f) * ColorMath::inverseKappaF);
}

// ColorMath::xyzFromLab; the linear branch of Y (a double division) only
// when a lane takes it.
template<typename V>
KX_LANES_INLINE void xyzFromLab(V L, V a, V b, V& x, V& y, V& z)
{
    using namespace ColorMath;
    const V lStar = L / labScale;
    const V fy = oneOver116 * lStar + sixteenOver116;
    const V fx = (a / labScale) * oneOver500 + fy;
    const V fz = fy - (b / labScale) * oneOver200;
    x = inverseF(fx) * 65535.f * d50WhiteX;
    z = inverseF(fz) * 65535.f * d50WhiteZ;
    const lanes::MaskOf<V> cube = lStar > lightnessBoundary;
    y = fy * fy * fy * 65535.f;
    if (!allLanes(cube)) {
        PartsOf<V> linear;
        toParts(lStar * 65535.f, linear);
        for (auto& part : linear) {
            part = part / kappa;
        }
        y = pick(cube, y, fromParts<V>(linear));
    }
}

// ColorMath::hslFromRgb's saturation and lightness. The extremes are picked
// among the samples before the division: dividing by 65535 keeps their
// order, so the quotients are those hslFromRgb picks (the samples are
// clamped, never NaN).
template<typename V>
KX_LANES_INLINE void hslSaturationLightness(V r, V g, V b, V& s, V& l)
{
    typedef lanes::HalfDoublesOf<V> D;
    const V maxGB = pick(g < b, b, g);
    const V minGB = pick(b < g, b, g);
    PartsOf<V> mx, mn, sat, light;
    toParts(pick(r < maxGB, maxGB, r), mx);
    toParts(pick(minGB < r, minGB, r), mn);
    const D two = D{} + 2.0;
    const D zero = D{};
    for (int k = 0; k < 2; ++k) {
        const D max = mx[k] / 65535.0;
        const D min = mn[k] / 65535.0;
        light[k] = (max + min) * 0.5;
        const D delta = max - min;
        const D quotient = delta / (light[k] <= 0.5 ? max + min : two - max - min);
        sat[k] = (delta < 1e-5) & (delta > -1e-5) ? zero : quotient;
    }
    s = fromParts<V>(sat);
    l = fromParts<V>(light);
}

// ColorMath::hslFromRgb's hue: in double from the values / 65535, ties in
// the order R, G, B, 0 for grey.
template<typename V>
KX_LANES_INLINE V hslHue(V r, V g, V b)
{
    typedef lanes::HalfDoublesOf<V> D;
    PartsOf<V> dr, dg, db, sixth;
    toParts(r, dr);
    toParts(g, dg);
    toParts(b, db);
    const D two = D{} + 2.0;
    const D four = D{} + 4.0;
    const D zero = D{};
    for (int k = 0; k < 2; ++k) {
        const D vr = dr[k] / 65535.0;
        const D vg = dg[k] / 65535.0;
        const D vb = db[k] / 65535.0;
        const D maxGB = vg < vb ? vb : vg;
        const D max = vr < maxGB ? maxGB : vr;
        const D minGB = vb < vg ? vb : vg;
        const D min = minGB < vr ? minGB : vr;
        const D delta = max - min;
        // One division for the three sectors; red's sector adds nothing
        // (not even 0, which would turn −0 into +0).
        const auto redMax = vr == max;
        const auto greenMax = vg == max;
        const D q = (redMax ? vg - vb : (greenMax ? vb - vr : vr - vg)) / delta;
        const D sixths = redMax ? q : q + (greenMax ? two : four);
        sixth[k] = (delta < 1e-5) & (delta > -1e-5) ? zero : sixths / 6.0;
    }
    V hue = fromParts<V>(sixth);
    hue = pick(hue < 0.f, hue + 1.f, hue);
    return pick(hue > 1.f, hue - 1.f, hue);
}

// ColorGradientCurve::colorAt, and the opacity table's value at 500 ×
// position (0 without one, as no caller reads it then); one table position
// where the tables share their shape.
template<typename V>
KX_LANES_INLINE void gradientColourAndOpacity(const ToningTables& t, V position, V& c1, V& c2, V& c3, V& op)
{
    const V index = position * 500.f;
    const V opacityIndex = 500.f * position;
    if (!t.gradientInUse) {
        c1 = c2 = c3 = splat<V>(0.f);
        op = t.opacityInUse ? lookup(t.opacity, opacityIndex) : splat<V>(0.f);
        return;
    }
    const TablePosition<V> p = tablePosition(t.lut1, index);
    c1 = tableValue(t.lut1, p);
    c2 = t.sharedGradient ? tableValue(t.lut2, p) : lookup(t.lut2, index);
    c3 = t.sharedGradient ? tableValue(t.lut3, p) : lookup(t.lut3, index);
    if (!t.opacityInUse) {
        op = splat<V>(0.f);
    } else {
        op = t.sharedOpacity ? tableValue(t.opacity, p) : lookup(t.opacity, opacityIndex);
    }
}

// toningTableMove.
template<typename V>
KX_LANES_INLINE V tableMove(const LaneTable& table, bool inUse, V L)
{
    if (!inUse) {
        return splat<V>(0.f);
    }
    const V c = lookup(table, L);
    const V q = L / c;
    const V lighter = pick(L < c, 1.f - q * q * q * q, splat<V>(0.f));
    return pick(L > c, c / L - 1.f, lighter);
}

// ColorMath::channelFromHue.
template<typename V>
KX_LANES_INLINE V channelFromHue(V m1, V m2, V x)
{
    x = pick(x < 0.f, x + 6.f, pick(x > 6.f, x - 6.f, x));
    const V rising = m1 + (m2 - m1) * x;
    const V falling = m1 + (m2 - m1) * (4.f - x);
    return pick(x < 1.f, rising, pick(x < 3.f, m2, pick(x < 4.f, falling, m1)));
}

// ImageOps::toneWithColorCurves with one colour, on the lanes at r, g, b.
template<typename V>
KX_LANES_INLINE void toneColorCurvesGroup(const ToningPlan& plan, const ToningTables& t, float* pr, float* pg,
                                          float* pb)
{
    const ToningInputs& in = plan.in;
    const V r = lanes::loadUnaligned<V>(pr);
    const V g = lanes::loadUnaligned<V>(pg);
    const V b = lanes::loadUnaligned<V>(pb);
    V s, l;
    hslSaturationLightness(clampToRange(r), clampToRange(g), clampToRange(b), s, l);

    // The gradient's colour at the lightness; the table moves weigh only
    // the methods that read them.
    V highX, highY, highZ, op;
    gradientColourAndOpacity(t, l, highX, highY, highZ, op);
    const V L = 65535.f * l;
    const int method = plan.colorMethod;
    const V chromat = method == 1 || method == 2 ? tableMove(t.table1, t.table1InUse, L) : splat<V>(0.f);
    const V lumaMove = method == 2 ? tableMove(t.table2, t.table2InUse, L) : splat<V>(0.f);

    V share = splat<V>(1.f);
    if (in.saturationLimit > 0.f) {
        const V q = s / in.saturationLimit;
        share = pick(1.f < q, splat<V>(1.f), q);
    }
    const V o = (1.f - share * (1.f - in.saturatedOpacity)) * op;

    // ColorMath::toneLabColor of the Lab algorithm with one colour.
    V px, py, pz;
    matrixProduct(r, g, b, px, py, pz, in.rgbToXyz);
    V pL, pa, pbb;
    labFromXyz(t, px, py, pz, &pL, pa, pbb);
    V aHigh, bHigh;
    labFromXyz<V>(t, highX, highY, highZ, nullptr, aHigh, bHigh);
    switch (method) {
    case 0:
        pa = pa + (aHigh - pa) * o;
        pbb = pbb + (bHigh - pbb) * o;
        break;
    case 1:
        pa = pa + (aHigh - pa) * chromat * o;
        pbb = pbb + (bHigh - pbb) * chromat * o;
        break;
    case 2:
        pa = pa + (aHigh - pa) * chromat * o;
        pbb = pbb + (bHigh - pbb) * lumaMove * o;
        break;
    default:
        break;
    }
    xyzFromLab(pL, pa, pbb, px, py, pz);
    V tr, tg, tb;
    matrixProduct(px, py, pz, tr, tg, tb, in.xyzToRgb);
    const lanes::MaskOf<V> keep = ~(inRange(r) | inRange(g) | inRange(b));
    lanes::storeUnaligned(pr, pick(keep, r, tr));
    lanes::storeUnaligned(pg, pick(keep, g, tg));
    lanes::storeUnaligned(pb, pick(keep, b, tb));
}

// toneRgbTilePixel on the lanes at r, g, b.
template<typename V>
KX_LANES_INLINE void toneRgbGroup(const ToningPlan& plan, const ToningTables& t, float* pr, float* pg, float* pb)
{
    const ToningInputs& in = plan.in;
    V r = lanes::loadUnaligned<V>(pr);
    V g = lanes::loadUnaligned<V>(pg);
    V b = lanes::loadUnaligned<V>(pb);
    const V mx = pick(r > g, pick(r > b, r, b), pick(g > b, g, b));
    const V mn = pick(r < g, pick(r < b, r, b), pick(g < b, g, b));
    const V sum = mx + mn;
    const V l = sum / (2.f * kTop);
    const V lambda = lookup(t.srgbEncode, kTop * l);
    V cr, cg, cb, opacity;
    gradientColourAndOpacity(t, lambda, cr, cg, cb, opacity);
    const V hue = hslHue(cr, cg, cb);

    // hslSaturation of the pixel.
    const V spread = mx - mn;
    const V denominator = pick(l <= 0.5f, sum, 2.f * kTop - sum);
    const V sigma =
        pick(spread < 0.65535f, splat<V>(0.f), pick(denominator > 0.f, spread / denominator, splat<V>(1.f)));

    V alpha = splat<V>(0.f);
    if (t.opacityInUse) {
        const V share = in.saturationLimit > 0.f ? sigma / in.saturationLimit : splat<V>(1.f);
        alpha = opacity * (1.f - pick(share < 1.f, share, splat<V>(1.f)) * (1.f - in.saturatedOpacity));
    }
    const V stretched = sigma + (1.f - sigma) * (1.f - l) * 0.7f;

    // hslColour: grey where the stretched saturation is 0.
    const V m2 = pick(l <= 0.5f, l * (1.f + stretched), l + stretched - l * stretched);
    const V m1 = 2.f * l - m2;
    const V h6 = 6.f * hue;
    const lanes::MaskOf<V> grey = stretched == 0.f;
    const V greyValue = kTop * l;
    const V tr = pick(grey, greyValue, channelFromHue(m1, m2, h6 + 2.f) * kTop);
    const V tg = pick(grey, greyValue, channelFromHue(m1, m2, h6) * kTop);
    const V tb = pick(grey, greyValue, channelFromHue(m1, m2, h6 - 2.f) * kTop);
    lanes::storeUnaligned(pr, r + (tr - r) * alpha);
    lanes::storeUnaligned(pg, g + (tg - g) * alpha);
    lanes::storeUnaligned(pb, b + (tb - b) * alpha);
}

// Each row of a tile in groups of lanes, its last pixels by the pixel rule.
template<typename V, void (*group)(const ToningPlan&, const ToningTables&, float*, float*, float*)>
KX_LANES_INLINE void overTile(const ToningPlan& plan, float* r, float* g, float* b, int width, int height,
                              int stride)
{
    constexpr int n = lanes::laneCount<V>;
    const ToningTables tables(plan);
    for (int y = 0; y < height; ++y) {
        const std::size_t row = static_cast<std::size_t>(y) * stride;
        float* rr = r + row;
        float* gg = g + row;
        float* bb = b + row;
        int x = 0;
        for (; x + n <= width; x += n) {
            group(plan, tables, rr + x, gg + x, bb + x);
        }
        for (; x < width; ++x) {
            toneTilePixel(plan, rr[x], gg[x], bb[x]);
        }
    }
}

#if KX_LANES_AVX2
KX_AVX2 void colorCurvesTileAvx2(const ToningPlan& plan, float* r, float* g, float* b, int width, int height,
                                 int stride)
{
    overTile<vfloat8, toneColorCurvesGroup<vfloat8>>(plan, r, g, b, width, height, stride);
}

KX_AVX2 void rgbTileAvx2(const ToningPlan& plan, float* r, float* g, float* b, int width, int height, int stride)
{
    overTile<vfloat8, toneRgbGroup<vfloat8>>(plan, r, g, b, width, height, stride);
}
#endif

} // namespace

void toneColorCurvesTileLanes(const ToningPlan& plan, float* r, float* g, float* b, int width, int height,
                              int stride, LaneWidth laneWidth)
{
#if KX_LANES_AVX2
    if (laneWidth == LaneWidth::Avx2 && avx2Available()) {
        colorCurvesTileAvx2(plan, r, g, b, width, height, stride);
        return;
    }
#endif
    (void)laneWidth;
    overTile<vfloat, toneColorCurvesGroup<vfloat>>(plan, r, g, b, width, height, stride);
}

void toneRgbTileLanes(const ToningPlan& plan, float* r, float* g, float* b, int width, int height, int stride,
                      LaneWidth laneWidth)
{
#if KX_LANES_AVX2
    if (laneWidth == LaneWidth::Avx2 && avx2Available()) {
        rgbTileAvx2(plan, r, g, b, width, height, stride);
        return;
    }
#endif
    (void)laneWidth;
    overTile<vfloat, toneRgbGroup<vfloat>>(plan, r, g, b, width, height, stride);
}

} // namespace kxengine
