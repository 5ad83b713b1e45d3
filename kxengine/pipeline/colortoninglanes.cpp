// Four-lane tile forms of the slider and two-colour toning; see
// colortoninglanes.h. Each line keeps the operand order of its pixel rule
// (rgbstagetoning.cpp): with -ffp-contract=off that is what makes the bits
// the same.
#include "kxengine/pipeline/colortoninglanes.h"

#include <algorithm>

#include "kxengine/core/fastmath.h"
#include "kxengine/pipeline/colortoningstep.h"
#include "kxengine/pipeline/rgbstagelookup.h"
#include "kxengine/pipeline/rgbstagepixelops.h"

namespace kxengine {

using rgbstage::clampToRange;
using rgbstage::inRange;

namespace {

// std::max and std::min lane by lane (the first argument on ties and NaN
// in the second, as they give).
inline vfloat stdMax(vfloat a, vfloat b)
{
    // A NaN in a is returned too, since the comparison is then false.
    return vself(a < b, b, a);
}

inline vfloat stdMin(vfloat a, vfloat b)
{
    return vself(b < a, b, a);
}

// The weights sum to 1, so a grey pixel's luma is its own value.
inline vfloat luma(vfloat r, vfloat g, vfloat b)
{
    return F2V(0.299f) * r + F2V(0.587f) * g + F2V(0.114f) * b;
}

// One channel within the range is enough to clear the mask.
inline vmask allOutOfRange(vfloat r, vfloat g, vfloat b)
{
    return ~(inRange(r) | inRange(g) | inRange(b));
}

// A shadow or highlight slider on its channel (see pushChannel).
inline void pushChannel(float x, vfloat e, int own, vfloat (&c)[3])
{
    // e already carries the sign of x. For a negative slider e is negative, so the subtraction
    // raises the other two channels instead of lowering its own.
    if (x > 0.f) {
        c[own] += e;
    } else {
        c[(own + 1) % 3] -= e;
        c[(own + 2) % 3] -= e;
    }
}

} // namespace

// The lane functions read these through plan.lanes, so it must be filled before they run. The
// positions and the highlight colour feed into it, so a change to any of them needs a new set.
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
    // With reduction 0.3, gm is 0.8, the slope 1.25 and the offset 1. The high weight v × (1.25v +
    // 0.25) then reaches 1 at v = 0.8, where the falling line takes over.
    k.highSlope = gm / 0.64f;
    k.highOffset = 0.8f * gm / 0.64f;
    // The two-colour weights of toneTwoColors in the tile mode.
    float unused = 0.f;
    toningFalloffCoefficients(0.4f, plan.shadowPosition, k.shadowFallA, k.shadowFallB, k.shadowFallC);
    toningRiseCoefficients(0.7f, plan.shadowPosition, k.shadowRiseA, k.shadowRiseB, unused);
    toningRiseCoefficients(0.4f, plan.highlightPosition, k.highlightRiseA, k.highlightRiseB, unused);
    for (int i = 0; i < 3; ++i) {
        // Negative components become 0 here, so the highlight tint only pushes towards a colour
        // and the lanes need no test per channel.
        k.highlightTint[i] = std::max(plan.highlightColour[i], 0.f);
    }
    return k;
}

// The sliders lie in threes, red, green, blue: shadows 0 to 2, midtones 3 to 5, highlights 6 to 8.
// All three weights come from the incoming pixel's v, so no group changes the weight of another.
void toneSlidersTileLanes(const ToningPlan& plan, vfloat& r, vfloat& g, vfloat& b)
{
    const ToningLaneConstants& k = plan.lanes;
    const float* s = plan.sliders;
    const float strength = plan.strength;
    const vfloat v = stdMax(stdMax(r, g), b) / F2V(65535.f);
    vfloat c[3] = {r, g, b};

    // This rises from 0 at black to 1 at v = 0.15 (−0.8 + 1.8). The second curve starts there at
    // 1, passes 0.3 at 0.575 and ends at 0 for v = 1, so the select leaves no step.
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
        // The own channel and the other two move in opposite directions. With km 1, strength 1 and
        // mid 0.2, e is 0.3: the own channel gains 6000 and the others lose 3000 each. With mid
        // −0.2 the others gain 6000 and the own channel loses 3000.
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
        // r, g and b still hold the incoming pixel here. The division also runs in lanes whose
        // toned luma is 0, and the select below drops that quotient.
        const vfloat factor = luma(r, g, b) / outLuma;
        const vmask black = outLuma == F2V(0.f);
        for (vfloat& x : c) {
            x = vself(black, x, x * factor);
        }
    }
    // Taken before r is overwritten, since it must judge the incoming pixel. A pixel with all
    // three channels out of range passes through unclamped.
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
        // Below 20000 the shadow weight shrinks with the smallest channel, so dark pixels lose
        // less. At 5000 it is multiplied by 0.25 to the power 0.85, about 0.31; at 20000 the
        // factor is 1. Negative values are raised to 0 before the logarithm.
        const vfloat smallest = stdMin(stdMin(r, g), b);
        const vfloat dark = vself(smallest < F2V(0.f), F2V(0.f), smallest);
        const vfloat lift = fastExpf(F2V(0.85f) * fastLogf(dark / F2V(20000.f)));
        kl = vself(smallest < F2V(20000.f), kl * lift, kl);
        const vfloat f = F2V(20000.f * plan.shadowSaturation) * kl * F2V(strength) * F2V(plan.shadowBalance);
        const float* sc = plan.shadowColour;
        // Shadows are tinted by subtraction: each positive component darkens the other two
        // channels, and components at or below 0 do nothing.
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
        // Uses the channels after the shadow step, so the shadow block must run first. Above 45535
        // the weight fades from 1 through 0.5 at 55535 to about 0 at 65535, which limits what is
        // added near the top.
        const vfloat largest = stdMax(stdMax(cr, cg), cb);
        kh = vself(largest > F2V(45535.f), kh * (F2V(3.2767498f) - F2V(0.00005f) * largest), kh);
        const vfloat f = F2V(20000.f * plan.highlightSaturation) * kh * F2V(2.2f) * F2V(strength) *
                         F2V(plan.highlightBalance);
        cr += f * F2V(k.highlightTint[0]);
        cg += f * F2V(k.highlightTint[1]);
        cb += f * F2V(k.highlightTint[2]);
    }

    // Scaling comes before the clamp, so a channel cut at the limit can still leave the luma
    // different from the incoming one.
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

} // namespace kxengine
