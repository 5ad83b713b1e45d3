// The two model transforms of the colour-appearance stage over rows: Lab
// (engine units, D50) to the six correlates under the scene's conditions,
// and lightness, chroma and hue back to Lab under the viewing conditions,
// fitted into the working gamut. The plain forms take four pixels at a time
// through the 4-lane forms of the appearance model (the last ones of a row
// padded), so every pixel gets the same arithmetic; the model's scalar forms
// agree to float rounding. The row functions run whole lane groups through
// the lane forms (appearancerowlanes.h) and the rest through the plain
// forms, with the plain forms' bits.
#pragma once

#include "kxengine/core/vfloat8.h"

namespace kxengine {

// The scene side: the forward white and the values initViewConditions gives.
struct AppearanceScene {
    float Xw = 96.46f;
    float Yw = 100.f;
    float Zw = 82.445f;
    float c = 0.69f;
    float F = 1.f;
    float chromaTerm = 1.f; // (1.64 − 0.29^n)^0.73
    float Nbb = 1.f;
    float Ncb = 1.f;
    float FLpow025 = 1.f;
    float z = 1.f;
    float D = 1.f;
    float Aw = 1.f;
    float Wh = 1.f;
    float FL = 1.f;
};

// The viewing side of the inverse.
struct AppearanceViewing {
    float Xw = 96.42f;
    float Yw = 100.f;
    float Zw = 82.49f;
    float F = 1.f;
    float chromaTerm = 1.f;
    float Nbb = 1.f;
    float Ncb = 1.f;
    float FL = 1.f;
    float D = 1.f;
    float Aw = 1.f;
    float inverseCz = 1.f; // 1 / (c z) of the viewing surround
};

// The view conditions of the model for a background Yb (percent), a degree of
// adaptation (2: the model's own), surround factors, an adapting luminance
// (cd/m²) and the adopted white; the forward white of the scene is set to the
// adopted white (the caller may change it afterwards). Returns the degree of
// adaptation used.
float setSceneConditions(AppearanceScene& scene, float yb, float degree, float c, float F, float La,
                         const float white[3]);
float setViewingConditions(AppearanceViewing& viewing, float yb, float degree, float c, float F, float La,
                           const float white[3]);

// The fit of the converted colours (LCh, lightness step 0.15, chroma factor
// 0.96) with the single-precision XYZ-to-working matrix.
struct AppearanceGamut {
    bool fit = true;
    bool highlight = false;
    float xyzToWorking[3][3] = {};
};

// J, C, h (degrees), Q, M, s of count Lab pixels.
void correlatesFromLabRow(const AppearanceScene& scene, const float* L, const float* a, const float* b, int count,
                          float* J, float* C, float* h, float* Q, float* M, float* s,
                          LaneWidth width = bestLaneWidth());
void correlatesFromLabRowPlain(const AppearanceScene& scene, const float* L, const float* a, const float* b,
                               int count, float* J, float* C, float* h, float* Q, float* M, float* s);

// Lab of count pixels from J, C and h. A sample the model gives no finite
// value for becomes 0. scratch holds 3 × count floats, overwritten.
void labFromCorrelatesRow(const AppearanceViewing& viewing, const AppearanceGamut& gamut, const float* J,
                          const float* C, const float* h, int count, float* L, float* a, float* b, float* scratch,
                          LaneWidth width = bestLaneWidth());
void labFromCorrelatesRowPlain(const AppearanceViewing& viewing, const AppearanceGamut& gamut, const float* J,
                               const float* C, const float* h, int count, float* L, float* a, float* b,
                               float* scratch);

} // namespace kxengine
