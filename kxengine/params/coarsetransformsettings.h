// Rotation by quarter turns and mirroring of the displayed picture: the
// `coarseTransform` group of the processing record, and the transform mask
// that region extraction and the image sources read.
#pragma once

#include "kxengine/core/transformmask.h"

namespace kxengine {

struct CoarseTransformSettings {
    int Rotate = 0;              // degrees clockwise; only 90, 180 and 270 act
    bool HorizontalFlip = false; // mirror left-right
    bool VerticalFlip = false;   // mirror top-bottom

    // Rotation code of 90/180/270 (any other angle, -90 included, gives none),
    // plus TRANSFORM_FLIP_HORIZONTAL and TRANSFORM_FLIP_VERTICAL by the flags.
    int transformMask() const;

    bool operator==(const CoarseTransformSettings& other) const;
    bool operator!=(const CoarseTransformSettings& other) const;
};

} // namespace kxengine
