// The region of the displayed picture that a render asks for, and where it
// lies in the stored picture under a transform mask (rotation code in bits
// 0–1, then mirrors; see transformmask.h).
#pragma once

#include "kxengine/core/imagedimensions.h"

namespace kxengine {

class PreviewRegion {
public:
    int x;
    int y;
    int width;
    int height;
    // Sampling step, at least 1: one output pixel per skip × skip block.
    int skip;

    PreviewRegion(int x = 0, int y = 0, int width = 0, int height = 0, int skip = 1)
        : x(x), y(y), width(width), height(height), skip(skip)
    {
    }

    int getWidth() const { return width; }
    int getHeight() const { return height; }
    int getSkip() const { return skip; }
};

// The stored rectangle [sx1, sx2) × [sy1, sy2) under a displayed region of
// image: the corners of the region mapped back through the mirrors and the
// rotation. sx1 and sy1 are raised to 0 when negative; sx2 and sy2 are left
// as computed (saturated to the int range).
void transformRegion(const ImageDimensions& image, const PreviewRegion& region, int transform, int& sx1, int& sy1,
                     int& sx2, int& sy2);

} // namespace kxengine
