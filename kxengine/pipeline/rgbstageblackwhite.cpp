// Black-and-white in the RGB stage: the before-curve and grey conversion of
// each tile, and the whole-picture pass (channel mixer, after-curve) on the
// stage's buffer. Engine RGB.
#include "kxengine/pipeline/rgbstagesteps.h"

namespace kxengine {
namespace rgbstage {

void prepareBlackWhite(RgbStageContext& context)
{
    // Waits for its tool (black-and-white): builds no luminance equalizer yet.
    (void)context;
}

void applyBlackWhiteTile(const RgbStageContext& context, float* r, float* g, float* b, int width, int height)
{
    // Waits for its tool (black-and-white): leaves the tile unchanged.
    (void)context, (void)r, (void)g, (void)b, (void)width, (void)height;
}

void applyBlackWhiteWholePicture(RgbStageContext& context, Imagefloat* picture)
{
    // Waits for its tool (black-and-white): leaves the picture unchanged.
    (void)context, (void)picture;
}

} // namespace rgbstage
} // namespace kxengine
