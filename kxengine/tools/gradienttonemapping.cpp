// Gradient-domain tone mapping of the working picture (or of a luminance
// plane), in place; returns at once unless the group is on.
#include "kxengine/core/imagefloat.h"
#include "kxengine/ops/imageops.h"
#include "kxengine/params/fattalsettings.h"

namespace kxengine {

void ImageOps::ToneMapFattal02(Imagefloat* image, const FattalSettings* fattal, int detailLevel, int luminanceMode,
                               float** luminance, int width, int height, int anchorBySample)
{
    // Waits for its tool (gradient-domain tone mapping): nothing changes.
    (void)image, (void)fattal, (void)detailLevel, (void)luminanceMode, (void)luminance, (void)width, (void)height,
        (void)anchorBySample;
}

} // namespace kxengine
