// The mask of one spot tool over its working area: a LabPlanes whose L holds
// the mask strength (engine lightness units, 0 .. 32767) and whose a and b
// hold a mask colour (+-42000), built from the area's lightness, chroma and
// hue through the tool's mask curves, then shaped (guided smoothing, gamma,
// structure, shadows/highlights, wavelet levels, hue rotation, gradient-
// domain tone mapping, colour-distance blend, graduated filter, Laplacian)
// and applied to the area and the picture through applySpotMask.
#pragma once

#include "kxengine/LUT.h"

namespace kxengine {

class ImageOps;
class LabPlanes;
struct SpotWorkingParameters;

// A lookup table of a mask curve (501 entries read at 0 .. 500), or none.
struct SpotMaskCurve {
    const LUTf* table = nullptr;
    bool used = false;
    bool active() const { return used && table != nullptr && table->getSize() != 0; }
};

// Everything of one call but the images. The defaults are a mask that is
// off: nothing but the chroma normaliser runs.
struct SpotMaskRequest {
    // Geometry: the area's size, its place in the base and reserved images,
    // the preview scale and the offset of the processed picture.
    int width = 0;
    int height = 0;
    int areaLeft = 0;
    int areaTop = 0;
    int scale = 1;
    int imageOffsetX = 0;
    int imageOffsetY = 0;

    bool invertMask = false;          // curve weights v instead of 1 - v
    bool usePoissonLaplacian = false; // the Laplacian step by Poisson reconstruction
    int inverseMerge = 0;             // applySpotMask's inverse
    float structureStrength = 0.f;
    bool structureAsTool = false; // structure multiplies the lightness after the curves

    SpotMaskCurve chromaCurve;
    SpotMaskCurve lightnessCurve;
    SpotMaskCurve hueCurve;
    SpotMaskCurve hueRotationCurve;

    bool maskEnabled = false;
    // The tool's mask preview selector as five flags (selector 0 .. 4).
    bool previewNone = false;
    bool previewModified = false;
    bool previewMaskEdit = false;
    bool previewShowMask = false;
    bool previewDeltaE = false;

    float chromaFactor = 0.f;
    float radius = 0.f; // guided smoothing; negative: the narrow form
    float laplacianStrength = 0.f;
    float gamma = 1.f;
    float slope = 0.f;
    float blendLightness = 0.f;
    float blendChroma = 0.f;
    int maskShadows = 0;
    int maskHighlights = 0;
    float fattalAmount = 0.f; // above 1: gradient-domain tone mapping of the mask
    float fattalAnchor = 50.f;
    SpotMaskCurve lightnessTable; // a 65536-entry table read at 2 L
    SpotMaskCurve waveletCurve;
    int levelFadeInFrom = 0;
    int levelFadeInTo = 0;
    int levelFadeOutTo = 6;
    int levelFadeOutFrom = 5;
    int lightnessShortcut = 0; // 1: mask lightness 32768 - source lightness
    bool deltaEBlend = false;

    // The colour-distance blend: references (radians, L* units), the four
    // scope bounds, ramp exponent, regime limit and scope.
    float hueReference = 0.f;
    float chromaReference = 0.f;
    float lightnessReference = 0.f;
    float maxDeltaE = 0.f;
    float minDeltaE = 0.f;
    float maxDeltaELimit = 0.f;
    float minDeltaELimit = 0.f;
    float exponent = 2.f;
    float limitScope = 80.f;
    int scope = 0;

    bool useDctBlur = false;
    float blurRadius = 0.f;        // below 0.25: no blur mixed into the contrast term
    float contrastThreshold = 0.f; // above 0: the contrast term
    int gradientChannel = -1;      // 0 or 12: that graduated-filter channel over the mask
};

// The mask gate: a preview that edits or shows the mask, or the mask on.
inline bool spotMaskWanted(const SpotMaskRequest& r)
{
    return r.previewMaskEdit || r.previewDeltaE || r.maskEnabled || r.previewShowMask;
}

// The guided smoothing of a mask or a result by a soft radius r: with
// f = -1 / r for r < 0, else r + 1, the chroma radius max(1, int((4 div
// scale) f + 0.5)), the lightness radius the same from 25, and epsilon 0.001
// for r < 0, else 4.99e-5 r + 1e-5 (the lightness filter takes a fifth).
struct SoftGuidedRadii {
    int chroma;
    int lightness;
    float epsilon;
};
SoftGuidedRadii softGuidedRadii(float radius, int scale);

// source, mask and appliedMask have the area's size; baseImage and
// reservedImage are the full pictures. source's a and b always receive the
// area of baseImage; mask and appliedMask are written only when the mask is
// wanted, and applySpotMask then also changes source and baseImage. A
// wavelet pyramid that cannot be had ends the building after the
// shadows/highlights step. Buffers that cannot be had throw std::bad_alloc.
void buildSpotMask(ImageOps& ops, const SpotMaskRequest& request, const SpotWorkingParameters& lp, LabPlanes& source,
                   LabPlanes& mask, LabPlanes& appliedMask, LabPlanes& baseImage, const LabPlanes& reservedImage);

} // namespace kxengine
