// Shadows and highlights: mask, smoothing, tone table and blend of one pass,
// each a step of its own; the two passes share the planes and the table.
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

// x^m as exp(m ln x); 0 for x = 0.
inline float power(float x, float m)
{
    return x > 0.f ? fastExpf(m * fastLogf(x)) : 0.f;
}

// Tonal weight 0..1 and the filter's guide from the lightness.
void buildMask(PassContext& c, float limit, float k, bool highlights)
{
    for (int y = 0; y < c.height; ++y) {
        const float* rowL = c.L[y];
        float* m = c.mask[y];
        float* g = c.guide[y];
        for (int x = 0; x < c.width; ++x) {
            const float l = std::isfinite(rowL[x]) ? rowL[x] : 0.f;
            float v;
            if (highlights) {
                const float s = l * k;
                v = l > limit ? 1.f : (s * s) * (s * s);
                g[x] = 1.f - l / kLightnessTop;
            } else {
                const float s = k / l;
                v = l <= limit ? 1.f : (s * s) * (s * s);
                g[x] = l / kLightnessTop;
            }
            m[x] = clampUnit(v);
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
inline float mappedLightness(float t, float m, const DiagonalCurve* curve)
{
    const float p = power(t, m);
    return curve ? static_cast<float>(curve->valueAt(p)) : p;
}

void fillToneTable(PassContext& c, float m, const DiagonalCurve* curve)
{
    LUTf& table = c.toneTable;
    if (c.labMode) {
        for (int i = 0; i < 32768; ++i) {
            table[i] = kLightnessTop * mappedLightness(static_cast<float>(i) / kLightnessTop, m, curve);
        }
        return;
    }
    // Each grey level of the working space, its lightness mapped, back to
    // RGB; the green channel stands for the grey.
    for (int i = 0; i < 65536; ++i) {
        const float v = static_cast<float>(i);
        float X, Y, Z, Lv, av, bv;
        ColorMath::xyzFromRgb(v, v, v, X, Y, Z, c.rgbToXyz);
        ColorMath::labFromXyz(X, Y, Z, Lv, av, bv);
        const float mapped = kLightnessTop * mappedLightness(Lv / kLightnessTop, m, curve);
        float r, g, bl;
        ColorMath::xyzFromLab(mapped, av, bv, X, Y, Z);
        ColorMath::rgbFromXyz(X, Y, Z, r, g, bl, c.xyzToRgb);
        table[i] = g;
    }
}

inline bool lightnessInRange(float L)
{
    return L >= 0.f && L < kLightnessTop;
}

void blendLab(PassContext& c, bool shadows)
{
    const LUTf& table = c.toneTable;
    for (int y = 0; y < c.height; ++y) {
        float* rowL = c.L[y];
        float* rowA = c.a[y];
        float* rowB = c.b[y];
        const float* m = c.mask[y];
        for (int x = 0; x < c.width; ++x) {
            const float L = rowL[x];
            if (!lightnessInRange(L)) {
                continue;
            }
            const float t = clampUnit(m[x]);
            const float mapped = L + (table[L] - L) * t;
            // Chroma follows a brightening that at least doubles the lightness.
            if (shadows && L > 1.f) {
                const float q = 0.5f * mapped / L;
                if (q >= 1.f) {
                    const float tq = t * q;
                    rowA[x] = rowA[x] * (1.f - t) + rowA[x] * tq;
                    rowB[x] = rowB[x] * (1.f - t) + rowB[x] * tq;
                }
            }
            rowL[x] = mapped;
        }
    }
}

inline float toneChannel(float v, float t, const LUTf& table)
{
    return v >= 0.f && v <= 65535.f ? v + (table[v] - v) * t : v;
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
        for (int x = 0; x < c.width; ++x) {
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

} // namespace

void shadowsHighlightsPlanes(float** L, float** a, float** b, int width, int height,
                             const ShadowsHighlightsAmounts& amounts, const double rgbToXyz[3][3],
                             const double xyzToRgb[3][3])
{
    if (width <= 0 || height <= 0 || (amounts.highlights <= 0 && amounts.shadows <= 0)) {
        return;
    }
    // A scale below 1 would enlarge the radius without bound (or divide by 0).
    const int scale = std::max(1, amounts.scale);
    const float radius = static_cast<float>(static_cast<std::int64_t>(amounts.radius) * 10) / static_cast<float>(scale);

    PassContext c{L, a, b, width, height, amounts.labMode, 0, rgbToXyz, xyzToRgb, {}, {}, {}, {}, {}};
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

} // namespace kxengine
