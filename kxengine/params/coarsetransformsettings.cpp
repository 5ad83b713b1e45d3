/*
 * Folds the quarter-turn angle and the two mirror flags into one bit mask.
 */
#include "kxengine/params/coarsetransformsettings.h"

namespace kxengine {

int CoarseTransformSettings::transformMask() const
{
    int mask = 0;
    switch (Rotate) {
    case 90:
        mask = TRANSFORM_ROTATE_90;
        break;
    case 180:
        mask = TRANSFORM_ROTATE_180;
        break;
    case 270:
        mask = TRANSFORM_ROTATE_270;
        break;
    default:
        break;
    }
    // Flips are OR-ed in, so they add to the rotation code: 90 with HorizontalFlip carries both.
    if (HorizontalFlip) {
        mask |= TRANSFORM_FLIP_HORIZONTAL;
    }
    if (VerticalFlip) {
        mask |= TRANSFORM_FLIP_VERTICAL;
    }
    return mask;
}

} // namespace kxengine
