// rgbFromXyz (and xyzFromRgb) of matrixconversions.h on four pixels: the
// double matrix, double arithmetic lane by lane, rounded to single precision,
// so each lane has the scalar form's bits. Any colour space; engine units.
#pragma once

#include "kxengine/core/vfloat.h"

namespace kxengine {
namespace ColorMath {

// Four doubles; only ever a local (SSE2 has no 32-byte register to pass one
// in).
typedef double vdouble4 __attribute__((vector_size(32)));

inline void rgbFromXyzLanes(vfloat x, vfloat y, vfloat z, vfloat& r, vfloat& g, vfloat& b, const double m[3][3])
{
    const vdouble4 dx = __builtin_convertvector(x, vdouble4);
    const vdouble4 dy = __builtin_convertvector(y, vdouble4);
    const vdouble4 dz = __builtin_convertvector(z, vdouble4);
    r = __builtin_convertvector(m[0][0] * dx + m[0][1] * dy + m[0][2] * dz, vfloat);
    g = __builtin_convertvector(m[1][0] * dx + m[1][1] * dy + m[1][2] * dz, vfloat);
    b = __builtin_convertvector(m[2][0] * dx + m[2][1] * dy + m[2][2] * dz, vfloat);
}

} // namespace ColorMath
} // namespace kxengine
