// Local contrast: a large-radius unsharp mask on the Lab lightness plane
// (L 0..32768), weighted separately for darkening and lightening.
#include "kxengine/core/allocationfailure.h"
#include "kxengine/core/engineoptions.h"
#include "kxengine/core/labplanes.h"
#include "kxengine/params/localcontrastsettings.h"
#include "kxengine/ops/imageops.h"
#include "kxengine/tools/localcontrastkernel.h"

namespace kxengine {

void ImageOps::applyLocalContrast(LabPlanes* lab, float** destination, const LocalContrastSettings& settings,
                                  bool useDctBlur, double scale)
{
    if (!settings.Enabled || !lab || !destination) {
        return;
    }
    const bool squared = engineOptions ? engineOptions->blurRadiusSquared : EngineOptions().blurRadiusSquared;
    if (!localContrastPlane(lab->L, destination, lab->width, lab->height, settings, useDctBlur, scale, squared)) {
        failAllocation("local contrast's cosine-transform buffer", lab->width, lab->height);
    }
}

} // namespace kxengine
