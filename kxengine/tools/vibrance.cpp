// Vibrance: saturation of pastel and saturated tones on a Lab picture.
#include "kxengine/ops/imageops.h"

namespace kxengine {

void ImageOps::applyVibrance(LabPlanes* lab, const VibranceSettings& settings, bool highlight,
                             const std::string& workingProfile)
{
    // Waits for its tool (vibrance).
    (void)lab, (void)settings, (void)highlight, (void)workingProfile;
}

} // namespace kxengine
