// The mask request the spot tools share (multi-scale, tone, colour and noise
// tools): the tool's mask curves, lightness table and mask settings over its
// working area, with the spot's colour-distance blend and none of the
// builder's structure, shadows, gradient-domain, wavelet or graduated steps.
#pragma once

#include <cstddef>

#include "kxengine/local/fftfriendlyarea.h"
#include "kxengine/local/spotcurveset.h"
#include "kxengine/local/spotmaskbuilder.h"
#include "kxengine/local/spotmaskrequestbase.h" // buildAndShowSpotMask
#include "kxengine/local/spottoolcontext.h"
#include "kxengine/params/localadjustmentspot.h"

namespace kxengine {

// What the tools set differently.
struct MultiScaleMaskSettings {
    SpotMaskCurve chromaCurve;
    SpotMaskCurve lightnessCurve;
    SpotMaskCurve hueCurve;
    SpotMaskCurve lightnessTable;
    bool maskEnabled = false;
    bool usePoissonLaplacian = false;
    float chromaFactor = 0.f;
    float radius = 0.f;
    float laplacianStrength = 0.f;
    float gamma = 1.f;
    float slope = 0.f;
    float blend = 0.f; // of lightness and chroma alike
};

// The tool's three mask curves (a SpotMaskCurves of the curve set) and its
// mask lightness table.
template <class MaskCurves>
void setMaskCurves(MultiScaleMaskSettings& s, const MaskCurves& curves, const LUTf& table, bool tableUsed)
{
    s.chromaCurve = {&curves.chroma.lutCurve, curves.chromaInUse};
    s.lightnessCurve = {&curves.lightness.lutCurve, curves.lightnessInUse};
    s.hueCurve = {&curves.hue.lutCurve, curves.hueInUse};
    s.lightnessTable = {&table, tableUsed};
}

// Where a tool keeps its own mask settings.
struct SpotToolMaskFields {
    bool enabled = false;
    float chroma = 0.f;
    float radius = 0.f;
    float laplacian = 0.f;
    float gamma = 1.f;
    float slope = 0.f;
    float blend = 0.f;
};

// The tool's mask settings: its mask curves, its lightness table (an index of
// the curve set's diagonal tables), its fields and the spot's Poisson switch.
template <class MaskCurves>
MultiScaleMaskSettings spotToolMaskSettings(const SpotToolContext& ctx, const MaskCurves& maskCurves,
                                            std::size_t table, const SpotToolMaskFields& fields)
{
    MultiScaleMaskSettings m;
    setMaskCurves(m, maskCurves, ctx.curves.diagonalTables[table], ctx.curves.diagonalInUse[table]);
    m.maskEnabled = fields.enabled;
    m.usePoissonLaplacian = ctx.spot.SpotFlag7; // maskPoissonLaplacian
    m.chromaFactor = fields.chroma;
    m.radius = fields.radius;
    m.laplacianStrength = fields.laplacian;
    m.gamma = fields.gamma;
    m.slope = fields.slope;
    m.blend = fields.blend;
    return m;
}

// selector: the tool's mask preview, 0 none, 1 modified, 2 mask edit, 3
// show mask, 4 colour distance.
SpotMaskRequest multiScaleMaskRequest(const SpotToolContext& ctx, const SpotArea& area, int selector,
                                      const MultiScaleMaskSettings& settings);

// Whether the tool builds its mask: selector 2, 3 or 4, or the mask on.
inline bool multiScaleMaskWanted(int selector, bool maskEnabled)
{
    return selector == 2 || selector == 3 || selector == 4 || maskEnabled;
}

// to (the area's size) takes the area of picture, all three planes.
void copySpotArea(const LabPlanes& picture, const SpotArea& area, LabPlanes& to);

} // namespace kxengine
