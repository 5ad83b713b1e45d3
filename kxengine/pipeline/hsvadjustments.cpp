// HSV adjustments per pixel and per tile; see hsvadjustments.h. The 4-lane
// form repeats the scalar operations lane by lane (the same max, selects in
// place of branches) so both give the same floats.
#include "kxengine/pipeline/hsvadjustments.h"

#include "kxengine/colour/hslhsvconversions.h"
#include "kxengine/core/vfloat.h"
#include "kxengine/params/hsvcurvessettings.h"
#include "kxengine/pipeline/rgbstagelookup.h"

namespace kxengine {

namespace {

// Takes each pixel from RGB to HSV, applies the slider to saturation, then the hue, saturation and
// value curves, and goes back to RGB. The order matters: the later curves are read at the hue the
// first one has already shifted, and the value curve is weighted by the final saturation.
// hsvAdjustmentFor prepares the slider factor and curves once, and adjustHsvTile runs the
// four-lane form when there are no curves, else the scalar one. The pull toward grey is a separate
// step that shares only the tile loop.
constexpr int kCurvePoints = 1000;
constexpr float kTop = 65535.f;
// Serves two scales: a channel spread in engine units below which a pixel counts as grey, and the
// dead zone around a neutral curve offset.
constexpr float kGrey = 1e-5f;

// a > b ? a : b, as vmaxf takes it (so signed zeros come out alike).
inline float larger(float a, float b) { return a > b ? a : b; }
inline float smaller(float a, float b) { return a < b ? a : b; }
// Infinity minus itself and NaN minus itself are both NaN, which compares unequal to 0.
inline bool isFinite(float x) { return x - x == 0.f; }

inline float fourth(float t)
{
    const float t2 = t * t;
    return t2 * t2;
}

inline vfloat fourth(vfloat t)
{
    const vfloat t2 = t * t;
    return t2 * t2;
}

// The saturation slider on an HSV saturation.
inline float sliderSaturation(float s, float k)
{
    if (k <= 0.f) {
        return s * (1.f + k);
    }
    // Up to 1 the saturation moves toward 1 - (1 - s)^4: s 0.5 with k 0.5 gives 0.5 + (0.9375 -
    // 0.5) * 0.5 = 0.71875. Above 1, which a negative channel causes, it moves back toward 1: 1.2
    // becomes 1.1.
    const float moved = s > 1.f ? s + (1.f - s) * k : s + (1.f - fourth(1.f - s) - s) * k;
    return moved > 0.f ? moved : 0.f;
}

inline vfloat sliderSaturation(vfloat s, float k)
{
    const vfloat one = F2V(1.f);
    const vfloat vk = F2V(k);
    if (k <= 0.f) {
        return s * (one + vk);
    }
    // Both arms are computed for all lanes; k is the same for the four, so its sign could be an
    // ordinary branch above.
    const vfloat moved = vself(s > one, s + (one - s) * vk, s + (one - fourth(one - s) - s) * vk);
    return vmaxf(moved, F2V(0.f));
}

inline float wrapHue(float h)
{
    // Corrects by one turn at most: 0.9 shifted by 0.3 gives 1.2 and wraps to 0.2. Exactly 1 is
    // left as 1.
    return h > 1.f ? h - 1.f : (h < 0.f ? h + 1.f : h);
}

inline float curveValue(const FlatCurve& curve, float h)
{
    return static_cast<float>(curve.valueAt(h));
}

// V′ (engine units) from the value curve's offset v at V and s.
inline float valueFromCurve(float v, float V, float s)
{
    V = V > 0.f ? V : 0.f;
    if (s <= 1.f) {
        // Fades the offset out toward grey, so s 0 is not moved at all, while s 0.5 takes 0.9375
        // of it.
        v *= 1.f - fourth(1.f - s);
    }
    if (v > kGrey) {
        // p needs the offset before it is damped for dark values. With v 0.2 and V 0.5, p is 0.4,
        // v becomes 0.2 * 0.75 = 0.15 and the result is 0.55; V 0 and V 1 stay where they are.
        const float p = (1.f - v) * V;
        if (V <= 1.f) {
            v *= 1.f - (1.f - V) * (1.f - V);
        }
        return v + p < 0.f ? 0.f : (v + p) * kTop;
    }
    if (v < -kGrey) {
        return V * (v + 1.f) * kTop;
    }
    return V * kTop;
}

} // namespace

HsvAdjustment hsvAdjustmentFor(int saturationSlider, const HsvCurvesSettings& curves)
{
    HsvAdjustment adjustment;
    // Set even when the curve group is disabled, since the slider does not belong to it.
    adjustment.k = static_cast<float>(saturationSlider) / 100.f;
    if (curves.Enabled) {
        adjustment.hueCurve = hueCurveFromList(curves.HueCurve, kCurvePoints);
        adjustment.saturationCurve = hueCurveFromList(curves.SaturationCurve, kCurvePoints);
        adjustment.valueCurve = hueCurveFromList(curves.ValueCurve, kCurvePoints);
    }
    return adjustment;
}

void adjustHsvPixel(const HsvAdjustment& adjustment, float& r, float& g, float& b)
{
    if (!isFinite(r) || !isFinite(g) || !isFinite(b)) {
        return;
    }
    const float mx = larger(larger(r, g), b);
    const float mn = smaller(smaller(r, g), b);
    const float d = mx - mn;
    const float V = mx / kTop;
    float h = 0.f;
    float s = 0.f;
    if (d >= kGrey) {
        // The spread is not 0 here, so another channel is negative and d / mx would divide by
        // zero.
        if (mx == 0.f) {
            return;
        }
        s = d / mx;
        // Red is tested first, then green, which settles ties; the lane form nests its selects the
        // same way. Adding 6 keeps the hue from going negative: 100, 0, 50 gives -0.5 + 6 = 5.5, a
        // hue of about 0.917.
        if (r == mx) {
            h = (g - b) / d;
            if (g < b) {
                h += 6.f;
            }
        } else if (g == mx) {
            h = (b - r) / d + 2.f;
        } else {
            h = (r - g) / d + 4.f;
        }
        h /= 6.f;
        s = sliderSaturation(s, adjustment.k);
    }
    if (adjustment.hueCurve) {
        // A curve value of 0.75 turns the hue by half a circle. Greys enter with hue 0 and are
        // shifted too, which decides where the next curves are read.
        h = wrapHue(h + (curveValue(*adjustment.hueCurve, h) - 0.5f) * 2.f);
    }
    if (adjustment.saturationCurve) {
        const float v = (curveValue(*adjustment.saturationCurve, h) - 0.5f) * 2.f;
        if (v > kGrey) {
            // With s 0.5 and v 0.4 this gives 0.6 * 0.5 + 0.4 * 0.75 = 0.6; s 0 and s 1 stay put.
            const float w = s > 1.f ? v : v * (1.f - (1.f - s) * (1.f - s));
            const float moved = (1.f - v) * s + w;
            s = moved > 0.f ? moved : 0.f;
        } else if (v < -kGrey) {
            s *= v + 1.f;
        }
    }
    // The value offset is not doubled as the other two are. Without a curve V * kTop is used
    // rather than mx, because the lane form rounds through the same division and product.
    const float value = adjustment.valueCurve
                            ? valueFromCurve(curveValue(*adjustment.valueCurve, h) - 0.5f, V, s)
                            : V * kTop;
    ColorMath::rgbUnitFromHsv(h, s, value, r, g, b);
}

namespace {

// Four pixels with the slider alone.
void adjustHsvLanes(float k, vfloat& vr, vfloat& vg, vfloat& vb)
{
    const vfloat zero = F2V(0.f);
    const vfloat one = F2V(1.f);
    const vmask finite = ((vr - vr) == zero) & ((vg - vg) == zero) & ((vb - vb) == zero);
    // Other lanes compute on zeros and are put back at the end.
    const vfloat r = vself(finite, vr, zero);
    const vfloat g = vself(finite, vg, zero);
    const vfloat b = vself(finite, vb, zero);

    const vfloat mx = vmaxf(vmaxf(r, g), b);
    const vfloat mn = vminf(vminf(r, g), b);
    const vfloat d = mx - mn;
    const vfloat V = mx / F2V(kTop);
    const vmask coloured = d >= F2V(kGrey);
    // These lanes get their input back, matching the two early returns of adjustHsvPixel.
    const vmask keep = ~finite | (coloured & (mx == zero));
    // Safe divisors for the lanes whose quotients are not used.
    const vfloat dd = vself(coloured, d, one);
    const vfloat mm = vself(mx == zero, one, mx);

    const vfloat hr = vself(g < b, (g - b) / dd + F2V(6.f), (g - b) / dd);
    const vfloat hg = (b - r) / dd + F2V(2.f);
    const vfloat hb = (r - g) / dd + F2V(4.f);
    const vfloat sixths = vself(r == mx, hr, vself(g == mx, hg, hb));
    const vfloat h = vself(coloured, sixths / F2V(6.f), zero);
    const vfloat s = vself(coloured, sliderSaturation(d / mm, k), zero);

    const vfloat value = V * F2V(kTop);
    const vfloat h6 = h * F2V(6.f);
    const vint i = vtruncatef(h6);
    const vfloat f = h6 - vconvertf(i);
    const vfloat p = value * (one - s);
    const vfloat q = value * (one - f * s);
    const vfloat t = value * (one - s * (one - f));
    // Sector 0 has no mask and takes the last choice of each select. A hue that rounds up to 6
    // lands there too, with f 0, which is the same red.
    const vmask i1 = i == I2V(1);
    const vmask i2 = i == I2V(2);
    const vmask i3 = i == I2V(3);
    const vmask i4 = i == I2V(4);
    const vmask i5 = i == I2V(5);
    // For h6 1.25 the sector is 1 and f is 0.25: red is value * (1 - 0.25 * s), green is value and
    // blue is p.
    const vfloat outR = vself(i1, q, vself(i2 | i3, p, vself(i4, t, value)));
    const vfloat outG = vself(i1 | i2, value, vself(i3, q, vself(i4 | i5, p, t)));
    const vfloat outB = vself(i1, p, vself(i2, t, vself(i3 | i4, value, vself(i5, q, p))));
    vr = vself(keep, vr, outR);
    vg = vself(keep, vg, outG);
    vb = vself(keep, vb, outB);
}

} // namespace

void adjustHsvTile(const HsvAdjustment& adjustment, float* r, float* g, float* b, int width, int height, int stride)
{
    // The curves are read one pixel at a time.
    const bool lanes = !adjustment.hasCurves();
    rgbstage::forEachTilePixel(
        r, g, b, width, height, stride,
        [&](float& rr, float& gg, float& bb) { adjustHsvPixel(adjustment, rr, gg, bb); },
        [&](vfloat& vr, vfloat& vg, vfloat& vb) {
            // Returning false leaves the group unwritten, so its pixels go through the scalar
            // callback.
            if (lanes) {
                adjustHsvLanes(adjustment.k, vr, vg, vb);
            }
            return lanes;
        });
}

void pullZeroChannelTowardGrey(float& r, float& g, float& b)
{
    if ((r == 0.f || g == 0.f) && r >= 0.f && g >= 0.f && b >= 0.f) {
        float h, s, v;
        ColorMath::hsvFromRgb(r, g, b, h, s, v);
        // With a zero channel and none negative, a pixel that is not black has saturation 1, so
        // the zero rises to about 1 % of the largest channel: 0, 100, 50 gets a red near 1.
        ColorMath::rgbFromHsv(h, s * 0.99f, v, r, g, b);
    }
}

void pullZeroChannelsTowardGreyTile(float* r, float* g, float* b, int width, int height, int stride)
{
    const vfloat zero = F2V(0.f);
    // The group test does not look at negative channels; a group with a zero is handed to the
    // scalar function, which decides pixel by pixel.
    rgbstage::forEachTilePixel(
        r, g, b, width, height, stride, [](float& rr, float& gg, float& bb) { pullZeroChannelTowardGrey(rr, gg, bb); },
        // Groups without a zero red or green pass untouched.
        [&](vfloat& vr, vfloat& vg, vfloat&) { return !vanyTrue((vr == zero) | (vg == zero)); });
}

} // namespace kxengine
