// Correction of isolated chroma artefacts on a Lab picture.
#include "kxengine/ops/imageops.h"

namespace kxengine {

void ImageOps::removeBadPixelsLab(LabPlanes* lab, double radius, int threshold, float chromaLimit)
{
    // Waits for its tool (bad-pixel correction).
    (void)lab, (void)radius, (void)threshold, (void)chromaLimit;
}

} // namespace kxengine
