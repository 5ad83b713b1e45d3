// HSV adjustments of the RGB stage's tiles: the saturation slider, the hue,
// saturation and value curves by hue, and the ProPhoto grey pull. Engine RGB.
#include "kxengine/params/processingsettings.h"
#include "kxengine/pipeline/rgbstagesteps.h"
#include "kxengine/pipeline/rgbstagetile.h"

namespace kxengine {
namespace rgbstage {

void prepareHsvAdjustments(RgbStageContext& context)
{
    context.hsv = hsvAdjustmentFor(context.in.saturation, context.settings.hsvCurves);
}

void applyHsvAdjustmentsTile(const RgbStageContext& context, float* r, float* g, float* b, int width, int height)
{
    if (context.hsv.runs()) {
        adjustHsvTile(context.hsv, r, g, b, width, height, rgbStageTileSize);
    }
    if (context.proPhoto) {
        pullZeroChannelsTowardGreyTile(r, g, b, width, height, rgbStageTileSize);
    }
}

void releaseHsvAdjustments(RgbStageContext& context)
{
    context.hsv = HsvAdjustment();
}

} // namespace rgbstage
} // namespace kxengine
