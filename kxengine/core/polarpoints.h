// Integer picture points and their polar form (angles in degrees).
#pragma once

namespace kxengine {

struct IntPoint {
    int x = 0;
    int y = 0;
};

struct PolarPoint {
    double radius = 0.0;
    double angle = 0.0;  // degrees, atan2 range −180 … 180
};

// (trunc(r cos a), trunc(r sin a)), saturated to the int range.
IntPoint pointFromPolar(double radius, double angleDegrees);
PolarPoint polarFromPoint(const IntPoint& point);
// x into 0 … maxX, y into 0 … maxY (the upper bound first, then 0);
// true when the point changed.
bool clipPointToBox(IntPoint& point, int maxX, int maxY);

} // namespace kxengine
