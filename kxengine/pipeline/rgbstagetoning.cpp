// Colour-toning operations of the RGB stage, per pixel: the colour stretch,
// the RGB sliders, two-colour split toning, toning through the gradient
// curves, and the LabGrid tint of a Lab rectangle. RGB in engine units
// (0..65535), Lab × 327.68.
#include <algorithm>
#include <cmath>

#include "kxengine/colour/colortableset.h"
#include "kxengine/colour/colourtoning.h"
#include "kxengine/colour/hslhsvconversions.h"
#include "kxengine/core/fastmath.h"
#include "kxengine/core/labplanes.h"
#include "kxengine/curves/colorgradientcurve.h"
#include "kxengine/curves/lookupcurves.h"
#include "kxengine/ops/imageops.h"
#include "kxengine/params/processingsettings.h"
#include "kxengine/pipeline/rgbstagelookup.h"
#include "kxengine/pipeline/rgbstagepixelops.h"

namespace kxengine {

using namespace rgbstage;

namespace {

// A shadow or highlight slider: a positive value adds e to its own channel,
// any other takes e from the two others.
inline void pushChannel(float x, float e, int own, float (&c)[3])
{
    // e carries the slider's sign: with x = -0.1 and e = -2000 the two other channels each gain
    // 2000, and x = 0 brings e = 0, so nothing moves.
    if (x > 0.f) {
        c[own] += e;
    } else {
        c[(own + 1) % 3] -= e;
        c[(own + 2) % 3] -= e;
    }
}

inline float luma(float r, float g, float b)
{
    return 0.299f * r + 0.587f * g + 0.114f * b;
}

// v is a 0..1 value; it is scaled to the table's 0..65535 index and the entry is scaled back to
// 0..1.
inline float gamma13Encoded(float v)
{
    return ColorMath::gamma13EncodeTable[v * 65535.f] / 65535.f;
}

} // namespace

// Works in place, passing the channels by reference in descending order to one lambda. (40000,
// 30000, 20000) becomes (65535, 16383.75, 0). Ties go to the first branch that matches.
void ImageOps::normalizeToningColor(float& r, float& g, float& b)
{
    // (mid - smallest) × 65535 / largest; a black colour has no hue to stretch.
    auto stretch = [](float& hi, float& mid, float& lo) {
        if (hi == 0.f) {
            return;
        }
        // mid must be computed first, since it needs the old hi and lo that the next two lines
        // overwrite.
        mid = (mid - lo) * 65535.f / hi;
        hi = 65535.f;
        lo = 0.f;
    };
    if (r >= g && g >= b) {
        stretch(r, g, b);
    } else if (g >= r && r >= b) {
        stretch(g, r, b);
    } else if (r >= b && b >= g) {
        stretch(r, b, g);
    } else if (b >= r && r >= g) {
        stretch(b, r, g);
    } else if (r <= g && r <= b) {
        if (b >= g) {
            stretch(b, g, r);
        } else {
            stretch(g, b, r);
        }
    }
}

// Adds up three weighted shifts, for shadows, midtones and highlights. All three weights come from
// v, the input's largest channel, so no range sees what an earlier one did to c, and reduction
// bends the curves between their end points.
void ImageOps::toneBySliders(float r, float g, float b, float& outR, float& outG, float& outB, float redLow,
                             float greenLow, float blueLow, float redMid, float greenMid, float blueMid,
                             float redHigh, float greenHigh, float blueHigh, float reduction, int mode,
                             float strength)
{
    const float v = std::max(std::max(r, g), b) / 65535.f;
    const bool mode0 = mode == 0;
    float c[3] = {r, g, b};

    float kl;
    if (mode0) {
        // The two pieces meet at v = 0.15, where both give 1; the first starts from 0 at black.
        if (v <= 0.15f) {
            kl = -35.555553f * v * v + 12.f * v;
        } else {
            // d and e make the parabola pass through 1 at v = 0.15, reduction at v = 0.575 and 0
            // at v = 1. With reduction = 0.5, d is 0 and the fall is a straight line.
            const float d = ((reduction - 1.f) * 0.85f / 0.425f + 1.f) / -0.36125f;
            const float e = -(0.9775f * d + 1.f) / 0.85f;
            kl = d * v * v + e * v - (d + e);
        }
    } else {
        // Full weight up to 0.15, then a straight fall to 0 at v = 1; 1.1764705 is 1 / 0.85, which
        // keeps the join at 1.
        kl = v <= 0.15f ? 1.f : (1.f - v) * 1.1764705f;
    }
    const float fl = mode0 ? strength : 0.8f * strength;
    const float low[3] = {redLow, greenLow, blueLow};
    for (int i = 0; i < 3; ++i) {
        pushChannel(low[i], 20000.f * low[i] * kl * fl, i, c);
    }

    const float gm = 2.f - 4.f * reduction;
    float km;
    if (v < 0.5f) {
        // Gives 0 at v = 0, reduction at v = 0.25 and 1 at v = 0.5, whatever gm is.
        km = 4.f * gm * v * v + (2.f - 2.f * gm) * v;
    } else {
        float qa, qb, qc;
        toningFalloffCoefficients(reduction, 0.5f, qa, qb, qc);
        km = qa * v * v + qb * v + qc;
    }
    const float fm = mode0 ? 1.5f * strength : 2.2f * strength;
    const float mid[3] = {redMid, greenMid, blueMid};
    for (int i = 0; i < 3; ++i) {
        const float e = km * mid[i] * fm;
        const int other1 = (i + 1) % 3;
        const int other2 = (i + 2) % 3;
        // For e = 0.1 the own channel gains 2000 and the others lose 1000 each, so the sum of the
        // channels holds. For e = -0.1 the others gain 2000 each and the own channel loses 1000,
        // so the sum rises by 3000.
        if (mid[i] > 0.f) {
            c[i] += 20000.f * e;
            c[other1] -= 10000.f * e;
            c[other2] -= 10000.f * e;
        } else {
            c[other1] -= 20000.f * e;
            c[other2] -= 20000.f * e;
            c[i] += 10000.f * e;
        }
    }

    // Rises from 0 at black through reduction at v = 0.4 to 1 at v = 0.8, then falls linearly to 0
    // at v = 1.
    const float kh = v > 0.8f ? (1.f - v) / 0.2f : v * ((gm / 0.64f) * v + 1.25f - 0.8f * gm / 0.64f);
    const float fh = mode0 ? 2.2f * strength : 2.4f * strength;
    const float high[3] = {redHigh, greenHigh, blueHigh};
    for (int i = 0; i < 3; ++i) {
        pushChannel(high[i], 20000.f * high[i] * kh * fh, i, c);
    }

    // The results are not clamped here, unlike those of toneTwoColors, so they can lie outside
    // 0..65535.
    outR = c[0];
    outG = c[1];
    outB = c[2];
}

// Shadows are toned by taking from channels, then highlights by adding to them, then the luminance
// is restored if asked and the result clamped. Both tone weights start from v of the input, but
// the highlight limit reads the channels after the shadow step, so the order matters. mode affects
// just the shadow weight.
void ImageOps::toneTwoColors(float r, float g, float b, float& outR, float& outG, float& outB, float shadowBreak,
                             float highlightBreak, float shadowR, float shadowG, float shadowB, float highlightR,
                             float highlightG, float highlightB, float shadowSaturation, float highlightSaturation,
                             float shadowBalance, float highlightBalance, float reduction, int mode,
                             bool preserveLuminance, float strength)
{
    // One channel in range is enough to go on; a pixel with none is passed through unclamped.
    if (!inRange(r) && !inRange(g) && !inRange(b)) {
        outR = r;
        outG = g;
        outB = b;
        return;
    }
    const float v = std::max(std::max(r, g), b) / 65535.f;
    float cr = r;
    float cg = g;
    float cb = b;

    if (shadowSaturation > 0.f) {
        float kl;
        if (v > shadowBreak) {
            float qa, qb, qc;
            toningFalloffCoefficients(reduction, shadowBreak, qa, qb, qc);
            kl = qa * v * v + qb * v + qc;
        } else if (mode != 0) {
            // Other modes keep the full shadow weight down to black, while mode 0 uses a curve
            // with no constant term, which is 0 at v = 0.
            kl = 1.f;
        } else {
            float qa, qb, qap;
            toningRiseCoefficients(0.7f, shadowBreak, qa, qb, qap);
            kl = qa * v * v + qb * v;
        }
        const float smallest = std::min(std::min(r, g), b);
        // The weight is multiplied by (smallest / 20000)^0.85, about 0.55 at 10000, so the
        // subtraction fades as the darkest channel nears 0. At 20000 the factor is 1, so there is
        // no jump.
        if (smallest < 20000.f) {
            // A negative channel counts as 0 so the power stays defined; 0
            // gives 0 (the log is −∞).
            kl *= fastExpf(0.85f * fastLogf(std::max(smallest, 0.f) / 20000.f));
        }
        const float f = 20000.f * shadowSaturation * kl * strength * shadowBalance;
        // A shadow colour is made by lowering the two other channels: f = 1000 with shadowR = 0.5
        // takes 500 from green and from blue. Weights of 0 or below do nothing.
        if (shadowR > 0.f) {
            cg -= f * shadowR;
            cb -= f * shadowR;
        }
        if (shadowG > 0.f) {
            cr -= f * shadowG;
            cb -= f * shadowG;
        }
        if (shadowB > 0.f) {
            cr -= f * shadowB;
            cg -= f * shadowB;
        }
    }

    if (highlightSaturation > 0.f) {
        float kh;
        if (v > highlightBreak) {
            kh = (1.f - v) / (1.f - highlightBreak);
        } else {
            float qa, qb, qap;
            toningRiseCoefficients(reduction, highlightBreak, qa, qb, qap);
            kh = qa * v * v + qb * v;
        }
        const float largest = std::max(std::max(cr, cg), cb);
        // The factor falls from 1 at 45535 to about 0 at 65535, so the addition dies out as the
        // brightest channel nears the top of the range.
        if (largest > 45535.f) {
            kh *= 3.2767498f - 0.00005f * largest;
        }
        const float f = 20000.f * highlightSaturation * kh * 2.2f * strength * highlightBalance;
        cr += f * std::max(highlightR, 0.f);
        cg += f * std::max(highlightG, 0.f);
        cb += f * std::max(highlightB, 0.f);
    }

    // A black result has no factor that brings the luminance back.
    const float tonedLuma = luma(cr, cg, cb);
    if (preserveLuminance && tonedLuma != 0.f) {
        // A luminance of 20000 toned down to 16000 gives k = 1.25. The clamp comes after this
        // scaling, so a clipped pixel can still end with a different luminance.
        const float k = luma(r, g, b) / tonedLuma;
        cr *= k;
        cg *= k;
        cb *= k;
    }
    outR = clampToRange(cr);
    outG = clampToRange(cg);
    outB = clampToRange(cb);
}

// Collects a pixel's gradient colours, opacity and table moves, then leaves the blending to
// ColorMath::toneLabColor. The clamped channels serve for the HSL values and as initial outputs;
// toneLabColor receives the unclamped input.
void ImageOps::toneWithColorCurves(float r, float g, float b, float& outR, float& outG, float& outB, int algorithm,
                                   int colorMethod, int singleColor, float saturationLimit,
                                   float saturationLimitOpacity, const ColorGradientCurve& gradient,
                                   const OpacityCurve& opacity, const LUTf& chromaTable, const LUTf& chromaTable2,
                                   float shadowPosition, float highlightPosition, const double rgbToXyz[3][3],
                                   const double xyzToRgb[3][3])
{
    const float inR = r;
    const float inG = g;
    const float inB = b;
    const float cr = clampToRange(r);
    const float cg = clampToRange(g);
    const float cb = clampToRange(b);
    outR = cr;
    outG = cg;
    outB = cb;
    float h, s, l;
    ColorMath::hslFromRgb(cr, cg, cb, h, s, l);

    float lowX = 0.f, lowY = 0.f, lowZ = 0.f;
    float highX, highY, highZ;
    // A single colour is looked up at the pixel's own lightness, and the low colour stays 0.
    // Otherwise both colours come from the two fixed positions and are the same for every pixel.
    if (singleColor == 1) {
        gradient.colorAt(l, highX, highY, highZ);
    } else {
        // This replaces l for the rest of the function, so the opacity curve, both chroma tables
        // and toneLabColor get the encoded lightness in this branch and the plain one in the
        // other.
        l = gamma13Encoded(l);
        shadowPosition = gamma13Encoded(shadowPosition);
        highlightPosition = gamma13Encoded(highlightPosition);
        gradient.colorAt(highlightPosition, highX, highY, highZ);
        gradient.colorAt(shadowPosition, lowX, lowY, lowZ);
    }

    // No opacity table means no opacity, as in the RGB method.
    const float op = opacity.isInUse() ? opacity[500.f * l] : 0.f;
    const float L = 65535.f * l;
    const float chromat = toningTableMove(chromaTable, L);
    const float lumaMove = toningTableMove(chromaTable2, L);

    // A limit of 0 or below puts every pixel past it (no 0 / 0).
    const float share = saturationLimit > 0.f ? std::min(s / saturationLimit, 1.f) : 1.f;
    // o runs from 1 for a grey to saturationLimitOpacity at the limit and beyond. With a limit of
    // 0.5, an opacity of 0.2 and s = 0.25, share is 0.5 and o is 0.6.
    float o = 1.f - share * (1.f - saturationLimitOpacity);
    if (algorithm == 1) {
        o *= op;
    }
    ColorMath::toneLabColor(l, shadowPosition, highlightPosition, algorithm, o, singleColor, colorMethod, chromat,
                            lumaMove, inR, inG, inB, lowX, lowY, lowZ, highX, highY, highZ, rgbToXyz, xyzToRgb,
                            &outR, &outG, &outB);
}

// Shifts a and b in place by an amount linear in L, which is left unchanged. A second call on the
// same rectangle adds the tint again, so each area must be visited once per conversion.
void ImageOps::applyLabGridToning(LabPlanes* lab, int x0, int x1, int y0, int y1) const
{
    const ColorToningSettings& toning = settings->colorToning;
    const double aLow = toning.GridValue1;
    const double bLow = toning.GridValue2;
    const double aHigh = toning.GridValue3;
    const double bHigh = toning.GridValue4;
    // The shift is a third of a line from aLow at L = 0 to aHigh at L = 36000. With aLow = 300 and
    // aHigh = 1200, L = 18000 adds 250.
    const float aScale = static_cast<float>((aHigh - aLow) / 36000.0 / 3.0);
    const float aBase = static_cast<float>(aLow / 3.0);
    const float bScale = static_cast<float>((bHigh - bLow) / 36000.0 / 3.0);
    const float bBase = static_cast<float>(bLow / 3.0);
    // x1 and y1 are exclusive. The rectangle is cut to the planes, and one that lies wholly
    // outside leaves the loops with nothing to do.
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, lab->width);
    y1 = std::min(y1, lab->height);
    for (int y = y0; y < y1; ++y) {
        const float* rowL = lab->L[y];
        float* rowA = lab->a[y];
        float* rowB = lab->b[y];
        for (int x = x0; x < x1; ++x) {
            rowA[x] += rowL[x] * aScale + aBase;
            rowB[x] += rowL[x] * bScale + bBase;
        }
    }
}

} // namespace kxengine
