// Colour and light's per-pixel steps.
#include "kxengine/local/spotcolorlightsteps.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "kxengine/colour/skintoneprotection.h"
#include "kxengine/core/fastmath.h"
#include "kxengine/core/labplanes.h"
#include "kxengine/curves/diagonalcurve.h"
#include "kxengine/local/poissonreconstruction.h"
#include "kxengine/local/spotcurveset.h"
#include "kxengine/local/spotmaskshaping.h"
#include "kxengine/local/spotmathhelpers.h"
#include "kxengine/local/spotworkingparameters.h"

namespace kxengine {

namespace {

// The spot's five colour-and-light diagonal curves in record order, and the
// mask's lightness table after them.
constexpr SpotCurveSet::DiagonalTable kLightnessByLightness = SpotCurveSet::ColorLightTable1;
constexpr SpotCurveSet::DiagonalTable kChromaByLightness = SpotCurveSet::ColorLightTable2;
constexpr SpotCurveSet::DiagonalTable kChromaByChroma = SpotCurveSet::ColorLightTable3;
constexpr SpotCurveSet::DiagonalTable kLightnessByChroma = SpotCurveSet::ColorLightTable4;
constexpr SpotCurveSet::DiagonalTable kRgbCurve = SpotCurveSet::ColorLightTable5;
constexpr SpotCurveSet::DiagonalTable kMaskLightness = SpotCurveSet::ColorLightTable6;

// This scale enters the grid slopes twice, once inside the span and once as a plain divisor. With
// g[0] = 0 and g[2] = 12800 the span is 41932.8 and slopeA is 12800 / 41932.8 / 3.276, about
// 0.093.
constexpr float kGridScale = 3.276f;

// The result points into curves and copies the flag as it is now, so it goes stale once the set is
// rebuilt for another spot.
ColorLightTable diagonal(const SpotCurveSet& curves, SpotCurveSet::DiagonalTable which)
{
    return ColorLightTable{&curves.diagonalTables[which], curves.diagonalInUse[which]};
}

float clamp65535(float v) { return v < 0.f ? 0.f : (v > 65535.f ? 65535.f : v); }
bool inRange(float v) { return v >= 0.f && v <= 65535.f; }

// The chroma amount's curve over C / 35000: raised for a positive amount,
// lowered for a negative one.
std::vector<double> chromaAmountCurve(int amount)
{
    // Taken as double so that the divisions below keep their fraction.
    const double c = amount;
    if (amount > 0) {
        // After the leading 3.0 come x, y pairs. An amount of 50 lifts 0.2 to 0.4 and 0.6 to 0.8.
        // At 100 the second point reaches 1.0, and the cap holds it there for larger amounts. The
        // ends stay at (0, 0) and (1, 1).
        return {3.0, 0.0, 0.0, 0.2, 0.2 + c / 250.0, 0.6, std::min(0.6 + c / 250.0, 1.0), 1.0, 1.0};
    }
    return {3.0, 0.0, 0.0, 0.1, 0.1 - c / 150.0, 0.7, std::min(0.7 - c / 300.0, 1.0), 1.0, 1.0};
}

// The steps that run, and what they read, decided once per area.
struct AdjustPlan {
    bool chromaAmount;
    bool removeChroma; // an amount of -100
    bool cc, lc, cl, hh, lightnessContrast, ll, lh, ch, grid;
};

// Gathers every condition that is the same for all pixels, so the pixel loop tests plain flags and
// can dereference a table without checking it again.
AdjustPlan planOf(const SpotWorkingParameters& lp, const ColorLightTables& t, const ColorLightGrids& grids)
{
    // This code gates only the curve steps. The chroma amount, lightness and contrast, and grid 1
    // run without it.
    const bool curves = lp.colorCurveModeCode != 0;
    AdjustPlan p{};
    p.chromaAmount = lp.colorChroma != 0;
    p.removeChroma = lp.colorChroma == -100;
    p.cc = curves && t.chromaByChroma.active();
    p.lc = curves && t.chromaByLightness.active();
    p.cl = curves && t.lightnessByChroma.active();
    // The hue curve gives way to grid 1: with the grid active it is skipped even if it is in use.
    // It is also skipped when the curve is neutral throughout, which saves the trigonometry per
    // pixel.
    p.hh = curves && !grids.firstActive && t.hueByHue.table != nullptr &&
           spotCurveLeavesNeutral(SpotMaskCurve{t.hueByHue.table, t.hueByHue.used});
    // The lightness table carries no in-use flag, so the two amounts decide, and a missing or
    // empty table turns the step off.
    p.lightnessContrast = (lp.colorLightness != 0.f || lp.colorContrast != 0) && t.lightnessContrast != nullptr &&
                          t.lightnessContrast->getSize() != 0;
    p.ll = curves && t.lightnessByLightness.active();
    p.lh = curves && t.lightnessByHue.active();
    p.ch = curves && t.chromaByHue.active();
    p.grid = grids.firstActive;
    return p;
}

float unitHueTablePosition(float a, float b)
{
    // The arctangent takes b first, then a, which gives the Lab hue angle. The factor 500 turns
    // the unit hue into the index that the three hue tables share.
    return static_cast<float>(500.0 * ColorMath::labHueToUnitHue(fastAtan2f(b, a)));
}

} // namespace

ColorLightGrids colorLightGrids(const SpotWorkingParameters& lp)
{
    const std::array<float, 8>& g = lp.colorGrid;
    const float span = 12800.f * kGridScale;
    ColorLightGrids grids;
    grids.offsetA = g[0] / kGridScale;
    grids.offsetB = g[1] / kGridScale;
    // The slope is the distance between the grid's two ends, g[0] to g[2] for a and g[1] to g[3]
    // for b, spread over the span.
    grids.slopeA = (g[2] - g[0]) / span / kGridScale;
    grids.slopeB = (g[3] - g[1]) / span / kGridScale;
    // The offsets count too: two ends at the same place off the centre give zero slopes but still
    // shift the colour.
    grids.firstActive = grids.slopeA != 0.f || grids.slopeB != 0.f || grids.offsetA != 0.f || grids.offsetB != 0.f;
    // In the second grid the a pair is g[6], g[7] and the b pair is g[4], g[5], the reverse of
    // grid 1's order. Only its slopes are returned; the start values serve just the active test
    // below.
    grids.secondSlopeA = (g[7] - g[6]) / span / kGridScale;
    grids.secondSlopeB = (g[5] - g[4]) / span / kGridScale;
    grids.secondActive = grids.secondSlopeA != 0.f || grids.secondSlopeB != 0.f || g[6] / kGridScale != 0.f ||
                         g[4] / kGridScale != 0.f;
    return grids;
}

float colorLightChromaGamma(const std::string& workingProfile)
{
    static const struct {
        const char* name;
        float gamma;
    } kRows[] = {{"ProPhoto", 1.2f}, {"Adobe RGB", 1.8f}, {"sRGB", 2.0f},    {"WideGamut", 1.2f},
                 {"Beta RGB", 1.4f}, {"BestRGB", 1.4f},   {"BruceRGB", 1.8f}};
    for (const auto& row : kRows) {
        // The name must match exactly, case and spaces included, or the gamma falls through to 1
        // and the tables are read at the plain chroma.
        if (workingProfile == row.name) {
            return row.gamma;
        }
    }
    return 1.f;
}

// Only pointers and flags are taken, no table data. Call it after the set has been built for the
// spot, keep the set alive while the result is used, and call it again after a rebuild.
ColorLightTables colorLightTables(const SpotCurveSet& curves)
{
    ColorLightTables t;
    t.lightnessContrast = &curves.lightnessTable;
    t.rgb = diagonal(curves, kRgbCurve);
    t.chromaByChroma = diagonal(curves, kChromaByChroma);
    t.chromaByLightness = diagonal(curves, kChromaByLightness);
    t.lightnessByChroma = diagonal(curves, kLightnessByChroma);
    t.lightnessByLightness = diagonal(curves, kLightnessByLightness);
    t.maskLightness = diagonal(curves, kMaskLightness);
    t.hueByHue = ColorLightTable{&curves.hueByHue.lutCurve, curves.hueByHueInUse};
    t.lightnessByHue = ColorLightTable{&curves.lightnessByHue.lutCurve, curves.lightnessByHueInUse};
    t.chromaByHue = ColorLightTable{&curves.chromaByHue.lutCurve, curves.chromaByHueInUse};
    return t;
}

int rgbCurveModeOf(const std::string& text)
{
    static const char* const kTexts[] = {"one", "two", "thr", "fou"};
    // The position in the list is the mode number that rgbToneCurvePixel switches on, so the order
    // of the texts must not change.
    for (int i = 0; i < 4; ++i) {
        if (text == kTexts[i]) {
            return i;
        }
    }
    return 0;
}

void rgbToneCurvePixel(float& r, float& g, float& b, const LUTf& T, int mode)
{
    if (mode == 0) {
        // Only a pixel with all three channels out of range takes this path; one channel in range
        // sends all three through the table.
        if (!inRange(r) && !inRange(g) && !inRange(b)) {
            const float low = T[0.f];
            // The shift at the white end is how far the table moves 65535. With T[0] = 200 and
            // T[65535] = 60000, a channel of -100 becomes 100 and one of 70000 becomes 64465.
            const float high = T[65535.f] - 65535.f;
            r = r < 0.f ? r + low : high + r;
            g = g < 0.f ? g + low : high + g;
            b = b < 0.f ? b + low : high + b;
            return;
        }
        r = T[std::max(r, 0.f)];
        g = T[std::max(g, 0.f)];
        b = T[std::max(b, 0.f)];
        return;
    }
    if (!inRange(r) && !inRange(g) && !inRange(b)) {
        return;
    }
    const float rc = clamp65535(r);
    const float gc = clamp65535(g);
    const float bc = clamp65535(b);
    switch (mode) {
    case 1: {
        // All three lookups are done before a channel is written, because each result below needs
        // the other two.
        const float tr = T[rc];
        const float tg = T[gc];
        const float tb = T[bc];
        const auto weighted = [](float own, float k1, float t1, float k2, float t2, float c) {
            // Half of the result is the channel's own curve value. Each quarter rescales the
            // channel by how the curve moved one of the other two, given as that channel's value
            // before and after.
            return clamp65535(0.5f * own + 0.25f * rescaleAroundPivot(k1, t1, c) + 0.25f * rescaleAroundPivot(k2, t2, c));
        };
        r = weighted(tr, gc, tg, bc, tb, rc);
        g = weighted(tg, rc, tr, bc, tb, gc);
        b = weighted(tb, rc, tr, gc, tg, bc);
        return;
    }
    case 2: {
        const float Y = 0.2126729f * rc + 0.7151521f * gc + 0.072175f * bc;
        // One factor for all three channels keeps their ratios until the clamp. If T maps a
        // luminance of 20000 to 30000, s is 1.5, and a channel of 50000 stops at 65535 instead of
        // 75000. For black the small divisor avoids a division by zero, and the zero channels stay
        // zero.
        const float s = T[Y] / (Y == 0.f ? 0.00001f : Y);
        r = clamp65535(rc * s);
        g = clamp65535(gc * s);
        b = clamp65535(bc * s);
        return;
    }
    default: {
        // The film-like curve on the channels in their order of size.
        float* channel[3] = {&r, &g, &b};
        // The clamped values must be stored before the sort, which compares through the pointers.
        r = rc;
        g = gc;
        b = bc;
        // Only the pointers are sorted, largest channel first, so the curve's results land back in
        // the right channels without a reverse step.
        std::sort(channel, channel + 3, [](const float* x, const float* y) { return *x > *y; });
        toneCurveOnOrderedTriple(*channel[0], *channel[1], *channel[2], T);
        return;
    }
    }
}

void adjustColorLightArea(const LabPlanes& base, LabPlanes& result, const SpotWorkingParameters& lp,
                          const ColorLightTables& t, const ColorLightGrids& grids, float chromaGamma)
{
    // The steps below run in a fixed order and each reads what the earlier ones left in L, a and
    // b, so moving one changes the result.
    const AdjustPlan p = planOf(lp, t, grids);
    std::unique_ptr<DiagonalCurve> amount;
    // The curve is built once for the area. It stays null for an amount of -100, where the loop
    // uses a chroma of 0 instead of reading it.
    if (p.chromaAmount && !p.removeChroma) {
        amount = std::make_unique<DiagonalCurve>(chromaAmountCurve(lp.colorChroma), 1000);
    }
    const float gridStrength = 0.099999994f * lp.colorAuxA;
    const float gamma = chromaGamma;
    for (int y = 0; y < base.height; ++y) {
        for (int x = 0; x < base.width; ++x) {
            float L = base.L[y][x];
            float a = base.a[y][x];
            float b = base.b[y][x];
            if (p.chromaAmount) {
                const float C = std::sqrt(a * a + b * b);
                // A grey pixel has no direction, so a unit vector along a stands in and the
                // division by zero is avoided.
                const float da = C == 0.f ? 1.f : a / C;
                const float db = C == 0.f ? 0.f : b / C;
                // Chroma above 35000 is read at the curve's end point (1, 1), so 40000 comes down
                // to about 35000.
                const float u = std::min(std::max(C / 35000.f, 0.f), 1.f);
                const float Cn = p.removeChroma ? 0.f : static_cast<float>(35000.0 * amount->valueAt(u));
                a = da * Cn;
                b = db * Cn;
            }
            if (p.cc) {
                const float C = std::sqrt(a * a + b * b);
                // The gain is the table's output over its input. With gamma 2 and C = 5000 the
                // table is read at 10000; an entry of 12000 gives k = 1.2. The small addend keeps
                // a grey pixel from dividing by zero.
                const float k = (*t.chromaByChroma.table)[gamma * C] / ((C + 0.00001f) * gamma);
                a *= k;
                b *= k;
            }
            if (p.lc && L > 0.f) {
                // Black has no lightness to read a gain at: its chroma stays.
                const float k = (*t.chromaByLightness.table)[2.f * L] / (2.f * L);
                a *= k;
                b *= k;
            }
            if (p.cl) {
                const float C = std::sqrt(a * a + b * b);
                const float q = (*t.lightnessByChroma.table)[gamma * C] / ((C + 0.00001f) * gamma);
                // The chroma curve moves lightness only in part, less upward than downward: q =
                // 1.5 gives a factor of 1.05, q = 0.5 gives 0.85.
                L *= q > 1.f ? 1.f + 0.1f * (q - 1.f) : 1.f + 0.3f * (q - 1.f);
            }
            if (p.hh) {
                const float C = std::sqrt(a * a + b * b);
                const float h = fastAtan2f(b, a);
                // A table value of 0.5 is neutral and the ends turn the hue by one radian either
                // way; 0.75 turns it by +0.5. Chroma is kept.
                const float turned =
                    h + ((*t.hueByHue.table)[static_cast<float>(500.0 * ColorMath::labHueToUnitHue(h))] - 0.5f) * 2.f;
                a = C * std::cos(turned);
                b = C * std::sin(turned);
            }
            if (p.lightnessContrast) {
                L = lutValueClamped(L, *t.lightnessContrast);
            }
            if (p.ll) {
                L = (*t.lightnessByLightness.table)[2.f * L] * 0.5f;
            }
            if (p.lh) {
                // The hue is read after any turn by the hue curve above. Subtracting 0.5 makes the
                // table's middle neutral.
                const float q = (*t.lightnessByHue.table)[unitHueTablePosition(a, b)] - 0.5f;
                const float v0 = L / 32768.f;
                float v;
                if (q > 0.f) {
                    const float dark = 1.f - std::min(1.f, v0);
                    // The fourth power holds black at 0 while brighter pixels rise. With q = 0.25
                    // and L = 16384, v0 is 0.5, dark^4 is 0.0625 and v is about 0.609, so L
                    // becomes 19968.
                    v = (1.f - dark * dark * dark * dark) * q + (1.f - q) * v0;
                } else {
                    // At the lowest table value q is -0.5 and the factor is 0.05, so lightness
                    // nearly vanishes but does not turn negative.
                    v = (1.9f * q + 1.f) * v0;
                }
                L = 32768.f * v;
            }
            if (p.ch) {
                // A table value of 0.5 gives a gain of 1; the range 0 .. 1 gives 0.5 .. 1.5, so
                // this curve at most halves the chroma.
                const float q = (*t.chromaByHue.table)[unitHueTablePosition(a, b)] + 0.5f;
                a *= q;
                b *= q;
            }
            if (p.grid) {
                if (lp.colorCurveCountCode == 0) {
                    // The slope part grows with lightness and with the strength, while the offset
                    // is added in full whatever the strength is.
                    a += L * gridStrength * grids.slopeA + grids.offsetA;
                    b += L * gridStrength * grids.slopeB + grids.offsetB;
                } else {
                    // Here the shift is the same for every pixel: a constant replaces L and the
                    // offsets are not used.
                    a += 41950.f * gridStrength * grids.slopeA;
                    b += 41950.f * gridStrength * grids.slopeB;
                }
                // This limit belongs to the grid step; without the grid, a and b are written as
                // the curves left them.
                a = std::min(std::max(a, -42000.f), 42000.f);
                b = std::min(std::max(b, -42000.f), 42000.f);
            }
            result.L[y][x] = L;
            result.a[y][x] = a;
            result.b[y][x] = b;
        }
    }
}

} // namespace kxengine
