// Colour toning in the RGB stage: the method chosen by the colorToning group
// applied to each tile, or to the whole-picture buffer after black-and-white.
// Engine RGB.
#include "kxengine/pipeline/rgbstagesteps.h"

namespace kxengine {
namespace rgbstage {

void applyColorToningTile(const RgbStageContext& context, float* r, float* g, float* b, int width, int height)
{
    // Waits for its tool (colour toning): leaves the tile unchanged.
    (void)context, (void)r, (void)g, (void)b, (void)width, (void)height;
}

void applyColorToningWholePicture(const RgbStageContext& context, Imagefloat* picture)
{
    // Waits for its tool (colour toning): leaves the picture unchanged.
    (void)context, (void)picture;
}

} // namespace rgbstage
} // namespace kxengine
