// Copies between a spot's working area of a picture and the area's own
// buffers: the area buffers are [0, area width) x [0, area height), the
// picture holds the area at (xstart, ystart). Engine Lab units throughout.
#pragma once

#include <algorithm>

#include "kxengine/core/labplanes.h"
#include "kxengine/local/fftfriendlyarea.h"

namespace kxengine {

// to (the area's size or larger) takes the area of picture, all three planes.
inline void copySpotArea(const LabPlanes& picture, const SpotArea& area, LabPlanes& to)
{
    for (int y = 0; y < area.height(); ++y) {
        const int row = area.ystart + y;
        std::copy(picture.L[row] + area.xstart, picture.L[row] + area.xend, to.L[y]);
        std::copy(picture.a[row] + area.xstart, picture.a[row] + area.xend, to.a[y]);
        std::copy(picture.b[row] + area.xstart, picture.b[row] + area.xend, to.b[y]);
    }
}

// Only the lightness.
inline void copySpotAreaLightness(const LabPlanes& picture, const SpotArea& area, LabPlanes& to)
{
    for (int y = 0; y < area.height(); ++y) {
        const int row = area.ystart + y;
        std::copy(picture.L[row] + area.xstart, picture.L[row] + area.xend, to.L[y]);
    }
}

} // namespace kxengine
