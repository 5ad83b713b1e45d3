// The tool blocks of a spot, one entry per tool family, in the order the
// driver runs them, and the adjustments of the tool core that their tools
// supply. The driver calls an entry once its gate is open (the gate of the
// block table); the entry checks its tool's own conditions, works on the
// spot's working area, merges into ctx.transformed and refreshes the
// references after each merge (ctx.refreshReferences). Each entry lives in
// its tool's own unit.
#pragma once

#include "kxengine/local/spottoolcontext.h"

namespace kxengine {

struct SpotToolCoreTables;

// Built with the framework.
SpotBlockResult runExcludingSpot(SpotToolContext& ctx);        // step 1
SpotBlockResult runSpotCommonMask(SpotToolContext& ctx);       // step 15
SpotBlockResult runColorShiftAvoidance(SpotToolContext& ctx);  // step 16

// The tools.
SpotBlockResult runSpotLogEncoding(SpotToolContext& ctx);              // step 2
SpotBlockResult runSpotBlurAndNoise(SpotToolContext& ctx);             // step 3
SpotBlockResult runSpotDetailLevels(SpotToolContext& ctx);             // step 4
SpotBlockResult runSpotVibrance(SpotToolContext& ctx);                 // step 5
SpotBlockResult runSpotToneMapping(SpotToolContext& ctx);              // step 6
SpotBlockResult runSpotShadowsHighlights(SpotToolContext& ctx);        // step 7
SpotBlockResult runSpotShadowsHighlightsInverse(SpotToolContext& ctx); // step 8
SpotBlockResult runSpotSoftLight(SpotToolContext& ctx);                // step 9
SpotBlockResult runSpotLocalContrast(SpotToolContext& ctx);            // step 10
SpotBlockResult runSpotSharpening(SpotToolContext& ctx);               // step 11
SpotBlockResult runSpotDehazeRetinex(SpotToolContext& ctx);            // step 12
SpotBlockResult runSpotExposure(SpotToolContext& ctx);                 // step 13
SpotBlockResult runSpotColorLight(SpotToolContext& ctx);               // step 14

// Adjustments of the tool core (spottoolcore.h) that belong to their tools.
// Each adjusts `adjusted` (a copy of the original, the picture's size) and
// returns false when it does not exist yet; the core then leaves the
// picture alone.
// Exposure: the exposure core from original into adjusted.
bool adjustByExposureCore(ImageOps& ops, SpotWorkingParameters& lp, const LabPlanes& original, LabPlanes& adjusted,
                          const SpotToolCoreTables& tables, float hueRef, float lightnessRef, float chromaRef);
// Tone equalizer of shadows/highlights (method code 1) on adjusted in place.
bool adjustByToneEqualizer(ImageOps& ops, SpotWorkingParameters& lp, int spotIndex, LabPlanes& adjusted,
                           bool toneEqualizerActive, bool useSpotGamma, int scale);

} // namespace kxengine
