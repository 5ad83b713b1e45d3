// Reference values of a local-adjustment spot.
#include "kxengine/local/spotreferences.h"

#include "kxengine/ops/imageops.h"

namespace kxengine {

void ImageOps::computeSpotReferences(int spotIndex, const LabPlanes* source, const LabPlanes* sizeImage, int cx,
                                     int cy, int fullWidth, int fullHeight, int scale, double& hueBlurred,
                                     double& chromaBlurred, double& lightnessBlurred, double& hue, double& chroma,
                                     double& lightness, double& structure, float& meanLuminance,
                                     const LocwavCurve& denoiseLevelCurve, bool denoiseCurveInUse)
{
    // Waits for its tool (the spot references of the local adjustments).
    (void)spotIndex, (void)source, (void)sizeImage, (void)cx, (void)cy, (void)fullWidth, (void)fullHeight,
        (void)scale, (void)hueBlurred, (void)chromaBlurred, (void)lightnessBlurred, (void)hue, (void)chroma,
        (void)lightness, (void)structure, (void)meanLuminance, (void)denoiseLevelCurve, (void)denoiseCurveInUse;
}

} // namespace kxengine
