// The gamma working curve of the noise reduction and its estimate.
#include "kxengine/ops/imageops.h"

namespace kxengine {

void ImageOps::prepareDenoiseGamma(const NoiseReductionSettings& settings, bool rawSource, LUTf& gammaCurve,
                                   float& gamma, float& toeThreshold, float& toeSlope) const
{
    // Waits for its tool (the automatic chroma-noise estimate).
    (void)settings, (void)rawSource, (void)gammaCurve, (void)gamma, (void)toeThreshold, (void)toeSlope;
}

} // namespace kxengine
