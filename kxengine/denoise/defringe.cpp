// Colour-fringe reduction on a Lab picture.
#include "kxengine/ops/imageops.h"

namespace kxengine {

void ImageOps::reduceFringesLab(LabPlanes* lab, double radius, int threshold)
{
    // Waits for its tool (defringe).
    (void)lab, (void)radius, (void)threshold;
}

} // namespace kxengine
