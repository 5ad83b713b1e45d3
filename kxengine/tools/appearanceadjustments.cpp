// Colour-appearance adjustments of one pixel: the algorithm's sliders, then
// the lightness/brightness curves and the chroma/saturation/colourfulness
// curve, each with skin-tone protection.
#include "kxengine/tools/appearanceadjustments.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "kxengine/colour/appearancemodel.h"
#include "kxengine/colour/skintoneprotection.h"
#include "kxengine/params/colorappearancesettings.h"
#include "kxengine/tools/appearancerowlanes.h"

namespace kxengine {

namespace {

// Adjusts one pixel by handing a copy of its six correlates through the slider step, the lightness
// curves and the chroma curve, so each step reads what the earlier ones left. A correlate that a
// step does not rewrite keeps its previous value. setAppearanceSliders and setAppearanceScene fill
// separate parts of the record and may run in either order, but both belong before the first
// pixel, as do the table pointers. Rows go through the lane form first, and the pixels it leaves
// over are finished here.
float root(float x) { return x > 0.f ? sqrtf1(x) : 0.f; }

// applyExtended works in place, hence the copy. Past the 16-bit range the curve goes on with slope
// 1: 70000 gives the entry at 65535 plus 4465.
float curveAt(const LUTf& curve, float x)
{
    float y = x;
    curve.applyExtended(y);
    return y;
}

// A lightness curve's result y for x, softened: rises by riseShare (less
// toward white above riseStart), falls by fallShare (fallShareDark near
// black). Results of 65535 or more and negative ones stay.
float softenedCurve(float x, float y, float riseShare, float riseStart, float upperFade, float fallShare,
                    float fallShareDark)
{
    if (y > x) {
        if (y < 65535.f) {
            // With riseShare 0.3 and x = 4000 below riseStart, y = 8000 becomes 5200. The
            // lightness callers pass riseStart 8192, which is J = 25, where their fade (100 − J) /
            // 75 is exactly 1, so the two formulas meet without a step; at J = 85 the fade is 0.2
            // and the share 0.06.
            y = x < riseStart ? x + riseShare * (y - x) : x + riseShare * std::clamp(upperFade, 0.f, 1.f) * (y - x);
        }
    } else if (y > 10.f) {
        y = x + fallShare * (y - x);
    } else if (y >= 0.f) {
        y = x + fallShareDark * (y - x);
    }
    return y;
}

// Qpro through a brightness-mode curve: x is 327.68 Qpro / k with k the
// brightness of white / 100.
float brightnessThroughCurve(const AppearanceAdjustments& p, const LUTf& curve, float Qpro)
{
    const float k = (4.f / p.c) * (p.Aw + 4.f) / 100.f;
    const float x = 327.68f * Qpro / k;
    const float y = softenedCurve(x, curveAt(curve, x), 0.25f, 6553.6f, (100.f - Qpro / k) / 80.f, 0.5f, 0.7f);
    // The curve acts through the ratio y / x. At x = 0 the divisor 0.001 avoids 0 / 0, and the
    // result is still 0 because Qpro is 0.
    return Qpro * (y / (x == 0.f ? 0.001f : x));
}

// J = 100 (Q / Wh)²: half the white's brightness gives 25.
float lightnessOfBrightness(const AppearanceAdjustments& p, float Q)
{
    const float r = 10.f * Q / p.Wh;
    return r * r;
}

void applySliders(const AppearanceAdjustments& p, const AppearanceCorrelates& in, AppearanceCorrelates& out)
{
    const LUTf& curveJ = *p.curveJ;
    const float sk = p.rstComplement;
    const auto strength = [](float slider, float value, float ceiling) {
        float result;
        AppearanceModel::applyStrengthCurve(slider, value, result, ceiling);
        return result;
    };
    // Q' of the divisions: a brightness of 0 from the table is taken as 0.0001.
    const auto brightnessByTable = [&](float& Qpro, float& divisor) {
        Qpro = (*p.curveQ)[p.coefQ * in.Q] / p.coefQ;
        divisor = Qpro == 0.f ? 0.0001f : Qpro;
    };
    const auto colourfulness = [&]() {
        const float Mp = in.M / 100.f;
        float Mpro = in.M;
        ColorMath::skinProtectScaleForHue(in.J, in.h, strength(p.colourfulness, Mp, 2.5f), Mp, 100.f * p.coe,
                                          80.f * p.coe, 0, sk, 100.f, Mpro);
        return Mpro;
    };
    const auto chroma = [&](float J, float s, float Qpro) {
        // Cp is C / 100 worked out from s and Q: s = 50 and Q = 100 give 0.25, a chroma of 25.
        const float Cp = s * s * Qpro / 1000000.f;
        float Cpro = 100.f * Cp;
        ColorMath::skinProtectScaleForHue(J, in.h, strength(p.chroma, Cp, 1.8f), Cp, 55.f, 30.f, 1, sk, 100.f, Cpro);
        return Cpro;
    };

    switch (p.algorithm) {
    case 0:
        out.J = curveJ[327.68f * in.J];
        out.Q = p.qproFactor * root(out.J);
        out.C = chroma(out.J, in.s, out.Q);
        break;
    case 1: {
        out.J = curveJ[327.68f * in.J];
        const float Sp = in.s / 100.f;
        ColorMath::skinProtectScaleForHue(out.J, in.h, strength(p.saturation, Sp, 1.5f), Sp,
                                          100.f * root(100.f * p.coe / in.Q), 100.f * root(80.f * p.coe / in.Q), 0,
                                          sk, 100.f, out.s);
        out.Q = p.qproFactor * root(out.J);
        out.C = out.s * out.s * out.Q / 10000.f;
        break;
    }
    case 2: {
        float divisor;
        brightnessByTable(out.Q, divisor);
        out.M = colourfulness();
        out.C = out.M / p.coe;
        out.s = 100.f * root(out.M / divisor);
        out.J = lightnessOfBrightness(p, out.Q);
        break;
    }
    default: {
        float divisor;
        // The order matters: colourfulness sets s, the curveJ lookup sets J, the saturation slider
        // then works on that s, and Q is rebuilt from J before chroma reads both. M stays as
        // colourfulness left it.
        brightnessByTable(out.Q, divisor);
        out.M = colourfulness();
        out.C = out.M / p.coe;
        out.s = 100.f * root(out.M / divisor);
        const float j = lightnessOfBrightness(p, out.Q);
        out.J = j > 99.9f ? curveJ[32735.232f] : curveJ[327.68f * j];
        const float Sp = out.s / 100.f;
        ColorMath::skinProtectScaleForHue(out.J, in.h, strength(p.saturation, Sp, 1.5f), Sp,
                                          100.f * root(100.f * p.coe / in.Q), 100.f * root(80.f * p.coe / in.Q), 0,
                                          sk, 100.f, out.s);
        out.Q = p.qproFactor * root(out.J);
        out.C = chroma(out.J, out.s, out.Q);
        out.h = in.h + p.hueRotation;
        if (out.h < 0.f) {
            out.h += 360.f;
        }
        break;
    }
    }
}

void applyLightnessCurves(const AppearanceAdjustments& p, AppearanceCorrelates& out)
{
    // Depends on the mode alone, so it is also true when there is no first curve and mode1 is 0.
    const bool curve1Lightness = p.mode1 == 0;
    if (p.curve1) {
        if (p.mode1 == 0) {
            const float x = 327.68f * out.J;
            const float y = softenedCurve(x, curveAt(*p.curve1, x), 0.3f, 8192.f, (100.f - out.J) / 75.f, 0.8f, 0.9f);
            // J is held at 1 or more. Q is not updated here, so a second curve in brightness mode
            // starts from the Q the sliders left.
            out.J = std::max(1.f, y / 327.68f);
        } else if (p.mode1 == 1) {
            out.Q = brightnessThroughCurve(p, *p.curve1, out.Q);
            out.J = std::max(1.f, lightnessOfBrightness(p, out.Q));
        }
    }
    if (p.curve2) {
        if (p.mode2 == 0) {
            const float x = 327.68f * out.J;
            const float y = softenedCurve(x, curveAt(*p.curve2, x), 0.3f, 8192.f, (100.f - out.J) / 75.f,
                                          curve1Lightness ? 0.4f : 0.8f, curve1Lightness ? 0.5f : 0.9f);
            out.J = std::max(1.f, y / 327.68f);
        } else if (p.mode2 == 1) {
            out.Q = brightnessThroughCurve(p, *p.curve2, out.Q);
            float j;
            if (curve1Lightness) {
                // J is about to be replaced by one derived from Q, which carries nothing of a
                // lightness-mode first curve, so 5 % of that curve's change is mixed in at 2Q: Q =
                // 100 with u = 300 becomes 102.5.
                const float q2 = 2.f * out.Q;
                const float u = p.curve1 ? curveAt(*p.curve1, q2) : q2;
                out.Q = (q2 + 0.05f * (u - q2)) * 0.5f;
                const float white = (4.f / p.c) * (p.Aw + 4.f);
                j = 100.f * out.Q * out.Q / (white * white);
            } else {
                j = lightnessOfBrightness(p, out.Q);
            }
            out.J = std::max(1.f, j);
        }
    }
}

void applyChromaCurve(const AppearanceAdjustments& p, AppearanceCorrelates& out)
{
    if (!p.curve3) {
        return;
    }
    const float sk = p.rstComplement;
    // C, s or M times 409.6 is the position on the 65536-entry curve: 100 reads at 40960, and
    // about 160 reaches the end. 1 / scale takes the result back.
    constexpr float scale = 409.6f;
    switch (p.mode3) {
    case 0: {
        const float x = scale * out.C;
        ColorMath::skinProtectScaleForHue(out.J, out.h, curveAt(*p.curve3, x), x, 55.f, 30.f, 1, sk, 1.f / scale,
                                          out.C);
        break;
    }
    case 1: {
        const float x = scale * out.s;
        // 60 % of the curve's change is used. The limits below need Q as it was before it is
        // rebuilt from J, so the skin protection comes first.
        const float y = x + 0.6f * (curveAt(*p.curve3, x) - x);
        ColorMath::skinProtectScaleForHue(out.J, out.h, y, x, 100.f * root(100.f * p.coe / out.Q),
                                          100.f * root(80.f * p.coe / out.Q), 0, sk, 1.f / scale, out.s);
        out.Q = (p.Aw + 4.f) * (4.f / p.c) * root(out.J / 100.f);
        out.C = out.s * out.s * out.Q / 10000.f;
        break;
    }
    case 2: {
        const float x = scale * out.M;
        ColorMath::skinProtectScaleForHue(out.J, out.h, curveAt(*p.curve3, x), x, 100.f * p.coe, 80.f * p.coe, 0,
                                          sk, 1.f / scale, out.M);
        out.C = out.M / p.coe;
        break;
    }
    default:
        break;
    }
}

} // namespace

int appearanceAlgorithm(const char* text)
{
    if (std::strcmp(text, "JC") == 0) {
        return 0;
    }
    if (std::strcmp(text, "JS") == 0) {
        return 1;
    }
    if (std::strcmp(text, "QM") == 0) {
        return 2;
    }
    return 3;
}

// A slider the algorithm does not use is set to 0, which makes the strength curve return its value
// unchanged.
void setAppearanceSliders(AppearanceAdjustments& p, const ColorAppearanceSettings& group, int algorithm)
{
    p.algorithm = algorithm;
    const bool all = algorithm == 3;
    p.chroma = algorithm == 0 || all ? static_cast<float>(group.Chroma) : 0.f;
    // At −100 the strength curve would multiply by 0; −99.8 leaves a factor of 0.002.
    if (p.chroma == -100.f) {
        p.chroma = -99.8f;
    }
    p.saturation = algorithm == 1 || all ? static_cast<float>(group.Saturation) : 0.f;
    // Increases alone are halved: 60 becomes 30, −60 stays.
    if (p.saturation > 0.f) {
        p.saturation /= 2.f;
    }
    if (p.saturation == -100.f) {
        p.saturation = all ? -99.f : -99.8f;
    }
    p.colourfulness = algorithm == 2 || all ? static_cast<float>(group.Colorfulness) : 0.f;
    if (p.colourfulness == -100.f) {
        p.colourfulness = -99.8f;
    } else if (p.colourfulness == 100.f) {
        p.colourfulness = 99.9f;
    }
    p.hueRotation = static_cast<float>(group.HueRotation);
    // Protection 30 gives 70; lower values damp increases in the skin hues more strongly.
    p.rstComplement = 100.f - static_cast<float>(group.SkinProtection);
}

// Wh, c and FLpow025 are used as divisors, here or while adjusting, so they must not be 0.
void setAppearanceScene(AppearanceAdjustments& p, float Wh, float Aw, float c, float FLpow025)
{
    p.coefQ = 32767.f / Wh;
    p.qproFactor = (0.4f / c) * (Aw + 4.f);
    p.coe = FLpow025;
    p.Wh = Wh;
    p.Aw = Aw;
    p.c = c;
}

AppearanceCorrelates adjustAppearance(const AppearanceAdjustments& p, const AppearanceCorrelates& in)
{
    AppearanceCorrelates out = in;
    applySliders(p, in, out);
    applyLightnessCurves(p, out);
    applyChromaCurve(p, out);
    return out;
}

void adjustAppearanceRow(const AppearanceAdjustments& p, const float* const in[6], float* const out[6], int count,
                         LaneWidth width)
{
    // done is a multiple of the lane group: 37 pixels in groups of 16 give 32, and the loop takes
    // the last 5.
    const int done = appearance_detail::adjustmentLaneGroups(p, in, out, count, width);
    for (int x = done; x < count; ++x) {
        const AppearanceCorrelates r =
            adjustAppearance(p, {in[0][x], in[1][x], in[2][x], in[3][x], in[4][x], in[5][x]});
        out[0][x] = r.J;
        out[1][x] = r.C;
        out[2][x] = r.h;
        out[3][x] = r.Q;
        out[4][x] = r.M;
        out[5][x] = r.s;
    }
}

} // namespace kxengine
