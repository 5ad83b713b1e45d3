// What every tool block of a spot works with: the processing object, the
// decoded spot and its record, the pictures, the curves, the references and
// the state the driver keeps for the spot's whole processing. The driver
// (spotprocessing.cpp) builds one per spot; each block reads and writes
// through it and ends by telling whether the spot goes on.
#pragma once

#include <array>
#include <memory>

#include "kxengine/local/spotworkingparameters.h"

namespace kxengine {

class ImageOps;
class LabPlanes;
struct SpotArea;
struct LocalAdjustmentSpot;
struct SpotCurveSet;
struct SpotReferences;

// Whether the spot's later blocks run.
enum class SpotBlockResult {
    Continue,
    EndSpot, // a mask preview was shown, or the tool's own rule ends the spot
};

struct SpotToolContext {
    ImageOps& ops;
    int callMode;
    int spotIndex;
    SpotWorkingParameters& lp;
    const LocalAdjustmentSpot& spot;
    float** sharpenPlane; // the shared full-size plane of spot sharpening, or null
    LabPlanes& original;    // what the tools read
    LabPlanes& transformed; // what they write (the render passes one picture for both)
    LabPlanes& reserved;    // the picture before the first spot
    LabPlanes& lastOriginal; // the picture before this spot
    int cx;
    int cy;
    int fullWidth;
    int fullHeight;
    int scale;
    const SpotCurveSet& curves;
    SpotReferences& references;
    float* retinexStatistics; // eight outputs of the retinex

    // State of the spot's processing.
    float blurSigma = 0.f;          // blurRadius / (1.4 scale)
    bool enhancedQuality = false;   // quality "enhden"
    int denoiseLevelCount = 7;      // 4 with enhancedQuality
    bool callAllowsTools = false;   // call mode 3 or below
    // The blur-and-noise block's full-size work images; they live until the
    // spot ends.
    std::array<std::unique_ptr<LabPlanes>, 5> blurImages;

    // After a merge: with the spot's refreshReferences flag the original
    // takes the transformed picture and the references are measured again
    // (the mean luminance of that measure is dropped).
    void refreshReferences();

    // The tool's result merged into the transformed picture by the spot's
    // transition and colour scope (mergeSpotResult, kind its tool) against
    // the spot's references, then refreshReferences. base, result and the
    // mask reference (or null) cover the spot's working area of input.
    // area takes the spot's working area of the original picture; false when
    // a side is minimumSide pixels or fewer, which the tools leave alone.
    bool toolArea(SpotArea& area, int minimumSide = 4) const;

    void mergeAndRefresh(int kind, const LabPlanes& base, LabPlanes& result, const LabPlanes* maskReference,
                         const LabPlanes& input, const float* const* structureMap = nullptr);
};

} // namespace kxengine
