// Gradient-domain tone mapping of the working picture (or of a luminance
// plane), in place; returns at once unless the group is on.
#include "kxengine/core/engineoptions.h"
#include "kxengine/core/iccstore.h"
#include "kxengine/core/imagefloat.h"
#include "kxengine/ops/imageops.h"
#include "kxengine/params/fattalsettings.h"
#include "kxengine/params/processingsettings.h"
#include "kxengine/tools/gradienttonemap.h"

namespace kxengine {

// Turns the engine's settings and picture into the target and parameters that
// toneMapGradientDomain takes, and drops the count it returns. Mode 0 hands over the image's own
// colour rows, so the image changes in place; any other mode takes the caller's luminance plane
// and size and does not look at image, which may then be null.
void ImageOps::ToneMapFattal02(Imagefloat* image, const FattalSettings* fattal, int detailLevel, int luminanceMode,
                               float** luminance, int width, int height, int anchorBySample)
{
    FattalToneParameters parameters;
    if (!fattal || !fattalToneParameters(*fattal, detailLevel, anchorBySample != 0, parameters)) {
        return;
    }
    GradientToneMapTarget target;
    target.mode = luminanceMode;
    if (luminanceMode == 0) {
        if (!image) {
            return;
        }
        target.red = image->r.ptrs;
        target.green = image->g.ptrs;
        target.blue = image->b.ptrs;
        target.width = image->getWidth();
        target.height = image->getHeight();
    } else {
        target.luminance = luminance;
        target.width = width;
        target.height = height;
    }
    // The matrix's middle row holds the Y weights of R, G and B, which only mode 0 uses.
    const Matrix3x3& toXyz = ICCStore::instance()->rgbToXyzMatrix(settings->colorManagement.WorkingProfile);
    const double weights[3] = {toXyz[1][0], toXyz[1][1], toXyz[1][2]};
    toneMapGradientDomain(target, weights, parameters, engineOptions && engineOptions->verbose);
}

} // namespace kxengine
