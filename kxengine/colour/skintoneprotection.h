// Skin-tone protection: factors that soften a chroma, saturation or
// colourfulness increase on skin-like colours, and the position of a Lab hue
// on the axis of the hue-based curves. Lightness is L* (or appearance J),
// 0..100; Lab hue in radians (−π..π), appearance hue in degrees (0..360);
// chroma in L* units.
#pragma once

namespace kxengine {
namespace ColorMath {

// Every function writes its in/out factor only where one of its rules
// applies; elsewhere it keeps what the caller put there (usually 1).
//
// Hue position q: a radian-like axis on which skin lies in 0.15 ≤ q < 1.3,
// with a margin of caller-given width on each side.

// Skin share sk (0..100) is the percentage of an increase that skin keeps;
// 99.9999 or more keeps it all. For a change r above threshold, kIn becomes
// sk/100.1; in the margins kOut runs linearly from kIn at the band edge to 1
// at the margin's outer edge.
inline void skinProtectRamp(float sk, float r, float threshold, float q, float margin, float& kIn, float& kOut)
{
    if (sk >= 99.9999f) {
        return;
    }
    if (r > threshold) {
        kIn = sk / 100.1f;
    }
    // Both margins are empty for margin ≤ 0, so the divisions below never
    // see a zero.
    if (q >= 1.3f && q < 1.3f + margin) {
        kOut = 1.f + (1.f - kIn) * (q - 1.3f - margin) / margin;
    } else if (q > 0.15f - margin && q < 0.15f) {
        kOut = 1.f + (kIn - 1.f) * (q - 0.15f + margin) / margin;
    }
}

// factor = kIn inside the band (kOut in its margins) for values below limit,
// a straight line from there to the full change r at limit + width, and is
// left alone above that and outside band and margins.
inline void skinProtectBlend(float q, float v, float limit, float kIn, float width, float kOut, float margin, float r,
                             float& factor)
{
    float k;
    if (q >= 0.15f && q < 1.3f) {
        k = kIn;
    } else if (q > 0.15f - margin && q < 1.3f + margin) {
        k = kOut;
    } else {
        return;
    }
    if (v < limit) {
        factor = k;
    } else if (v < limit + width) {
        factor = r + (r - k) * (v - limit - width) / width;
    }
}

// A change from d to c of an appearance quantity (chroma, saturation or
// colourfulness) at lightness J and hue H (degrees). Outside the skin hues,
// and where d is 0 so that the change has no ratio, v becomes c × outputScale.
// Otherwise v is multiplied by the protected change factor. mode 1 replaces
// limit by a trapezoid of J (40 … 55 … 40).
void skinProtectScaleForHue(float J, float H, float c, float d, float limit, float width, int mode, float sk,
                            float outputScale, float& v);

// Vibrance's classification: sets factor to 0.3, 0.4 or 0.6 for skin-like
// colours of lightness L, hue H (radians) and chroma C.
void skinToneChromaFactor(float L, float H, float C, float& factor);

// The same classification with hue bounds b1 ≤ b2 ≤ b3 ≤ b4 and strength s
// (0..100; higher protects more). Zone rules when b1 > −0.3 and b4 < 2 or
// mode is 0, then, with damp set, s > 85 and C < 20, the factor is scaled by
// 6.66 − 0.0666·s; otherwise mode 1 gives a hue trapezoid over b1..b4.
void skinToneChromaFactorTuned(float L, float H, float C, float s, float& factor, bool damp, float b1, float b2,
                               float b3, float b4, int mode);

namespace skin_detail {

// The hue-curve position's pieces, in order of their lower bounds: piece i
// covers lowerBound[i] ≤ h < lowerBound[i + 1]; the last one ends at π.
// Slot 0 stands for "no piece" and gives 0.
constexpr float hueLowerBound[9] = {-3.14159274f, -2.8f, -2.3f, -0.9f, -0.1f, 0.f, 0.6f, 1.4f, 2.f};
constexpr double hueSlope[10] = {0.0, 0.23419, 0.16, 0.12143, 0.2125, 0.1, 0.11666, 0.1125, 0.2666, 0.1489};
constexpr double hueOffset[10] = {0.0, 1.1557, 0.948, 0.85928, 0.94125, 0.93, 0.93, -0.0675, -0.2833, -0.04785};

} // namespace skin_detail

// Position 0..1 of a Lab hue on the hue-curve axis: red (0) at 0.93, the
// wrap at h = 0.6, the ends ±π meet near 0.42. NaN and |h| > π give 0.
// Hues arrive in no order, so the piece is counted out rather than branched
// to.
inline double labHueToUnitHue(float h)
{
    using namespace skin_detail;
    // The single-precision π: atan2 can return it exactly, and it belongs
    // with the end bands rather than with the "no hue" answer.
    constexpr float piF = 3.14159274f;
    int piece = 0;
    for (float bound : hueLowerBound) {
        piece += h >= bound;
    }
    const bool none = piece == 0 || h > piF; // NaN counts no bound
    const double x = none ? 0.0 : h;
    piece = none ? 0 : piece;
    double p = hueSlope[piece] * x + hueOffset[piece];
    p = p < 0.0 ? p + 1.0 : p;
    p = p > 1.0 ? p - 1.0 : p;
    return p;
}

} // namespace ColorMath
} // namespace kxengine
