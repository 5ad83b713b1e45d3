// RGB curves per channel and in the luminance mode; see rgbcurves.h.
#include "kxengine/pipeline/rgbcurves.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "kxengine/colour/colortableset.h"
#include "kxengine/colour/gamutfitting.h"
#include "kxengine/colour/labconversions.h"
#include "kxengine/colour/matrixconversions.h"
#include "kxengine/core/fastmath.h"
#include "kxengine/core/vfloat.h"
#include "kxengine/pipeline/rgbstagelookup.h"

namespace kxengine {

using namespace rgbstage;

namespace {

// True only when the pointer is set and the table has entries. The curveValue functions
// dereference their table without a test, so each caller in this file asks here first.
inline bool has(const LUTf* table)
{
    return table && table->getSize() != 0;
}

inline float curveValue(const LUTf* table, float v)
{
    // A sample outside the range passes through unchanged, so a highlight above 65535 is neither
    // clipped nor bent by the curve.
    return inRange(v) ? lookupInTable(*table, v) : v;
}

inline vfloat curveValue(const LUTf* table, vfloat v)
{
    // Out-of-range lanes are clamped for the lookup and then not selected.
    return vself(inRange(v), lookupInTable(*table, clampToRange(v)), v);
}

// CIE f × 327.68 of a white-normalised value: the table below 65535, the
// cube root from there.
inline float cieF(float v)
{
    // Exactly 65535 already takes the cube root, which gives 327.68 × 1 = 327.68.
    return v < 65535.f ? ColorMath::cubeRootTable[v] : 327.68f * std::cbrt(v / 65535.f);
}

} // namespace

void setRgbCurveWeights(RgbCurves& curves, const double rgbToXyz[3][3])
{
    for (int i = 0; i < 3; ++i) {
        curves.luminance[i] = static_cast<float>(rgbToXyz[1][i]);
    }
    const float largest = std::max(std::max(curves.luminance[0], curves.luminance[1]), curves.luminance[2]);
    for (int i = 0; i < 3; ++i) {
        // Makes luminance[i] * weight[i] equal to the largest luminance for each channel. With
        // luminances 0.3, 0.6 and 0.1 the weights are 2, 1 and 6, so the same curve change moves Y
        // equally whichever channel it comes from. The luminances are divisors and must not be
        // zero.
        curves.weight[i] = largest / curves.luminance[i];
    }
}

bool anyRgbCurve(const RgbCurves& curves)
{
    return has(curves.red) || has(curves.green) || has(curves.blue);
}

void applyRgbCurvesPerChannel(const RgbCurves& curves, float& r, float& g, float& b)
{
    if (has(curves.red)) {
        r = curveValue(curves.red, r);
    }
    if (has(curves.green)) {
        g = curveValue(curves.green, g);
    }
    if (has(curves.blue)) {
        b = curveValue(curves.blue, b);
    }
}

void applyRgbCurvesPerChannelTile(const RgbCurves& curves, float* r, float* g, float* b, int width, int height,
                                  int stride)
{
    float* planes[3] = {r, g, b};
    const LUTf* tables[3] = {curves.red, curves.green, curves.blue};
    for (int c = 0; c < 3; ++c) {
        if (!has(tables[c])) {
            continue;
        }
        for (int y = 0; y < height; ++y) {
            float* row = planes[c] + static_cast<std::size_t>(y) * stride;
            int x = 0;
            // Groups of four, then single pixels for the rest: a width of 10 takes two groups and
            // two single pixels.
            for (; x + 4 <= width; x += 4) {
                STVFU(row + x, curveValue(tables[c], LVFU(row + x)));
            }
            for (; x < width; ++x) {
                row[x] = curveValue(tables[c], row[x]);
            }
        }
    }
}

void applyRgbCurvesLuminance(const RgbCurves& curves, float& r, float& g, float& b)
{
    // One channel in range is enough to go on, and then all three channels are rewritten, the
    // out-of-range ones included.
    if (!inRange(r) && !inRange(g) && !inRange(b)) {
        return;
    }
    const auto& n = curves.normalisedXyz;
    const float x = n[0][0] * r + n[0][1] * g + n[0][2] * b;
    const float y = n[1][0] * r + n[1][1] * g + n[1][2] * b;
    const float z = n[2][0] * r + n[2][1] * g + n[2][2] * b;
    const float fx = cieF(x);
    const float fy = cieF(y);
    const float fz = cieF(z);

    // Only the curve's change is weighted, not the value. A red of 10000 that the curve takes to
    // 12000 with weight 2 becomes 14000; at luminance 0.3 that raises Y by 1200. These three
    // values serve only to find the new Y and are not the output.
    const float r1 = has(curves.red) ? r + ((*curves.red)[r] - r) * curves.weight[0] : r;
    const float g1 = has(curves.green) ? g + ((*curves.green)[g] - g) * curves.weight[1] : g;
    const float b1 = has(curves.blue) ? b + ((*curves.blue)[b] - b) * curves.weight[2] : b;
    const float newY = r1 * curves.luminance[0] + g1 * curves.luminance[1] + b1 * curves.luminance[2];
    // Both branches give L × 327.68. Above 65535 the formula carries on: a newY of 8 × 65535 has
    // the cube root 2 and gives (232 - 16) × 327.68.
    const float L = newY <= 65535.f ? ColorMath::lightnessTable[newY]
                                    : (116.f * std::cbrt(newY / 65535.f) - 16.f) * 327.68f;
    // The incoming chroma and hue with the new lightness.
    const float labA = 500.f * (fx - fy);
    const float labB = 200.f * (fy - fz);

    if (curves.gamutClipInLch) {
        const float chromaEngine = std::sqrt(labA * labA + labB * labB);
        float C = chromaEngine / 327.68f;
        float sinH = 0.f;
        float cosH = 1.f;
        // A neutral pixel would divide zero by zero here, so it keeps sine 0 and cosine 1, the
        // same angle 0 that atan2(0, 0) gives below.
        if (C != 0.f) {
            sinH = labB / chromaEngine;
            cosH = labA / chromaEngine;
        }
        float lightness = L / 327.68f;
        // Lightness and chroma go in divided by 327.68, while r, g and b are handed over as the
        // destination, so the Lab conversion below is skipped.
        ColorMath::fitLchIntoGamut(std::atan2(labB, labA), sinH, cosH, &lightness, &C, &r, &g, &b, curves.xyzToRgb,
                                   curves.highlightReconstruction, 0.15f, 0.96f);
        return;
    }
    float cx, cy, cz;
    ColorMath::xyzFromLab(L, labA, labB, cx, cy, cz);
    ColorMath::rgbFromXyz(cx, cy, cz, r, g, b, curves.xyzToRgb);
}

void applyRgbCurvesLuminanceTile(const RgbCurves& curves, float* r, float* g, float* b, int width, int height,
                                 int stride)
{
    for (int y = 0; y < height; ++y) {
        const std::size_t row = static_cast<std::size_t>(y) * stride;
        for (int x = 0; x < width; ++x) {
            applyRgbCurvesLuminance(curves, r[row + x], g[row + x], b[row + x]);
        }
    }
}

} // namespace kxengine
