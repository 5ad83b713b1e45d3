// The per-spot driver of the local adjustments.
#include "kxengine/local/spotcurveset.h"
#include "kxengine/local/spotreferences.h"
#include "kxengine/ops/imageops.h"

namespace kxengine {

void ImageOps::processSpot(int callMode, int spotIndex, float** sharpenPlane, LabPlanes* original,
                           LabPlanes* transformed, LabPlanes* reserved, LabPlanes* lastOriginal, int cx, int cy,
                           int fullWidth, int fullHeight, int scale, const SpotCurveSet& curves,
                           SpotReferences& references, bool deltaEPreview, const int maskPreviews[15],
                           float retinexStatistics[8])
{
    // Waits for its tool (the spot processing driver and the local tools).
    (void)callMode, (void)spotIndex, (void)sharpenPlane, (void)original, (void)transformed, (void)reserved,
        (void)lastOriginal, (void)cx, (void)cy, (void)fullWidth, (void)fullHeight, (void)scale, (void)curves,
        (void)references, (void)deltaEPreview, (void)maskPreviews, (void)retinexStatistics;
}

} // namespace kxengine
