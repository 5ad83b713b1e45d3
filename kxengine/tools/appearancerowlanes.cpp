// Lane forms of the colour-appearance stage's rows: neighbouring pixels are
// the lanes. Each step repeats its plain form (appearancerows.cpp,
// appearanceadjustments.cpp, the Lab row conversion and the gamut fit)
// operation for operation; what depends only on the view conditions or the
// record is worked out once per row by the same scalar operations. Built
// once over the lane type, for SSE (4 lanes) and AVX2 (16, chosen at run time).
#include "kxengine/tools/appearancerowlanes.h"

#include <limits>

#include "kxengine/colour/appearancelanes.h"
#include "kxengine/colour/colorconstants.h"
#include "kxengine/colour/colortableset.h"
#include "kxengine/colour/gamutfitting.h"
#include "kxengine/colour/labconversions.h"
#include "kxengine/tools/appearanceadjustments.h"
#include "kxengine/tools/appearancerows.h"

// The 8-lane helpers are always inlined into AVX2 code, so no call passes a
// wide vector. The note comes at the end of the file, so it stays off to the
// end.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

namespace kxengine {
namespace appearance_detail {

namespace {

using AppearanceModel::transforms::TransformTerms;

// Runs three row steps on groups of neighbouring pixels: Lab to correlates, the adjustments, and
// correlates back to Lab with the gamut fit. An entry point picks the 16-lane or 4-lane instance,
// which spreads the row's constants, works through whole groups and returns how many pixels it
// finished. Where the plain form branches on a pixel's value, the arms are computed for the whole
// group and a mask picks per lane; branches on the record's settings stay ordinary ones. Rare
// cases are stored to arrays and redone one value at a time.
constexpr float kModelScale = 655.35f;
// Lab rows hold L*, a* and b* times this: L* = 50 is stored as 16384.
constexpr float kLab = 327.68f;
constexpr float kInfinity = std::numeric_limits<float>::infinity();

template<typename V>
KX_LANES_INLINE V splat(float v)
{
    return lanes::splat<V>(v);
}

template<typename V>
KX_LANES_INLINE lanes::MaskOf<V> finite(V v)
{
    // NaN fails the comparison just as the infinities do, so one test covers both.
    return lanes::absolute(v) < kInfinity;
}

// x > 0 ? sqrt(x) : 0.
template<typename V>
KX_LANES_INLINE V rootOrZero(V x)
{
    return lanes::select(x > 0.f, lanes::root(x), splat<V>(0.f));
}

// std::max(lo, v) for a constant lo: v where lo < v, else lo (NaN gives lo).
template<typename V>
KX_LANES_INLINE V atLeast(float lo, V v)
{
    return lanes::select(lo < v, v, splat<V>(lo));
}

// The mask of each lane as 0 or -1, to walk the lanes of a rare case.
template<typename V>
KX_LANES_INLINE void storeMask(std::int32_t* out, lanes::MaskOf<V> m)
{
    __builtin_memcpy(out, &m, sizeof m);
}

// Forward transform ------------------------------------------------------------

template<typename V>
KX_LANES_INLINE V inverseF(V t)
{
    return lanes::select(t > ColorMath::inverseFBoundary, t * t * t, (116.f * t - 16.f) * ColorMath::inverseKappaF);
}

template<typename V>
struct ForwardConstants {
    TransformTerms<V> terms;
    V Wh;
    V FLpow025;
};

template<typename V>
KX_LANES_INLINE ForwardConstants<V> forwardConstants(const AppearanceScene& s)
{
    using namespace AppearanceModel::transforms;
    ForwardConstants<V> k;
    // The last argument is where inverseConstants hands over inverseCz; this direction supplies c
    // and z themselves and leaves it 0.
    k.terms = splatTerms<V>(termsOf(s.Aw, s.FL, s.Xw, s.Yw, s.Zw, s.c, s.F, s.chromaTerm, s.Nbb, s.Ncb, s.z, s.D, 0.f));
    k.Wh = splat<V>(s.Wh);
    k.FLpow025 = splat<V>(s.FLpow025);
    return k;
}

// ColorMath::xyzFromLabVec, then the model's scale, and the six correlates.
template<typename V>
KX_LANES_INLINE void forwardGroup(const ForwardConstants<V>& k, const float* Lp, const float* ap, const float* bp,
                                  float* const out[6], int x)
{
    using namespace ColorMath;
    const V lStar = lanes::loadUnaligned<V>(Lp + x) / labScale;
    // fy = (L* + 16) / 116: for L* = 50 it is 0.569, whose cube, 0.184, gives Y = 18.4 once
    // divided by the model scale below.
    const V fy = oneOver116 * lStar + sixteenOver116;
    const V fx = (lanes::loadUnaligned<V>(ap + x) / labScale) * oneOver500 + fy;
    const V fz = fy - (lanes::loadUnaligned<V>(bp + x) / labScale) * oneOver200;
    const V X = inverseF(fx) * 65535.f * d50WhiteX;
    const V Z = inverseF(fz) * 65535.f * d50WhiteZ;
    // Y picks its branch from L* itself, whereas X and Z pick theirs from the f value inside
    // inverseF. Near black Y is linear in L*.
    const V Y = lanes::select(lStar > lightnessBoundary, fy * fy * fy * 65535.f, lStar * 65535.f / kappaF);

    V j, C, hr;
    AppearanceModel::transforms::forward(j, C, hr, k.terms, X / kModelScale, Y / kModelScale, Z / kModelScale);
    const V M = C * k.FLpow025;
    // The floor of 0.0001 keeps the division M / Q below defined for black, where j is 0.
    const V Q = lanes::larger(k.Wh * j, splat<V>(0.0001f));
    // j is √(J / 100), hence its square here and the plain product with Wh for Q.
    lanes::storeUnaligned(out[0] + x, 100.f * (j * j));
    lanes::storeUnaligned(out[1] + x, C);
    lanes::storeUnaligned(out[2] + x, AppearanceModel::transforms::degreesOf(hr));
    lanes::storeUnaligned(out[3] + x, Q);
    lanes::storeUnaligned(out[4] + x, M);
    // M = 25 and Q = 100 give s = 50.
    lanes::storeUnaligned(out[5] + x, 100.f * lanes::root(M / Q));
}

template<typename V>
KX_LANES_INLINE int correlatesGroups(const AppearanceScene& s, const float* L, const float* a, const float* b,
                                     int count, float* const out[6])
{
    constexpr int n = lanes::laneCount<V>;
    const ForwardConstants<V> k = forwardConstants<V>(s);
    int x = 0;
    // Stops before a group that would run past count: 10 pixels in groups of 4 end at x = 8, and a
    // count below the group size returns 0.
    for (; x + n <= count; x += n) {
        forwardGroup(k, L, a, b, out, x);
    }
    return x;
}

// Adjustments ------------------------------------------------------------------

template<typename V>
struct Correlates {
    V J, C, h, Q, M, s;
};

// A curve of the three, with its values at the ends of the 16-bit range.
struct CurveEnds {
    const LUTf* table = nullptr;
    float atZero = 0.f;
    float atTop = 0.f;
};

// A null table leaves table null and both ends 0. curveAt dereferences table, so callers test the
// record's curve pointer before using it.
CurveEnds curveEnds(const LUTf* table)
{
    CurveEnds e;
    e.table = table;
    if (table) {
        e.atZero = (*table)[0.f];
        e.atTop = (*table)[65535.f];
    }
    return e;
}

// LUTf::applyExtended.
template<typename V>
KX_LANES_INLINE V curveAt(const CurveEnds& e, V v)
{
    // The lookup runs for the whole group, and its result is dropped in lanes outside the range.
    // 70000 gives atTop + 4465.
    return lanes::select(v < 0.f, e.atZero + v,
                         lanes::select(v > 65535.f, e.atTop + (v - 65535.f), e.table->lookupEachLane(v)));
}

// AppearanceModel::applyStrengthCurve with the slider a.
template<typename V>
KX_LANES_INLINE V strength(float a, V b, float ceiling)
{
    const float s = a / 100.f;
    if (a > 0.f) {
        // With a = 50 and b = 0.5, w⁴ is 0.0625 and the result is 0.5 × 0.9375 + 0.5 × 0.5 =
        // 0.71875. Values of b from 1 upward come back as they were.
        const V w = 1.f - b;
        V r = s * (1.f - w * w * w * w) + (1.f - s) * b;
        r = lanes::select(r > ceiling, lanes::select(b < ceiling, splat<V>(ceiling), b), r);
        return lanes::select(b >= 1.f, b, r);
    }
    if (a < 0.f) {
        // s is negative here, so a = −50 halves b.
        return b * (1.f + s);
    }
    return b;
}

// ColorMath::skinProtectScaleForHue: the new v.
template<typename V>
KX_LANES_INLINE V skinProtect(V J, V H, V c, V d, V limit, V width, int mode, float sk, float outputScale, V v)
{
    typedef lanes::MaskOf<V> M;
    // Hues from 355 through 0 up to 95 degrees are protected. q lays them on one scale across the
    // wrap: −0.15 at 355, −0.04 at both 360 and 0, 0.15 at 8.6, 1.3 at 74 and 1.6 at 95. So 8.6 to
    // 74 is the core, with a margin of 0.3 in q on either side.
    const M band = (H > 8.6f) & (H <= 74.f);
    const M low = (H >= 0.f) & (H <= 8.6f);
    const M wrap = (H > 355.f) & (H <= 360.f);
    const M upper = (H > 74.f) & (H < 95.f);
    // The last arm is meant for hues from 74 to 95; it also runs for unprotected hues, whose lanes
    // the final select replaces.
    const V q = lanes::select(
        band, 0.017584097f * H - 0.0012f,
        lanes::select(low, 0.022093022f * H - 0.04f, lanes::select(wrap, 0.022f * H - 7.96f, 0.24285f + 0.014285715f * H)));
    // Ratio of the new value to the old. With d = 0 it is infinite or NaN, so the lane counts as
    // unprotected and takes c directly.
    const V r = c / d;
    const M protect = (band | low | wrap | upper) & finite(r);

    if (mode == 1) {
        // In mode 1 the limit passed in is replaced by one that follows lightness. The pieces join
        // without steps: 2.5 J runs from 40 at J = 16 to 55 at 22, and 145 − 1.5 J falls from 55
        // at 60 to 40 at 70.
        limit = lanes::select(
            J < 16.f, splat<V>(40.f),
            lanes::select(J < 22.f, 2.5f * J,
                          lanes::select(J < 60.f, splat<V>(55.f),
                                        lanes::select(J < 70.f, 145.f - 1.5f * J, splat<V>(40.f)))));
    }

    // Increases are protected (skinProtectRamp with threshold 0, margin 0.3).
    constexpr float margin = 0.3f;
    V kIn = splat<V>(0.999001f);
    V kOut = splat<V>(1.f);
    // sk is 100 minus the protection, so a value at the top means no protection and the factors
    // stay at or near 1. Protection 30 gives sk = 70 and kIn = 0.6993.
    if (!(sk >= 99.9999f)) {
        kIn = lanes::select(r > 0.f, splat<V>(sk / 100.1f), kIn);
        const M upperMargin = (q >= 1.3f) & (q < 1.3f + margin);
        const M lowerMargin = (q > 0.15f - margin) & (q < 0.15f);
        // kOut carries the damping through the margins: it equals kIn at the core's edge and 1 at
        // the outer edge, so the effect does not jump with hue.
        kOut = lanes::select(upperMargin, 1.f + (1.f - kIn) * (q - 1.3f - margin) / margin,
                             lanes::select(lowerMargin, 1.f + (kIn - 1.f) * (q - 0.15f + margin) / margin, kOut));
    }
    const M raise = r > 1.f;
    // What gets damped is the part of the ratio above 1: r = 1.5 with kIn = 0.7 gives 1.35. Ratios
    // of 1 or less pass unchanged.
    const V aIn = lanes::select(raise, kIn * (r - 1.f) + 1.f, r);
    const V aOut = lanes::select(raise, kOut * (r - 1.f) + 1.f, r);

    // skinProtectBlend.
    const M inBand = (q >= 0.15f) & (q < 1.3f);
    const M inMargins = (q > 0.15f - margin) & (q < 1.3f + margin);
    const V k = lanes::select(inBand, aIn, aOut);
    // Damping is full while the old value v lies below limit, then runs back linearly to the plain
    // ratio at limit + width. With limit 55 and width 30, v = 70 takes the mean of k and r.
    const V blended = lanes::select(
        v < limit, k, lanes::select(v < limit + width, r + (r - k) * (v - limit - width) / width, r));
    const V factor = lanes::select(inBand | inMargins, blended, r);
    // outputScale brings c back to the scale of v: 100 for the sliders, which pass c divided by
    // 100, and 1 / 409.6 for the curves. d must be v on the scale of c, or the two arms would
    // disagree.
    return lanes::select(protect, v * factor, c * outputScale);
}

// The record's values the adjustments use, worked out once per row.
struct AdjustmentConstants {
    // A pointer, not a copy: the record must live as long as these constants, which
    // adjustmentGroups keeps to one call.
    const AppearanceAdjustments* p;
    CurveEnds curve1, curve2, curve3;
    float jAtTop;            // curveJ at 99.9 × 327.68
    float colourfulLimit;    // 100 coe
    float colourfulWidth;    // 80 coe
    float saturationLimit;   // 100 coe (under the root)
    float saturationWidth;   // 80 coe (under the root)
    float brightnessK;       // (4 / c)(Aw + 4) / 100
    float whiteQ;            // (4 / c)(Aw + 4)
    float whiteQSquared;
    float chromaQFactor;     // (Aw + 4)(4 / c)
    float curveScale;        // 409.6
    float curveOutputScale;  // 1 / 409.6
};

AdjustmentConstants adjustmentConstants(const AppearanceAdjustments& p)
{
    AdjustmentConstants k;
    k.p = &p;
    k.curve1 = curveEnds(p.curve1);
    k.curve2 = curveEnds(p.curve2);
    k.curve3 = curveEnds(p.curve3);
    // Only the combined algorithm reads this entry; the others may have no lightness table.
    k.jAtTop = p.curveJ && p.curveJ->getSize() > 0 ? (*p.curveJ)[32735.232f] : 0.f;
    k.colourfulLimit = 100.f * p.coe;
    k.colourfulWidth = 80.f * p.coe;
    k.saturationLimit = 100.f * p.coe;
    k.saturationWidth = 80.f * p.coe;
    // Same order of operations as the plain brightnessThroughCurve: regrouping float products can
    // change the last bit, and the two forms must match.
    k.brightnessK = (4.f / p.c) * (p.Aw + 4.f) / 100.f;
    k.whiteQ = (4.f / p.c) * (p.Aw + 4.f);
    k.whiteQSquared = k.whiteQ * k.whiteQ;
    k.chromaQFactor = (p.Aw + 4.f) * (4.f / p.c);
    k.curveScale = 409.6f;
    k.curveOutputScale = 1.f / k.curveScale;
    return k;
}

// The selects nest like the plain form's branches: y above x takes the rise, except that results
// of 65535 or more are kept, and the rest takes the fall, except that negative results are kept.
template<typename V>
KX_LANES_INLINE V softenedCurve(V x, V y, float riseShare, float riseStart, V upperFade, float fallShare,
                                float fallShareDark)
{
    const V fade = lanes::select(upperFade < 0.f, splat<V>(0.f), lanes::select(1.f < upperFade, splat<V>(1.f), upperFade));
    // With riseShare 0.25 and x = 2000, a curve result of 6000 becomes 3000.
    const V rise = lanes::select(x < riseStart, x + riseShare * (y - x), x + riseShare * fade * (y - x));
    const V fall = lanes::select(y > 10.f, x + fallShare * (y - x), lanes::select(y >= 0.f, x + fallShareDark * (y - x), y));
    return lanes::select(y > x, lanes::select(y < 65535.f, rise, y), fall);
}

template<typename V>
KX_LANES_INLINE V brightnessThroughCurve(const AdjustmentConstants& k, const CurveEnds& curve, V Qpro)
{
    const float kb = k.brightnessK;
    const V x = 327.68f * Qpro / kb;
    // x = 6553.6 means Qpro / kb = 20, where the fade (100 − 20) / 80 is 1, so the full share of
    // the rise joins the faded part without a step.
    const V y = softenedCurve(x, curveAt(curve, x), 0.25f, 6553.6f, (100.f - Qpro / kb) / 80.f, 0.5f, 0.7f);
    // The substitute divisor prevents NaN from 0 / 0; Qpro is 0 in such a lane and makes the
    // product 0.
    return Qpro * (y / lanes::select(x == 0.f, splat<V>(0.001f), x));
}

// Undoes forwardGroup, where Q = Wh j and J = 100 j²: Q = 0.8 Wh gives 64.
template<typename V>
KX_LANES_INLINE V lightnessOfBrightness(const AppearanceAdjustments& p, V Q)
{
    const V r = 10.f * Q / p.Wh;
    return r * r;
}

// Q' from the brightness table; divisor is Q' with 0 taken as 0.0001.
template<typename V>
KX_LANES_INLINE V brightnessByTable(const AppearanceAdjustments& p, V Q, V& divisor)
{
    // coefQ is 32767 / Wh, so Q = Wh reads entry 32767, the last one; the division brings the
    // entry back to the Q scale.
    const V Qpro = p.curveQ->lookupEachLane(p.coefQ * Q) / p.coefQ;
    divisor = lanes::select(Qpro == 0.f, splat<V>(0.0001f), Qpro);
    return Qpro;
}

// Works on M / 100 and returns M on its own scale. It reads nothing of out, so it does not matter
// which correlates have already changed.
template<typename V>
KX_LANES_INLINE V colourfulnessOf(const AdjustmentConstants& k, const Correlates<V>& in)
{
    const AppearanceAdjustments& p = *k.p;
    const V Mp = in.M / 100.f;
    return skinProtect(in.J, in.h, strength(p.colourfulness, Mp, 2.5f), Mp, splat<V>(k.colourfulLimit),
                       splat<V>(k.colourfulWidth), 0, p.rstComplement, 100.f, in.M);
}

// J, s and Qpro come as arguments because the algorithms differ: "JC" passes the input's s, the
// combined one the s it has just adjusted. The hue is the input's in both.
template<typename V>
KX_LANES_INLINE V chromaOf(const AdjustmentConstants& k, const Correlates<V>& in, V J, V s, V Qpro)
{
    const AppearanceAdjustments& p = *k.p;
    const V Cp = s * s * Qpro / 1000000.f;
    return skinProtect(J, in.h, strength(p.chroma, Cp, 1.8f), Cp, splat<V>(55.f), splat<V>(30.f), 1,
                       p.rstComplement, 100.f, 100.f * Cp);
}

// The saturation slider on Sp = s / 100, s the current saturation.
template<typename V>
KX_LANES_INLINE V saturationOf(const AdjustmentConstants& k, const Correlates<V>& in, V J, V s)
{
    const AppearanceAdjustments& p = *k.p;
    const V Sp = s / 100.f;
    // The colourfulness limits 100 coe and 80 coe become saturation limits through s = 100 √(M /
    // Q), using the input's Q even when out.Q has already changed.
    return skinProtect(J, in.h, strength(p.saturation, Sp, 1.5f), Sp, 100.f * rootOrZero(k.saturationLimit / in.Q),
                       100.f * rootOrZero(k.saturationWidth / in.Q), 0, p.rstComplement, 100.f, s);
}

// in must be a separate object from out, because hue and limits are read from in after out has
// been partly written.
template<typename V>
KX_LANES_INLINE void applySliders(const AdjustmentConstants& k, const Correlates<V>& in, Correlates<V>& out)
{
    const AppearanceAdjustments& p = *k.p;
    const LUTf& curveJ = *p.curveJ;
    switch (p.algorithm) {
    case 0:
        out.J = curveJ.lookupEachLane(327.68f * in.J);
        out.Q = p.qproFactor * rootOrZero(out.J);
        out.C = chromaOf(k, in, out.J, in.s, out.Q);
        break;
    case 1:
        out.J = curveJ.lookupEachLane(327.68f * in.J);
        // Needs the new J; C below in turn needs both the new s and the new Q.
        out.s = saturationOf(k, in, out.J, in.s);
        out.Q = p.qproFactor * rootOrZero(out.J);
        out.C = out.s * out.s * out.Q / 10000.f;
        break;
    case 2: {
        V divisor;
        out.Q = brightnessByTable(p, in.Q, divisor);
        out.M = colourfulnessOf(k, in);
        out.C = out.M / p.coe;
        out.s = 100.f * rootOrZero(out.M / divisor);
        // J follows from the new Q alone; curveJ is not looked up in this algorithm.
        out.J = lightnessOfBrightness(p, out.Q);
        break;
    }
    default: {
        V divisor;
        out.Q = brightnessByTable(p, in.Q, divisor);
        out.M = colourfulnessOf(k, in);
        out.C = out.M / p.coe;
        out.s = 100.f * rootOrZero(out.M / divisor);
        const V j = lightnessOfBrightness(p, out.Q);
        // Lanes above 99.9 share one table entry. The lookup runs for them too, and its result is
        // dropped.
        out.J = lanes::select(j > 99.9f, splat<V>(k.jAtTop), curveJ.lookupEachLane(327.68f * j));
        // From here earlier results become inputs: the saturation slider rewrites the s that
        // colourfulness gave, Q is rebuilt from J, and chroma uses both. Reordering these lines
        // changes the result.
        out.s = saturationOf(k, in, out.J, out.s);
        out.Q = p.qproFactor * rootOrZero(out.J);
        out.C = chromaOf(k, in, out.J, out.s, out.Q);
        const V h = in.h + p.hueRotation;
        // A hue of 20 turned by −30 is −10 and becomes 350. The chroma curve later reads this
        // rotated hue, while the sliders above used the input's.
        out.h = lanes::select(h < 0.f, h + 360.f, h);
        break;
    }
    }
}

template<typename V>
KX_LANES_INLINE void applyLightnessCurves(const AdjustmentConstants& k, Correlates<V>& out)
{
    const AppearanceAdjustments& p = *k.p;
    // With mode1 at 0 the second curve takes the smaller fall shares, whether or not a first curve
    // exists.
    const bool curve1Lightness = p.mode1 == 0;
    if (p.curve1) {
        if (p.mode1 == 0) {
            const V x = 327.68f * out.J;
            const V y = softenedCurve(x, curveAt(k.curve1, x), 0.3f, 8192.f, (100.f - out.J) / 75.f, 0.8f, 0.9f);
            // NaN also ends at the floor of 1, as it does with std::max in the plain form.
            out.J = atLeast(1.f, y / 327.68f);
        } else if (p.mode1 == 1) {
            out.Q = brightnessThroughCurve(k, k.curve1, out.Q);
            out.J = atLeast(1.f, lightnessOfBrightness(p, out.Q));
        }
    }
    if (p.curve2) {
        if (p.mode2 == 0) {
            const V x = 327.68f * out.J;
            const V y = softenedCurve(x, curveAt(k.curve2, x), 0.3f, 8192.f, (100.f - out.J) / 75.f,
                                      curve1Lightness ? 0.4f : 0.8f, curve1Lightness ? 0.5f : 0.9f);
            out.J = atLeast(1.f, y / 327.68f);
        } else if (p.mode2 == 1) {
            out.Q = brightnessThroughCurve(k, k.curve2, out.Q);
            V j;
            if (curve1Lightness) {
                // J is next taken from Q, which a lightness-mode first curve did not touch, so a
                // twentieth of that curve's change at 2Q is added: Q = 200 with u = 600 gives (400
                // + 10) / 2 = 205. With no first curve u equals q2 and Q keeps its value.
                const V q2 = 2.f * out.Q;
                const V u = p.curve1 ? curveAt(k.curve1, q2) : q2;
                out.Q = (q2 + 0.05f * (u - q2)) * 0.5f;
                // J relative to the white: Q equal to whiteQ gives 100.
                j = 100.f * out.Q * out.Q / k.whiteQSquared;
            } else {
                j = lightnessOfBrightness(p, out.Q);
            }
            out.J = atLeast(1.f, j);
        }
    }
}

template<typename V>
KX_LANES_INLINE void applyChromaCurve(const AdjustmentConstants& k, Correlates<V>& out)
{
    const AppearanceAdjustments& p = *k.p;
    // Without a third curve k.curve3 has no table to read, so nothing below may run.
    if (!p.curve3) {
        return;
    }
    const float sk = p.rstComplement;
    const float scale = k.curveScale;
    switch (p.mode3) {
    case 0: {
        // C = 50 reads the curve at 20480, and skinProtect returns the result on the C scale
        // through 1 / 409.6.
        const V x = scale * out.C;
        out.C = skinProtect(out.J, out.h, curveAt(k.curve3, x), x, splat<V>(55.f), splat<V>(30.f), 1, sk,
                            k.curveOutputScale, out.C);
        break;
    }
    case 1: {
        const V x = scale * out.s;
        // Takes 60 % of the curve's change: x = 20000 with a curve value of 30000 gives 26000.
        const V y = x + 0.6f * (curveAt(k.curve3, x) - x);
        // The limits read out.Q, so this must come before the next line, which replaces Q.
        out.s = skinProtect(out.J, out.h, y, x, 100.f * rootOrZero(k.saturationLimit / out.Q),
                            100.f * rootOrZero(k.saturationWidth / out.Q), 0, sk, k.curveOutputScale, out.s);
        out.Q = k.chromaQFactor * rootOrZero(out.J / 100.f);
        out.C = out.s * out.s * out.Q / 10000.f;
        break;
    }
    case 2: {
        const V x = scale * out.M;
        out.M = skinProtect(out.J, out.h, curveAt(k.curve3, x), x, splat<V>(k.colourfulLimit),
                            splat<V>(k.colourfulWidth), 0, sk, k.curveOutputScale, out.M);
        // Keeps the relation M = C × coe that forwardGroup set up; s and Q are left as they were.
        out.C = out.M / p.coe;
        break;
    }
    default:
        break;
    }
}

template<typename V>
KX_LANES_INLINE Correlates<V> loadCorrelates(const float* const r[6], int x)
{
    // The brace list relies on the row order J, C, h, Q, M, s being the order of the struct's
    // fields; storeCorrelates writes the same order.
    return {lanes::loadUnaligned<V>(r[0] + x), lanes::loadUnaligned<V>(r[1] + x), lanes::loadUnaligned<V>(r[2] + x),
            lanes::loadUnaligned<V>(r[3] + x), lanes::loadUnaligned<V>(r[4] + x), lanes::loadUnaligned<V>(r[5] + x)};
}

template<typename V>
KX_LANES_INLINE void storeCorrelates(float* const r[6], int x, const Correlates<V>& c)
{
    lanes::storeUnaligned(r[0] + x, c.J);
    lanes::storeUnaligned(r[1] + x, c.C);
    lanes::storeUnaligned(r[2] + x, c.h);
    lanes::storeUnaligned(r[3] + x, c.Q);
    lanes::storeUnaligned(r[4] + x, c.M);
    lanes::storeUnaligned(r[5] + x, c.s);
}

template<typename V>
KX_LANES_INLINE int adjustmentGroups(const AppearanceAdjustments& p, const float* const in[6], int count,
                                     float* const out[6])
{
    constexpr int n = lanes::laneCount<V>;
    const AdjustmentConstants k = adjustmentConstants(p);
    int x = 0;
    for (; x + n <= count; x += n) {
        const Correlates<V> c = loadCorrelates<V>(in, x);
        // o starts as a copy because an algorithm may rewrite only some of the correlates: "JC"
        // leaves h, M and s as loaded. c stays unchanged as the input the sliders refer back to.
        Correlates<V> o = c;
        applySliders(k, c, o);
        applyLightnessCurves(k, o);
        applyChromaCurve(k, o);
        storeCorrelates(out, x, o);
    }
    return x;
}

// Inverse transform, Lab and gamut --------------------------------------------

template<typename V>
struct InverseConstants {
    TransformTerms<V> terms;
    V toWhite[3][3];
};

template<typename V>
KX_LANES_INLINE InverseConstants<V> inverseConstants(const AppearanceViewing& v)
{
    using namespace AppearanceModel::transforms;
    InverseConstants<V> k;
    // c and z are only read through inverseCz; 1 stands in for both.
    k.terms = splatTerms<V>(
        termsOf(v.Aw, v.FL, v.Xw, v.Yw, v.Zw, 1.f, v.F, v.chromaTerm, v.Nbb, v.Ncb, 1.f, v.D, v.inverseCz));
    // Divides X and Z by the D50 white and leaves Y alone, so that a colour with the white's
    // proportions gets three equal values.
    const float toWhite[3][3] = {
        {1.f / ColorMath::d50WhiteX, 0.f, 0.f}, {0.f, 1.f, 0.f}, {0.f, 0.f, 1.f / ColorMath::d50WhiteZ}};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            k.toWhite[i][j] = splat<V>(toWhite[i][j]);
        }
    }
    return k;
}

// LUTf's 4-lane lookup, lane by lane: clamped to the table at both ends,
// the last segment interpolated.
template<typename V>
KX_LANES_INLINE V tableLookup(const LUTf& t, V x)
{
    const V zero = splat<V>(0.f);
    const V top = splat<V>(t.maxIndexLanes[0]);
    const V last = splat<V>(t.lastIndexLanes[0]);
    // The index and the position are clamped separately. hi reads entry i + 1, so the bound on the
    // index must lie at least one below the last entry.
    const lanes::MaskOf<V> i = lanes::truncated(lanes::larger(zero, lanes::smaller(x, top)));
    const V f = lanes::larger(zero, lanes::smaller(x, last)) - lanes::floatsOf(i);
    const V lo = lanes::gather(t.data, i);
    const V hi = lanes::gather(t.data + 1, i);
    return lo + f * (hi - lo);
}

template<typename V>
KX_LANES_INLINE lanes::MaskOf<V> inTableRange(V v)
{
    // NaN fails these tests and so goes to the path that works one value at a time.
    return (v >= 0.f) & (v <= 65535.f);
}

// ColorMath::labRowFromRgbRow over the lanes: each group of four takes the
// tables only when all its twelve values lie in range, else the three cases
// one value at a time.
template<typename V>
KX_LANES_INLINE void labOfWhiteNormalised(V x, V y, V z, V& L, V& a, V& b)
{
    constexpr int n = lanes::laneCount<V>;
    // Looked up for the whole group first; groups of four that fail the range test are overwritten
    // below.
    V fx = tableLookup(ColorMath::cubeRootTable, x);
    V fy = tableLookup(ColorMath::cubeRootTable, y);
    V fz = tableLookup(ColorMath::cubeRootTable, z);
    L = tableLookup(ColorMath::lightnessTable, y);
    alignas(64) std::int32_t inside[n];
    storeMask<V>(inside, inTableRange(x) & inTableRange(y) & inTableRange(z));
    bool all = true;
    for (int i = 0; i < n; ++i) {
        all = all && inside[i] != 0;
    }
    if (!all) {
        alignas(64) float xs[n], ys[n], zs[n], fxs[n], fys[n], fzs[n], ls[n];
        lanes::storeUnaligned(xs, x);
        lanes::storeUnaligned(ys, y);
        lanes::storeUnaligned(zs, z);
        lanes::storeUnaligned(fxs, fx);
        lanes::storeUnaligned(fys, fy);
        lanes::storeUnaligned(fzs, fz);
        lanes::storeUnaligned(ls, L);
        // Steps by four at either width, so a 16-lane group makes the same choices as four 4-lane
        // ones and gives the same bits. If lane 5 alone is out of range, lanes 4 to 7 are
        // recomputed and the other twelve keep their table values.
        for (int g = 0; g < n; g += 4) {
            if (inside[g] && inside[g + 1] && inside[g + 2] && inside[g + 3]) {
                continue;
            }
            for (int i = g; i < g + 4; ++i) {
                fxs[i] = ColorMath::cieFScaled(xs[i]);
                fys[i] = ColorMath::cieFScaled(ys[i]);
                fzs[i] = ColorMath::cieFScaled(zs[i]);
                ls[i] = ColorMath::lightnessFromY(ys[i]);
            }
        }
        fx = lanes::loadUnaligned<V>(fxs);
        fy = lanes::loadUnaligned<V>(fys);
        fz = lanes::loadUnaligned<V>(fzs);
        L = lanes::loadUnaligned<V>(ls);
    }
    // Equal f values, which a neutral colour has, give a = b = 0.
    a = 500.f * (fx - fy);
    b = 200.f * (fy - fz);
}

// The first pass of the gamut fit (ColorMath::fitLchIntoGamutF through
// fitIntoGamut): the fitted L, a and b, and the lanes that pass settles.
// The others need the full fit.
template<typename V>
KX_LANES_INLINE lanes::MaskOf<V> fitFirstPass(const AppearanceGamut& gamut, const V (&m)[3][3], V& L, V& a, V& b)
{
    using namespace ColorMath;
    typedef lanes::MaskOf<V> M;
    const V lStar = L / kLab;
    const V chroma = lanes::root(a * a + b * b) / kLab;
    // At zero chroma the divisions below would be 0 / 0, so sine and cosine are set to 0 and 1.
    // The colour stays neutral, since both are multiplied by the chroma later.
    const M chromatic = chroma != 0.f;
    const V sinH = lanes::select(chromatic, b / (chroma * kLab), splat<V>(0.f));
    const V cosH = lanes::select(chromatic, a / (chroma * kLab), splat<V>(1.f));
    // Inputs the fit's guards would change go to the full fit.
    const M plain = finite(sinH) & finite(cosH) & finite(chroma) & (lanes::absolute(lStar) <= kFitLightnessLimit);

    // Goes from lightness and chroma back to XYZ, so that the channels can be tested in the
    // working space.
    const V fy = oneOver116 * lStar + sixteenOver116;
    const V fx = chroma * cosH * oneOver500 + fy;
    const V fz = fy - chroma * sinH * oneOver200;
    const V x = inverseF(fx) * 65535.f * d50WhiteX;
    const V z = inverseF(fz) * 65535.f * d50WhiteZ;
    const V y = lanes::select(lStar > lightnessBoundary, fy * fy * fy * 65535.f, lStar * 65535.f / kappaF);
    const V r = m[0][0] * x + m[0][1] * y + m[0][2] * z;
    const V g = m[1][0] * x + m[1][1] * y + m[1][2] * z;
    const V bl = m[2][0] * x + m[2][1] * y + m[2][2] * z;
    // A negative channel puts the colour outside the working space. NaN fails the comparisons too
    // and leaves the lane unsettled.
    M settled = (r >= 0.f) & (g >= 0.f) & (bl >= 0.f);
    if (!gamut.highlight) {
        const V largest = lanes::larger(r, lanes::larger(g, bl));
        const V smallest = lanes::smaller(r, lanes::smaller(g, bl));
        // Without highlight, a colour is unsettled when one channel passes 65535 and another does
        // not: (70000, 40000, 30000) needs the full fit, (70000, 66000, 68000) does not.
        settled = settled & ~((largest > 65535.f) & (smallest <= 65535.f));
    }
    // Rebuilt from L*, chroma and hue rather than kept, so a settled lane carries the rounding of
    // that round trip. In unsettled lanes these values are placeholders that the caller must
    // replace.
    L = kLab * lStar;
    a = kLab * chroma * cosH;
    b = kLab * chroma * sinH;
    return plain & settled;
}

template<typename V>
KX_LANES_INLINE void labGroup(const InverseConstants<V>& k, const V (&toWorking)[3][3], const AppearanceGamut& gamut,
                              const float* J, const float* C, const float* h, float* Lp, float* ap, float* bp, int x)
{
    constexpr int n = lanes::laneCount<V>;
    V X, Y, Z;
    AppearanceModel::transforms::inverse(X, Y, Z, lanes::loadUnaligned<V>(J + x), lanes::loadUnaligned<V>(C + x),
                                         lanes::loadUnaligned<V>(h + x), k.terms);
    X = X * kModelScale;
    Y = Y * kModelScale;
    Z = Z * kModelScale;
    const V xn = k.toWhite[0][0] * X + k.toWhite[0][1] * Y + k.toWhite[0][2] * Z;
    const V yn = k.toWhite[1][0] * X + k.toWhite[1][1] * Y + k.toWhite[1][2] * Z;
    const V zn = k.toWhite[2][0] * X + k.toWhite[2][1] * Y + k.toWhite[2][2] * Z;
    V L, a, b;
    labOfWhiteNormalised(xn, yn, zn, L, a, b);

    if (gamut.fit) {
        // The first pass overwrites its arguments, and unsettled lanes must start the full fit
        // from the untouched L, a and b, so it is given copies.
        V fl = L, fa = a, fb = b;
        alignas(64) std::int32_t settled[n];
        storeMask<V>(settled, fitFirstPass(gamut, toWorking, fl, fa, fb));
        bool all = true;
        for (int i = 0; i < n; ++i) {
            all = all && settled[i] != 0;
        }
        if (!all) {
            alignas(64) float ls[n], as[n], bs[n];
            lanes::storeUnaligned(ls, L);
            lanes::storeUnaligned(as, a);
            lanes::storeUnaligned(bs, b);
            alignas(64) float fls[n], fas[n], fbs[n];
            lanes::storeUnaligned(fls, fl);
            lanes::storeUnaligned(fas, fa);
            lanes::storeUnaligned(fbs, fb);
            for (int i = 0; i < n; ++i) {
                if (!settled[i]) {
                    // Works in place on the stored originals. Settled lanes are skipped, so their
                    // first-pass values survive.
                    fitIntoGamut(gamut, ls[i], as[i], bs[i]);
                    fls[i] = ls[i];
                    fas[i] = as[i];
                    fbs[i] = bs[i];
                }
            }
            fl = lanes::loadUnaligned<V>(fls);
            fa = lanes::loadUnaligned<V>(fas);
            fb = lanes::loadUnaligned<V>(fbs);
        }
        L = fl;
        a = fa;
        b = fb;
    }
    const V zero = splat<V>(0.f);
    // The three values are tested separately: a NaN in a is stored as 0 while finite L and b of
    // the same pixel stay.
    lanes::storeUnaligned(Lp + x, lanes::select(finite(L), L, zero));
    lanes::storeUnaligned(ap + x, lanes::select(finite(a), a, zero));
    lanes::storeUnaligned(bp + x, lanes::select(finite(b), b, zero));
}

template<typename V>
KX_LANES_INLINE int labGroups(const AppearanceViewing& v, const AppearanceGamut& gamut, const float* J,
                              const float* C, const float* h, int count, float* L, float* a, float* b)
{
    constexpr int n = lanes::laneCount<V>;
    const InverseConstants<V> k = inverseConstants<V>(v);
    V toWorking[3][3];
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            // Spread here rather than in labGroup, so that it happens once per row.
            toWorking[i][j] = splat<V>(gamut.xyzToWorking[i][j]);
        }
    }
    int x = 0;
    for (; x + n <= count; x += n) {
        labGroup(k, toWorking, gamut, J, C, h, L, a, b, x);
    }
    return x;
}

