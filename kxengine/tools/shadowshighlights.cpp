// Shadows and highlights on a Lab image (L 0..32768, a and b engine units):
// darkens bright areas and brightens dark ones through smoothed tonal masks.
#include "kxengine/ops/imageops.h"

namespace kxengine {

void ImageOps::applyShadowsHighlights(LabPlanes* lab, bool enabled, bool labMode, int highlights, int shadows,
                                      int radius, int scale, int highlightTonalWidth, int shadowTonalWidth)
{
    // Waits for its tool: leaves the picture unchanged until shadows/highlights lands.
    (void)lab, (void)enabled, (void)labMode, (void)highlights, (void)shadows, (void)radius, (void)scale;
    (void)highlightTonalWidth, (void)shadowTonalWidth;
}

} // namespace kxengine
