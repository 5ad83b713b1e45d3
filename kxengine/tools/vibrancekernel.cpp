// Vibrance: the set-up of one call, then per pixel the gamut fit, the chroma
// gain, the skin-hue remapping and the gamut limit with the Munsell hue
// correction, all in single precision. This file holds the plain row; the
// four-lane row (vibrancelanes.cpp) gives its results faster.
#include "kxengine/tools/vibrancekernel.h"

#include <algorithm>
#include <cfloat>
#include <cstddef>
#include <memory>
#include <vector>

#include "kxengine/colour/colorconstants.h"
#include "kxengine/colour/fastsincos.h"
#include "kxengine/colour/gamutfitting.h"
#include "kxengine/colour/labconversions.h"
#include "kxengine/colour/lchconversions.h"
#include "kxengine/colour/matrixconversions.h"
#include "kxengine/colour/munsellcorrection.h"
#include "kxengine/colour/skintoneprotection.h"
#include "kxengine/curves/diagonalcurve.h"
#include "kxengine/params/vibrancesettings.h"
#include "kxengine/tools/vibrancesetup.h"

namespace kxengine {

namespace vibrancedetail {

namespace {

// Gain factors by lightness band (L* below 20, 20 to 50, 50 to 80, 80 and
// above) and hue band (A: h < −1.5, B: to −0.7, C: to 0, D: to 1.4, E: to 2.1,
// F: above), at the saturation breakpoints 0.07, p1, p2, p3, t (times the
// pastel amount) and q1, q2, q3, 1 (times the saturated amount).
constexpr float kGainFactors[4][6][kBreakpoints] = {
    {
        {0.4f, 1.3f, 1.2f, 1.1f, 1.05f, 1.05f, 1.1f, 1.05f, 1.f},
        {0.4f, 1.6f, 1.4f, 1.3f, 1.2f, 1.2f, 1.15f, 1.1f, 1.f},
        {0.4f, 1.2f, 1.f, 1.f, 1.f, 1.f, 1.f, 1.f, 1.f},
        {0.4f, 1.3f, 1.2f, 1.1f, 1.f, 1.f, 1.f, 1.f, 1.f},
        {0.4f, 1.f, 1.f, 1.f, 1.f, 1.f, 1.f, 1.f, 1.f},
        {0.4f, 1.4f, 1.3f, 1.2f, 1.15f, 1.15f, 1.1f, 1.05f, 1.f},
    },
    {
        {0.4f, 1.5f, 1.4f, 1.3f, 1.2f, 1.2f, 1.1f, 1.05f, 1.f},
        {0.4f, 1.3f, 1.2f, 1.1f, 1.05f, 1.05f, 1.05f, 1.f, 1.f},
        {0.4f, 1.2f, 1.f, 1.f, 1.f, 1.f, 1.f, 1.f, 1.f},
        {0.4f, 1.1f, 1.f, 0.9f, 0.8f, 0.8f, 0.8f, 0.8f, 0.8f},
        {0.4f, 1.1f, 1.1f, 1.1f, 1.05f, 0.9f, 0.8f, 0.7f, 0.6f},
        {0.4f, 1.5f, 1.4f, 1.3f, 1.2f, 1.2f, 1.1f, 1.05f, 1.f},
    },
    {
        {0.3f, 1.3f, 1.2f, 1.15f, 1.1f, 1.1f, 1.1f, 1.05f, 1.f},
        {0.3f, 1.3f, 1.2f, 1.15f, 1.1f, 1.1f, 1.05f, 1.f, 1.f},
        {0.3f, 1.2f, 1.f, 1.f, 1.f, 1.f, 1.f, 1.f, 1.f},
        {0.3f, 1.1f, 1.f, 0.9f, 0.8f, 0.8f, 0.8f, 0.8f, 0.8f},
        {0.3f, 1.3f, 1.2f, 1.1f, 1.05f, 1.f, 0.9f, 0.8f, 0.7f},
        {0.3f, 1.6f, 1.4f, 1.3f, 1.25f, 1.25f, 1.2f, 1.15f, 1.05f},
    },
    {
        // A and B share one row in the brightest band.
        {0.2f, 1.f, 1.f, 0.9f, 0.8f, 0.8f, 0.8f, 0.8f, 0.8f},
        {0.2f, 1.f, 1.f, 0.9f, 0.8f, 0.8f, 0.8f, 0.8f, 0.8f},
        {0.2f, 1.2f, 1.f, 1.f, 0.9f, 0.9f, 0.9f, 0.8f, 0.8f},
        {0.2f, 1.1f, 1.f, 0.9f, 0.8f, 0.8f, 0.8f, 0.8f, 0.8f},
        {0.2f, 1.6f, 1.5f, 1.4f, 1.2f, 1.1f, 1.05f, 1.f, 1.f},
        {0.2f, 1.4f, 1.3f, 1.2f, 1.1f, 1.1f, 1.05f, 1.05f, 1.f},
    },
};

// Skin guard in force: the gain follows the two amounts alone.
constexpr float kFlatFactors[kBreakpoints] = {1.f, 1.f, 1.f, 1.f, 1.f, 1.f, 1.f, 1.f, 1.f};

// The skin-hue table's index maps the hues −0.05 .. 1.6 onto 0 .. 65535.
constexpr float kSkinHueScale = 39718.184f;
constexpr float kSkinHueOffset = 1985.9092f;

void computeBreakpoints(const VibranceSettings& settings, Setup& c)
{
    c.pastels = static_cast<float>(settings.Pastels) / 100.f;
    c.saturated = static_cast<float>(settings.Saturated) / 100.f;
    const float t = (static_cast<float>(settings.PSThreshold.TopLeft) / 100.f) * 0.93f + 0.07f;
    const float e = (t - 0.07f) / 4.f;
    const float g = (1.f - t) / 4.f;
    const float x[kBreakpoints] = {0.07f, 0.07f + e, 0.07f + 2.f * e, 0.07f + 3.f * e, t,
                                   t + g, t + 2.f * g, t + 3.f * g, 1.f};
    std::copy(x, x + kBreakpoints, c.x);

    const float P = c.pastels;
    const float S = c.saturated;
    c.transition = P != S;
    // q1 − p3 is 0.2325 whatever t is.
    const float mid = P + (S - P) * e / (c.q1() - c.p3());
    const float beta = static_cast<float>(settings.PSThreshold.BottomLeft) / 100.f;
    c.mid = beta > 0.f ? mid + beta * (S - mid) : (beta < 0.f ? mid + beta * (mid - P) : mid);

    for (int band = 0; band < 4; ++band) {
        for (int hue = 0; hue < 6; ++hue) {
            for (int i = 0; i < kBreakpoints; ++i) {
                c.bandGains[band][hue][i] = kGainFactors[band][hue][i] * (i < 5 ? P : S);
            }
        }
    }
    for (int i = 0; i < kBreakpoints; ++i) {
        c.flatGains[i] = kFlatFactors[i] * (i < 5 ? P : S);
    }
    c.ascending = std::is_sorted(c.x, c.x + kBreakpoints);
}

// The bands by counting the edges at or below the value: no branch on the
// pixel, and NaN lands in the last band as it does through a chain of
// comparisons.
int lightnessBand(float lStar)
{
    return int(!(lStar < 20.f)) + int(!(lStar < 50.f)) + int(!(lStar < 80.f));
}

int hueBand(float h)
{
    return int(!(h < -1.5f)) + int(!(h < -0.7f)) + int(!(h < 0.f)) + int(!(h <= 1.4f)) + int(!(h <= 2.1f));
}

// The piecewise-linear gain of a gain row g at saturation s, held at its end
// values outside 0.07 .. 1: the first breakpoint above s ends its interval.
// With the breakpoints in ascending order that interval is the count of
// breakpoints at or below s; otherwise they are tried in turn.
float gainAt(const float* g, float s, const Setup& c)
{
    if (!(s > c.x[0])) {
        return g[0];
    }
    int i = 0;
    if (c.ascending) {
        for (int k = 1; k < kBreakpoints; ++k) {
            i += int(!(s < c.x[k]));
        }
    } else {
        while (i + 1 < kBreakpoints && !(s < c.x[i + 1])) {
            ++i;
        }
    }
    if (i + 1 == kBreakpoints) {
        return g[kBreakpoints - 1];
    }
    // An empty interval never holds s, so no division by its length of 0.
    return g[i] + (s - c.x[i]) * (g[i + 1] - g[i]) / (c.x[i + 1] - c.x[i]);
}

// The gain N (before the caps) of one colour. The transition lines read
// the factors at t and q1 alone.
float gain(float s, float v, float lStar0, float h, const Setup& c)
{
    const int band = lightnessBand(lStar0);
    const int hues = hueBand(h);
    if (c.transition && s > c.p3() && s < c.t()) {
        const float* f = v != 1.f ? kFlatFactors : kGainFactors[band][hues];
        const float line = c.pastels + (s - c.p3()) * (c.mid - c.pastels) / (c.t() - c.p3());
        return v * f[4] * line;
    }
    if (c.transition && s >= c.t() && s < c.q1()) {
        const float* f = v != 1.f ? kFlatFactors : kGainFactors[band][hues];
        const float line = c.mid + (s - c.t()) * (c.saturated - c.mid) / (c.q1() - c.t());
        return v * f[5] * line;
    }
    const float* g = v != 1.f ? c.flatGains : c.bandGains[band][hues];
    return v * gainAt(g, s, c);
}

} // namespace

float boostedChroma(float C, float s, float lStar0, float h, float C0, const Setup& c)
{
    float v = 1.f;
    if (c.protectSkins) {
        ColorMath::skinToneChromaFactor(lStar0, h, C0, v);
    }
    if (!(s > 0.f)) {
        return C;
    }
    const float N = gain(s, v, lStar0, h, c);
    float m = 1.f + N;
    if (s <= c.t()) {
        if (N > 2.f) {
            m = 3.f;
        }
    } else if (N > 1.8f) {
        m = 2.8f;
    }
    if (N <= -0.93f) {
        m = 0.07f;
    }
    return std::max(6.f, C * m);
}

bool remapSkinHue(float& h, float C, const LUTf& table)
{
    if (h > -0.05f && h < 1.6f) {
        const float remapped = table[kSkinHueScale * h + kSkinHueOffset] - 0.05f;
        const float halfway = 0.5f * remapped + 0.5f * h;
        if (C < 60.f) {
            h = halfway;
            return true;
        }
        if (C < 80.f) {
            // From the half-way hue at C = 60 to the hue itself at C = 80.
            const float k = (h - halfway) / 20.f;
            h = k * C + (h - 80.f * k);
            return true;
        }
        return false;
    }
    if (h > -0.2f && h <= -0.05f && C < 70.f) {
        const float w = 0.5f * (table[0.f] - 0.05f) - 0.025f;
        const float k = (0.2f + w) / 0.15f;
        h = w + k * 0.05f + k * h;
        return true;
    }
    if (h >= 1.6f && h < 1.75f && C < 70.f) {
        const float w = 0.5f * (table[65535.004f] - 0.05f) + 0.8f;
        const float k = (1.75f - w) / 0.15f;
        h = w - 1.6f * k + k * h;
        return true;
    }
    return false;
}

namespace {

// One pixel after another, every step in its plain form.
void vibranceRowScalar(float* rowL, float* rowA, float* rowB, const float* chroma, const float* hue, int width,
                       const Setup& c)
{
    for (int x = 0; x < width; ++x) {
        float lStar = rowL[x] / ColorMath::labScale;
        float h = hue[x];
        float C = chroma[x];
        const float C0 = C;
        const float lStar0 = lStar;
        float cosH, sinH;
        directionOf(rowA[x], rowB[x], C, cosH, sinH);
        float s = 0.f;
        ColorMath::fitLchIntoGamutWithHueF(h, sinH, cosH, &lStar, &C, &s, c.toRgb, c.highlight, kFitLightnessStep,
                                           kFitChromaFactor);
        if (C > 6.f) {
            C = boostedChroma(C, s, lStar0, h, C0, c);
        }
        const bool hueChanged = c.remapSkin && remapSkinHue(h, C, c.skinTable);
        if (hueChanged && !c.avoidColorShift) {
            ColorMath::fastSinCosf(h, sinH, cosH);
        }
        vibranceGamutLimit(lStar, h, C, C0, cosH, sinH, hueChanged, c.avoidColorShift, c.highlight, c.toRgb);
        rowL[x] = lStar * ColorMath::labScale;
        rowA[x] = cosH * C * ColorMath::labScale;
        rowB[x] = sinH * C * ColorMath::labScale;
    }
}

} // namespace

} // namespace vibrancedetail

using namespace vibrancedetail;

int vibranceGamutLimit(float lStar, float h, float& C, float C0, float& cosH, float& sinH, bool hueChanged,
                       bool avoidColorShift, bool highlight, const float xyzToRgb[3][3])
{
    const float fy = ColorMath::oneOver116 * lStar + ColorMath::sixteenOver116;
    const float Y = lStar > ColorMath::lightnessBoundary ? fy * fy * fy : lStar / ColorMath::kappaF;
    float previous = FLT_MIN;
    // Lightness, hue and old chroma stay: the Munsell line is found once.
    const ColorMath::MunsellLineMatch line =
        avoidColorShift ? ColorMath::matchMunsellLine(lStar, h, C0) : ColorMath::MunsellLineMatch();
    int lookedUpChroma = -1;
    float turnedBy = 0.f;
    int pass = 0;
    for (; pass < kVibranceGamutPassLimit; ++pass) {
        // The correction reads the new chroma only as an integer within
        // 6..140: a step that keeps that integer keeps the correction, and
        // the same correction gives the same direction again.
        const int chromaKey = munsellChromaKey(C);
        if (avoidColorShift && chromaKey != lookedUpChroma) {
            lookedUpChroma = chromaKey;
            float correction = 0.f;
            ColorMath::munsellHueShiftOnLine(line, C, correction);
            if (hueChanged || (correction != 0.f && correction != turnedBy)) {
                ColorMath::fastSinCosf(h + correction, sinH, cosH);
                turnedBy = correction;
            }
            hueChanged = false;
        }
        if (C == previous || C < kVibranceGamutChromaFloor) {
            break;
        }
        const float fx = fy + cosH * C * ColorMath::oneOver500;
        const float fz = fy - sinH * C * ColorMath::oneOver200;
        const float X = ColorMath::d50WhiteX * ColorMath::inverseF(fx);
        const float Z = ColorMath::d50WhiteZ * ColorMath::inverseF(fz);
        float r, g, b;
        ColorMath::rgbFromXyzF(X, Y, Z, r, g, b, xyzToRgb);
        const float lo = std::min(r, std::min(g, b));
        const float hi = std::max(r, std::max(g, b));
        const float tested = C;
        bool mayStop = true;
        if (lo < 0.f) {
            C *= 0.98f;
            if (highlight) {
                previous = tested;
                continue;
            }
            mayStop = false;
        } else if (highlight) {
            return pass + 1;
        }
        if (hi > 1.f && lo <= 1.f) {
            C *= 0.98f;
            previous = tested;
            continue;
        }
        if (mayStop) {
            return pass + 1;
        }
        previous = tested;
    }
    return pass;
}

void skinToneCurveToLut(const DiagonalCurve* curve, LUTf& table)
{
    if (table.getSize() != 65536) {
        table.allocate(65536, 0);
    }
    for (int i = 0; i < 65536; ++i) {
        table[i] = curve ? static_cast<float>(curve->valueAt(i / 65535.0) * 65535.0) : static_cast<float>(i);
    }
}

namespace {

// The set-up of one call; false when the call changes nothing.
bool prepare(const VibranceSettings& settings, bool highlight, const double xyzToRgb[3][3], Setup& c)
{
    std::unique_ptr<DiagonalCurve> skinCurve = std::make_unique<DiagonalCurve>(settings.SkinTonesCurve, 1000);
    if (skinCurve->isPassThrough()) {
        skinCurve.reset();
    }
    if (!skinCurve && settings.Pastels == 0 && settings.Saturated == 0) {
        return false;
    }
    computeBreakpoints(settings, c);
    c.protectSkins = settings.ProtectSkins;
    c.avoidColorShift = settings.AvoidColorShift;
    c.highlight = highlight;
    c.remapSkin = skinCurve != nullptr;
    if (c.remapSkin) {
        skinToneCurveToLut(skinCurve.get(), c.skinTable);
        for (int i = 0; i < 65536; ++i) {
            c.skinTable[i] /= kSkinHueScale;
        }
    }
    ColorMath::toSinglePrecision(xyzToRgb, c.toRgb);
    return true;
}

} // namespace

void vibrancePlanes(float** L, float** a, float** b, int width, int height, const VibranceSettings& settings,
                    bool highlight, const double xyzToRgb[3][3])
{
    Setup c;
    if (width <= 0 || height <= 0 || !prepare(settings, highlight, xyzToRgb, c)) {
        return;
    }
    const std::size_t w = static_cast<std::size_t>(width);
    // Every row of the call in one block.
    std::vector<float> rows(8 * w);
    float* chroma = rows.data();
    float* hue = chroma + w;
    const LaneRows scratch{hue + w, hue + 2 * w, hue + 3 * w, hue + 4 * w, hue + 5 * w, hue + 6 * w};
    for (int y = 0; y < height; ++y) {
        ColorMath::chromaHueRowFromAbRow(a[y], b[y], chroma, hue, width);
        vibranceRowLanes(L[y], a[y], b[y], chroma, hue, width, c, scratch);
    }
}

void vibrancePlanesScalar(float** L, float** a, float** b, int width, int height,
                          const VibranceSettings& settings, bool highlight, const double xyzToRgb[3][3])
{
    Setup c;
    if (width <= 0 || height <= 0 || !prepare(settings, highlight, xyzToRgb, c)) {
        return;
    }
    std::vector<float> chroma(static_cast<std::size_t>(width));
    std::vector<float> hue(static_cast<std::size_t>(width));
    for (int y = 0; y < height; ++y) {
        ColorMath::chromaHueRowFromAbRow(a[y], b[y], chroma.data(), hue.data(), width);
        vibranceRowScalar(L[y], a[y], b[y], chroma.data(), hue.data(), width, c);
    }
}

} // namespace kxengine
