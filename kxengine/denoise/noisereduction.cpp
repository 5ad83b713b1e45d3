// The main wavelet and DCT noise reduction of a working picture.
#include "kxengine/ops/imageops.h"

namespace kxengine {

void ImageOps::reduceNoise(int mode, Imagefloat* source, Imagefloat* destination, Imagefloat* halfSizeCopy,
                           float* tileChroma, float* tileRedGreen, float* tileBlueYellow, bool rawSource,
                           const NoiseReductionSettings& settings, double rawExposure,
                           const NoiseCurve& lumaNoiseCurve, const NoiseCurve& chromaNoiseCurve,
                           float& residualNoise, float& residualNoiseHigh)
{
    // Waits for its tool (the noise-reduction driver).
    (void)mode, (void)source, (void)destination, (void)halfSizeCopy, (void)tileChroma, (void)tileRedGreen,
        (void)tileBlueYellow, (void)rawSource, (void)settings, (void)rawExposure, (void)lumaNoiseCurve,
        (void)chromaNoiseCurve, (void)residualNoise, (void)residualNoiseHigh;
}

} // namespace kxengine
