// Chroma-noise statistics of one sample region of the picture.
#include "kxengine/ops/imageops.h"

namespace kxengine {

void ImageOps::estimateTileChromaNoise(const Imagefloat* tile, const Imagefloat* halfTile, bool rawSource,
                                       const LUTf& gammaCurve, float gamma, float toeThreshold, float toeSlope,
                                       const NoiseReductionSettings& settings, double sourceExposure,
                                       float& chromaSigma, int& directionCount, float& largestSigmaA,
                                       float& largestSigmaB, float& smallestSigmaA, float& smallestSigmaB,
                                       float& meanChroma, float& meanLightness, float& highChromaMean,
                                       float& lowChromaMean, float& lowChromaFraction) const
{
    // Waits for its tool (the automatic chroma-noise estimate).
    (void)tile, (void)halfTile, (void)rawSource, (void)gammaCurve, (void)gamma, (void)toeThreshold, (void)toeSlope,
        (void)settings, (void)sourceExposure, (void)chromaSigma, (void)directionCount, (void)largestSigmaA,
        (void)largestSigmaB, (void)smallestSigmaA, (void)smallestSigmaB, (void)meanChroma, (void)meanLightness,
        (void)highChromaMean, (void)lowChromaMean, (void)lowChromaFraction;
}

} // namespace kxengine
