// A spot tool's working copy: the width x height pixels of a picture from
// (left, top) on, the three planes, into an image of that size. The area
// must lie inside the picture.
#pragma once

#include <algorithm>

#include "kxengine/core/labplanes.h"

namespace kxengine {

inline void copySpotArea(const LabPlanes& picture, int left, int top, LabPlanes& to)
{
    for (int y = 0; y < to.height; ++y) {
        const int row = top + y;
        std::copy(picture.L[row] + left, picture.L[row] + left + to.width, to.L[y]);
        std::copy(picture.a[row] + left, picture.a[row] + left + to.width, to.a[y]);
        std::copy(picture.b[row] + left, picture.b[row] + left + to.width, to.b[y]);
    }
}

} // namespace kxengine
