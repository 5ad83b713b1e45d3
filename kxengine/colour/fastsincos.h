// Sine and cosine of one angle (radians) together, single precision: the hue
// turns of LCh and gamut fitting need both, and one range reduction serves
// both. A polynomial, no C library call; the 4-lane form gives the same values.
#pragma once

#include "kxengine/core/vfloat.h"

#include <cmath>
#include <limits>

namespace kxengine {
namespace ColorMath {

namespace sincosdetail {

// Round to nearest even without a library call; beyond 2^22 a float is an
// integer already.
inline float roundToNearest(float v)
{
    return std::fabs(v) < 4194304.f ? (v + 12582912.f) - 12582912.f : v;
}

inline vfloat roundToNearest(vfloat v)
{
    const vfloat magic = F2V(12582912.f);
    return vself(vabsf(v) < F2V(4194304.f), (v + magic) - magic, v);
}

// Quadrant count as an int; NaN gives 0 and huge angles saturate (their
// reduction is meaningless anyway).
inline int quadrant(float q)
{
    const float limit = 1073741824.f;
    const float c = q < -limit ? -limit : (q > limit ? limit : q);
    return c == c ? static_cast<int>(c) : 0;
}

inline vint quadrant(vfloat q)
{
    const vfloat limit = F2V(1073741824.f);
    const vfloat c = vclampf(q, -limit, limit);
    return vtruncatef(vself(c == c, c, F2V(0.f)));
}

} // namespace sincosdetail

inline void fastSinCosf(float x, float& sinx, float& cosx)
{
    const float qf = sincosdetail::roundToNearest(x * 0.63661975f);
    const int q = sincosdetail::quadrant(qf);

    // π/2 in four parts keeps the reduction exact for the usual angles.
    float d = x - qf * 1.5703125f - qf * 0.0004825592f - qf * 1.2665987e-6f - qf * 9.920936e-10f;
    if (std::isinf(x)) {
        d = std::numeric_limits<float>::quiet_NaN();
    }
    const float s = d * d;
    const float sinPart = d + d * s * ((-0.00019516928f * s + 0.0083321575f) * s - 0.16666654f);
    const float cosPart =
        1.f + s * ((((-2.7181184e-7f * s + 2.4799045e-5f) * s - 0.0013888879f) * s + 0.041666664f) * s - 0.5f);

    float sv = (q & 1) ? cosPart : sinPart;
    float cv = (q & 1) ? sinPart : cosPart;
    if (q & 2) {
        sv = -sv;
    }
    if ((q + 1) & 2) {
        cv = -cv;
    }
    sinx = sv;
    cosx = cv;
}

inline void fastSinCosf(vfloat x, vfloat& sinx, vfloat& cosx)
{
    const vfloat qf = sincosdetail::roundToNearest(x * F2V(0.63661975f));
    const vint q = sincosdetail::quadrant(qf);

    vfloat d = x - qf * F2V(1.5703125f) - qf * F2V(0.0004825592f) - qf * F2V(1.2665987e-6f) -
               qf * F2V(9.920936e-10f);
    d = vself(vabsf(x) == F2V(std::numeric_limits<float>::infinity()),
              F2V(std::numeric_limits<float>::quiet_NaN()), d);
    const vfloat s = d * d;
    const vfloat sinPart =
        d + d * s * ((F2V(-0.00019516928f) * s + F2V(0.0083321575f)) * s - F2V(0.16666654f));
    const vfloat cosPart =
        F2V(1.f) +
        s * ((((F2V(-2.7181184e-7f) * s + F2V(2.4799045e-5f)) * s - F2V(0.0013888879f)) * s + F2V(0.041666664f)) *
                 s -
             F2V(0.5f));

    const vint zero = I2V(0);
    const vmask odd = (q & I2V(1)) != zero;
    vfloat sv = vself(odd, cosPart, sinPart);
    vfloat cv = vself(odd, sinPart, cosPart);
    sv = vself((q & I2V(2)) != zero, -sv, sv);
    cv = vself(((q + I2V(1)) & I2V(2)) != zero, -cv, cv);
    sinx = sv;
    cosx = cv;
}

} // namespace ColorMath
} // namespace kxengine
