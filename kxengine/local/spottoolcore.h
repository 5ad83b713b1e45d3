// The inverse mode of colour and light, exposure and shadows/highlights: the
// tool adjusts the whole picture, and the result is merged everywhere but in
// the spot's core: the transition band takes a share that grows outwards,
// the outside the full change, each weighted by the colour scope. Engine Lab
// units; references in L* units and radians.
#pragma once

#include "kxengine/LUT.h"

namespace kxengine {

class ImageOps;
class LabPlanes;
struct SpotWorkingParameters;

enum SpotToolCoreType : unsigned {
    ColorLightCore = 0,
    ExposureToolCore = 1,
    ShadowsHighlightsCore = 2, // shadows/highlights or the tone equalizer, by method code
};

// The tables a tool type reads; null where absent. A table counts when it
// holds entries (and, where there is one, its use flag is set).
struct SpotToolCoreTables {
    const LUTf* lightnessTable = nullptr;      // colour and light: lightness and contrast curve
    const LUTf* highlightTable = nullptr;      // exposure tone tables
    const LUTf* shadowTable = nullptr;
    const LUTf* toneTable = nullptr;
    const LUTf* exposureCurveTable = nullptr;  // exposure curve, read at 2 L
    const LUTf* chromaTable = nullptr;         // colour and light chroma curve
    float chromaScale = 2.f;
    bool chromaTableUsed = false;
    const LUTf* lightnessCurveTable = nullptr; // colour and light lightness curve, read at 2 L
    bool lightnessCurveUsed = false;
};

// original and transformed have one size (they may be one picture). false
// when the type's adjustment is not available (the exposure core and the
// tone equalizer belong to their tools) or the images do not match; nothing
// is written then. The inverse mask switch of the type makes the colour
// distance measured on originalMask (the mask builder's mask of the
// original) when that is given.
bool applySpotToolCore(ImageOps& ops, bool toneEqualizerActive, bool useSpotGamma, int spotIndex, unsigned toolType,
                       SpotWorkingParameters& params, const LabPlanes* originalMask, const SpotToolCoreTables& tables,
                       const LabPlanes& original, LabPlanes& transformed, int cx, int cy, float hueRef,
                       float chromaRef, float lightnessRef, int scale);

} // namespace kxengine
