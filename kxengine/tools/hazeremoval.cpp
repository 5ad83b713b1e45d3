// Haze removal of the working picture by a dark-channel transmission
// estimate, in place; returns at once unless the group is on.
#include "kxengine/core/imagefloat.h"
#include "kxengine/ops/imageops.h"
#include "kxengine/params/dehazesettings.h"

namespace kxengine {

void ImageOps::removeHaze(Imagefloat* image, const DehazeSettings& dehaze)
{
    // Waits for its tool (haze removal): the picture is left unchanged.
    (void)image, (void)dehaze;
}

} // namespace kxengine
