// 4 x 4 transposes between four rows of a plane and a lane-interleaved line
// (sample x of row k at index 4x + k), used by the row passes that run four
// rows as the four lanes of one vector.
#pragma once

#include "kxengine/core/vfloat.h"

namespace kxengine {
namespace lanes {

#if defined(__clang__)
#define KX_SHUFFLE4(a, b, i0, i1, i2, i3) __builtin_shufflevector(a, b, i0, i1, i2, i3)
#else
#define KX_SHUFFLE4(a, b, i0, i1, i2, i3) __builtin_shuffle(a, b, vint{i0, i1, i2, i3})
#endif

inline void transpose4(vfloat& r0, vfloat& r1, vfloat& r2, vfloat& r3)
{
    const vfloat t0 = KX_SHUFFLE4(r0, r1, 0, 4, 1, 5);
    const vfloat t1 = KX_SHUFFLE4(r2, r3, 0, 4, 1, 5);
    const vfloat t2 = KX_SHUFFLE4(r0, r1, 2, 6, 3, 7);
    const vfloat t3 = KX_SHUFFLE4(r2, r3, 2, 6, 3, 7);
    r0 = KX_SHUFFLE4(t0, t1, 0, 1, 4, 5);
    r1 = KX_SHUFFLE4(t0, t1, 2, 3, 6, 7);
    r2 = KX_SHUFFLE4(t2, t3, 0, 1, 4, 5);
    r3 = KX_SHUFFLE4(t2, t3, 2, 3, 6, 7);
}

#undef KX_SHUFFLE4

// Samples x0 .. x0 + 3 of four rows as four lane vectors (one per sample).
inline void loadColumns4(const float* const rows[4], int x0, vfloat out[4])
{
    out[0] = LVFU(rows[0] + x0);
    out[1] = LVFU(rows[1] + x0);
    out[2] = LVFU(rows[2] + x0);
    out[3] = LVFU(rows[3] + x0);
    transpose4(out[0], out[1], out[2], out[3]);
}

// The inverse: four lane vectors (samples x0 .. x0 + 3) back into the rows.
inline void storeColumns4(float* const rows[4], int x0, vfloat v0, vfloat v1, vfloat v2, vfloat v3)
{
    transpose4(v0, v1, v2, v3);
    STVFU(rows[0] + x0, v0);
    STVFU(rows[1] + x0, v1);
    STVFU(rows[2] + x0, v2);
    STVFU(rows[3] + x0, v3);
}

inline vfloat loadColumn(const float* const rows[4], int x)
{
    return vfloat{rows[0][x], rows[1][x], rows[2][x], rows[3][x]};
}

inline void storeColumn(float* const rows[4], int x, vfloat v)
{
    rows[0][x] = v[0];
    rows[1][x] = v[1];
    rows[2][x] = v[2];
    rows[3][x] = v[3];
}

} // namespace lanes
} // namespace kxengine
