// What both forms of the vibrance row share (internal to vibrancekernel.cpp
// and vibrancelanes.cpp): the set-up of one call and the per-pixel steps
// between the gamut fit and the gamut limit. Lab in engine units, L* and
// chroma in L* units, hues in radians.
#pragma once

#include "kxengine/LUT.h"
#include "kxengine/colour/colorconstants.h"

namespace kxengine {
namespace vibrancedetail {

constexpr int kBreakpoints = 9;
// The lightness step and chroma factor of the gamut fit.
constexpr float kFitLightnessStep = 0.15f;
constexpr float kFitChromaFactor = 0.98f;

struct Setup {
    float pastels = 0.f;
    float saturated = 0.f;
    float x[kBreakpoints] = {};  // 0.07, p1, p2, p3, t, q1, q2, q3, 1
    bool ascending = true;       // x in ascending order (a split within 0..100)
    bool transition = false;     // the amounts differ: lines across p3 .. q1
    float mid = 0.f;             // the lines' meeting value at t
    // Gains at the breakpoints: each band's factors times the pastel amount
    // (breakpoints 0..4) or the saturated one (5..8), and the flat row of
    // the skin guard; the products the plain gain forms per pixel.
    float bandGains[4][6][kBreakpoints] = {};
    float flatGains[kBreakpoints] = {};
    bool protectSkins = false;
    bool avoidColorShift = false;
    bool highlight = false;
    bool remapSkin = false;
    LUTf skinTable;
    float toRgb[3][3] = {};

    float p3() const { return x[3]; }
    float t() const { return x[4]; }
    float q1() const { return x[5]; }
};

// The hue direction of a colour of chroma C (L* units) from its a and b
// (engine units); (1, 0) for a grey.
inline void directionOf(float a, float b, float C, float& cosH, float& sinH)
{
    cosH = 1.f;
    sinH = 0.f;
    if (C != 0.f) {
        const float n = C * ColorMath::labScale;
        cosH = a / n;
        sinH = b / n;
    }
}

// Chroma C (above 6) after the gain; never below 6.
float boostedChroma(float C, float s, float lStar0, float h, float C0, const Setup& c);

// Moves a skin hue along the curve; true when the hue changed.
bool remapSkinHue(float& h, float C, const LUTf& table);

// What the Munsell correction reads of a new chroma (munsellcorrection.h).
inline int munsellChromaKey(float C)
{
    return C > 140.f ? 140 : (C > 6.f ? static_cast<int>(C) : 6);
}

// The four-lane row (vibrancelanes.cpp): the same results as the plain row
// of vibrancekernel.cpp for every input. chroma and hue hold the row's C and
// h; the other arrays are scratch rows of width floats.
struct LaneRows {
    float* lStar;
    float* C;
    float* h;
    float* cosH;
    float* sinH;
    float* hueChanged;  // 1 where the skin curve moved the hue, else 0
};

void vibranceRowLanes(float* rowL, float* rowA, float* rowB, const float* chroma, const float* hue, int width,
                      const Setup& c, const LaneRows& rows);

} // namespace vibrancedetail
} // namespace kxengine
