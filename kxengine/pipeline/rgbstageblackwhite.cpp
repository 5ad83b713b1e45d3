// Black-and-white in the RGB stage: the before-curve and grey conversion of
// each tile, and the whole-picture pass (channel mixer, edit copy 20,
// after-curve) on the stage's buffer. Engine RGB.
#include <algorithm>

#include "kxengine/colour/colortableset.h"
#include "kxengine/core/imagefloat.h"
#include "kxengine/params/processingsettings.h"
#include "kxengine/pipeline/rgbstagesteps.h"
#include "kxengine/pipeline/rgbstagetile.h"

namespace kxengine {
namespace rgbstage {

namespace {

// Edit ID 20: the mixed picture's red, encoded, 0..1.
void copyMixedRedToEditPlane(const RgbStageContext& context, const Imagefloat& picture)
{
    // Both tests are needed: the ID selects this copy, and a null row table means there is no
    // plane to write to.
    if (context.editID != 20 || !context.editPlaneRows) {
        return;
    }
    const LUTf& encode = ColorMath::srgbEncodeClipTable;
    // The smaller size of picture and plane bounds the loops, so neither is overrun when they
    // differ; the rest of a larger plane keeps its old values.
    const int width = std::min(picture.getWidth(), context.editPlaneWidth);
    const int height = std::min(picture.getHeight(), context.editPlaneHeight);
    for (int y = 0; y < height; ++y) {
        const float* red = picture.r(y);
        float* out = context.editPlaneRows[y];
        for (int x = 0; x < width; ++x) {
            out[x] = encode[red[x]] / 65535.f;
        }
    }
}

} // namespace

// With black-and-white off, the plan already in the context stays as it is. The later steps read
// only that plan and not the Enabled flag, so this must run before them.
void prepareBlackWhite(RgbStageContext& context)
{
    const ProcessingSettings& record = context.settings;
    if (!record.blackWhite.Enabled) {
        return;
    }
    context.blackWhitePlan =
        blackWhitePlanFor(record.blackWhite, context.in.blackWhiteBeforeCurve, context.in.blackWhiteAfterCurve,
                          context.rgbToXyz, context.xyzToRgb, record.exposure.HighlightReconstruction);
}

// Works in place, and the order matters: the before-curve has to see the colour channels, which
// the grey conversion then replaces.
void applyBlackWhiteTile(const RgbStageContext& context, float* r, float* g, float* b, int width, int height)
{
    applyBeforeCurveTile(context.blackWhitePlan, r, g, b, width, height, rgbStageTileSize);
    convertToGreyTile(context.blackWhitePlan, r, g, b, width, height, rgbStageTileSize);
}

// Edit ID 20 forces the whole-picture pass even when nothing else asks for it, because its copy is
// made only there. Either kind of toning forces it too.
bool blackWhiteNeedsWholePicture(const RgbStageContext& context)
{
    const BlackWhitePlan& plan = context.blackWhitePlan;
    return plan.algorithm == BlackWhiteAlgorithm::channelMixer || afterCurveApplies(plan) || context.editID == 20 ||
           context.toningActive || context.labGridToning;
}

void applyBlackWhiteWholePicture(RgbStageContext& context, Imagefloat* picture)
{
    const RgbStageInputs& in = context.in;
    mixToGreyWholePicture(context.blackWhitePlan, context.settings.blackWhite, *picture, in.autoWeightR,
                          in.autoWeightG, in.autoWeightB, in.mixerResult1, in.mixerResult2, in.mixerResult3);
    // Taken between the mix and the after-curve, so the edit plane holds the values that go into
    // that curve; one step later it would hold the curve's output.
    copyMixedRedToEditPlane(context, *picture);
    applyAfterCurveWholePicture(context.blackWhitePlan, *picture);
}

void releaseBlackWhite(RgbStageContext& context)
{
    context.blackWhitePlan = BlackWhitePlan();
}

} // namespace rgbstage
} // namespace kxengine
