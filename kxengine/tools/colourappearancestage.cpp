// The colour-appearance (CIECAM02) stage of the output step.
#include "kxengine/ops/imageops.h"

namespace kxengine {

void ImageOps::applyColorAppearance(AppearancePlanes* planes, float adaptation, int pW, int pwb, LabPlanes* lab,
                                    const ProcessingSettings* settings, const ColorAppearance& curve1,
                                    const ColorAppearance& curve2, const ColorAppearance& curve3,
                                    LUTu& lightnessHistogram, LUTu& chromaHistogram, LUTf& lightnessCurve,
                                    LUTf& brightnessCurve, float& mean, int iterates, int scale,
                                    bool allowSharpening, float& degree, float& degreeOut, float& sceneYb,
                                    int detailPass, bool showSharpMask)
{
    // Waits for its tool (the colour-appearance stage).
    (void)planes, (void)adaptation, (void)pW, (void)pwb, (void)lab, (void)settings, (void)curve1, (void)curve2,
        (void)curve3, (void)lightnessHistogram, (void)chromaHistogram, (void)lightnessCurve, (void)brightnessCurve,
        (void)mean, (void)iterates, (void)scale, (void)allowSharpening, (void)degree, (void)degreeOut,
        (void)sceneYb, (void)detailPass, (void)showSharpMask;
}

} // namespace kxengine
