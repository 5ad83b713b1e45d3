/*
 * Equality for the threshold curve, plus the int and double instances the header declares extern.
 * The flags are compared first, then the left pair of points, and the right pair only when the
 * curves use it, so leftover values in an unused right pair never make two thresholds differ. The
 * curve evaluation itself stays inline in the header.
 */
#include "kxengine/params/fourpointthreshold.h"

#include <cmath>
#include <type_traits>

namespace kxengine {

namespace {

template <typename T>
bool samePoint(T a, T b)
{
    // The tolerance is for floating types only: for int, T(1e-10) would be 0 and no distance would
    // be below it, so equal points would compare unequal.
    if constexpr (std::is_floating_point_v<T>) {
        // Strictly below the tolerance; a NaN on either side makes the test false, so such a point
        // is unequal even to itself.
        return std::fabs(a - b) < T(1e-10);
    } else {
        return a == b;
    }
}

} // namespace

template <typename T>
bool FourPointThreshold<T>::operator==(const FourPointThreshold& other) const
{
    // Must come before the right pair is looked at: past this test both sides have the same
    // FourPoints, so the last line can ask this side alone.
    if (StartsAtFull != other.StartsAtFull || FourPoints != other.FourPoints) {
        return false;
    }
    if (!samePoint(BottomLeft, other.BottomLeft) || !samePoint(TopLeft, other.TopLeft)) {
        return false;
    }
    // With FourPoints false the right pair is ignored: (0, 75) with right pair (0, 0) equals (0,
    // 75) with right pair (6, 5).
    return !FourPoints || (samePoint(BottomRight, other.BottomRight) && samePoint(TopRight, other.TopRight));
}

// operator== has its body only in this source, so a threshold of another type would need its own
// instantiation here before it could be compared.
template struct FourPointThreshold<int>;
template struct FourPointThreshold<double>;

} // namespace kxengine
