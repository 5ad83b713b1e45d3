// The merge family of the spot tools: each writes a tool's result, computed
// on a copy of the spot's working area, into the output picture, weighted by
// the spot's transition (1 in the core, fading across the band, 0 outside),
// by the scope weight of the colour distance to the spot's references
// (measured on a blurred copy of the picture or of the tool's mask
// reference) and by tool-specific factors; they also draw the tools' mask
// previews.
//
// Common rules: engine Lab units; references in L* units and radians; cx, cy
// the offset of the processed picture in the full one; scale the preview
// scale (1 in a render). Normal merges write only pixels of the spot (zone >
// 0) inside its working area; inverse merges write the whole output, keeping
// the input in the core and growing the change towards the outside. L is
// clamped to 0 .. 65535 (mergeSpotResult: 32767), a and b to +-42000. A
// merge whose buffers do not match what it reads returns false and writes
// nothing. The merges never change the working area: a transform fit is done
// once, before the spot's tools. Allocation failures throw std::bad_alloc.
#pragma once

#include "kxengine/local/spotmergescope.h"

namespace kxengine {

// The tools of mergeSpotResult; other kinds use exposureSensitivity and the
// reference blur 3 / scale.
enum SpotMergeKind : int {
    ColorLightMerge = 0,
    ExposureMerge = 1,
    VibranceMerge = 2,
    SoftLightMerge = 3,
    ToneMappingMerge = 8,
    ShadowsHighlightsMerge = 9,
    LocalContrastMerge = 10,
    LogEncodingMerge = 11,
    CommonMaskMerge = 20,
    DehazeMerge = 30,
};

// The general normal merge. areaBase, areaResult and areaMaskReference (or
// null) cover the spot's working area of input (spotWorkingArea). The
// structure map (or null) weights colour and light and exposure by
// structure. For tone mapping with its equalize flag the result's lightness
// first takes the input area's mean and deviation. lp.deltaEPreviewColor 0
// becomes -1.
bool mergeSpotResult(int call, int kind, const LabPlanes& areaBase, LabPlanes& areaResult,
                     const LabPlanes* areaMaskReference, float hueRef, float chromaRef, float lightnessRef,
                     float structureRef, float secondStructureRef, const float* const* structureMap,
                     SpotWorkingParameters& lp, const LabPlanes& input, LabPlanes& output, int cx, int cy, int scale);

// Blur and noise over the working area: L = in + (result - in) t w; a and b
// in + t (Z result - in) with Z = (k w + 100) / 100 from the chroma-boost map
// k (the preview boost x 100 for preview 4), unless lightness only. The
// lower scope bound is 0.025 s d + 4. result, maskReference and the map are
// placed where the caller put them (the area's corner for a rectangle).
bool mergeBlurResult(const PlacedLab& result, const PlacedLab& maskReference, const float* const* chromaBoostMap,
                     float hueRef, float chromaRef, float lightnessRef, SpotWorkingParameters& lp,
                     const LabPlanes& input, LabPlanes& output, int cx, int cy, int scale);

// Blur and noise outside the spot: the core keeps the input, the band takes
// (1 - t) of the change, the outside all of it. result covers the picture.
bool mergeBlurResultInverse(const PlacedLab& maskReference, const float* const* chromaBoostMap,
                            SpotWorkingParameters& lp, float hueRef, float chromaRef, float lightnessRef,
                            const LabPlanes& input, LabPlanes& output, const LabPlanes& result, int cx, int cy,
                            int scale);

// Sharpening, lightness only: L = in + (result - in) w t over the spot's
// rows. result is a float plane at (resultLeft, resultTop).
bool mergeSharpenResult(const float* const* result, int resultLeft, int resultTop, int resultWidth, int resultHeight,
                        float hueRef, float chromaRef, float lightnessRef, SpotWorkingParameters& lp,
                        const LabPlanes& input, LabPlanes& output, int cx, int cy, int scale);
bool mergeSharpenResultInverse(const float* const* result, int resultLeft, int resultTop, int resultWidth,
                               int resultHeight, float hueRef, float chromaRef, float lightnessRef,
                               SpotWorkingParameters& lp, const LabPlanes& input, LabPlanes& output, int cx, int cy,
                               int scale);

// Impulse noise and denoise: mode 7 weighs L, a and b by the squares of
// three weighted distances, any other mode by 1; the chroma is multiplied by
// (1 + denoiseChromaFine / 500) (1 + denoiseChromaCoarse / 500). The
// references are the blurred ones.
bool mergeDenoiseResult(SpotWorkingParameters& lp, const PlacedLab& maskSource, int mode, float hueRef,
                        float lightnessRef, float chromaRef, const LabPlanes& input, LabPlanes& output,
                        const PlacedLab& result, int cx, int cy, int scale);

// Retinex: kind 4 multiplies the result lightness by the light map's gain,
// kind 5 boosts the chroma by the scope map. Pixels whose blurred lightness
// is at most 0.1 L* keep their value. mask (or an empty placement) is the
// retinex mask, read unblurred for kind 4 with the mask on and applied
// before the retinex.
enum SpotRetinexMergeKind : int { RetinexLightMerge = 4, RetinexChromaMerge = 5 };
bool mergeRetinexResult(int kind, const PlacedLab& result, const PlacedLab& mask, const PlacedLab& originalMask,
                        const float* const* lightMap, const float* const* scopeMap, float hueRef, float chromaRef,
                        float lightnessRef, SpotWorkingParameters& lp, const LabPlanes& input, LabPlanes& output,
                        int cx, int cy, int scale);

// Contrast by detail levels: kind 6 merges lightness (and colour by the
// chroma map), kind 7 a result chroma held in the result's lightness plane.
enum SpotDetailMergeKind : int { DetailLightnessMerge = 6, DetailChromaMerge = 7 };
bool mergeDetailLevelsResult(int kind, const PlacedLab& result, const PlacedLab& maskReference,
                             const float* const* chromaMap, float hueRef, float chromaRef, float lightnessRef,
                             SpotWorkingParameters& lp, const LabPlanes& input, LabPlanes& output, int cx, int cy,
                             int scale);

} // namespace kxengine
