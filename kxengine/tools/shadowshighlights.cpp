// Shadows and highlights on a Lab image (L 0..32768, a and b engine units):
// darkens bright areas and brightens dark ones through smoothed tonal masks.
#include "kxengine/core/iccstore.h"
#include "kxengine/core/labplanes.h"
#include "kxengine/params/processingsettings.h"
#include "kxengine/ops/imageops.h"
#include "kxengine/tools/shadowshighlightskernel.h"

namespace kxengine {

void ImageOps::applyShadowsHighlights(LabPlanes* lab, bool enabled, bool labMode, int highlights, int shadows,
                                      int radius, double scale, int highlightTonalWidth, int shadowTonalWidth)
{
    if (!enabled || (highlights == 0 && shadows == 0) || !lab) {
        return;
    }
    const ShadowsHighlightsAmounts amounts{highlights, shadows, highlightTonalWidth, shadowTonalWidth, radius, scale,
                                           labMode};
    const std::string& profile = settings->colorManagement.WorkingProfile;
    const ICCStore* store = ICCStore::instance();
    shadowsHighlightsPlanes(lab->L, lab->a, lab->b, lab->width, lab->height, amounts, store->rgbToXyzMatrix(profile),
                            store->xyzToRgbMatrix(profile));
}

} // namespace kxengine
