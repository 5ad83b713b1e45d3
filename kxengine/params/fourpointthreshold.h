// Threshold curve of four points and two flags: a ramp from 0 up to the full
// value (BottomLeft to TopLeft) and, with FourPoints, a second ramp back down
// (TopRight to BottomRight). StartsAtFull mirrors the curve vertically.
// Embedded by value in several parameter groups; int and double instances.
#pragma once

#include "kxengine/core/vfloat.h"

namespace kxengine {

template <typename T>
struct FourPointThreshold {
    T BottomLeft = T(0);
    T TopLeft = T(0);
    T BottomRight = T(0);
    T TopRight = T(0);
    bool StartsAtFull = false;
    bool FourPoints = false;

    constexpr FourPointThreshold() = default;

    // Two points; the right pair stays 0 and FourPoints false.
    constexpr FourPointThreshold(T bottom, T top, bool startsAtFull)
        : BottomLeft(bottom), TopLeft(top), StartsAtFull(startsAtFull)
    {
    }

    // Four points; FourPoints set.
    constexpr FourPointThreshold(T bottomLeft, T topLeft, T bottomRight, T topRight, bool startsAtFull)
        : BottomLeft(bottomLeft), TopLeft(topLeft), BottomRight(bottomRight), TopRight(topRight),
          StartsAtFull(startsAtFull), FourPoints(true)
    {
    }

    // Curve value at x, scaled to maxValue (which may be negative: the result
    // carries its sign). Computed in double, returned as float.
    float multiplierAt(float x, float maxValue) const;
    // The same for four values at once, lane by lane equal to the scalar form.
    vfloat multiplierAt(vfloat x, vfloat maxValue) const;

    // Flags compared, and the right pair too when the thresholds use it, so
    // that a == b and b == a always agree. The double instance takes points
    // closer than 1e-10 as equal.
    bool operator==(const FourPointThreshold& other) const;
    bool operator!=(const FourPointThreshold& other) const { return !(*this == other); }
};

namespace fourpointdetail {

// Two doubles (one SSE register); comparisons give 64-bit lane masks.
typedef double vdouble2 __attribute__((vector_size(16)));
typedef long long vmask2 __attribute__((vector_size(16)));

inline double pick(bool c, double a, double b) { return c ? a : b; }
inline vdouble2 pick(vmask2 c, vdouble2 a, vdouble2 b) { return c ? a : b; }
inline vdouble2 pick(bool c, vdouble2 a, vdouble2 b) { return c ? a : b; }
inline double splat(double v, double) { return v; }
inline vdouble2 splat(double v, vdouble2) { return vdouble2{v, v}; }

// One source for the scalar and the 4-lane form: every candidate is
// computed, and the rules are applied from the weakest to the strongest, so
// each lane gets the value of the first rule that holds for it.
template <typename D>
D response(D x, D maxValue, double bl, double tl, double br, double tr, bool startsAtFull, bool fourPoints)
{
    const D zero = splat(0.0, x);
    if (!startsAtFull) {
        D r = maxValue * (x - bl) / (tl - bl);
        r = pick(x <= bl, zero, r);
        r = pick(x >= tl, maxValue, r);
        if (fourPoints) {
            r = pick(x > tr, maxValue * (1.0 - (x - tr) / (br - tr)), r);
            r = pick(x >= br, zero, r);
            r = pick(x == br, br == tr ? maxValue : zero, r);
        }
        return r;
    }
    D r = maxValue;
    r = pick(x > tl, maxValue * (bl - x) / (bl - tl), r);
    r = pick(x >= bl, zero, r);
    if (fourPoints) {
        r = pick(x > br, maxValue * (x - br) / (tr - br), r);
        r = pick(x >= tr, maxValue, r);
        if (br == tr) {
            r = pick(x == br, zero, r);
        }
    }
    return r;
}

} // namespace fourpointdetail

template <typename T>
inline float FourPointThreshold<T>::multiplierAt(float x, float maxValue) const
{
    return static_cast<float>(fourpointdetail::response<double>(
        x, maxValue, static_cast<double>(BottomLeft), static_cast<double>(TopLeft),
        static_cast<double>(BottomRight), static_cast<double>(TopRight), StartsAtFull, FourPoints));
}

template <typename T>
inline vfloat FourPointThreshold<T>::multiplierAt(vfloat x, vfloat maxValue) const
{
    using fourpointdetail::vdouble2;
    const double bl = static_cast<double>(BottomLeft), tl = static_cast<double>(TopLeft);
    const double br = static_cast<double>(BottomRight), tr = static_cast<double>(TopRight);
    const vdouble2 low = fourpointdetail::response(vdouble2{x[0], x[1]}, vdouble2{maxValue[0], maxValue[1]}, bl, tl,
                                                   br, tr, StartsAtFull, FourPoints);
    const vdouble2 high = fourpointdetail::response(vdouble2{x[2], x[3]}, vdouble2{maxValue[2], maxValue[3]}, bl, tl,
                                                    br, tr, StartsAtFull, FourPoints);
    return vfloat{static_cast<float>(low[0]), static_cast<float>(low[1]), static_cast<float>(high[0]),
                  static_cast<float>(high[1])};
}

extern template struct FourPointThreshold<int>;
extern template struct FourPointThreshold<double>;

} // namespace kxengine
