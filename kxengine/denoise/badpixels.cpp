// Correction of isolated chroma artefacts on a Lab picture and on the
// colour-appearance planes.
#include "kxengine/ops/imageops.h"

namespace kxengine {

void ImageOps::removeBadPixelsLab(LabPlanes* lab, double radius, int threshold, float chromaLimit)
{
    // Waits for its tool (bad-pixel correction).
    (void)lab, (void)radius, (void)threshold, (void)chromaLimit;
}

void ImageOps::removeBadPixelsAppearance(AppearancePlanes* appearance, double radius, int threshold, int mode,
                                         float chromaLimit, bool hueGuard)
{
    // Waits for its tool (bad-pixel correction).
    (void)appearance, (void)radius, (void)threshold, (void)mode, (void)chromaLimit, (void)hueGuard;
}

} // namespace kxengine
