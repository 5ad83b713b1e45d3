/*
 * Turns nine of the group's control-point lists into the lookup curves the caller passes in, each
 * filled by its own buildFromControlPoints, and leaves the settings unchanged.
 */
#include "kxengine/params/waveletsettings.h"

#include "kxengine/curves/lookupcurves.h"

namespace kxengine {

void WaveletSettings::buildCurves(WavCurve& levelCurve, WavCurve& denoiseCurve, WavCurve& denoiseCurve2,
                                  Wavblcurve& blurCurve, WavOpacityCurveRG& opacityRG, WavOpacityCurveSH& opacitySH,
                                  WavOpacityCurveBY& opacityBY, WavOpacityCurveW& opacityW,
                                  WavOpacityCurveWL& opacityWL) const
{
    // The first three curves share one type, so the compiler cannot catch a swapped pair; this
    // order alone decides which list each argument receives.
    levelCurve.buildFromControlPoints(WavCurvePoints1);
    denoiseCurve.buildFromControlPoints(WavCurvePoints2);
    denoiseCurve2.buildFromControlPoints(WavCurvePoints3);
    blurCurve.buildFromControlPoints(WavblCurvePoints);
    opacityRG.buildFromControlPoints(OpacityCurvePointsRG);
    opacitySH.buildFromControlPoints(OpacityCurvePointsSH);
    opacityBY.buildFromControlPoints(OpacityCurvePointsBY);
    opacityW.buildFromControlPoints(OpacityCurvePointsW);
    opacityWL.buildFromControlPoints(OpacityCurvePointsWL);
}

} // namespace kxengine
