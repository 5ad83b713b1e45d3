// Contrast by detail levels on the lightness of a Lab picture.
#include "kxengine/ops/imageops.h"

namespace kxengine {

void ImageOps::contrastByDetailLevelsLab(float** sourceL, float** destinationL, int width, int height, float** a,
                                         float** b, const double multipliers[6], double threshold,
                                         double skinProtection, float hueSkinA, float hueSkinT, float hueSkinR,
                                         int scale)
{
    // Waits for its tool (the detail-level pyramid).
    (void)sourceL, (void)destinationL, (void)width, (void)height, (void)a, (void)b, (void)multipliers,
        (void)threshold, (void)skinProtection, (void)hueSkinA, (void)hueSkinT, (void)hueSkinR, (void)scale;
}

} // namespace kxengine
