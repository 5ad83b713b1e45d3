/*
 * Maps a rectangle of the displayed picture back to the stored one. The mirrors are undone first,
 * in displayed coordinates, then the rotation, and the edges are narrowed to int last.
 */
#include "kxengine/core/previewregion.h"

#include <climits>

#include "kxengine/core/transformmask.h"

namespace kxengine {

namespace {

int saturate(long long v)
{
    return v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : static_cast<int>(v);
}

} // namespace

void transformRegion(const ImageDimensions& image, const PreviewRegion& region, int transform, int& sx1, int& sy1,
                     int& sx2, int& sy2)
{
    // 64-bit throughout: a far-off region must not wrap around into the picture.
    const long long W = image.width;
    const long long H = image.height;
    const long long w = region.width;
    const long long h = region.height;
    const int rotation = transform & TRANSFORM_ROTATION;
    // An odd rotation code is a quarter turn, where the displayed width is the stored height.
    const bool quarter = (rotation & 1) != 0;
    const long long shownWidth = quarter ? H : W;
    const long long shownHeight = quarter ? W : H;

    long long x = region.x;
    long long y = region.y;
    if (transform & TRANSFORM_FLIP_HORIZONTAL) {
        x = shownWidth - x - w;
    }
    if (transform & TRANSFORM_FLIP_VERTICAL) {
        y = shownHeight - y - h;
    }

    long long x1, y1, x2, y2;
    switch (rotation) {
    case TRANSFORM_ROTATE_90:
        x1 = y;
        // With H = 100, x = 10 and w = 20, the stored rows run from 70 to 90.
        y1 = H - x - w;
        x2 = x1 + h;
        y2 = y1 + w;
        break;
    case TRANSFORM_ROTATE_180:
        x1 = W - x - w;
        y1 = H - y - h;
        x2 = x1 + w;
        y2 = y1 + h;
        break;
    case TRANSFORM_ROTATE_270:
        x1 = W - y - h;
        y1 = x;
        x2 = x1 + h;
        y2 = y1 + w;
        break;
    default:
        x1 = x;
        y1 = y;
        x2 = x1 + w;
        y2 = y1 + h;
        break;
    }

    sx1 = x1 < 0 ? 0 : saturate(x1);
    sy1 = y1 < 0 ? 0 : saturate(y1);
    // A region wholly left of the picture, with x1 = -50 and x2 = -30, gives sx1 = 0 and sx2 =
    // -30, an inverted rectangle.
    sx2 = saturate(x2);
    sy2 = saturate(y2);
}

} // namespace kxengine
