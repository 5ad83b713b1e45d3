// Colour toning of the RGB stage's tiles and whole-picture buffer; see
// colortoningstep.h. The per-pixel toning formulas of the slider, two-colour
// and colour-curve methods are the ImageOps members (rgbstagetoning.cpp);
// the RGB method is computed here.
#include "kxengine/pipeline/colortoningstep.h"

#include <cstddef>
#include <string>

#include "kxengine/colour/colortableset.h"
#include "kxengine/colour/hslhsvconversions.h"
#include "kxengine/colour/matrixconversions.h"
#include "kxengine/core/fastmath.h"
#include "kxengine/core/imagefloat.h"
#include "kxengine/curves/colorgradientcurve.h"
#include "kxengine/curves/lookupcurves.h"
#include "kxengine/ops/imageops.h"
#include "kxengine/params/colortoningsettings.h"
#include "kxengine/pipeline/rgbstagelookup.h"

namespace kxengine {

using rgbstage::clampToRange;
using rgbstage::inRange;

namespace {

// Full scale of the engine's channel values. Lightness is a fraction of it, so the HSL code
// divides by it on the way in and multiplies by it on the way out.
constexpr float kTop = 65535.f;
// Below this spread (engine units) a colour counts as grey.
constexpr float kGreySpread = 0.65535f;

inline float luma(float r, float g, float b)
{
    // The weights add up to 1, so a grey pixel's luma equals its channel value and compares
    // directly with limits in engine units.
    return 0.299f * r + 0.587f * g + 0.114f * b;
}

inline bool allOutOfRange(float r, float g, float b)
{
    return !inRange(r) && !inRange(g) && !inRange(b);
}

// The result scaled back to the input's luminance; a black result keeps its
// values (there is no factor that would bring the luminance back).
inline void keepLuminance(float inLuma, float& r, float& g, float& b)
{
    const float outLuma = luma(r, g, b);
    if (outLuma == 0.f) {
        return;
    }
    // One factor for all three channels keeps their ratios: an input luma of 20000 against a toned
    // 25000 gives 0.8. A factor above 1 can lift a channel past kTop.
    const float k = inLuma / outLuma;
    r *= k;
    g *= k;
    b *= k;
}

// A gradient colour (XYZ) as fractions of its working-space channels, after
// the hue stretch; a black colour gives no tint.
void toningColourFractions(const ToningInputs& in, float position, float out[3])
{
    float x, y, z;
    in.colorCurve->colorAt(position, x, y, z);
    float r, g, b;
    ColorMath::rgbFromXyz(x, y, z, r, g, b, in.xyzToRgb);
    ImageOps::normalizeToningColor(r, g, b);
    const float sum = r + g + b;
    // NaN differs from 0 and so passes the first test. The second catches it, since sum - sum is 0
    // only for a finite sum; infinity or NaN then gives no tint instead of spreading into the
    // pixels.
    if (!(sum != 0.f) || !(sum - sum == 0.f)) {
        out[0] = out[1] = out[2] = 0.f;
        return;
    }
    // The fractions add up to 1, so the gradient colour's brightness drops out: 30000, 15000, 5000
    // become 0.6, 0.3, 0.1.
    out[0] = r / sum;
    out[1] = g / sum;
    out[2] = b / sum;
}

// The HSL colour of hue hc, saturation sigma and lightness l, engine units.
inline void hslColour(float hc, float sigma, float l, float& r, float& g, float& b)
{
    if (sigma == 0.f) {
        r = g = b = kTop * l;
        return;
    }
    // m1 and m2 are the smallest and largest channel, placed evenly around l. With sigma 0.5, l =
    // 0.5 gives 0.25 and 0.75, and l = 0.75 gives 0.625 and 0.875; the second formula keeps m2
    // from passing 1 while sigma is at most 1.
    const float m2 = l <= 0.5f ? l * (1.f + sigma) : l + sigma - l * sigma;
    const float m1 = 2.f * l - m2;
    // Hue is counted in sixths of the circle, with red and blue two sixths either side of green.
    // For hc from 0 to 1 the arguments run from -2 to 8, so channelFromHue is also given values
    // outside 0 to 6.
    r = ColorMath::channelFromHue(m1, m2, 6.f * hc + 2.f) * kTop;
    g = ColorMath::channelFromHue(m1, m2, 6.f * hc) * kTop;
    b = ColorMath::channelFromHue(m1, m2, 6.f * hc - 2.f) * kTop;
}

// HSL saturation from the largest and smallest channel (engine units). A
// pixel whose channels sum to 0 or less has no defined saturation and
// counts as fully saturated.
inline float hslSaturation(float mx, float mn, float l)
{
    const float spread = mx - mn;
    if (spread < kGreySpread) {
        return 0.f;
    }
    // Channels 40000 and 20000 (l about 0.46) give 20000 / 60000 = 0.33. Above l = 0.5 the
    // distance to white is used: 50000 and 40000 give 10000 / 41070 = 0.24. A sum of 131070 or
    // more leaves no positive denominator and also counts as fully saturated.
    const float denominator = l <= 0.5f ? mx + mn : 2.f * kTop - (mx + mn);
    return denominator > 0.f ? spread / denominator : 1.f;
}

inline float opacityAt(const ToningInputs& in, float lambda)
{
    // The curve is indexed from 0 to 500 for lambda from 0 to 1, so lambda 0.5 reads index 250.
    return (*in.opacityCurve)[500.f * lambda];
}

void tonePixelBySliders(const ToningPlan& plan, float& r, float& g, float& b, float reduction, int mode)
{
    const float* s = plan.sliders;
    // The toned values stay apart from r, g and b until the end, because keepLuminance needs the
    // luma of the untoned pixel.
    float tr, tg, tb;
    ImageOps::toneBySliders(r, g, b, tr, tg, tb, s[0], s[1], s[2], s[3], s[4], s[5], s[6], s[7], s[8], reduction,
                            mode, plan.strength);
    if (plan.preserveLuminance) {
        keepLuminance(luma(r, g, b), tr, tg, tb);
    }
    r = tr;
    g = tg;
    b = tb;
}

void tonePixelTwoColors(const ToningPlan& plan, float& r, float& g, float& b, int mode)
{
    const float* sc = plan.shadowColour;
    const float* hc = plan.highlightColour;
    // Luminance preservation is passed on as an argument here, so keepLuminance must not be
    // applied again to the result.
    ImageOps::toneTwoColors(r, g, b, r, g, b, plan.shadowPosition, plan.highlightPosition, sc[0], sc[1], sc[2], hc[0],
                            hc[1], hc[2], plan.shadowSaturation, plan.highlightSaturation, plan.shadowBalance,
                            plan.highlightBalance, 0.4f, mode, plan.preserveLuminance, plan.strength);
}

void tonePixelByColorCurves(const ToningPlan& plan, float& r, float& g, float& b)
{
    if (allOutOfRange(r, g, b)) {
        return;
    }
    const ToningInputs& in = plan.in;
    float tr, tg, tb;
    ImageOps::toneWithColorCurves(r, g, b, tr, tg, tb, 1, plan.colorMethod, plan.singleColor, in.saturationLimit,
                                  in.saturatedOpacity, *in.colorCurve, *in.opacityCurve, *in.table1, *in.table2,
                                  plan.curvePosition1, plan.curvePosition2, in.rgbToXyz, in.xyzToRgb);
    r = tr;
    g = tg;
    b = tb;
}

} // namespace

// Raises strength / 100 to the power 0.4 as exp(0.4 × log), so low settings still act clearly: 100
// gives 1, 50 about 0.76 and 25 about 0.57. At an exponent of -104 or below the result would be
// under the smallest float, hence the plain 0.
float toningStrengthFactor(int strength)
{
    const float t = 0.4f * fastLogf(static_cast<float>(strength) / 100.f);
    // NaN (a negative strength) fails the test as well.
    return t > -104.f ? fastExpf(t) : 0.f;
}

// Works out once whatever does not depend on the pixel. The colour curve is read for its end
// points whatever the method, so in.colorCurve must not be null even for the sliders.
ToningPlan toningPlanFor(const ColorToningSettings& toning, const ToningInputs& in)
{
    ToningPlan plan;
    // This copies pointers, not curves or tables, so what they point to must outlive the plan.
    plan.in = in;
    const std::string& method = toning.Method;
    if (method == "Splitco") {
        plan.method = ToningMethod::sliders;
    } else if (method == "Splitlr") {
        plan.method = ToningMethod::twoColors;
    } else if (method == "Lab" && in.opacityCurveInUse) {
        // Only the first three characters count, and a shorter name simply fails to match. Without
        // an opacity curve in use, this method and \"Lab\" both stay at none, and the pixels are
        // left as they are.
        plan.method = ToningMethod::colorCurves;
    } else if (method.compare(0, 3, "RGB") == 0 && in.opacityCurveInUse) {
        plan.method = ToningMethod::rgb;
    }
    plan.strength = toningStrengthFactor(toning.Strength);
    plan.preserveLuminance = toning.LumaMode;
    // The order must match the argument order of toneBySliders, since tonePixelBySliders passes
    // the array on by index.
    const double sliders[9] = {toning.RedLow,  toning.GreenLow,  toning.BlueLow,  toning.RedMed,   toning.GreenMed,
                               toning.BlueMed, toning.RedHigh, toning.GreenHigh, toning.BlueHigh};
    for (int i = 0; i < 9; ++i) {
        plan.sliders[i] = static_cast<float>(sliders[i] / 100.0);
    }
    plan.shadowSaturation = static_cast<float>(toning.ShadowsColor.BottomLeft) / 100.f;
    plan.highlightSaturation = static_cast<float>(toning.HighlightsColor.BottomLeft) / 100.f;
    // The two balances mirror each other around 1: a setting of 30 gives 1.3 for the shadows and
    // 0.7 for the highlights.
    plan.shadowBalance = 1.f + static_cast<float>(toning.Balance) / 100.f;
    plan.highlightBalance = 1.f - static_cast<float>(toning.Balance) / 100.f;
    plan.shadowPosition = static_cast<float>(in.colorCurve->firstPointX);
    plan.highlightPosition = static_cast<float>(in.colorCurve->lastPointX);
    // This needs the positions set just above. For other methods both colours keep their zeros.
    if (plan.method == ToningMethod::twoColors) {
        toningColourFractions(in, plan.highlightPosition, plan.highlightColour);
        toningColourFractions(in, plan.shadowPosition, plan.shadowColour);
    }
    const std::string& two = toning.TwoColor;
    plan.colorMethod = two == "All" ? 1 : two == "Separ" ? 2 : two == "Two" ? 3 : 0;
    // This is 0 for \"Two\" alone, and toneTile uses it to choose between lanes and single pixels
    // for the colour curves.
    plan.singleColor = two == "Two" ? 0 : 1;
    if (two == "Two") {
        plan.curvePosition1 = plan.shadowPosition;
        plan.curvePosition2 = plan.highlightPosition;
    }
    // This has to come last, as it derives its values from the plan filled in above.
    plan.lanes = toningLaneConstants(plan);
    return plan;
}

namespace {

// What both RGB-method forms read of a pixel: its HSL lightness l, its
// extremes, the encoded lightness λ and the gradient colour's HSL hue and
// saturation there.
struct RgbToningPoint {
    float mx, mn, l, lambda, hue, saturation;
};

RgbToningPoint rgbToningPoint(const ToningInputs& in, float r, float g, float b)
{
    RgbToningPoint p;
    p.mx = r > g ? (r > b ? r : b) : (g > b ? g : b);
    p.mn = r < g ? (r < b ? r : b) : (g < b ? g : b);
    p.l = (p.mx + p.mn) / (2.f * kTop);
    // kTop × l is the midpoint of the extremes in engine units: 40000 and 20000 read the entry for
    // 30000. The encoded value then serves both as gradient position and, through opacityAt, as
    // opacity position.
    p.lambda = ColorMath::srgbEncodeUnitTable[kTop * p.l];
    float cr, cg, cb, lc;
    in.colorCurve->colorAt(p.lambda, cr, cg, cb);
    // The gradient colour's own lightness lc is dropped; the target colour takes the pixel's l
    // instead.
    ColorMath::hslFromRgb(cr, cg, cb, p.hue, p.saturation, lc);
    return p;
}

inline void blendToward(float alpha, float tr, float tg, float tb, float& r, float& g, float& b)
{
    // Alpha 0 leaves the pixel alone and 1 replaces it: 10000 towards 30000 at 0.25 gives 15000.
    // Alpha is not limited here.
    r += (tr - r) * alpha;
    g += (tg - g) * alpha;
    b += (tb - b) * alpha;
}

} // namespace

void toneRgbTilePixel(const ToningPlan& plan, float& r, float& g, float& b)
{
    const ToningInputs& in = plan.in;
    const RgbToningPoint p = rgbToningPoint(in, r, g, b);
    const float sigma = hslSaturation(p.mx, p.mn, p.l);
    // Stays 0 when the curve is not in use, so the blend at the end changes nothing.
    float alpha = 0.f;
    if (in.opacityCurve->isInUse()) {
        // A limit of 0 or below puts every pixel past it.
        const float share = in.saturationLimit > 0.f ? sigma / in.saturationLimit : 1.f;
        // Opacity falls as the pixel's saturation nears the limit. With opacity 0.8, sigma 0.3,
        // limit 0.6 and saturated opacity 0.4, share is 0.5 and alpha 0.8 × 0.7 = 0.56; from the
        // limit on it is 0.32. The cap on share matters because sigma can exceed 1 when the
        // smallest channel is negative.
        alpha = opacityAt(in, p.lambda) * (1.f - (share < 1.f ? share : 1.f) * (1.f - in.saturatedOpacity));
    }
    // Raises the saturation most in dark, dull pixels, so that greys take the tint too: at l =
    // 0.5, sigma 0 becomes 0.35 and 0.2 becomes 0.48. At l = 1 nothing is added.
    const float stretched = sigma + (1.f - sigma) * (1.f - p.l) * 0.7f;
    float tr, tg, tb;
    hslColour(p.hue, stretched, p.l, tr, tg, tb);
    blendToward(alpha, tr, tg, tb, r, g, b);
}

void toneRgbWholePicturePixel(const ToningPlan& plan, float& r, float& g, float& b)
{
    const RgbToningPoint p = rgbToningPoint(plan.in, r, g, b);
    float tr, tg, tb;
    // A grey colour (saturation 0) gives the pixel's grey.
    hslColour(p.hue, p.saturation, p.l, tr, tg, tb);
    // Unlike the tile form, this takes the gradient colour's saturation and has no protection for
    // saturated pixels. Only a quarter of the opacity is applied, so 0.8 on the curve moves the
    // pixel 0.2 of the way.
    blendToward(0.25f * opacityAt(plan.in, p.lambda), tr, tg, tb, r, g, b);
}

void toneTilePixel(const ToningPlan& plan, float& r, float& g, float& b)
{
    switch (plan.method) {
    case ToningMethod::sliders: {
        if (allOutOfRange(r, g, b)) {
            return;
        }
        tonePixelBySliders(plan, r, g, b, 0.3f, 0);
        // Clamping follows toning only; a pixel with all channels out of range returned above with
        // its values intact.
        r = clampToRange(r);
        g = clampToRange(g);
        b = clampToRange(b);
        return;
    }
    case ToningMethod::twoColors:
        tonePixelTwoColors(plan, r, g, b, 0);
        return;
    case ToningMethod::colorCurves:
        tonePixelByColorCurves(plan, r, g, b);
        return;
    case ToningMethod::rgb:
        toneRgbTilePixel(plan, r, g, b);
        return;
    case ToningMethod::none:
        return;
    }
}

void toneWholePicturePixel(const ToningPlan& plan, float& r, float& g, float& b)
{
    switch (plan.method) {
    case ToningMethod::sliders: {
        const float y = luma(r, g, b);
        // Near-black and near-white pixels are skipped, the limits 500 and 65000 included. The
        // result is not clamped, unlike in the tile form.
        if (y > 500.f && y < 65000.f) {
            tonePixelBySliders(plan, r, g, b, 0.5f, 1);
        }
        return;
    }
    case ToningMethod::twoColors:
        tonePixelTwoColors(plan, r, g, b, 1);
        return;
    case ToningMethod::colorCurves:
        tonePixelByColorCurves(plan, r, g, b);
        return;
    case ToningMethod::rgb:
        toneRgbWholePicturePixel(plan, r, g, b);
        return;
    case ToningMethod::none:
        return;
    }
}

void toneTile(const ToningPlan& plan, float* r, float* g, float* b, int width, int height, int stride,
              LaneWidth laneWidth)
{
    const auto single = [&](float& rr, float& gg, float& bb) { toneTilePixel(plan, rr, gg, bb); };
    const auto inLanes = [&](auto lanes) {
        rgbstage::forEachTilePixel(r, g, b, width, height, stride, single, [&](vfloat& vr, vfloat& vg, vfloat& vb) {
            lanes(plan, vr, vg, vb);
            return true;
        });
    };
    switch (plan.method) {
    case ToningMethod::sliders:
        inLanes(toneSlidersTileLanes);
        return;
    case ToningMethod::twoColors:
        inLanes(toneTwoColorsTileLanes);
        return;
    case ToningMethod::rgb:
        toneRgbTileLanes(plan, r, g, b, width, height, stride, laneWidth);
        return;
    case ToningMethod::colorCurves:
        // Only the single-colour variants have a lane form; \"Two\" goes through toneTilePixel one
        // pixel at a time.
        if (plan.singleColor == 1) {
            toneColorCurvesTileLanes(plan, r, g, b, width, height, stride, laneWidth);
            return;
        }
        for (int y = 0; y < height; ++y) {
            // Widened before the multiplication, so that the row offset cannot overflow int.
            const std::size_t row = static_cast<std::size_t>(y) * stride;
            for (int x = 0; x < width; ++x) {
                toneTilePixel(plan, r[row + x], g[row + x], b[row + x]);
            }
        }
        return;
    case ToningMethod::none:
        return;
    }
}

void toneWholePicture(const ToningPlan& plan, Imagefloat& picture)
{
    // Tested once here, so that a plan without a method does not walk the picture at all.
    if (plan.method != ToningMethod::none) {
        rgbstage::forEachPicturePixel(picture,
                                      [&](float& r, float& g, float& b) { toneWholePicturePixel(plan, r, g, b); });
    }
}

} // namespace kxengine
