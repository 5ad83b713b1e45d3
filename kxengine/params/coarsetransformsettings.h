// Rotation by quarter turns and mirroring of the displayed picture: the
// `coarseTransform` group of the processing record, and the transform mask
// that region extraction and the image sources read.
#pragma once

#include "kxengine/core/transformmask.h"
#include "kxengine/params/settingsfields.h"

// Rotate: degrees clockwise; only 90, 180 and 270 act.
#define KX_COARSE_TRANSFORM_FIELDS(F)                  \
    F(int, Rotate, 0, kxparams::Compared)              \
    F(bool, HorizontalFlip, false, kxparams::Compared) \
    F(bool, VerticalFlip, false, kxparams::Compared)

namespace kxengine {

struct CoarseTransformSettings {
    KX_SETTINGS_FIELDS(CoarseTransformSettings, KX_COARSE_TRANSFORM_FIELDS)

    // Rotation code of 90/180/270 (any other angle, -90 included, gives none),
    // plus TRANSFORM_FLIP_HORIZONTAL and TRANSFORM_FLIP_VERTICAL by the flags.
    int transformMask() const;
};

} // namespace kxengine
