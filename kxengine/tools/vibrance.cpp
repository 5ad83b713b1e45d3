// Vibrance: saturation of pastel and saturated tones on a Lab picture.
#include "kxengine/core/iccstore.h"
#include "kxengine/core/labplanes.h"
#include "kxengine/params/vibrancesettings.h"
#include "kxengine/ops/imageops.h"
#include "kxengine/tools/vibrancekernel.h"

namespace kxengine {

void ImageOps::applyVibrance(LabPlanes* lab, const VibranceSettings& settings, bool highlight,
                             const std::string& workingProfile)
{
    if (!settings.Enabled || !lab) {
        return;
    }
    vibrancePlanes(lab->L, lab->a, lab->b, lab->width, lab->height, settings, highlight,
                   ICCStore::instance()->xyzToRgbMatrix(workingProfile));
}

} // namespace kxengine
