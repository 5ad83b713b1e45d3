// Lane forms of the tile rules of colour toning (sliders, two colours,
// colour curves with one colour, the RGB method): each repeats its pixel
// rule's operations lane by lane, with selects for the pixel rule's
// branches, so a pixel gets the same bits whichever form runs it. Engine
// RGB, 0..65535. Internal to the RGB stage.
#pragma once

#include "kxengine/core/vfloat.h"
#include "kxengine/core/vfloat8.h"

namespace kxengine {

struct ToningPlan;

// The per-render constants of the lane forms; the pixel rules work them out
// per pixel.
struct ToningLaneConstants {
    // Sliders (reduction 0.3): the low weight above v = 0.15, the mid
    // falloff above 0.5, the high weight below 0.8.
    float lowD = 0.f, lowE = 0.f, lowDPlusE = 0.f;
    float midA = 0.f, midB = 0.f, midC = 0.f;
    float highSlope = 0.f, highOffset = 0.f;
    // Two colours (reduction 0.4): the shadow falloff and rise, the highlight
    // rise, and what the highlight tint adds per channel.
    float shadowFallA = 0.f, shadowFallB = 0.f, shadowFallC = 0.f;
    float shadowRiseA = 0.f, shadowRiseB = 0.f;
    float highlightRiseA = 0.f, highlightRiseB = 0.f;
    float highlightTint[3] = {};
};

ToningLaneConstants toningLaneConstants(const ToningPlan& plan);

// The tile rule of the plan's method on four pixels, in place.
void toneSlidersTileLanes(const ToningPlan& plan, vfloat& r, vfloat& g, vfloat& b);
void toneTwoColorsTileLanes(const ToningPlan& plan, vfloat& r, vfloat& g, vfloat& b);

// The RGB method, and the colour curves with one colour (singleColor 1)
// alone, over a tile (rows stride apart): 4 lanes at a time for Sse, 8 for
// Avx2 (Sse where the processor lacks it), the last pixels of each row by
// the pixel rule.
void toneRgbTileLanes(const ToningPlan& plan, float* r, float* g, float* b, int width, int height, int stride,
                      LaneWidth laneWidth);
void toneColorCurvesTileLanes(const ToningPlan& plan, float* r, float* g, float* b, int width, int height,
                              int stride, LaneWidth laneWidth);

} // namespace kxengine
