// HSL and HSV conversions; see hslhsvconversions.h for units.
#include "kxengine/colour/hslhsvconversions.h"

#include <algorithm>

namespace kxengine {
namespace ColorMath {

namespace {

// Hue of a non-grey colour as x/6 before wrapping; ties in the order R, G, B.
inline double hueSixths(double r, double g, double b, double max, double delta)
{
    // Exact equality is sound because max is a copy of one of the three channels. Callers return
    // on greys first, so delta is not zero here. The red case spans -1..1, which is why callers
    // wrap negatives: (1, 0, 0.5) gives -0.5, or -0.083 of a turn, and ends as 0.917.
    if (r == max) {
        return (g - b) / delta;
    }
    if (g == max) {
        return (b - r) / delta + 2.0;
    }
    return (r - g) / delta + 4.0;
}

inline void hsvSectorToRgb(int i, float v, float p, float q, float t, float& r, float& g, float& b)
{
    // Sector 0 shares the default with everything outside 1..5. A hue of exactly 1 arrives as
    // sector 6 with fraction 0, where t equals p, so it gives the same red as hue 0.
    switch (i) {
    case 1: r = q; g = v; b = p; break;
    case 2: r = p; g = v; b = t; break;
    case 3: r = p; g = q; b = v; break;
    case 4: r = t; g = p; b = v; break;
    case 5: r = v; g = p; b = q; break;
    default: r = v; g = t; b = p; break;
    }
}

// Truncation of 6h that cannot overflow: NaN or huge hues take sector 0.
inline int truncatedSector(float h6)
{
    return (h6 > -1e9f && h6 < 1e9f) ? static_cast<int>(h6) : 0;
}

inline int truncateToInt(float x)
{
    // The negated test also catches NaN, which then fails x < 0 and becomes 0, while large
    // negatives saturate at the lowest int. The bound 2147483520 is the largest float below 2^31,
    // so the final cast cannot overflow.
    if (!(x > -2147483520.f)) {
        return x < 0.f ? -2147483647 - 1 : 0;
    }
    if (x >= 2147483520.f) {
        return 2147483647;
    }
    return static_cast<int>(x);
}

} // namespace

void hslFromRgb(float r, float g, float b, float& h, float& s, float& l)
{
    const double vr = r / 65535.0;
    const double vg = g / 65535.0;
    const double vb = b / 65535.0;
    const double max = std::max(vr, std::max(vg, vb));
    const double min = std::min(vr, std::min(vg, vb));
    const double lightness = (max + min) * 0.5;
    l = static_cast<float>(lightness);

    const double delta = max - min;
    // Leaving here keeps near-greys, black and white included, away from the divisions by delta
    // and by the saturation denominators.
    if (delta < 1e-5 && delta > -1e-5) {
        h = 0.f;
        s = 0.f;
        return;
    }
    // Each denominator is the widest spread the lightness allows, so in-range input gives 0..1.
    // For channels 1, 0.5, 0.5 the lightness is 0.75 and the saturation 0.5 / (2 - 1.5) = 1.
    s = static_cast<float>(lightness <= 0.5 ? delta / (max + min) : delta / (2.0 - max - min));

    float hue = static_cast<float>(hueSixths(vr, vg, vb, max, delta) / 6.0);
    if (hue < 0.f) {
        hue += 1.f;
    }
    if (hue > 1.f) {
        hue -= 1.f;
    }
    h = hue;
}

void hslFromRgbVec(vfloat r, vfloat g, vfloat b, vfloat& h, vfloat& s, vfloat& l)
{
    // Works in engine units throughout, since the scale cancels in the ratios and only l needs
    // dividing by 65535. Every lane computes all branches, and the masks pick afterwards.
    const vfloat max = vmaxf(r, vmaxf(g, b));
    const vfloat min = vminf(r, vminf(g, b));
    const vfloat c65535 = F2V(65535.f);
    const vfloat sum = max + min;
    l = sum / c65535 * F2V(0.5f);

    // Grey test in engine units: 1e-5 × 65535.
    const vfloat delta = max - min;
    const vmask grey = delta < F2V(0.65535f);

    const vfloat sat = vself(l <= F2V(0.5f), delta / sum, delta / (F2V(2.f) * c65535 - sum));
    // The nesting keeps the scalar tie order: red wins over green, green over blue.
    const vfloat x = vself(r == max, (g - b) / delta,
                           vself(g == max, (b - r) / delta + F2V(2.f), (r - g) / delta + F2V(4.f)));
    vfloat hue = x / F2V(6.f);
    hue = vself(hue < F2V(0.f), hue + F2V(1.f), hue);
    hue = vself(hue > F2V(1.f), hue - F2V(1.f), hue);

    // Grey lanes may have divided by zero above, so the mask comes last to discard any NaN or
    // infinity.
    h = vself(grey, F2V(0.f), hue);
    s = vself(grey, F2V(0.f), sat);
}

double channelFromHueD(double m1, double m2, double x)
{
    // One turn is added or removed at most, which suffices for hues in 0..1, as the callers'
    // offsets of ±2 keep x within -2..8.
    if (x < 0.0) {
        x += 6.0;
    } else if (x > 6.0) {
        x -= 6.0;
    }
    if (x < 1.0) {
        return m1 + (m2 - m1) * x;
    }
    if (x < 3.0) {
        return m2;
    }
    if (x < 4.0) {
        return m1 + (m2 - m1) * (4.0 - x);
    }
    return m1;
}

vfloat channelFromHueVec(vfloat m1, vfloat m2, vfloat x)
{
    const vfloat c6 = F2V(6.f);
    x = vself(x < F2V(0.f), x + c6, vself(x > c6, x - c6, x));
    const vfloat rising = m1 + (m2 - m1) * x;
    const vfloat falling = m1 + (m2 - m1) * (F2V(4.f) - x);
    return vself(x < F2V(1.f), rising, vself(x < F2V(3.f), m2, vself(x < F2V(4.f), falling, m1)));
}

namespace {

void unitRgbFromHsl(float h, float s, float l, double& r, double& g, double& b)
{
    if (s == 0.f) {
        r = g = b = l;
        return;
    }
    const double dh = h;
    const double ds = s;
    const double dl = l;
    // m2 is the largest channel and m1 the smallest, with l as their mean. For l = 0.75 and s = 1
    // they are 1 and 0.5, undoing the example in hslFromRgb.
    const double m2 = dl <= 0.5 ? dl * (1.0 + ds) : dl + ds - dl * ds;
    const double m1 = 2.0 * dl - m2;
    // Red and blue read the same ramp a third of a turn either side of green. At hue 0 the
    // positions are 2, 0 and 4 after wrapping, giving m2, m1, m1: red.
    r = channelFromHueD(m1, m2, dh * 6.0 + 2.0);
    g = channelFromHueD(m1, m2, dh * 6.0);
    b = channelFromHueD(m1, m2, dh * 6.0 - 2.0);
}

} // namespace

void rgbFromHsl(float h, float s, float l, float& r, float& g, float& b)
{
    double dr, dg, db;
    unitRgbFromHsl(h, s, l, dr, dg, db);
    r = static_cast<float>(dr * 65535.0);
    g = static_cast<float>(dg * 65535.0);
    b = static_cast<float>(db * 65535.0);
}

void rgbUnitFromHsl(float h, float s, float l, float& r, float& g, float& b)
{
    double dr, dg, db;
    unitRgbFromHsl(h, s, l, dr, dg, db);
    r = static_cast<float>(dr);
    g = static_cast<float>(dg);
    b = static_cast<float>(db);
}

void rgbFromHslVec(vfloat h, vfloat s, vfloat l, vfloat& r, vfloat& g, vfloat& b)
{
    const vfloat c65535 = F2V(65535.f);
    const vfloat m2 = vself(l <= F2V(0.5f), l * (F2V(1.f) + s), l + s - l * s);
    const vfloat m1 = F2V(2.f) * l - m2;
    const vfloat h6 = h * F2V(6.f);
    const vmask grey = s == F2V(0.f);
    const vfloat greyValue = l * c65535;
    r = vself(grey, greyValue, channelFromHueVec(m1, m2, h6 + F2V(2.f)) * c65535);
    g = vself(grey, greyValue, channelFromHueVec(m1, m2, h6) * c65535);
    b = vself(grey, greyValue, channelFromHueVec(m1, m2, h6 - F2V(2.f)) * c65535);
}

void hsvFromRgb(float r, float g, float b, float& h, float& s, float& v)
{
    const double vr = r / 65535.0;
    const double vg = g / 65535.0;
    const double vb = b / 65535.0;
    const double max = std::max(vr, std::max(vg, vb));
    const double min = std::min(vr, std::min(vg, vb));
    const double delta = max - min;

    // Set before the grey exit, so greys report hue 0.
    h = 0.f;
    v = static_cast<float>(max);
    if (delta < 1e-5 && delta > -1e-5) {
        s = 0.f;
        return;
    }
    // A zero maximum still gets here when another channel is negative; delta itself then serves as
    // the saturation.
    s = static_cast<float>(max != 0.0 ? delta / max : delta);

    double hue = hueSixths(vr, vg, vb, max, delta) / 6.0;
    if (hue < 0.0) {
        hue += 1.0;
    }
    if (hue > 1.0) {
        hue -= 1.0;
    }
    h = static_cast<float>(hue);
}

void hsvFromRgbUnit(float r, float g, float b, float& h, float& s, float& v)
{
    const float max = std::max(r, std::max(g, b));
    const float min = std::min(r, std::min(g, b));
    const float delta = max - min;

    h = 0.f;
    v = max;
    if (delta < 1e-5f) {
        s = 0.f;
        return;
    }
    s = max != 0.f ? delta / max : delta;

    float x;
    if (r == max) {
        x = (g - b) / delta;
    } else if (g == max) {
        x = (b - r) / delta + 2.f;
    } else {
        x = (r - g) / delta + 4.f;
    }
    // x is at most 5, so only the negative side needs wrapping.
    float hue = x / 6.f;
    if (hue < 0.f) {
        hue += 1.f;
    }
    h = hue;
}

void rgbUnitFromHsv(float h, float s, float v, float& r, float& g, float& b)
{
    const float h6 = h * 6.f;
    const int i = truncatedSector(h6);
    // f is the position within the sector: q falls with it and t rises. Hue 0.25 with s = v = 1
    // gives sector 1, f = 0.5 and the colour (0.5, 1, 0).
    const float f = h6 - static_cast<float>(i);
    const float p = v * (1.f - s);
    const float q = v * (1.f - f * s);
    const float t = v * (1.f - s * (1.f - f));
    hsvSectorToRgb(i, v, p, q, t, r, g, b);
}

void rgbFromHsv(float h, float s, float v, float& r, float& g, float& b)
{
    rgbUnitFromHsv(h, s, v, r, g, b);
    r *= 65535.f;
    g *= 65535.f;
    b *= 65535.f;
}

void rgbIntFromHsv(float h, float s, float v, int& r, int& g, int& b)
{
    const float h6 = h * 6.f;
    int i = truncatedSector(h6);
    if (static_cast<float>(i) > h6) {
        --i; // floor for negative hues
    }
    const float f = h6 - static_cast<float>(i);
    // The fraction is taken before the sector wraps, so any whole turns drop out. Hue -0.25 gives
    // -1.5, floored to -2 with f = 0.5, then sector 4, the same as hue 0.75.
    i %= 6;
    if (i < 0) {
        i += 6;
    }
    const float p = v * (1.f - s);
    const float q = v * (1.f - f * s);
    const float t = v * (1.f - s * (1.f - f));
    float fr, fg, fb;
    hsvSectorToRgb(i, v, p, q, t, fr, fg, fb);
    // Drops the fraction rather than rounding, so 0.5 gives 32767; values above 65535 are not
    // clipped to the engine range.
    r = truncateToInt(fr * 65535.f);
    g = truncateToInt(fg * 65535.f);
    b = truncateToInt(fb * 65535.f);
}

} // namespace ColorMath
} // namespace kxengine
