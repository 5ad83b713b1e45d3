// Threshold curve of four points and two flags: a ramp from 0 up to the full
// value (BottomLeft to TopLeft) and, with FourPoints, a second ramp back down
// (TopRight to BottomRight). StartsAtFull mirrors the curve vertically.
// Embedded by value in several parameter groups; int and double instances.
#pragma once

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

    // Flags compared, and the right pair too when the thresholds use it, so
    // that a == b and b == a always agree. The double instance takes points
    // closer than 1e-10 as equal.
    bool operator==(const FourPointThreshold& other) const;
    bool operator!=(const FourPointThreshold& other) const { return !(*this == other); }
};

extern template struct FourPointThreshold<int>;
extern template struct FourPointThreshold<double>;

} // namespace kxengine
