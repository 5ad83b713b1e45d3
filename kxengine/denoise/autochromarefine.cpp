// Correction of a measured chroma-noise sigma by the region's colour statistics.
#include "kxengine/ops/imageops.h"

namespace kxengine {

void ImageOps::refineAutoChromaNoise(float& chromaSigma, float& delta, int directionCount, int scaleMode,
                                     float largestSigma, float meanLightness, float meanChroma, int plan,
                                     int refineMode, float highChromaMean, float lowChromaMean,
                                     float lowChromaFraction) const
{
    // Waits for its tool (the automatic chroma-noise estimate).
    (void)chromaSigma, (void)delta, (void)directionCount, (void)scaleMode, (void)largestSigma, (void)meanLightness,
        (void)meanChroma, (void)plan, (void)refineMode, (void)highChromaMean, (void)lowChromaMean,
        (void)lowChromaFraction;
}

} // namespace kxengine
