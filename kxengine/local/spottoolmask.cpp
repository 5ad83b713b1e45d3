// The mask request shared by the multi-scale, colour and noise tools of a
// spot, over the geometry and scope every tool's request starts from.
#include "kxengine/local/spottoolmask.h"

#include <algorithm>

#include "kxengine/core/labplanes.h"
#include "kxengine/local/spotmaskrequestbase.h"

namespace kxengine {

// Turns a tool's mask settings into a request for the mask builder and cuts the working area out
// of a picture. The request starts from spotMaskRequestBase, so a field not set afterwards keeps
// the base's value.
SpotMaskRequest multiScaleMaskRequest(const SpotToolContext& ctx, const SpotArea& area, int selector,
                                      const MultiScaleMaskSettings& settings)
{
    SpotMaskRequest r = spotMaskRequestBase(ctx, area.xstart, area.ystart, area.width(), area.height());
    r.usePoissonLaplacian = settings.usePoissonLaplacian;
    r.chromaCurve = settings.chromaCurve;
    r.lightnessCurve = settings.lightnessCurve;
    r.hueCurve = settings.hueCurve;
    r.maskEnabled = settings.maskEnabled;
    // For selectors 0 to 4 exactly one of these five flags is set; with any other value all are
    // false.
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
    r.blendLightness = settings.blend;
    r.blendChroma = settings.blend;
    r.lightnessTable = settings.lightnessTable;
    r.levelFadeInFrom = 1;
    r.levelFadeInTo = 1;
    r.levelFadeOutTo = 5;
    r.levelFadeOutFrom = 5;
    r.deltaEBlend = ctx.lp.mergeOnOriginal; // the spot's maskDeltaEBlend
    return r;
}

void copySpotArea(const LabPlanes& picture, const SpotArea& area, LabPlanes& to)
{
    // Rows are counted by the target's height but columns by the area's width, with xend
    // exclusive. The target must therefore have the area's size, or a row copy would run past its
    // end.
    for (int y = 0; y < to.height; ++y) {
        const int row = area.ystart + y;
        std::copy(picture.L[row] + area.xstart, picture.L[row] + area.xend, to.L[y]);
        std::copy(picture.a[row] + area.xstart, picture.a[row] + area.xend, to.a[y]);
        std::copy(picture.b[row] + area.xstart, picture.b[row] + area.xend, to.b[y]);
    }
}

} // namespace kxengine
