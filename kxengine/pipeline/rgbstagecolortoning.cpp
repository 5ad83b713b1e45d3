// Colour toning in the RGB stage: the method chosen by the colorToning group
// applied to each tile, or to the whole-picture buffer after black-and-white.
// Engine RGB.
#include "kxengine/params/processingsettings.h"
#include "kxengine/pipeline/rgbstagesteps.h"
#include "kxengine/pipeline/rgbstagetile.h"

namespace kxengine {
namespace rgbstage {

void prepareColorToning(RgbStageContext& context)
{
    if (!context.toningActive) {
        return;
    }
    const RgbStageInputs& in = context.in;
    const ToningInputs inputs{&in.toningColorCurve,
                              &in.toningOpacityCurve,
                              in.opacityCurveInUse,
                              in.toningSaturationLimit,
                              in.toningSaturatedOpacity,
                              &in.toningClipTable,
                              &in.toningClipTable2,
                              context.rgbToXyz,
                              context.xyzToRgb};
    context.toning = toningPlanFor(context.settings.colorToning, inputs);
}

void applyColorToningTile(const RgbStageContext& context, float* r, float* g, float* b, int width, int height)
{
    toneTile(context.toning, r, g, b, width, height, rgbStageTileSize);
}

void applyColorToningWholePicture(const RgbStageContext& context, Imagefloat* picture)
{
    toneWholePicture(context.toning, *picture);
}

} // namespace rgbstage
} // namespace kxengine
