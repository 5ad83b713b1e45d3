// Copies between a picture and a spot tool's area buffer: the buffer's
// sample (0, 0) is the picture's (area.xstart, area.ystart). Engine Lab.
#pragma once

#include <algorithm>

#include "kxengine/core/labplanes.h"
#include "kxengine/local/fftfriendlyarea.h"

namespace kxengine {

// L, a and b of the area (to has the area's size or more).
inline void copySpotArea(const LabPlanes& picture, const SpotArea& area, LabPlanes& to)
{
    for (int y = 0; y < area.height(); ++y) {
        const int row = area.ystart + y;
        std::copy(picture.L[row] + area.xstart, picture.L[row] + area.xend, to.L[y]);
        std::copy(picture.a[row] + area.xstart, picture.a[row] + area.xend, to.a[y]);
        std::copy(picture.b[row] + area.xstart, picture.b[row] + area.xend, to.b[y]);
    }
}

} // namespace kxengine
