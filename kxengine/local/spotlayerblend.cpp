// The layer blend of colour and light in a spot.
#include "kxengine/local/spotlayerblend.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "kxengine/array2D.h"
#include "kxengine/core/allocationfailure.h"
#include "kxengine/core/imagefloat.h"
#include "kxengine/core/labplanes.h"
#include "kxengine/filters/contrastmask.h"
#include "kxengine/filters/gaussianblur.h"
#include "kxengine/local/fftfriendlyarea.h"
#include "kxengine/local/softradiusfilter.h"
#include "kxengine/local/spotcolorlightsteps.h"
#include "kxengine/local/spotgraduatedfilter.h"
#include "kxengine/local/spotgraduatedsteps.h"
#include "kxengine/local/spotmathhelpers.h"
#include "kxengine/local/spotmerge.h"
#include "kxengine/local/spottoolmask.h"
#include "kxengine/local/spotreferences.h"
#include "kxengine/local/spotscopemap.h"
#include "kxengine/local/spotshape.h"
#include "kxengine/local/spottoolcontext.h"
#include "kxengine/ops/imageops.h"
#include "kxengine/params/localadjustmentspot.h"
#include "kxengine/params/processingsettings.h"

namespace kxengine {

namespace {

// Combines a spot's colour and light result with a layer and merges it into the picture. The entry
// function builds the layer, grades the result, and prepares a scope weight per pixel and, if
// wanted, a contrast map. Normal and Lab modes are then blended plane by plane, while the RGB
// modes go through a working-space round trip with one target formula per channel. The result's
// planes are overwritten at every stage, so the order of the stages matters. An optional soft
// radius pass and the merge come last, both taking the layer as well.
float clamp01(float v) { return v < 0.f ? 0.f : (v > 1.f ? 1.f : v); }

// The flat layer of "mfiv": lightness from the merge lightness, a and b from
// grid 2 (zero slopes give a grey layer when grid 2 is off).
void fillFlatLayer(LabPlanes& layer, const ColorLightGrids& grids, double mergeLightness)
{
    // A merge lightness of 50 becomes 16384, half of the engine's 32768.
    const float L = 327.68f * static_cast<float>(mergeLightness);
    const float a = grids.secondActive ? 41950.f * 9.f * grids.secondSlopeA : 0.f;
    const float b = grids.secondActive ? 41950.f * 9.f * grids.secondSlopeB : 0.f;
    for (int y = 0; y < layer.height; ++y) {
        std::fill(layer.L[y], layer.L[y] + layer.width, L);
        std::fill(layer.a[y], layer.a[y] + layer.width, a);
        std::fill(layer.b[y], layer.b[y] + layer.width, b);
    }
}

// P = from + w (to - from), per plane.
inline float mixed(float from, float to, float w) { return from + w * (to - from); }

// The Lab target of modes 17 .. 20 from the pre-blend B and the layer Y.
void labModeTarget(int mode, float BL, float Ba, float Bb, float YL, float Ya, float Yb, float& L, float& a, float& b)
{
    switch (mode) {
    case BlendHue: {
        // The layer's chroma is laid along the pre-blend hue: a layer colour (3, 4) has chroma 5,
        // and with a pre-blend colour (0, 2) the target is (0, 5).
        const float C = std::sqrt(Ya * Ya + Yb * Yb);
        const float h = std::atan2(Bb, Ba);
        L = YL;
        a = C * std::cos(h);
        b = C * std::sin(h);
        return;
    }
    case BlendSaturation: {
        // The reverse of the hue mode: pre-blend chroma 2 along the layer direction (3, 4) gives
        // (1.2, 1.6).
        const float C = std::sqrt(Ba * Ba + Bb * Bb);
        const float h = std::atan2(Yb, Ya);
        L = YL;
        a = C * std::cos(h);
        b = C * std::sin(h);
        return;
    }
    case BlendColor:
        L = YL;
        a = Ba;
        b = Bb;
        return;
    default: // BlendLuminosity
        L = BL;
        a = Ya;
        b = Yb;
        return;
    }
}

// Per RGB channel: the range of the layer over the area.
struct ChannelRange {
    float lo[3];
    float hi[3];
};

ChannelRange layerRange(Imagefloat& layerRgb)
{
    // The infinities make the first sample set both ends, so a layer whose values all lie above 0
    // or below 1 still gets its true range.
    ChannelRange r{{INFINITY, INFINITY, INFINITY}, {-INFINITY, -INFINITY, -INFINITY}};
    for (int y = 0; y < layerRgb.getHeight(); ++y) {
        for (int x = 0; x < layerRgb.getWidth(); ++x) {
            const float v[3] = {layerRgb.r(y, x), layerRgb.g(y, x), layerRgb.b(y, x)};
            for (int c = 0; c < 3; ++c) {
                r.lo[c] = std::min(r.lo[c], v[c]);
                r.hi[c] = std::max(r.hi[c], v[c]);
            }
        }
    }
    return r;
}

void blendRgbModes(SpotToolContext& ctx, int mode, float opacity, LabPlanes& result, LabPlanes& layer)
{
    const std::string& profile = ctx.ops.settings->colorManagement.WorkingProfile;
    const int w = result.width;
    const int h = result.height;
    Imagefloat baseRgb(w, h);
    checkAllocated(baseRgb, w, h, "layer blend base");
    Imagefloat layerRgb(w, h);
    checkAllocated(layerRgb, w, h, "layer blend layer");
    ctx.ops.labToRgb(&result, &baseRgb, profile);
    ctx.ops.labToRgb(&layer, &layerRgb, profile);
    // Both images must be in unit range before the range scan and the blend, because the targets
    // use constants such as 1 - s that assume white at 1.
    baseRgb.scaleToUnitRange();
    layerRgb.scaleToUnitRange();
    // Only these four targets read lo and hi, so the other modes skip the extra pass and carry an
    // unused 0 .. 1.
    const bool needsRange = mode == BlendSoftLight || mode == BlendOverlay || mode == BlendHardLight ||
                            mode == BlendScreen;
    ChannelRange range{{0.f, 0.f, 0.f}, {1.f, 1.f, 1.f}};
    if (needsRange) {
        range = layerRange(layerRgb);
    }
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // Pointers let the blended value replace the base in place; each target reads only its
            // own channel, so the channel order does not matter.
            float* s[3] = {&baseRgb.r(y, x), &baseRgb.g(y, x), &baseRgb.b(y, x)};
            const float l[3] = {layerRgb.r(y, x), layerRgb.g(y, x), layerRgb.b(y, x)};
            for (int c = 0; c < 3; ++c) {
                const float T = layerBlendTarget(mode, *s[c], l[c], range.lo[c], range.hi[c]);
                *s[c] = *s[c] + opacity * (T - *s[c]);
            }
        }
    }
    // The unit scaling is undone before the conversion to Lab, mirroring the steps above; result
    // then holds the blend.
    baseRgb.scaleToFullRange();
    ctx.ops.rgbToLab(&baseRgb, &result, profile);
}

} // namespace

