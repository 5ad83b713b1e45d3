// Lab-region colour correction.
#include "kxengine/ops/imageops.h"

namespace kxengine {

void ImageOps::correctColorRegions(LabPlanes* lab)
{
    // Waits for its tool (Lab-region colour correction).
    (void)lab;
}

} // namespace kxengine
