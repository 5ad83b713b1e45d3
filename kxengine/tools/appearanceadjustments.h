// The per-pixel core of the colour-appearance stage: the sliders and curves
// of the colorAppearance group applied to the six correlates of one pixel
// (lightness J, chroma C, hue h in degrees, brightness Q, colourfulness M,
// saturation s, on their CIECAM02 scales). Scalar and free of library calls
// but the square root.
#pragma once

#include "kxengine/LUT.h"
#include "kxengine/core/vfloat8.h"

namespace kxengine {

struct ColorAppearanceSettings;

// Adjustment algorithm by the group's text: "JC" 0, "JS" 1, "QM" 2, anything
// else 3 (all of them).
int appearanceAlgorithm(const char* text);

struct AppearanceCorrelates {
    float J = 0.f;
    float C = 0.f;
    float h = 0.f;
    float Q = 0.f;
    float M = 0.f;
    float s = 0.f;
};

// Prepared once per call from the group and the scene's view conditions.
struct AppearanceAdjustments {
    int algorithm = 3;
    float chroma = 0.f;        // chroma slider (algorithms 0 and 3)
    float saturation = 0.f;    // saturation slider, positive values halved (1 and 3)
    float colourfulness = 0.f; // colourfulness slider (2 and 3)
    float hueRotation = 0.f;   // degrees (3)
    float rstComplement = 100.f; // 100 − red and skin protection
    // 32768 entries: curveJ maps 327.68 J to J; curveQ maps coefQ Q to
    // coefQ Qpro.
    const LUTf* curveJ = nullptr;
    const LUTf* curveQ = nullptr;
    float coefQ = 1.f;         // 32767 / Wh
    float qproFactor = 1.f;    // (0.4 / c)(Aw + 4)
    float coe = 1.f;           // FL^0.25
    float Wh = 1.f;
    float Aw = 1.f;
    float c = 0.69f;
    // The three appearance curves (65536 entries) and their modes; null when
    // a curve has no entries.
    const LUTf* curve1 = nullptr;
    const LUTf* curve2 = nullptr;
    const LUTf* curve3 = nullptr;
    int mode1 = 0;
    int mode2 = 0;
    int mode3 = 0;
};

// The slider values of the algorithm, with the ends the model cannot take
// moved inside (−100 to −99.8 or −99, colourfulness 100 to 99.9).
void setAppearanceSliders(AppearanceAdjustments& adjustments, const ColorAppearanceSettings& group, int algorithm);

// The scene's values: Wh, Aw, the surround exponent c and FL^0.25 (coe), and
// what follows from them (coefQ, qproFactor).
void setAppearanceScene(AppearanceAdjustments& adjustments, float Wh, float Aw, float c, float FLpow025);

// Jpro, Cpro, hpro, Qpro, Mpro and spro of one pixel. No square root sees a
// negative value, and a brightness of 0 from curveQ is taken as 0.0001 where
// it divides.
AppearanceCorrelates adjustAppearance(const AppearanceAdjustments& adjustments, const AppearanceCorrelates& in);

// adjustAppearance over count pixels of six rows each (J, C, h, Q, M, s), the
// results into six other rows: whole lane groups through the lane form, the
// rest one pixel at a time, with the same bits.
void adjustAppearanceRow(const AppearanceAdjustments& adjustments, const float* const in[6], float* const out[6],
                         int count, LaneWidth width = bestLaneWidth());

} // namespace kxengine