#if KX_LANES_AVX2
// Compiled for AVX2 with the templates inlined into it, so it may be called only after useAvx2 has
// returned true. The same holds for the two wrappers below.
KX_AVX2 int correlatesAvx2(const AppearanceScene& s, const float* L, const float* a, const float* b, int count,
                           float* const out[6])
{
    return correlatesGroups<vfloat16>(s, L, a, b, count, out);
}

KX_AVX2 int adjustmentsAvx2(const AppearanceAdjustments& p, const float* const in[6], int count,
                            float* const out[6])
{
    return adjustmentGroups<vfloat16>(p, in, count, out);
}

KX_AVX2 int labAvx2(const AppearanceViewing& v, const AppearanceGamut& gamut, const float* J, const float* C,
                    const float* h, int count, float* L, float* a, float* b)
{
    return labGroups<vfloat16>(v, gamut, J, C, h, count, L, a, b);
}
#endif

bool useAvx2(LaneWidth width)
{
#if KX_LANES_AVX2
    // Asking for the width is not enough: the processor is checked as well, because AVX2
    // instructions fault where they are not supported. Otherwise the callers fall back to 4 lanes.
    return width == LaneWidth::Avx2 && avx2Available();
#else
    (void)width;
    return false;
#endif
}

} // namespace

