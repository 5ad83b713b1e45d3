// Micro-contrast on the lightness of a Lab picture.
#include "kxengine/ops/imageops.h"

namespace kxengine {

void ImageOps::boostMicroContrastLab(LabPlanes* lab)
{
    // Waits for its tool (micro-contrast).
    (void)lab;
}

} // namespace kxengine
