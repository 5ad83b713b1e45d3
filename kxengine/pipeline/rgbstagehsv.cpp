// HSV adjustments of the RGB stage's tiles: the saturation slider, the hue,
// saturation and value curves by hue, and the ProPhoto grey pull. Engine RGB.
#include "kxengine/pipeline/rgbstagesteps.h"

namespace kxengine {
namespace rgbstage {

void prepareHsvAdjustments(RgbStageContext& context)
{
    // Waits for its tool (HSV adjustments): builds no curve yet.
    (void)context;
}

void applyHsvAdjustmentsTile(const RgbStageContext& context, float* r, float* g, float* b, int width, int height)
{
    // Waits for its tool (HSV adjustments): leaves the tile unchanged.
    (void)context, (void)r, (void)g, (void)b, (void)width, (void)height;
}

} // namespace rgbstage
} // namespace kxengine
