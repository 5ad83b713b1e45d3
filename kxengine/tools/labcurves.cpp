// The Lab curves stage of the output step.
#include "kxengine/ops/imageops.h"

namespace kxengine {

void ImageOps::applyLabCurves(EditDataProvider* provider, int pW, LabPlanes* source, LabPlanes* destination,
                              const LUTf& lightnessCurve, const LUTf& aCurve, const LUTf& bCurve,
                              const LUTf& chromaCurve, const LUTf& lightnessByChromaCurve,
                              const LUTf& chromaByLightnessCurve, bool lightnessCurveInUse, bool aCurveInUse,
                              bool bCurveInUse, bool chromaCurveInUse, bool lightnessByChromaInUse,
                              bool chromaByLightnessInUse, LUTu& chromaHistogram, LUTu& lightnessHistogram)
{
    // Waits for its tool (the Lab curves stage).
    (void)provider, (void)pW, (void)source, (void)destination, (void)lightnessCurve, (void)aCurve, (void)bCurve,
        (void)chromaCurve, (void)lightnessByChromaCurve, (void)chromaByLightnessCurve, (void)lightnessCurveInUse,
        (void)aCurveInUse, (void)bCurveInUse, (void)chromaCurveInUse, (void)lightnessByChromaInUse,
        (void)chromaByLightnessInUse, (void)chromaHistogram, (void)lightnessHistogram;
}

} // namespace kxengine
