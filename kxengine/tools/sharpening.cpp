// Sharpening of the lightness of a Lab picture.
#include "kxengine/ops/imageops.h"

namespace kxengine {

void ImageOps::sharpenLab(LabPlanes* lab, const SharpeningSettings& settings, bool showMask)
{
    // Waits for its tool (sharpening).
    (void)lab, (void)settings, (void)showMask;
}

} // namespace kxengine
