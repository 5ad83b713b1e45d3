/*
 * Fills two caller-owned lookup curves, each from its own control-point list, and leaves the
 * settings unchanged.
 */
#include "kxengine/params/retinexsettings.h"

#include "kxengine/curves/lookupcurves.h"

namespace kxengine {

void RetinexSettings::buildCurves(RetinextransmissionCurve& transmission, RetinexgaintransmissionCurve& gain) const
{
    transmission.buildFromControlPoints(TransmissionCurve);
    gain.buildFromControlPoints(GainCurve);
}

} // namespace kxengine
