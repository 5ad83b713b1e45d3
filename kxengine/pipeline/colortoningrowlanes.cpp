// Lane forms of the colour-curve (one colour) and RGB tile rules of colour
// toning over a row: neighbouring pixels are the lanes, 4 (SSE) or 8 (AVX2,
// chosen at run time). Every step of the pixel rule runs in all lanes, its
// branches become selects, its double-precision steps run in double lanes
// and its table reads are the tables' own lane lookups, so each lane gets the
// pixel rule's bits. Engine RGB, 0..65535.
#include <cstddef>

#include "kxengine/colour/colorconstants.h"
#include "kxengine/colour/colortableset.h"
#include "kxengine/colour/labconversions.h"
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
struct DoubleParts {
    typedef lanes::HalfDoublesOf<V> D;
    static constexpr int count = 2;
};
template<typename V>
using PartsOf = typename DoubleParts<V>::D[DoubleParts<V>::count];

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
    for (int k = 0; k < DoubleParts<V>::count; ++k) {
        for (int row = 0; row < 3; ++row) {
            out[row][k] = m[row][0] * dx[k] + m[row][1] * dy[k] + m[row][2] * dz[k];
        }
    }
    r = fromParts<V>(out[0]);
    g = fromParts<V>(out[1]);
    b = fromParts<V>(out[2]);
}

