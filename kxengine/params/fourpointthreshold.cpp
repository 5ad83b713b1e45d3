#include "kxengine/params/fourpointthreshold.h"

#include <cmath>
#include <type_traits>

namespace kxengine {

namespace {

template <typename T>
bool samePoint(T a, T b)
{
    if constexpr (std::is_floating_point_v<T>) {
        return std::fabs(a - b) < T(1e-10);
    } else {
        return a == b;
    }
}

} // namespace

template <typename T>
float FourPointThreshold<T>::multiplierAt(float xf, float maxValuef) const
{
    const double x = xf;
    const double maxValue = maxValuef;
    const double bl = static_cast<double>(BottomLeft);
    const double tl = static_cast<double>(TopLeft);
    const double br = static_cast<double>(BottomRight);
    const double tr = static_cast<double>(TopRight);

    if (!StartsAtFull) {
        if (FourPoints) {
            if (x == br) {
                return static_cast<float>(br == tr ? maxValue : 0.0);
            }
            if (x >= br) {
                return 0.f;
            }
            if (x > tr) {
                return static_cast<float>(maxValue * (1.0 - (x - tr) / (br - tr)));
            }
        }
        if (x >= tl) {
            return static_cast<float>(maxValue);
        }
        if (x <= bl) {
            return 0.f;
        }
        return static_cast<float>(maxValue * (x - bl) / (tl - bl));
    }

    if (FourPoints) {
        if (x == br && br == tr) {
            return 0.f;
        }
        if (x >= tr) {
            return static_cast<float>(maxValue);
        }
        if (x > br) {
            return static_cast<float>(maxValue * (x - br) / (tr - br));
        }
    }
    if (x >= bl) {
        return 0.f;
    }
    if (x > tl) {
        return static_cast<float>(maxValue * (bl - x) / (bl - tl));
    }
    return static_cast<float>(maxValue);
}

template <typename T>
bool FourPointThreshold<T>::operator==(const FourPointThreshold& other) const
{
    if (StartsAtFull != other.StartsAtFull || FourPoints != other.FourPoints) {
        return false;
    }
    if (!samePoint(BottomLeft, other.BottomLeft) || !samePoint(TopLeft, other.TopLeft)) {
        return false;
    }
    return !FourPoints || (samePoint(BottomRight, other.BottomRight) && samePoint(TopRight, other.TopRight));
}

template struct FourPointThreshold<int>;
template struct FourPointThreshold<double>;

} // namespace kxengine
