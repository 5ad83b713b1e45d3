/*
 * Converts integer points to and from polar form and clamps points into a box, keeping no state
 * between calls.
 */
#include "kxengine/core/polarpoints.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace kxengine {

namespace {

constexpr double pi = 3.14159265358979323846;

int truncatedToInt(double v)
{
    if (std::isnan(v)) {
        return 0;
    }
    // Casting a double outside the int range is undefined behaviour, so both ends are caught
    // first: 3e9 gives INT_MAX.
    if (v >= 2147483647.0) {
        return INT_MAX;
    }
    if (v <= -2147483648.0) {
        return INT_MIN;
    }
    return static_cast<int>(v);
}

} // namespace

IntPoint pointFromPolar(double radius, double angleDegrees)
{
    const double a = angleDegrees * pi / 180.0;
    return {truncatedToInt(radius * std::cos(a)), truncatedToInt(radius * std::sin(a))};
}

PolarPoint polarFromPoint(const IntPoint& point)
{
    const double x = point.x;
    const double y = point.y;
    return {std::sqrt(x * x + y * y), std::atan2(y, x) * 180.0 / pi};
}

bool clipPointToBox(IntPoint& point, int maxX, int maxY)
{
    const IntPoint before = point;
    // The outer max wins, so a negative maxX puts x at 0.
    point.x = std::max(std::min(point.x, maxX), 0);
    point.y = std::max(std::min(point.y, maxY), 0);
    return point.x != before.x || point.y != before.y;
}

} // namespace kxengine
