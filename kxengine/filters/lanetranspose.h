// 4 x 4 and 8 x 8 transposes between rows of a plane and a lane-interleaved
// line (sample x of row k at index 4x + k, or 8x + k), used by the row
// passes that run four or eight rows as the lanes of one vector.
#pragma once

#include <cstdint>
#include <cstring>

#include "kxengine/core/vfloat.h"
#include "kxengine/core/vfloat8.h"

namespace kxengine {

namespace lanes {

#if defined(__clang__)
#define KX_SHUFFLE4(a, b, i0, i1, i2, i3) __builtin_shufflevector(a, b, i0, i1, i2, i3)
#else
#define KX_SHUFFLE4(a, b, i0, i1, i2, i3) __builtin_shuffle(a, b, vint{i0, i1, i2, i3})
#endif

KX_LANES_INLINE void transpose4(vfloat& r0, vfloat& r1, vfloat& r2, vfloat& r3)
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

#if KX_LANES_AVX2
// The 8-lane helpers return wide vectors but are always inlined into AVX2
// code, so no call passes one.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

#if defined(__clang__)
#define KX_SHUFFLE8(a, b, ...) __builtin_shufflevector(a, b, __VA_ARGS__)
#else
#define KX_SHUFFLE8(a, b, ...) __builtin_shuffle(a, b, vint8{__VA_ARGS__})
#endif

// Unpacks, then in-lane pair shuffles, then 128-bit halves: the usual
// 24-shuffle form.
KX_LANES_INLINE void transpose8(vfloat8 (&r)[8])
{
    vfloat8 t[8], u[8];
    for (int k = 0; k < 8; k += 2) {
        t[k] = KX_SHUFFLE8(r[k], r[k + 1], 0, 8, 1, 9, 4, 12, 5, 13);
        t[k + 1] = KX_SHUFFLE8(r[k], r[k + 1], 2, 10, 3, 11, 6, 14, 7, 15);
    }
    for (int k = 0; k < 8; k += 4) {
        u[k] = KX_SHUFFLE8(t[k], t[k + 2], 0, 1, 8, 9, 4, 5, 12, 13);
        u[k + 1] = KX_SHUFFLE8(t[k], t[k + 2], 2, 3, 10, 11, 6, 7, 14, 15);
        u[k + 2] = KX_SHUFFLE8(t[k + 1], t[k + 3], 0, 1, 8, 9, 4, 5, 12, 13);
        u[k + 3] = KX_SHUFFLE8(t[k + 1], t[k + 3], 2, 3, 10, 11, 6, 7, 14, 15);
    }
    for (int k = 0; k < 4; ++k) {
        r[k] = KX_SHUFFLE8(u[k], u[k + 4], 0, 1, 2, 3, 8, 9, 10, 11);
        r[k + 4] = KX_SHUFFLE8(u[k], u[k + 4], 4, 5, 6, 7, 12, 13, 14, 15);
    }
}

#undef KX_SHUFFLE8

KX_LANES_INLINE vfloat8 load8(const float* p)
{
    vfloat8 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
KX_LANES_INLINE void store8(float* p, vfloat8 v) { std::memcpy(p, &v, sizeof v); }

// Samples x0 .. x0 + 7 of eight rows as eight lane vectors.
KX_LANES_INLINE void loadColumns8(const float* const rows[8], int x0, vfloat8 (&out)[8])
{
    for (int k = 0; k < 8; ++k) {
        out[k] = load8(rows[k] + x0);
    }
    transpose8(out);
}

KX_LANES_INLINE void storeColumns8(float* const rows[8], int x0, vfloat8 (&v)[8])
{
    transpose8(v);
    for (int k = 0; k < 8; ++k) {
        store8(rows[k] + x0, v[k]);
    }
}

KX_LANES_INLINE vfloat8 loadColumn8(const float* const rows[8], int x)
{
    return vfloat8{rows[0][x], rows[1][x], rows[2][x], rows[3][x], rows[4][x], rows[5][x], rows[6][x], rows[7][x]};
}

KX_LANES_INLINE void storeColumn8(float* const rows[8], int x, vfloat8 v)
{
    for (int k = 0; k < 8; ++k) {
        rows[k][x] = v[k];
    }
}

#pragma GCC diagnostic pop
#endif // KX_LANES_AVX2

// Samples x0 .. x0 + 3 of four rows as four lane vectors (one per sample).
KX_LANES_INLINE void loadColumns4(const float* const rows[4], int x0, vfloat out[4])
{
    out[0] = LVFU(rows[0] + x0);
    out[1] = LVFU(rows[1] + x0);
    out[2] = LVFU(rows[2] + x0);
    out[3] = LVFU(rows[3] + x0);
    transpose4(out[0], out[1], out[2], out[3]);
}

// The inverse: four lane vectors (samples x0 .. x0 + 3) back into the rows.
KX_LANES_INLINE void storeColumns4(float* const rows[4], int x0, vfloat v0, vfloat v1, vfloat v2, vfloat v3)
{
    transpose4(v0, v1, v2, v3);
    STVFU(rows[0] + x0, v0);
    STVFU(rows[1] + x0, v1);
    STVFU(rows[2] + x0, v2);
    STVFU(rows[3] + x0, v3);
}

KX_LANES_INLINE vfloat loadColumn(const float* const rows[4], int x)
{
    return vfloat{rows[0][x], rows[1][x], rows[2][x], rows[3][x]};
}

KX_LANES_INLINE void storeColumn(float* const rows[4], int x, vfloat v)
{
    rows[0][x] = v[0];
    rows[1][x] = v[1];
    rows[2][x] = v[2];
    rows[3][x] = v[3];
}

} // namespace lanes
} // namespace kxengine
