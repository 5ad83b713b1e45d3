// A point of the picture as displayed: x is the column, y the row.
#pragma once

#include <vector>

namespace kxengine {

struct PixelCoordinate {
    double x = 0.0;
    double y = 0.0;
};

using PixelCoordinateList = std::vector<PixelCoordinate>;

} // namespace kxengine
