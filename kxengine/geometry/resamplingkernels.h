// Sampling kernels of the resampling transform and its chromatic-aberration
// pass: cubic convolution (Keys kernel, parameter −0.85) over 4 x 4 source
// samples in single precision, bilinear with clamped indices in double
// precision, and the classification of a source position.
//
// Shared rules: a position (u, v) is in full-picture pixels; its integer
// parts are truncated toward zero and moved by the source's offset; samples
// are read from row tables. The three-plane cubic form gives the same bits
// as three calls of the one-plane form.
#pragma once

#include <cmath>

#include "kxengine/core/fastmath.h"
#include "kxengine/core/vfloat.h"

namespace kxengine {
namespace resampling {

// The four weights of the taps at −1, 0, +1, +2 for fraction t; they sum to 1.
inline void cubicWeights(float t, float w[4])
{
    const float u = 1.f - t;
    const float t2 = t * t;
    const float edge = (3.f - 2.f * t) * t2;
    w[0] = -0.85f * t * u * u;
    w[1] = 1.f + 0.85f * t2 * u - edge;
    w[2] = 0.85f * t * u * u + edge;
    w[3] = -0.85f * t2 * u;
}

// Columns first: each of the four columns sums its rows in order, then the
// columns are paired (0 with 2, 1 with 3), the order the four-lane form
// keeps.
inline float cubicPlane(const float* const* rows, int xc, int yc, const float wx[4], const float wy[4])
{
    float column[4];
    for (int i = 0; i < 4; ++i) {
        const int x = xc - 1 + i;
        column[i] = wy[0] * rows[yc - 1][x];
        column[i] = column[i] + wy[1] * rows[yc][x];
        column[i] = column[i] + wy[2] * rows[yc + 1][x];
        column[i] = column[i] + wy[3] * rows[yc + 2][x];
    }
    return (wx[0] * column[0] + wx[2] * column[2]) + (wx[1] * column[1] + wx[3] * column[3]);
}

inline float cubicLanes(const float* const* rows, int xc, int yc, vfloat wy0, vfloat wy1, vfloat wy2, vfloat wy3,
                        vfloat wx)
{
    const int x = xc - 1;
    vfloat sum = wy0 * LVFU(rows[yc - 1] + x);
    sum = sum + wy1 * LVFU(rows[yc] + x);
    sum = sum + wy2 * LVFU(rows[yc + 1] + x);
    sum = sum + wy3 * LVFU(rows[yc + 2] + x);
    const vfloat p = wx * sum;
    return (p[0] + p[2]) + (p[1] + p[3]);
}

// The three planes with one set of weights, four columns at a time.
inline void cubicThreePlanes(const float* const* const planes[3], int xc, int yc, const float wx[4],
                             const float wy[4], float out[3])
{
    const vfloat wy0 = F2V(wy[0]);
    const vfloat wy1 = F2V(wy[1]);
    const vfloat wy2 = F2V(wy[2]);
    const vfloat wy3 = F2V(wy[3]);
    const vfloat wxv = LVFU(wx);
    for (int c = 0; c < 3; ++c) {
        out[c] = cubicLanes(planes[c], xc, yc, wy0, wy1, wy2, wy3, wxv);
    }
}

// Bilinear at (xc + fx, yc + fy), every index clamped into the plane.
inline double bilinearPlane(const float* const* rows, int xc, int yc, double fx, double fy, int width, int height)
{
    const auto clampTo = [](int v, int last) { return v < 0 ? 0 : (v > last ? last : v); };
    const int x0 = clampTo(xc, width - 1);
    const int x1 = clampTo(xc + 1, width - 1);
    const int y0 = clampTo(yc, height - 1);
    const int y1 = clampTo(yc + 1, height - 1);
    return rows[y0][x0] * ((1.0 - fx) * (1.0 - fy)) + rows[y0][x1] * (fx * (1.0 - fy)) +
           rows[y1][x0] * ((1.0 - fx) * fy) + rows[y1][x1] * (fx * fy);
}

// Where a source position falls: outside the source, on its border (the
// first or last two rows or columns: bilinear), or inside (cubic).
enum class Region { Outside, Border, Interior };

struct SourcePosition {
    Region region;
    int xc;
    int yc;
    float fx;
    float fy;
    double fxd;
    double fyd;
};

// A position that is not finite, or too far away to truncate to an int,
// lies outside.
inline SourcePosition locate(double u, double v, int sx, int sy, int width, int height)
{
    SourcePosition p{Region::Outside, 0, 0, 0.f, 0.f, 0.0, 0.0};
    if (!(std::fabs(u) < 1073741824.0) || !(std::fabs(v) < 1073741824.0)) {
        return p;
    }
    const double tu = std::trunc(u);
    const double tv = std::trunc(v);
    p.xc = static_cast<int>(tu) - sx;
    p.yc = static_cast<int>(tv) - sy;
    if (p.yc < 0 || p.yc >= height || p.xc < 0 || p.xc >= width) {
        return p;
    }
    p.fxd = u - tu;
    p.fyd = v - tv;
    p.fx = static_cast<float>(p.fxd);
    p.fy = static_cast<float>(p.fyd);
    p.region = (p.yc > 0 && p.yc < height - 2 && p.xc > 0 && p.xc < width - 2) ? Region::Interior : Region::Border;
    return p;
}

// exp of an interpolated logarithm; at or below −104 the result is 0.
inline float expOfLog(float v) { return v <= -104.f ? 0.f : fastExpf(v); }

} // namespace resampling
} // namespace kxengine
