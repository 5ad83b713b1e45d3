// Soft-light blend on a Lab picture.
#include "kxengine/core/iccstore.h"
#include "kxengine/core/labplanes.h"
#include "kxengine/params/processingsettings.h"
#include "kxengine/params/softlightsettings.h"
#include "kxengine/ops/imageops.h"
#include "kxengine/tools/softlightkernel.h"

namespace kxengine {

void ImageOps::applySoftLight(LabPlanes* lab, const SoftLightSettings& settings)
{
    // The pointer test comes before the first use of lab.
    if (!settings.Enabled || settings.Strength == 0 || !lab) {
        return;
    }
    // The parameter hides the member settings, hence this->.
    const std::string& profile = this->settings->colorManagement.WorkingProfile;
    const ICCStore* store = ICCStore::instance();
    // Both matrices come from one profile, so the way to RGB and the way back use the same working
    // space.
    softLightPlanes(lab->L, lab->a, lab->b, lab->width, lab->height, settings.Strength,
                    store->rgbToXyzMatrix(profile), store->xyzToRgbMatrix(profile));
}

} // namespace kxengine
