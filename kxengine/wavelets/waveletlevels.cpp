// The wavelet-levels pass of the Lab picture.
#include "kxengine/ops/imageops.h"

namespace kxengine {

void ImageOps::processWaveletLevels(LabPlanes* source, LabPlanes* destination, int tilingMode,
                                    const WaveletSettings& settings, const WavCurve& levelCurve,
                                    const WavCurve& denoiseCurve, const WavCurve& denoiseCurve2,
                                    const Wavblcurve& blurCurve, const WavOpacityCurveRG& opacityRG,
                                    const WavOpacityCurveSH& opacitySH, const WavOpacityCurveBY& opacityBY,
                                    const WavOpacityCurveW& opacityW, const WavOpacityCurveWL& opacityWL,
                                    const LUTf& finishingCurve, int skip)
{
    // Waits for its tool (the wavelet-levels pass).
    (void)source, (void)destination, (void)tilingMode, (void)settings, (void)levelCurve, (void)denoiseCurve,
        (void)denoiseCurve2, (void)blurCurve, (void)opacityRG, (void)opacitySH, (void)opacityBY, (void)opacityW,
        (void)opacityWL, (void)finishingCurve, (void)skip;
}

} // namespace kxengine
