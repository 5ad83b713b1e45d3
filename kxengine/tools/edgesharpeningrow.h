// One pass of edge sharpening over a row: each pixel of the pass's copy P
// (L* units, the picture divided by 327.68) moves towards an edge-directed
// estimate from its neighbours in four directions; results in engine units.
//
// Shared rules: P holds the whole plane and the pixels read lie two or more
// pixels inside it (2 <= x0, x1 <= width - 2, 2 <= y < height - 2). On
// lightness the result is the absolute value, stored only where P is below
// 92; elsewhere out keeps its value.
#pragma once

namespace kxengine {

struct EdgeSharpeningPass {
    float gradientFactor; // 0.125 for L, 1/3 for a and b
    float strong;         // strength / 100
    float gentle;         // strength / 300
    bool lightness;
};

// Columns [x0, x1) of row y into out[x], four columns at a time.
void edgeSharpenRow(const float* const* P, int y, int x0, int x1, const EdgeSharpeningPass& pass, float* out);
// The same one column at a time: the reference of the 4-lane form.
void edgeSharpenRowScalar(const float* const* P, int y, int x0, int x1, const EdgeSharpeningPass& pass, float* out);

} // namespace kxengine
