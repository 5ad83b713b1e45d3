// Transform mask: how the displayed picture derives from the stored one.
// The stored picture is turned clockwise by the rotation code (bits 0–1)
// and the result is then mirrored (bits 2 and 3).
#pragma once

namespace kxengine {

enum : int {
    TRANSFORM_ROTATION = 3,
    TRANSFORM_ROTATE_90 = 1,
    TRANSFORM_ROTATE_180 = 2,
    TRANSFORM_ROTATE_270 = 3,
    TRANSFORM_FLIP_VERTICAL = 4,
    TRANSFORM_FLIP_HORIZONTAL = 8,
};

// Maps displayed pixel (x, y) to stored pixel (tx, ty) of a width × height
// stored picture. 64-bit so that points far outside the picture cannot
// overflow; the caller checks 0 ≤ tx < width, 0 ≤ ty < height.
inline void displayedToStored(long long x, long long y, int transform, long long width, long long height,
                              long long& tx, long long& ty)
{
    const int rotation = transform & TRANSFORM_ROTATION;
    const bool quarter = (rotation & 1) != 0;
    const long long shownWidth = quarter ? height : width;
    const long long shownHeight = quarter ? width : height;
    if (transform & TRANSFORM_FLIP_HORIZONTAL) {
        x = shownWidth - 1 - x;
    }
    if (transform & TRANSFORM_FLIP_VERTICAL) {
        y = shownHeight - 1 - y;
    }
    switch (rotation) {
    case TRANSFORM_ROTATE_90:
        tx = y;
        ty = height - 1 - x;
        break;
    case TRANSFORM_ROTATE_180:
        tx = width - 1 - x;
        ty = height - 1 - y;
        break;
    case TRANSFORM_ROTATE_270:
        tx = width - 1 - y;
        ty = x;
        break;
    default:
        tx = x;
        ty = y;
        break;
    }
}

} // namespace kxengine
