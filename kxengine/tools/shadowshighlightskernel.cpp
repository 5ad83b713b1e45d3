// Shadows and highlights: mask, smoothing, tone table and blend of one pass,
// each a step of its own; the two passes share the planes and the table. The
// mask and the blends come in a plain form and a four-lane one that gives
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

inline float clampUnit(float v)
{
    // NaN becomes 0.
    return v > 0.f ? (v < 1.f ? v : 1.f) : 0.f;
}

inline vfloat clampUnit(vfloat v)
{
    const vfloat zero = F2V(0.f);
    const vfloat one = F2V(1.f);
    return vself(v > zero, vself(v < one, v, one), zero);
}

// The tone table's scalar lookup (both clip flags) at indexes 0 .. last
// index, four at a time: the segment's interpolation, and the last entry
// above the last segment's start, as the scalar form clips there.
inline vfloat toneLookup(const LUTf& table, vfloat x)
{
    const float last = static_cast<float>(table.getUpperBound());
    return vself(x > F2V(last - 1.f), F2V(table.data[table.getUpperBound()]), table[x]);
}

// x^m as exp(m ln x); 0 for x = 0.
inline float power(float x, float m)
{
    return x > 0.f ? fastExpf(m * fastLogf(x)) : 0.f;
}

// Tonal weight 0..1 of a lightness, and the filter's guide there.
inline float maskOf(float L, float limit, float k, bool highlights, float& guide)
{
    const float l = std::isfinite(L) ? L : 0.f;
    float v;
    if (highlights) {
        const float s = l * k;
        v = l > limit ? 1.f : (s * s) * (s * s);
        guide = 1.f - l / kLightnessTop;
    } else {
        const float s = k / l;
        v = l <= limit ? 1.f : (s * s) * (s * s);
        guide = l / kLightnessTop;
    }
    return clampUnit(v);
}

inline vfloat maskOf(vfloat L, vfloat limit, vfloat k, bool highlights, vfloat& guide)
{
    const vfloat one = F2V(1.f);
    const vfloat top = F2V(kLightnessTop);
    const vfloat l = vself(vabsf(L) < F2V(std::numeric_limits<float>::infinity()), L, F2V(0.f));
    vfloat v;
    if (highlights) {
        const vfloat s = l * k;
        v = vself(l > limit, one, (s * s) * (s * s));
        guide = one - l / top;
    } else {
        const vfloat s = k / l;
        v = vself(l <= limit, one, (s * s) * (s * s));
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
                STVFU(m + x, maskOf(LVFU(rowL + x), F2V(limit), F2V(k), highlights, guide));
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

inline vfloat power(vfloat x, float m)
{
    return vself(x > F2V(0.f), fastExpf(F2V(m) * fastLogf(x)), F2V(0.f));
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

inline bool lightnessInRange(float L)
{
    return L >= 0.f && L < kLightnessTop;
}

inline vmask lightnessInRange(vfloat L)
{
    return (L >= F2V(0.f)) & (L < F2V(kLightnessTop));
}

// One pixel of the Lab blend; L in range.
inline void blendLabPixel(float L, float m, float& rowL, float& rowA, float& rowB, bool shadows, const LUTf& table)
{
    const float t = clampUnit(m);
    const float mapped = L + (table[L] - L) * t;
    // Chroma follows a brightening that at least doubles the lightness.
    if (shadows && L > 1.f) {
        const float q = 0.5f * mapped / L;
        if (q >= 1.f) {
            const float tq = t * q;
            rowA = rowA * (1.f - t) + rowA * tq;
            rowB = rowB * (1.f - t) + rowB * tq;
        }
    }
    rowL = mapped;
}

void blendLab(PassContext& c, bool shadows)
{
    const LUTf& table = c.toneTable;
    for (int y = 0; y < c.height; ++y) {
        float* rowL = c.L[y];
        float* rowA = c.a[y];
        float* rowB = c.b[y];
        const float* m = c.mask[y];
        int x = 0;
        if (c.lanes) {
            for (; x + 4 <= c.width; x += 4) {
                const vfloat L = LVFU(rowL + x);
                const vmask inRange = lightnessInRange(L);
                const vfloat t = clampUnit(LVFU(m + x));
                const vfloat mapped = L + (toneLookup(table, L) - L) * t;
                if (shadows) {
                    const vfloat q = F2V(0.5f) * mapped / L;
                    const vmask gains = inRange & (L > F2V(1.f)) & (q >= F2V(1.f));
                    const vfloat tq = t * q;
                    const vfloat av = LVFU(rowA + x);
                    const vfloat bv = LVFU(rowB + x);
                    STVFU(rowA + x, vself(gains, av * (F2V(1.f) - t) + av * tq, av));
                    STVFU(rowB + x, vself(gains, bv * (F2V(1.f) - t) + bv * tq, bv));
                }
                STVFU(rowL + x, vself(inRange, mapped, L));
            }
        }
        for (; x < c.width; ++x) {
            const float L = rowL[x];
            if (lightnessInRange(L)) {
                blendLabPixel(L, m[x], rowL[x], rowA[x], rowB[x], shadows, table);
            }
        }
    }
}

inline float toneChannel(float v, float t, const LUTf& table)
{
    return v >= 0.f && v <= 65535.f ? v + (table[v] - v) * t : v;
}

inline vfloat toneChannel(vfloat v, vfloat t, const LUTf& table)
{
    const vmask inRange = (v >= F2V(0.f)) & (v <= F2V(65535.f));
    return vself(inRange, v + (toneLookup(table, v) - v) * t, v);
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
                const vfloat t = clampUnit(LVFU(m + x));
                STVFU(R + x, toneChannel(LVFU(R + x), t, c.toneTable));
                STVFU(G + x, toneChannel(LVFU(G + x), t, c.toneTable));
                STVFU(B + x, toneChannel(LVFU(B + x), t, c.toneTable));
            }
        }
        for (; x < c.width; ++x) {
            const float t = clampUnit(m[x]);
            R[x] = toneChannel(R[x], t, c.toneTable);
            G[x] = toneChannel(G[x], t, c.toneTable);
            B[x] = toneChannel(B[x], t, c.toneTable);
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
    const int scale = std::max(1, amounts.scale);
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
