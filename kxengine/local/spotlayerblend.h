// The layer blend of colour and light in a spot (merge methods "mthr",
// "mfou", "mfiv"): the tool's result is combined with a layer (the picture
// before the first spot, the picture before this spot, or a flat colour) in
// one of 21 blend modes, weighted by the colour scope of the reserved picture
// and by the blend amount, optionally held back by a contrast map, and merged
// into the picture with the layer as the merge base. Lab modes work in
// engine Lab; RGB modes on working-space RGB scaled to 0 .. 1.
#pragma once

namespace kxengine {

class LabPlanes;
struct ColorLightGrids;
struct SpotArea;
struct SpotToolContext;

// The blend modes by code ("one" 0 … "lum" 20).
enum ColorLightBlendMode : int {
    BlendNormal = 0,
    BlendSubtract = 1,
    BlendDifference = 2,
    BlendMultiply = 3,
    BlendAdd = 4,
    BlendDivide = 5,
    BlendSoftLight = 6,
    BlendSoftLightPower = 7,
    BlendSoftLightLayer = 8,
    BlendOverlay = 9,
    BlendHardLight = 10,
    BlendScreen = 11,
    BlendDarken = 12,
    BlendLighten = 13,
    BlendExclusion = 14,
    BlendColorBurn = 15,
    BlendColorDodge = 16,
    BlendHue = 17,
    BlendSaturation = 18,
    BlendColor = 19,
    BlendLuminosity = 20,
};

// The merge methods that blend a layer.
enum ColorLightMergeMethod : int {
    MergeReservedLayer = 2, // "mthr"
    MergeLastOriginalLayer = 3, // "mfou"
    MergeFlatLayer = 4, // "mfiv"
};

// With t = 2l: z - (1 - z)(1 - t) z for t <= 1; else z + (t - 1)((16 z - 12)
// z + 3) z for 4 z <= 1; else z + (t - 1)(sqrt z - z).
float layerSoftLight(float z, float l);
// 1 - min((1 - z) / v, 1); v must not be 0.
float layerColorBurn(float z, float v);

// The target of RGB mode 1 .. 16 for a base channel s and a layer channel
// l, lo and hi the range of that layer channel over the area. Finite for
// finite inputs: the divide mode reads a layer channel below 0 as 0.
float layerBlendTarget(int mode, float s, float l, float lo, float hi);

// The blend and its merge. result is the tool's adjusted area (changed);
// originalMask (or null) the colour mask of the original, structureMap (or
// null) the structure map of the area.
void blendColorLightLayer(SpotToolContext& ctx, const SpotArea& area, const ColorLightGrids& grids,
                          LabPlanes& result, const LabPlanes* originalMask, const float* const* structureMap);

} // namespace kxengine
