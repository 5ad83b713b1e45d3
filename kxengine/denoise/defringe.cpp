// Colour-fringe reduction on a Lab picture and on the colour-appearance
// planes.
#include "kxengine/ops/imageops.h"

namespace kxengine {

void ImageOps::reduceFringesLab(LabPlanes* lab, double radius, int threshold)
{
    // Waits for its tool (defringe).
    (void)lab, (void)radius, (void)threshold;
}

void ImageOps::reduceFringesAppearance(AppearancePlanes* appearance, double radius, int threshold)
{
    // Waits for its tool (defringe).
    (void)appearance, (void)radius, (void)threshold;
}

} // namespace kxengine
