/*
 * Fills the caller's luma and chroma noise curves from the stored point lists.
 */
#include "kxengine/params/noisereductionsettings.h"

#include "kxengine/curves/lookupcurves.h"

namespace kxengine {

void NoiseReductionSettings::buildNoiseCurves(NoiseCurve& lumaCurve, NoiseCurve& chromaCurve) const
{
    // The settings header only forward-declares NoiseCurve, so this call needs the full type from
    // lookupcurves.h.
    lumaCurve.buildFromControlPoints(LumaCurve);
    chromaCurve.buildFromControlPoints(ChromaCurve);
}

} // namespace kxengine
