// Soft-light blend on a Lab picture.
#include "kxengine/ops/imageops.h"

namespace kxengine {

void ImageOps::applySoftLight(LabPlanes* lab, const SoftLightSettings& settings)
{
    // Waits for its tool (soft light).
    (void)lab, (void)settings;
}

} // namespace kxengine