// A table's in-range lookup in all lanes; the lanes outside the table's
// range (and NaN) take the scalar rule's other cases one by one.
template<typename V, typename Scalar>
KX_LANES_INLINE V tableOrScalar(const LUTf& table, V v, Scalar scalar)
{
    V f = table.lookupEachLane(v);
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
KX_LANES_INLINE V cieFScaled(V v)
{
    return tableOrScalar(ColorMath::cubeRootTable, v, [](float x) { return ColorMath::cieFScaled(x); });
}

template<typename V>
KX_LANES_INLINE V lightnessFromY(V y)
{
    return tableOrScalar(ColorMath::lightnessTable, y, [](float x) { return ColorMath::lightnessFromY(x); });
}

// ColorMath::labFromXyz's a and b (and its L when asked).
template<typename V>
KX_LANES_INLINE void labFromXyz(V x, V y, V z, V* L, V& a, V& b)
{
    const V fx = cieFScaled(x / ColorMath::d50WhiteX);
    const V fy = cieFScaled(y);
    const V fz = cieFScaled(z / ColorMath::d50WhiteZ);
    if (L) {
        *L = lightnessFromY(y);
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
    typedef typename DoubleParts<V>::D D;
    const V maxGB = pick(g < b, b, g);
    const V minGB = pick(b < g, b, g);
    PartsOf<V> mx, mn, sat, light;
    toParts(pick(r < maxGB, maxGB, r), mx);
    toParts(pick(minGB < r, minGB, r), mn);
    const D two = D{} + 2.0;
    const D zero = D{};
    for (int k = 0; k < DoubleParts<V>::count; ++k) {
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
    typedef typename DoubleParts<V>::D D;
    PartsOf<V> dr, dg, db, sixth;
    toParts(r, dr);
    toParts(g, dg);
    toParts(b, db);
    const D two = D{} + 2.0;
    const D four = D{} + 4.0;
    const D zero = D{};
    for (int k = 0; k < DoubleParts<V>::count; ++k) {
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

// ColorGradientCurve::colorAt.
template<typename V>
KX_LANES_INLINE void gradientColour(const ColorGradientCurve& curve, V position, V& c1, V& c2, V& c3)
{
    if (!curve.isInUse()) {
        c1 = c2 = c3 = splat<V>(0.f);
        return;
    }
    const V index = position * 500.f;
    c1 = curve.lut1.lookupEachLane(index);
    c2 = curve.lut2.lookupEachLane(index);
    c3 = curve.lut3.lookupEachLane(index);
}

// toningTableMove.
template<typename V>
KX_LANES_INLINE V tableMove(const LUTf& table, V L)
{
    if (!table) {
        return splat<V>(0.f);
    }
    const V c = table.lookupEachLane(L);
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
KX_LANES_INLINE void toneColorCurvesGroup(const ToningPlan& plan, float* pr, float* pg, float* pb)
{
    const ToningInputs& in = plan.in;
    const V r = lanes::loadUnaligned<V>(pr);
    const V g = lanes::loadUnaligned<V>(pg);
    const V b = lanes::loadUnaligned<V>(pb);
    V s, l;
    hslSaturationLightness(clampToRange(r), clampToRange(g), clampToRange(b), s, l);

    // The gradient's colour at the lightness; the table moves weigh only
    // the methods that read them.
    V highX, highY, highZ;
    gradientColour(*in.colorCurve, l, highX, highY, highZ);
    const OpacityCurve& opacity = *in.opacityCurve;
    const V op = opacity.isInUse() ? opacity.lutCurve.lookupEachLane(500.f * l) : splat<V>(0.f);
    const V L = 65535.f * l;
    const int method = plan.colorMethod;
    const V chromat = method == 1 || method == 2 ? tableMove(*in.table1, L) : splat<V>(0.f);
    const V lumaMove = method == 2 ? tableMove(*in.table2, L) : splat<V>(0.f);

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
    labFromXyz(px, py, pz, &pL, pa, pbb);
    V aHigh, bHigh;
    labFromXyz<V>(highX, highY, highZ, nullptr, aHigh, bHigh);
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
KX_LANES_INLINE void toneRgbGroup(const ToningPlan& plan, float* pr, float* pg, float* pb)
{
    const ToningInputs& in = plan.in;
    V r = lanes::loadUnaligned<V>(pr);
    V g = lanes::loadUnaligned<V>(pg);
    V b = lanes::loadUnaligned<V>(pb);
    const V mx = pick(r > g, pick(r > b, r, b), pick(g > b, g, b));
    const V mn = pick(r < g, pick(r < b, r, b), pick(g < b, g, b));
    const V sum = mx + mn;
    const V l = sum / (2.f * kTop);
    const V lambda = ColorMath::srgbEncodeUnitTable.lookupEachLane(kTop * l);
    V cr, cg, cb;
    gradientColour(*in.colorCurve, lambda, cr, cg, cb);
    const V hue = hslHue(cr, cg, cb);

    // hslSaturation of the pixel.
    const V spread = mx - mn;
    const V denominator = pick(l <= 0.5f, sum, 2.f * kTop - sum);
    const V sigma =
        pick(spread < 0.65535f, splat<V>(0.f), pick(denominator > 0.f, spread / denominator, splat<V>(1.f)));

    V alpha = splat<V>(0.f);
    if (in.opacityCurve->isInUse()) {
        const V share = in.saturationLimit > 0.f ? sigma / in.saturationLimit : splat<V>(1.f);
        const V opacity = in.opacityCurve->lutCurve.lookupEachLane(500.f * lambda);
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

template<typename V>
KX_LANES_INLINE std::size_t colorCurvesGroups(const ToningPlan& plan, float* r, float* g, float* b,
                                              std::size_t count)
{
    constexpr std::size_t n = lanes::laneCount<V>;
    std::size_t i = 0;
    for (; i + n <= count; i += n) {
        toneColorCurvesGroup<V>(plan, r + i, g + i, b + i);
    }
    return i;
}

template<typename V>
KX_LANES_INLINE std::size_t rgbGroups(const ToningPlan& plan, float* r, float* g, float* b, std::size_t count)
{
    constexpr std::size_t n = lanes::laneCount<V>;
    std::size_t i = 0;
    for (; i + n <= count; i += n) {
        toneRgbGroup<V>(plan, r + i, g + i, b + i);
    }
    return i;
}

#if KX_LANES_AVX2
KX_AVX2 std::size_t colorCurvesGroupsAvx2(const ToningPlan& plan, float* r, float* g, float* b, std::size_t count)
{
    return colorCurvesGroups<vfloat8>(plan, r, g, b, count);
}

KX_AVX2 std::size_t rgbGroupsAvx2(const ToningPlan& plan, float* r, float* g, float* b, std::size_t count)
{
    return rgbGroups<vfloat8>(plan, r, g, b, count);
}
#endif

} // namespace

std::size_t toneColorCurvesRowLanes(const ToningPlan& plan, float* r, float* g, float* b, std::size_t count,
                                    LaneWidth width)
{
#if KX_LANES_AVX2
    if (width == LaneWidth::Avx2 && avx2Available()) {
        return colorCurvesGroupsAvx2(plan, r, g, b, count);
    }
#endif
    (void)width;
    return colorCurvesGroups<vfloat>(plan, r, g, b, count);
}

std::size_t toneRgbRowLanes(const ToningPlan& plan, float* r, float* g, float* b, std::size_t count, LaneWidth width)
{
#if KX_LANES_AVX2
    if (width == LaneWidth::Avx2 && avx2Available()) {
        return rgbGroupsAvx2(plan, r, g, b, count);
    }
#endif
    (void)width;
    return rgbGroups<vfloat>(plan, r, g, b, count);
}

} // namespace kxengine