float layerSoftLight(float z, float l)
{
    // A layer of 0.5 gives t = 1 and returns z unchanged, in line with the branches for a brighter
    // layer. For z = 0.25 and l = 0.25 the result is 0.156; for l = 0.75 it is 0.375, the value
    // both brighter branches give at z = 0.25, so there is no step between them.
    const float t = 2.f * l;
    if (t <= 1.f) {
        return z - (1.f - z) * (1.f - t) * z;
    }
    if (4.f * z <= 1.f) {
        return z + (t - 1.f) * ((16.f * z - 12.f) * z + 3.f) * z;
    }
    return z + (t - 1.f) * (std::sqrt(z) - z);
}

// With z = 0.8 and v = 0.5 the result is 0.6; with z = 0.4 the quotient 1.2 is cut to 1 and the
// result is 0, not negative.
float layerColorBurn(float z, float v) { return 1.f - std::min((1.f - z) / v, 1.f); }

float layerBlendTarget(int mode, float s, float l, float lo, float hi)
{
    switch (mode) {
    case BlendSubtract:
        return s - l;
    case BlendDifference:
        return std::fabs(s - l);
    case BlendMultiply:
        return s * l;
    case BlendAdd:
        return s + l;
    case BlendDivide:
        // A layer below 0 would bring the divisor to 0 or below.
        return s / (std::max(l, 0.f) + 0.00001f);
    case BlendSoftLight:
        return softLightBlend(s, l, lo, hi);
    case BlendSoftLightPower: {
        const float z = clamp01(s);
        return softLightPowBlend(z, z);
    }
    case BlendSoftLightLayer:
        // Only the base is clamped, which keeps the square root in layerSoftLight off negative
        // numbers; the layer goes in as it is.
        return layerSoftLight(clamp01(s), l);
    case BlendOverlay:
        // The base selects the branch. With a range of 0 .. 1 and l = 0.5, s = 0.25 multiplies to
        // 0.25 and s = 0.75 screens to 0.75, so a mid layer leaves the base alone.
        return hi - lo >= 2.f * s ? 2.f * s * l : hi - 2.f * (hi - s) * (1.f - l);
    case BlendHardLight:
        // The overlay formula with base and layer exchanged, so here the layer selects the branch.
        return hi - lo >= 2.f * l ? 2.f * l * s : hi - 2.f * (hi - l) * (1.f - s);
    case BlendScreen:
        // The layer is measured from its own maximum: its brightest sample gives 1 whatever the
        // base is. With s = 0.5, l = 0.5 and hi = 0.8 the target is 0.85.
        return 1.f - (1.f - s) * (hi - l);
    case BlendDarken:
        return std::min(s, l);
    case BlendLighten:
        return std::max(s, l);
    case BlendExclusion:
        return s + l - 2.f * s * l;
    case BlendColorBurn: {
        const float v = clamp01(l);
        // The test keeps layerColorBurn's divisor off 0; a layer at or below black burns to 0.
        return v != 0.f ? layerColorBurn(clamp01(s), v) : 0.f;
    }
    case BlendColorDodge: {
        const float z = clamp01(s);
        const float v = clamp01(l);
        // A layer at 1 would divide by 0 and gives 1 directly. Otherwise z = 0.4 with v = 0.5
        // gives 0.8, and z = 0.6 is cut from 1.2 to 1.
        return v != 1.f ? std::min(z / (1.f - v), 1.f) : 1.f;
    }
    default:
        // An unknown mode targets the base itself, so mixing by any finite opacity changes
        // nothing.
        return s;
    }
}

