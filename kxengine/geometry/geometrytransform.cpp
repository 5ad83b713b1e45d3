// Entry of the transform stage: lens correction, then the shading-only pass
// in place or the resampling transform into a new picture.
#include <algorithm>

#include "kxengine/core/imagefloat.h"
#include "kxengine/ops/imageops.h"

namespace kxengine {

void ImageOps::applyGeometryTransform(Imagefloat* source, Imagefloat* destination, int cx, int cy, int sx, int sy,
                                      int fullWidth, int fullHeight, int frameWidth, int frameHeight,
                                      const FramesMetaData* metadata, int rawRotationDegrees,
                                      bool sourceMayBeOverwritten)
{
    // Waits for its tool (shading corrections and resampling transform); until
    // then the picture passes unchanged, also into a separate destination.
    (void)cx, (void)cy, (void)sx, (void)sy, (void)fullWidth, (void)fullHeight, (void)frameWidth, (void)frameHeight,
        (void)metadata, (void)rawRotationDegrees, (void)sourceMayBeOverwritten;
    if (destination == source) {
        return;
    }
    const int width = std::min(source->getWidth(), destination->getWidth());
    const int height = std::min(source->getHeight(), destination->getHeight());
    for (int y = 0; y < height; ++y) {
        std::copy(source->r(y), source->r(y) + width, destination->r(y));
        std::copy(source->g(y), source->g(y) + width, destination->g(y));
        std::copy(source->b(y), source->b(y) + width, destination->b(y));
    }
}

} // namespace kxengine
