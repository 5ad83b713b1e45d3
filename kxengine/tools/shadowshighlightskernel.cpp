// Shadows and highlights: mask, smoothing, tone table and blend of one pass,
// each a step of its own; the two passes share the planes and the table. The
// per-pixel steps are written once for one pixel and for four (laneforms.h):
// the plain form takes every pixel alone, the fast one four at a time, with
// the same bits.
#include "kxengine/tools/shadowshighlightskernel.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "kxengine/LUT.h"
#include "kxengine/array2D.h"
#include "kxengine/colour/colorconstants.h"
#include "kxengine/colour/labconversions.h"
#include "kxengine/colour/matrixconversions.h"
#include "kxengine/colour/rowconversions.h"
#include "kxengine/core/fastmath.h"
#include "kxengine/core/laneforms.h"
#include "kxengine/core/vfloat.h"
#include "kxengine/curves/diagonalcurve.h"
#include "kxengine/filters/guidedfilter.h"

namespace kxengine {

namespace {

constexpr float kLightnessTop = 32768.f;
constexpr float kGuidedEpsilon = 0.075f;
constexpr int kGuidedSubsampling = 4;

// The working data both passes share.
struct PassContext {
    float** L;
    float** a;
    float** b;
    int width;
    int height;
    bool labMode;
    bool lanes;
    int filterRadius;
    const double (*rgbToXyz)[3];
    const double (*xyzToRgb)[3];
    float toRgb[3][3];
    float toNormalisedXyz[3][3];
    array2D<float> mask;
    array2D<float> guide;
    LUTf toneTable;
};

using namespace lanes;

// 0..1; NaN becomes 0.
template <typename V>
inline V clampUnit(V v)
{
    const V one = splat(1.f, v);
    return select(v > splat(0.f, v), select(v < one, v, one), splat(0.f, v));
}

// The tone table's interpolating lookup at indexes 0 .. last index (both clip
// flags): the scalar form, and four at a time the segment's interpolation
// with the last entry above the last segment's start, where the scalar form
// clips.
inline float toneLookup(const LUTf& table, float x)
{
    return table[x];
}

inline vfloat toneLookup(const LUTf& table, vfloat x)
{
    const float last = static_cast<float>(table.getUpperBound());
    return vself(x > F2V(last - 1.f), F2V(table.data[table.getUpperBound()]), table[x]);
}

// x^m as exp(m ln x); 0 for x = 0.
template <typename V>
inline V power(V x, float m)
{
    return select(x > splat(0.f, x), fastExpf(splat(m, x) * fastLogf(x)), splat(0.f, x));
}

// Tonal weight 0..1 of a lightness, and the filter's guide there; a
// non-finite lightness counts as 0.
template <typename V>
inline V maskOf(V L, float limit, float k, bool highlights, V& guide)
{
    const V one = splat(1.f, L);
    const V top = splat(kLightnessTop, L);
    const V l = select(laneAbs(L) < splat(std::numeric_limits<float>::infinity(), L), L, splat(0.f, L));
    V v;
    if (highlights) {
        const V s = l * splat(k, L);
        v = select(l > splat(limit, L), one, (s * s) * (s * s));
        guide = one - l / top;
    } else {
        const V s = splat(k, L) / l;
        v = select(l <= splat(limit, L), one, (s * s) * (s * s));
        guide = l / top;
    }
    return clampUnit(v);
}

void buildMask(PassContext& c, float limit, float k, bool highlights)
{
    for (int y = 0; y < c.height; ++y) {
        const float* rowL = c.L[y];
        float* m = c.mask[y];
        float* g = c.guide[y];
        int x = 0;
        if (c.lanes) {
            for (; x + 4 <= c.width; x += 4) {
                vfloat guide;
                STVFU(m + x, maskOf(LVFU(rowL + x), limit, k, highlights, guide));
                STVFU(g + x, guide);
            }
        }
        for (; x < c.width; ++x) {
            m[x] = maskOf(rowL[x], limit, k, highlights, g[x]);
        }
    }
}

// The shadows pass's contrast curve for the exponent I.
std::unique_ptr<DiagonalCurve> contrastCurve(float I)
{
    const double i = static_cast<double>(I);
    const std::vector<double> points = {static_cast<double>(DiagonalCurveKind::Nurbs),
                                        0.0, 0.0,
                                        0.125, 0.25 * std::pow(0.5, i),
                                        0.25, 0.25,
                                        0.375, 0.25 * std::pow(1.5, i),
                                        1.0, 1.0};
    return std::make_unique<DiagonalCurve>(points, 1000);
}

// Lightness t (0..1) after the pass: t^m, through the curve in the shadows pass.
inline float throughCurve(float p, const DiagonalCurve* curve)
{
    return curve ? static_cast<float>(curve->valueAt(p)) : p;
}

// The grey of RGB level v (0..65535) in Lab.
inline void greyLab(const PassContext& c, float v, float& L, float& a, float& b)
{
    float X, Y, Z;
    ColorMath::xyzFromRgb(v, v, v, X, Y, Z, c.rgbToXyz);
    ColorMath::labFromXyz(X, Y, Z, L, a, b);
}

// The green channel of the grey's lightness mapped to L′ (the grey's a and b
// kept), back in RGB: the channel stands for the grey.
inline float greyChannel(const PassContext& c, float mapped, float a, float b)
{
    float X, Y, Z, r, g, bl;
    ColorMath::xyzFromLab(mapped, a, b, X, Y, Z);
    ColorMath::rgbFromXyz(X, Y, Z, r, g, bl, c.xyzToRgb);
    return g;
}

// Entry i from the lightness t (0..1) it maps: t^m, through the curve in the
// shadows pass. The power of four entries at a time in the lanes form (its
// four-lane twin gives the same bits).
void fillToneTable(PassContext& c, float m, const DiagonalCurve* curve)
{
    LUTf& table = c.toneTable;
    const int size = static_cast<int>(table.getSize());
    float L[4], a[4], b[4];
    for (int i = 0; i < size; i += 4) {
        for (int k = 0; k < 4; ++k) {
            const float v = static_cast<float>(i + k);
            if (c.labMode) {
                L[k] = v;
            } else {
                greyLab(c, v, L[k], a[k], b[k]);
            }
        }
        float p[4];
        if (c.lanes) {
            STVFU(p, power(LVFU(L) / F2V(kLightnessTop), m));
        } else {
            for (int k = 0; k < 4; ++k) {
                p[k] = power(L[k] / kLightnessTop, m);
            }
        }
        for (int k = 0; k < 4; ++k) {
            const float mapped = kLightnessTop * throughCurve(p[k], curve);
            table[i + k] = c.labMode ? mapped : greyChannel(c, mapped, a[k], b[k]);
        }
    }
}

template <typename V>
inline auto lightnessInRange(V L)
{
    return both(L >= splat(0.f, L), L < splat(kLightnessTop, L));
}

// The Lab blend of one pixel (or four): L toward its tone-table value by the
// mask; in the shadows pass a and b follow a brightening that at least
// doubles the lightness. Pixels with L outside the scale keep their values.
template <typename V>
inline void blendLabPixel(float* rowL, float* rowA, float* rowB, const float* m, bool shadows, const LUTf& table)
{
    const V L = load(rowL, V());
    const auto inRange = lightnessInRange(L);
    const V t = clampUnit(load(m, V()));
    const V mapped = L + (toneLookup(table, L) - L) * t;
    if (shadows) {
        const V q = splat(0.5f, L) * mapped / L;
        const auto gains = both(inRange, both(L > splat(1.f, L), q >= splat(1.f, L)));
        const V tq = t * q;
        const V one = splat(1.f, L);
        const V a = load(rowA, V());
        const V b = load(rowB, V());
        store(rowA, select(gains, a * (one - t) + a * tq, a));
        store(rowB, select(gains, b * (one - t) + b * tq, b));
    }
    store(rowL, select(inRange, mapped, L));
}

void blendLab(PassContext& c, bool shadows)
{
    for (int y = 0; y < c.height; ++y) {
        int x = 0;
        if (c.lanes) {
            for (; x + 4 <= c.width; x += 4) {
                blendLabPixel<vfloat>(c.L[y] + x, c.a[y] + x, c.b[y] + x, c.mask[y] + x, shadows, c.toneTable);
            }
        }
        for (; x < c.width; ++x) {
            blendLabPixel<float>(c.L[y] + x, c.a[y] + x, c.b[y] + x, c.mask[y] + x, shadows, c.toneTable);
        }
    }
}

// The RGB blend of one pixel (or four): each channel within 0..65535 toward
// its tone-table value by the mask; other channels keep their value.
template <typename V>
inline V toneChannel(V v, V t, const LUTf& table)
{
    const auto inRange = both(v >= splat(0.f, v), v <= splat(65535.f, v));
    return select(inRange, v + (toneLookup(table, v) - v) * t, v);
}

template <typename V>
inline void toneRgbPixel(float* R, float* G, float* B, const float* m, const LUTf& table)
{
    const V t = clampUnit(load(m, V()));
    store(R, toneChannel(load(R, V()), t, table));
    store(G, toneChannel(load(G, V()), t, table));
    store(B, toneChannel(load(B, V()), t, table));
}

void blendRgb(PassContext& c)
{
    const std::size_t w = static_cast<std::size_t>(c.width);
    std::vector<float> rows(6 * w);
    float* R = rows.data();
    float* G = R + w;
    float* B = G + w;
    float* outL = B + w;
    float* outA = outL + w;
    float* outB = outA + w;
    const float never = std::numeric_limits<float>::infinity();
    for (int y = 0; y < c.height; ++y) {
        float* rowL = c.L[y];
        float* rowA = c.a[y];
        float* rowB = c.b[y];
        const float* m = c.mask[y];
        ColorMath::rgbRowFromLabRowScaledChroma(rowL, rowA, rowB, R, G, B, c.toRgb, never, 1.f, 1.f, c.width);
        int x = 0;
        if (c.lanes) {
            for (; x + 4 <= c.width; x += 4) {
                toneRgbPixel<vfloat>(R + x, G + x, B + x, m + x, c.toneTable);
            }
        }
        for (; x < c.width; ++x) {
            toneRgbPixel<float>(R + x, G + x, B + x, m + x, c.toneTable);
        }
        ColorMath::labRowFromRgbRow(R, G, B, outL, outA, outB, c.toNormalisedXyz, c.width);
        for (int x = 0; x < c.width; ++x) {
            if (lightnessInRange(rowL[x])) {
                rowL[x] = outL[x];
                rowA[x] = outA[x];
                rowB[x] = outB[x];
            }
        }
    }
}

void runPass(PassContext& c, int amount, int tonalWidth, bool highlights)
{
    const float limit = static_cast<float>(tonalWidth) * ColorMath::labScale;
    const float k = highlights ? (limit > 0.f ? 0.9f / limit : 1.f) : 0.9f * limit;
    buildMask(c, limit, k, highlights);
    guidedFilterPlane(c.guide, c.mask, c.mask, c.filterRadius, kGuidedEpsilon, kGuidedSubsampling);

    const float fraction = static_cast<float>(amount) / 100.f;
    const float m = highlights ? std::pow(4.f, fraction) : 1.f / std::pow(4.f, fraction);
    const float I = std::pow(2.f, fraction);
    const std::unique_ptr<DiagonalCurve> curve = highlights ? nullptr : contrastCurve(I);
    fillToneTable(c, m, curve.get());

    if (c.labMode) {
        blendLab(c, !highlights);
    } else {
        blendRgb(c);
    }
}

void runPasses(float** L, float** a, float** b, int width, int height, const ShadowsHighlightsAmounts& amounts,
               const double rgbToXyz[3][3], const double xyzToRgb[3][3], bool lanes)
{
    if (width <= 0 || height <= 0 || (amounts.highlights <= 0 && amounts.shadows <= 0)) {
        return;
    }
    // A scale below 1 would enlarge the radius without bound (or divide by 0).
    const double scale = amounts.scale >= 1.0 ? amounts.scale : 1.0;
    const float radius = static_cast<float>(static_cast<std::int64_t>(amounts.radius) * 10) / static_cast<float>(scale);

    PassContext c{L, a, b, width, height, amounts.labMode, lanes, 0, rgbToXyz, xyzToRgb, {}, {}, {}, {}, {}};
    // The filter limits the radius to the picture anyway; the cut keeps the
    // conversion to int defined for absurd radii.
    c.filterRadius = radius > 0.f ? static_cast<int>(std::min(radius, static_cast<float>(width + height))) : 0;
    ColorMath::toSinglePrecision(xyzToRgb, c.toRgb);
    ColorMath::whiteNormalisedToSinglePrecision(rgbToXyz, c.toNormalisedXyz);
    c.mask = array2D<float>(width, height);
    c.guide = array2D<float>(width, height);
    c.toneTable = LUTf(amounts.labMode ? 32768 : 65536, LUT_CLIP_BELOW | LUT_CLIP_ABOVE);

    if (amounts.highlights > 0) {
        runPass(c, static_cast<int>(amounts.highlights * 0.7), amounts.highlightTonalWidth, true);
    }
    if (amounts.shadows > 0) {
        runPass(c, static_cast<int>(amounts.shadows * 0.6), amounts.shadowTonalWidth, false);
    }
}

} // namespace

void shadowsHighlightsPlanes(float** L, float** a, float** b, int width, int height,
                             const ShadowsHighlightsAmounts& amounts, const double rgbToXyz[3][3],
                             const double xyzToRgb[3][3])
{
    runPasses(L, a, b, width, height, amounts, rgbToXyz, xyzToRgb, true);
}

void shadowsHighlightsPlanesScalar(float** L, float** a, float** b, int width, int height,
                                   const ShadowsHighlightsAmounts& amounts, const double rgbToXyz[3][3],
                                   const double xyzToRgb[3][3])
{
    runPasses(L, a, b, width, height, amounts, rgbToXyz, xyzToRgb, false);
}

} // namespace kxengine