void blendColorLightLayer(SpotToolContext& ctx, const SpotArea& area, const ColorLightGrids& grids,
                          LabPlanes& result, const LabPlanes* originalMask, const float* const* structureMap)
{
    SpotWorkingParameters& lp = ctx.lp;
    const LocalAdjustmentSpot& spot = ctx.spot;
    const int w = area.width();
    const int h = area.height();
    const int code = lp.colorMergeMethodCode;
    const int mode = lp.colorBlendModeCode;
    const float opacity = lp.colorBlendAmount;
    const bool flat = code == MergeFlatLayer;

    // L1: the layer, the reserved area and its inverted lightness.
    LabPlanes reservedArea(w, h);
    // The reserved area is copied whichever layer is chosen, because the contrast map, the scope
    // weights and the normal mode's hold-back read it too.
    copySpotArea(ctx.reserved, area, reservedArea);
    LabPlanes layer(w, h);
    if (code == MergeReservedLayer) {
        layer.copyFrom(reservedArea);
    } else if (code == MergeLastOriginalLayer) {
        copySpotArea(ctx.lastOriginal, area, layer);
    } else {
        fillFlatLayer(layer, grids, spot.ColorLightValue24); // colorMergeLightness
    }

    // L2: the graduated filters.
    gradeColorLightArea(lp, ColorChromaGradient, result, area.xstart, area.ystart);

    // L3: the contrast map of the inverted reserved lightness.
    float threshold = 0.01f * static_cast<float>(spot.ColorLightValue25); // colorMergeContrast
    // A flat layer is never held back, so no map is built for it and contrastMap stays empty;
    // later reads must stay behind this flag.
    const bool limitByContrast = threshold > 0.f && !flat;
    array2D<float> contrastMap;
    if (limitByContrast) {
        array2D<float> inverted(w, h);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                inverted[y][x] = 32768.f - reservedArea.L[y][x];
            }
        }
        contrastMap = array2D<float>(w, h);
        contrastBlendMask(inverted.rows.data(), contrastMap.rows.data(), w, h, threshold, false);
        // The blur narrows as the scale grows: sigma is 20 at scale 1 and 10 at scale 2. It is
        // written back over the map it reads.
        const float sigma = 20.f / static_cast<float>(ctx.scale);
        if (sigma > 0.f) {
            gaussianFilterPlane(contrastMap.rows.data(), contrastMap.rows.data(), w, h, sigma);
        }
    }

    // L4: the colour scope of the reserved area.
    array2D<float> weights(w, h);
    const SpotScopeBounds bounds = spotScopeBounds(static_cast<float>(spot.SpotInt6), lp.scopeDecay);
    const SpotReferences& refs = ctx.references;
    // The weights come from the reserved picture's colours, not from the graded result, so the
    // grading above does not alter which pixels are in scope.
    buildScopeWeightMap(weights.rows.data(), w, h, reservedArea, static_cast<float>(refs.hue),
                        static_cast<float>(refs.chroma), static_cast<float>(refs.lightness), bounds.maxdE,
                        bounds.mindE, bounds.maxdElim, bounds.mindElim, lp.scopeRampExponent, 80.f,
                        static_cast<int>(spot.ColorLightValue23), // colorMergeScope
                        lp.scopeBalanceLightness, lp.scopeBalanceHue);

    // L5: the blend.
    float* const* R[3] = {result.L, result.a, result.b};
    // Plane pointers let one loop over c handle L, a and b. R points into result itself, so each
    // write to it is final for the stages that follow.
    float* const* Y[3] = {layer.L, layer.a, layer.b};
    float* const* A[3] = {reservedArea.L, reservedArea.a, reservedArea.b};
    const bool labMode = mode >= BlendHue && mode <= BlendLuminosity;
    if (mode == BlendNormal || labMode) {
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                float wt = weights[y][x];
                if (flat) {
                    // Cubing narrows the flat layer's reach: a weight of 0.5 becomes 0.125, while
                    // 0 and 1 stay.
                    wt = wt * wt * wt;
                }
                // All three targets are finished before any plane of the pixel is written, since
                // the Lab modes need a and b together.
                float target[3];
                for (int c = 0; c < 3; ++c) {
                    // The weight works in opposite directions: at 0 a flat layer leaves the result
                    // as it is, whereas the other layers replace it completely; at 1 the flat
                    // layer takes over and the others leave the result.
                    target[c] = flat ? mixed(R[c][y][x], Y[c][y][x], wt) : mixed(Y[c][y][x], R[c][y][x], wt);
                }
                if (labMode) {
                    // The target array is both input and output; this works because labModeTarget
                    // takes its inputs by value.
                    labModeTarget(mode, target[0], target[1], target[2], Y[0][y][x], Y[1][y][x], Y[2][y][x],
                                  target[0], target[1], target[2]);
                }
                for (int c = 0; c < 3; ++c) {
                    // For a picture layer, layer 100, result 200 and weight 0.5 give a target of
                    // 150, and opacity 0.5 then gives 125. Opacity 0 thus yields the layer, but
                    // with a flat layer it keeps the result.
                    float v = flat ? mixed(R[c][y][x], target[c], opacity) : mixed(Y[c][y][x], target[c], opacity);
                    if (limitByContrast) {
                        // The normal mode holds back towards the reserved picture, the Lab modes towards the layer.
                        const float from = labMode ? Y[c][y][x] : A[c][y][x];
                        // A map value of 1 keeps the blended value and 0 returns the starting one.
                        v = mixed(from, v, contrastMap[y][x]);
                    }
                    R[c][y][x] = v;
                }
            }
        }
    } else if (mode >= BlendSubtract && mode <= BlendColorDodge) {
        // The scope is applied in Lab before the conversion, so the RGB blend takes the weighted
        // mix as its base. A mode outside 0 .. 20 enters neither branch and leaves result only
        // graded.
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                for (int c = 0; c < 3; ++c) {
                    R[c][y][x] = mixed(Y[c][y][x], R[c][y][x], weights[y][x]);
                }
            }
        }
        blendRgbModes(ctx, mode, opacity, result, layer);
        if (limitByContrast) {
            for (int y = 0; y < h; ++y) {
                for (int x = 0; x < w; ++x) {
                    for (int c = 0; c < 3; ++c) {
                        // R now holds the blended picture, so this pulls low map values back to
                        // the layer, as the Lab modes do.
                        R[c][y][x] = mixed(Y[c][y][x], R[c][y][x], contrastMap[y][x]);
                    }
                }
            }
        }
    }

    // L6, L7: soft radius and the merge on the layer.
    if (lp.colorSoftRadius > 0.f) {
        softRadiusFilter(layer, result, lp.colorSoftRadius, h, w, 0.001f, 0.00001f, 0.5f, ctx.scale,
                         SoftRadiusMode::Linear);
    }
    // The layer stands in the merge base's place, and the merge must come last because it takes
    // result as the finished blend. The mask and the structure map are handed on untested, so
    // either may arrive there as null.
    mergeSpotResult(ctx.callMode, ColorLightMerge, layer, result, originalMask, static_cast<float>(refs.hue),
                    static_cast<float>(refs.chroma), static_cast<float>(refs.lightness),
                    static_cast<float>(refs.structure), 0.f, structureMap, lp, ctx.original, ctx.transformed, ctx.cx,
                    ctx.cy, ctx.scale);
}

} // namespace kxengine
