// The entries of the spot tools that are not built yet: each is skipped (the
// picture stays as it is and the spot goes on), and so are the core
// adjustments of exposure and the tone equalizer. A tool's own unit takes
// its entry out of this file.
#include "kxengine/local/spottools.h"

namespace kxengine {

SpotBlockResult runSpotLogEncoding(SpotToolContext&) { return SpotBlockResult::Continue; }
SpotBlockResult runSpotBlurAndNoise(SpotToolContext&) { return SpotBlockResult::Continue; }
SpotBlockResult runSpotVibrance(SpotToolContext&) { return SpotBlockResult::Continue; }
SpotBlockResult runSpotToneMapping(SpotToolContext&) { return SpotBlockResult::Continue; }
SpotBlockResult runSpotShadowsHighlights(SpotToolContext&) { return SpotBlockResult::Continue; }
SpotBlockResult runSpotShadowsHighlightsInverse(SpotToolContext&) { return SpotBlockResult::Continue; }
SpotBlockResult runSpotSoftLight(SpotToolContext&) { return SpotBlockResult::Continue; }
SpotBlockResult runSpotSharpening(SpotToolContext&) { return SpotBlockResult::Continue; }
SpotBlockResult runSpotDehazeRetinex(SpotToolContext&) { return SpotBlockResult::Continue; }
SpotBlockResult runSpotExposure(SpotToolContext&) { return SpotBlockResult::Continue; }
SpotBlockResult runSpotColorLight(SpotToolContext&) { return SpotBlockResult::Continue; }

bool adjustByExposureCore(ImageOps&, SpotWorkingParameters&, const LabPlanes&, LabPlanes&, const SpotToolCoreTables&,
                          float, float, float)
{
    return false;
}

bool adjustByToneEqualizer(ImageOps&, SpotWorkingParameters&, int, LabPlanes&, bool, bool, int) { return false; }

} // namespace kxengine