int appearanceLaneGroup(LaneWidth width)
{
    // These sizes must equal the lane counts of vfloat16 and vfloat, which the group loops step
    // by.
    return useAvx2(width) ? 16 : 4;
}

// Returns the number of pixels done, a multiple of the group size: 37 pixels give 32 with 16 lanes
// and 36 with 4. Output past that number is not written.
int correlatesLaneGroups(const AppearanceScene& scene, const float* L, const float* a, const float* b, int count,
                         float* const out[6], LaneWidth width)
{
#if KX_LANES_AVX2
    if (useAvx2(width)) {
        return correlatesAvx2(scene, L, a, b, count, out);
    }
#endif
    (void)width;
    return correlatesGroups<vfloat>(scene, L, a, b, count, out);
}

// The inner functions take count before out, the reverse of this signature.
int adjustmentLaneGroups(const AppearanceAdjustments& adjustments, const float* const in[6], float* const out[6],
                         int count, LaneWidth width)
{
#if KX_LANES_AVX2
    if (useAvx2(width)) {
        return adjustmentsAvx2(adjustments, in, count, out);
    }
#endif
    (void)width;
    return adjustmentGroups<vfloat>(adjustments, in, count, out);
}

// gamut.xyzToWorking is read on every call; gamut.fit decides only whether the fit is applied.
int labLaneGroups(const AppearanceViewing& viewing, const AppearanceGamut& gamut, const float* J, const float* C,
                  const float* h, int count, float* L, float* a, float* b, LaneWidth width)
{
#if KX_LANES_AVX2
    if (useAvx2(width)) {
        return labAvx2(viewing, gamut, J, C, h, count, L, a, b);
    }
#endif
    (void)width;
    return labGroups<vfloat>(viewing, gamut, J, C, h, count, L, a, b);
}

} // namespace appearance_detail
} // namespace kxengine
