// The mask request shared by the multi-scale tools of a spot.
#include "kxengine/local/spotmultiscalemask.h"

#include <algorithm>

#include "kxengine/core/labplanes.h"
#include "kxengine/local/spotreferences.h"
#include "kxengine/local/spotshape.h"
#include "kxengine/params/localadjustmentspot.h"

namespace kxengine {

// Gathers what the mask of a multi-scale tool needs: the area's size and place, the preview asked
// for, the tool's own settings, and the spot's reference colour and scope. The tool supplies the
// settings and selector, while ctx supplies what is common to the spot. copySpotArea is the
// companion step that cuts the same kind of area out of the picture into a buffer whose sample (0,
// 0) is the area's corner.
SpotMaskRequest multiScaleMaskRequest(const SpotToolContext& ctx, const SpotArea& area, int selector,
                                      const MultiScaleMaskSettings& settings)
{
    const SpotWorkingParameters& lp = ctx.lp;
    const LocalAdjustmentSpot& spot = ctx.spot;
    SpotMaskRequest r;
    r.width = area.width();
    r.height = area.height();
    r.areaLeft = area.xstart;
    r.areaTop = area.ystart;
    r.scale = ctx.scale;
    r.imageOffsetX = ctx.cx;
    r.imageOffsetY = ctx.cy;
    r.usePoissonLaplacian = settings.usePoissonLaplacian;
    r.chromaCurve = settings.chromaCurve;
    r.lightnessCurve = settings.lightnessCurve;
    r.hueCurve = settings.hueCurve;
    r.maskEnabled = settings.maskEnabled;
    // Selectors 0 to 4 set exactly one of these five flags; another value leaves them all false.
    r.previewShowMask = selector == 3;
    r.previewDeltaE = selector == 4;
    r.previewMaskEdit = selector == 2;
    r.previewNone = selector == 0;
    r.previewModified = selector == 1;
    r.chromaFactor = settings.chromaFactor;
    r.radius = settings.radius;
    r.laplacianStrength = settings.laplacianStrength;
    r.gamma = settings.gamma;
    r.slope = settings.slope;
    // One blend setting drives both lightness and chroma.
    r.blendLightness = settings.blend;
    r.blendChroma = settings.blend;
    r.lightnessTable = settings.lightnessTable;
    r.levelFadeInFrom = 1;
    r.levelFadeInTo = 1;
    r.levelFadeOutTo = 5;
    r.levelFadeOutFrom = 5;
    r.deltaEBlend = lp.mergeOnOriginal; // the spot's maskDeltaEBlend
    r.hueReference = static_cast<float>(ctx.references.hue);
    r.chromaReference = static_cast<float>(ctx.references.chroma);
    r.lightnessReference = static_cast<float>(ctx.references.lightness);
    // The mask's scope comes from the spot and not from the tool's own sensitivity. The bounds and
    // r.scope below both derive from SpotInt6 and must stay in step.
    const SpotScopeBounds bounds = spotScopeBounds(static_cast<float>(spot.SpotInt6), lp.scopeDecay);
    r.maxDeltaE = bounds.maxdE;
    r.minDeltaE = bounds.mindE;
    r.maxDeltaELimit = bounds.maxdElim;
    r.minDeltaELimit = bounds.mindElim;
    r.exponent = lp.scopeRampExponent;
    r.limitScope = 80.f;
    r.scope = spot.SpotInt6; // maskSensitivity
    return r;
}

// The number of rows comes from the target and the number of columns from the area, so the target
// must be at least as wide as the area, and the rows from area.ystart on must exist in the
// picture. A target 64 high with ystart 100 reads rows 100 to 163.
void copySpotArea(const LabPlanes& picture, const SpotArea& area, LabPlanes& to)
{
    for (int y = 0; y < to.height; ++y) {
        const int row = area.ystart + y;
        std::copy(picture.L[row] + area.xstart, picture.L[row] + area.xend, to.L[y]);
        std::copy(picture.a[row] + area.xstart, picture.a[row] + area.xend, to.a[y]);
        std::copy(picture.b[row] + area.xstart, picture.b[row] + area.xend, to.b[y]);
    }
}

} // namespace kxengine
