// Four-lane tile forms of colour toning; see colortoninglanes.h. Each line
// keeps the operand order of its pixel rule (rgbstagetoning.cpp and
// colortoningstep.cpp): with -ffp-contract=off that is what makes the bits
// the same. Table lookups stay scalar per lane, as the pixel rules read them.
#include "kxengine/pipeline/colortoninglanes.h"

#include <algorithm>

#include "kxengine/colour/colortableset.h"
#include "kxengine/colour/hslhsvconversions.h"
#include "kxengine/core/fastmath.h"
#include "kxengine/curves/colorgradientcurve.h"
#include "kxengine/curves/lookupcurves.h"
#include "kxengine/pipeline/colortoningstep.h"
#include "kxengine/pipeline/rgbstagelookup.h"
#include "kxengine/pipeline/rgbstagepixelops.h"
#include "kxengine/pipeline/rgbstagelanes.h"

namespace kxengine {

using namespace rgbstage::lanes;
using rgbstage::clampToRange;
using rgbstage::inRange;

namespace {

constexpr float kTop = 65535.f;

// std::max and std::min lane by lane (the first argument on ties and NaN
// in the second, as they give).
inline vfloat stdMax(vfloat a, vfloat b)
{
    return vself(a < b, b, a);
}

inline vfloat stdMin(vfloat a, vfloat b)
{
    return vself(b < a, b, a);
}

inline vfloat luma(vfloat r, vfloat g, vfloat b)
{
    return F2V(0.299f) * r + F2V(0.587f) * g + F2V(0.114f) * b;
}

inline vmask allOutOfRange(vfloat r, vfloat g, vfloat b)
{
    return ~(inRange(r) | inRange(g) | inRange(b));
}

// A shadow or highlight slider on its channel (see pushChannel).
inline void pushChannel(float x, vfloat e, int own, vfloat (&c)[3])
{
    if (x > 0.f) {
        c[own] += e;
    } else {
        c[(own + 1) % 3] -= e;
        c[(own + 2) % 3] -= e;
    }
}

// ColorGradientCurve::colorAt of four positions, its tables read in place.
inline void gradientColourLanes(const ColorGradientCurve& curve, vfloat position, vfloat& c1, vfloat& c2, vfloat& c3)
{
    if (!curve.isInUse()) {
        c1 = c2 = c3 = F2V(0.f);
        return;
    }
    const vfloat index = position * F2V(500.f);
    c1 = perLane(index, [&](float x) { return curve.lut1[x]; });
    c2 = perLane(index, [&](float x) { return curve.lut2[x]; });
    c3 = perLane(index, [&](float x) { return curve.lut3[x]; });
}

// HSL of four colours as ColorMath::hslFromRgb works it out: in double
// precision from the values / 65535, hue ties in the order R, G, B, hue and
// saturation 0 for grey.
struct HslLanes {
    vfloat h, s, l;
};

HslLanes hslLanes(vfloat r, vfloat g, vfloat b)
{
    const vdouble4 vr = KX_TO_DOUBLE(r) / 65535.0;
    const vdouble4 vg = KX_TO_DOUBLE(g) / 65535.0;
    const vdouble4 vb = KX_TO_DOUBLE(b) / 65535.0;
    const vdouble4 maxGB = vg < vb ? vb : vg;
    const vdouble4 max = vr < maxGB ? maxGB : vr;
    const vdouble4 minGB = vb < vg ? vb : vg;
    const vdouble4 min = minGB < vr ? minGB : vr;
    const vdouble4 lightness = (max + min) * 0.5;
    const vdouble4 delta = max - min;
    // One division for the three sectors; red's sector adds nothing (not
    // even 0, which would turn −0 into +0).
    const auto redMax = vr == max;
    const auto greenMax = vg == max;
    const vdouble4 q = (redMax ? vg - vb : (greenMax ? vb - vr : vr - vg)) / delta;
    const vdouble4 two = {2.0, 2.0, 2.0, 2.0};
    const vdouble4 four = {4.0, 4.0, 4.0, 4.0};
    const vdouble4 sixths = redMax ? q : q + (greenMax ? two : four);
    vfloat hue = KX_TO_FLOAT(sixths / 6.0);
    hue = vself(hue < F2V(0.f), hue + F2V(1.f), hue);
    hue = vself(hue > F2V(1.f), hue - F2V(1.f), hue);
    const vfloat s = KX_TO_FLOAT(delta / (lightness <= 0.5 ? max + min : two - max - min));
    const vmask grey = __builtin_convertvector((delta < 1e-5) & (delta > -1e-5), vint);
    return {vself(grey, F2V(0.f), hue), vself(grey, F2V(0.f), s), KX_TO_FLOAT(lightness)};
}

// hslFromRgb's saturation and lightness alone. The extremes are picked
// among the samples before the division: dividing by 65535 keeps their
// order, so the quotients are those hslFromRgb picks.
HslLanes hslSaturationLightnessLanes(vfloat r, vfloat g, vfloat b)
{
    const vfloat maxGB = vself(g < b, b, g);
    const vfloat minGB = vself(b < g, b, g);
    const vdouble4 max = KX_TO_DOUBLE(vself(r < maxGB, maxGB, r)) / 65535.0;
    const vdouble4 min = KX_TO_DOUBLE(vself(minGB < r, minGB, r)) / 65535.0;
    const vdouble4 lightness = (max + min) * 0.5;
    const vdouble4 delta = max - min;
    const vdouble4 two = {2.0, 2.0, 2.0, 2.0};
    const vfloat s = KX_TO_FLOAT(delta / (lightness <= 0.5 ? max + min : two - max - min));
    const vmask grey = __builtin_convertvector((delta < 1e-5) & (delta > -1e-5), vint);
    return {F2V(0.f), vself(grey, F2V(0.f), s), KX_TO_FLOAT(lightness)};
}

} // namespace

ToningLaneConstants toningLaneConstants(const ToningPlan& plan)
{
    ToningLaneConstants k;
    // The slider weights of toneBySliders in the tile mode.
    const float reduction = 0.3f;
    k.lowD = ((reduction - 1.f) * 0.85f / 0.425f + 1.f) / -0.36125f;
    k.lowE = -(0.9775f * k.lowD + 1.f) / 0.85f;
    k.lowDPlusE = k.lowD + k.lowE;
    toningFalloffCoefficients(reduction, 0.5f, k.midA, k.midB, k.midC);
    const float gm = 2.f - 4.f * reduction;
    k.highSlope = gm / 0.64f;
    k.highOffset = 0.8f * gm / 0.64f;
    // The two-colour weights of toneTwoColors in the tile mode.
    float unused = 0.f;
    toningFalloffCoefficients(0.4f, plan.shadowPosition, k.shadowFallA, k.shadowFallB, k.shadowFallC);
    toningRiseCoefficients(0.7f, plan.shadowPosition, k.shadowRiseA, k.shadowRiseB, unused);
    toningRiseCoefficients(0.4f, plan.highlightPosition, k.highlightRiseA, k.highlightRiseB, unused);
    for (int i = 0; i < 3; ++i) {
        k.highlightTint[i] = std::max(plan.highlightColour[i], 0.f);
    }
    return k;
}

void toneSlidersTileLanes(const ToningPlan& plan, vfloat& r, vfloat& g, vfloat& b)
{
    const ToningLaneConstants& k = plan.lanes;
    const float* s = plan.sliders;
    const float strength = plan.strength;
    const vfloat v = stdMax(stdMax(r, g), b) / F2V(65535.f);
    vfloat c[3] = {r, g, b};

    const vfloat klLow = F2V(-35.555553f) * v * v + F2V(12.f) * v;
    const vfloat klHigh = F2V(k.lowD) * v * v + F2V(k.lowE) * v - F2V(k.lowDPlusE);
    const vfloat kl = vself(v <= F2V(0.15f), klLow, klHigh);
    for (int i = 0; i < 3; ++i) {
        pushChannel(s[i], F2V(20000.f * s[i]) * kl * F2V(strength), i, c);
    }

    const float gm = 2.f - 4.f * 0.3f;
    const vfloat kmLow = F2V(4.f * gm) * v * v + F2V(2.f - 2.f * gm) * v;
    const vfloat kmHigh = F2V(k.midA) * v * v + F2V(k.midB) * v + F2V(k.midC);
    const vfloat km = vself(v < F2V(0.5f), kmLow, kmHigh);
    const float fm = 1.5f * strength;
    for (int i = 0; i < 3; ++i) {
        const float mid = s[3 + i];
        const vfloat e = km * F2V(mid) * F2V(fm);
        const int other1 = (i + 1) % 3;
        const int other2 = (i + 2) % 3;
        if (mid > 0.f) {
            c[i] += F2V(20000.f) * e;
            c[other1] -= F2V(10000.f) * e;
            c[other2] -= F2V(10000.f) * e;
        } else {
            c[other1] -= F2V(20000.f) * e;
            c[other2] -= F2V(20000.f) * e;
            c[i] += F2V(10000.f) * e;
        }
    }

    const vfloat khTop = (F2V(1.f) - v) / F2V(0.2f);
    const vfloat khRest = v * (F2V(k.highSlope) * v + F2V(1.25f) - F2V(k.highOffset));
    const vfloat kh = vself(v > F2V(0.8f), khTop, khRest);
    const float fh = 2.2f * strength;
    for (int i = 0; i < 3; ++i) {
        pushChannel(s[6 + i], F2V(20000.f * s[6 + i]) * kh * F2V(fh), i, c);
    }

    if (plan.preserveLuminance) {
        const vfloat outLuma = luma(c[0], c[1], c[2]);
        const vfloat factor = luma(r, g, b) / outLuma;
        const vmask black = outLuma == F2V(0.f);
        for (vfloat& x : c) {
            x = vself(black, x, x * factor);
        }
    }
    const vmask keep = allOutOfRange(r, g, b);
    r = vself(keep, r, clampToRange(c[0]));
    g = vself(keep, g, clampToRange(c[1]));
    b = vself(keep, b, clampToRange(c[2]));
}

void toneTwoColorsTileLanes(const ToningPlan& plan, vfloat& r, vfloat& g, vfloat& b)
{
    const ToningLaneConstants& k = plan.lanes;
    const float strength = plan.strength;
    const vfloat v = stdMax(stdMax(r, g), b) / F2V(65535.f);
    vfloat cr = r;
    vfloat cg = g;
    vfloat cb = b;

    if (plan.shadowSaturation > 0.f) {
        const vfloat fall = F2V(k.shadowFallA) * v * v + F2V(k.shadowFallB) * v + F2V(k.shadowFallC);
        const vfloat rise = F2V(k.shadowRiseA) * v * v + F2V(k.shadowRiseB) * v;
        vfloat kl = vself(v > F2V(plan.shadowPosition), fall, rise);
        const vfloat smallest = stdMin(stdMin(r, g), b);
        const vfloat dark = vself(smallest < F2V(0.f), F2V(0.f), smallest);
        const vfloat lift = fastExpf(F2V(0.85f) * fastLogf(dark / F2V(20000.f)));
        kl = vself(smallest < F2V(20000.f), kl * lift, kl);
        const vfloat f = F2V(20000.f * plan.shadowSaturation) * kl * F2V(strength) * F2V(plan.shadowBalance);
        const float* sc = plan.shadowColour;
        if (sc[0] > 0.f) {
            cg -= f * F2V(sc[0]);
            cb -= f * F2V(sc[0]);
        }
        if (sc[1] > 0.f) {
            cr -= f * F2V(sc[1]);
            cb -= f * F2V(sc[1]);
        }
        if (sc[2] > 0.f) {
            cr -= f * F2V(sc[2]);
            cg -= f * F2V(sc[2]);
        }
    }

    if (plan.highlightSaturation > 0.f) {
        const vfloat top = (F2V(1.f) - v) / F2V(1.f - plan.highlightPosition);
        const vfloat rise = F2V(k.highlightRiseA) * v * v + F2V(k.highlightRiseB) * v;
        vfloat kh = vself(v > F2V(plan.highlightPosition), top, rise);
        const vfloat largest = stdMax(stdMax(cr, cg), cb);
        kh = vself(largest > F2V(45535.f), kh * (F2V(3.2767498f) - F2V(0.00005f) * largest), kh);
        const vfloat f = F2V(20000.f * plan.highlightSaturation) * kh * F2V(2.2f) * F2V(strength) *
                         F2V(plan.highlightBalance);
        cr += f * F2V(k.highlightTint[0]);
        cg += f * F2V(k.highlightTint[1]);
        cb += f * F2V(k.highlightTint[2]);
    }

    if (plan.preserveLuminance) {
        const vfloat tonedLuma = luma(cr, cg, cb);
        const vfloat factor = luma(r, g, b) / tonedLuma;
        const vmask scale = tonedLuma != F2V(0.f);
        cr = vself(scale, cr * factor, cr);
        cg = vself(scale, cg * factor, cg);
        cb = vself(scale, cb * factor, cb);
    }
    const vmask keep = allOutOfRange(r, g, b);
    r = vself(keep, r, clampToRange(cr));
    g = vself(keep, g, clampToRange(cg));
    b = vself(keep, b, clampToRange(cb));
}

void toneRgbTileLanes(const ToningPlan& plan, vfloat& r, vfloat& g, vfloat& b)
{
    const ToningInputs& in = plan.in;
    const vfloat mx = vmaxf(vmaxf(r, g), b);
    const vfloat mn = vminf(vminf(r, g), b);
    const vfloat sum = mx + mn;
    const vfloat l = sum / F2V(2.f * kTop);
    const vfloat lambda = perLane(F2V(kTop) * l, [](float x) { return ColorMath::srgbEncodeUnitTable[x]; });
    vfloat cr, cg, cb;
    gradientColourLanes(*in.colorCurve, lambda, cr, cg, cb);
    const vfloat hue = hslLanes(cr, cg, cb).h;

    // hslSaturation of the pixel.
    const vfloat spread = mx - mn;
    const vfloat denominator = vself(l <= F2V(0.5f), sum, F2V(2.f * kTop) - sum);
    const vfloat sigma =
        vself(spread < F2V(0.65535f), F2V(0.f), vself(denominator > F2V(0.f), spread / denominator, F2V(1.f)));

    vfloat alpha = F2V(0.f);
    if (in.opacityCurve->isInUse()) {
        const vfloat share = in.saturationLimit > 0.f ? sigma / F2V(in.saturationLimit) : F2V(1.f);
        const vfloat opacity = perLane(F2V(500.f) * lambda, [&](float x) { return (*in.opacityCurve)[x]; });
        alpha = opacity * (F2V(1.f) - vself(share < F2V(1.f), share, F2V(1.f)) * F2V(1.f - in.saturatedOpacity));
    }
    const vfloat one = F2V(1.f);
    const vfloat stretched = sigma + (one - sigma) * (one - l) * F2V(0.7f);

    // hslColour: grey where the stretched saturation is 0.
    const vfloat m2 = vself(l <= F2V(0.5f), l * (one + stretched), l + stretched - l * stretched);
    const vfloat m1 = F2V(2.f) * l - m2;
    const vfloat h6 = F2V(6.f) * hue;
    const vmask grey = stretched == F2V(0.f);
    const vfloat greyValue = F2V(kTop) * l;
    const vfloat tr = vself(grey, greyValue, ColorMath::channelFromHueVec(m1, m2, h6 + F2V(2.f)) * F2V(kTop));
    const vfloat tg = vself(grey, greyValue, ColorMath::channelFromHueVec(m1, m2, h6) * F2V(kTop));
    const vfloat tb = vself(grey, greyValue, ColorMath::channelFromHueVec(m1, m2, h6 - F2V(2.f)) * F2V(kTop));
    r += (tr - r) * alpha;
    g += (tg - g) * alpha;
    b += (tb - b) * alpha;
}

void toneColorCurvesTileLanes(const ToningPlan& plan, vfloat& r, vfloat& g, vfloat& b)
{
    const ToningInputs& in = plan.in;
    const HslLanes hsl = hslSaturationLightnessLanes(clampToRange(r), clampToRange(g), clampToRange(b));
    const vfloat l = hsl.l;

    // The gradient's colour at the lightness.
    vfloat highX, highY, highZ;
    gradientColourLanes(*in.colorCurve, l, highX, highY, highZ);
    const OpacityCurve& opacity = *in.opacityCurve;
    const vfloat op =
        opacity.isInUse() ? perLane(F2V(500.f) * l, [&](float x) { return opacity[x]; }) : F2V(0.f);
    // The table moves weigh only the methods that read them.
    const vfloat L = F2V(65535.f) * l;
    const int method = plan.colorMethod;
    const vfloat chromat = method == 1 || method == 2
                               ? perLane(L, [&](float x) { return toningTableMove(*in.table1, x); })
                               : F2V(0.f);
    const vfloat lumaMove =
        method == 2 ? perLane(L, [&](float x) { return toningTableMove(*in.table2, x); }) : F2V(0.f);

    vfloat share = F2V(1.f);
    if (in.saturationLimit > 0.f) {
        const vfloat q = hsl.s / F2V(in.saturationLimit);
        share = vself(F2V(1.f) < q, F2V(1.f), q);
    }
    const vfloat o = (F2V(1.f) - share * F2V(1.f - in.saturatedOpacity)) * op;

    // ColorMath::toneLabColor of the Lab algorithm with one colour.
    vfloat px, py, pz;
    ColorMath::rgbFromXyzLanes(r, g, b, px, py, pz, in.rgbToXyz);
    vfloat pL, pa, pb;
    labFromXyzLanes(px, py, pz, pL, pa, pb);
    vfloat unusedL, aHigh, bHigh;
    labFromXyzLanes(highX, highY, highZ, unusedL, aHigh, bHigh);
    switch (method) {
    case 0:
        pa += (aHigh - pa) * o;
        pb += (bHigh - pb) * o;
        break;
    case 1:
        pa += (aHigh - pa) * chromat * o;
        pb += (bHigh - pb) * chromat * o;
        break;
    case 2:
        pa += (aHigh - pa) * chromat * o;
        pb += (bHigh - pb) * lumaMove * o;
        break;
    default:
        break;
    }
    xyzFromLabLanes(pL, pa, pb, px, py, pz);
    vfloat tr, tg, tb;
    ColorMath::rgbFromXyzLanes(px, py, pz, tr, tg, tb, in.xyzToRgb);
    const vmask keep = allOutOfRange(r, g, b);
    r = vself(keep, r, tr);
    g = vself(keep, g, tg);
    b = vself(keep, b, tb);
}

} // namespace kxengine
