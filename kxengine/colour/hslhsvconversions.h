// HSL and HSV from and to RGB. RGB in engine units (0..65535) unless the name
// says Unit (0..1); h, s, v and l are fractions 0..1, the hue a fraction of a
// turn (red 0, green 1/3, blue 2/3). Out-of-range values are carried.
#pragma once

#include "kxengine/core/vfloat.h"

namespace kxengine {
namespace ColorMath {

// Hue ties follow the first of R, G, B that holds the maximum, so
// (65535, 65535, 0) is yellow at 1/6. A grey gives h = 0, s = 0.

// Double precision inside; l is written before the grey test.
void hslFromRgb(float r, float g, float b, float& h, float& s, float& l);
// Single precision; same results as hslFromRgb to float rounding.
void hslFromRgbVec(vfloat r, vfloat g, vfloat b, vfloat& h, vfloat& s, vfloat& l);

// s exactly 0 gives the grey l whatever h is. Double precision inside.
void rgbFromHsl(float h, float s, float l, float& r, float& g, float& b);
void rgbUnitFromHsl(float h, float s, float l, float& r, float& g, float& b);
void rgbFromHslVec(vfloat h, vfloat s, vfloat l, vfloat& r, vfloat& g, vfloat& b);

// One HSL channel; x is six times the hue, shifted per channel, wrapped once
// into 0..6.
inline float channelFromHue(float m1, float m2, float x)
{
    if (x < 0.f) {
        x += 6.f;
    } else if (x > 6.f) {
        x -= 6.f;
    }
    if (x < 1.f) {
        return m1 + (m2 - m1) * x;
    }
    if (x < 3.f) {
        return m2;
    }
    if (x < 4.f) {
        return m1 + (m2 - m1) * (4.f - x);
    }
    return m1;
}

double channelFromHueD(double m1, double m2, double x);
vfloat channelFromHueVec(vfloat m1, vfloat m2, vfloat x);

// Inputs divided by 65535 in double precision.
void hsvFromRgb(float r, float g, float b, float& h, float& s, float& v);
// Inputs already 0..1, single precision; h is not wrapped above 1.
void hsvFromRgbUnit(float r, float g, float b, float& h, float& s, float& v);

// Single precision. Sector i = trunc(6h); i outside 1..5 (0, 6, negative)
// takes the red sector, so h = 1 gives the colour of h = 0.
void rgbFromHsv(float h, float s, float v, float& r, float& g, float& b);
void rgbUnitFromHsv(float h, float s, float v, float& r, float& g, float& b);
// Sector floor(6h) taken modulo 6, so any h wraps round the circle; values
// × 65535 truncated to integers (NaN gives 0).
void rgbIntFromHsv(float h, float s, float v, int& r, int& g, int& b);

} // namespace ColorMath
} // namespace kxengine
