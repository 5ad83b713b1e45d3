// The local-adjustment block of the output step: each spot of the record, in
// list order, gets its curves and references and is applied to the Lab
// picture. The picture before the first spot (untouched) and before the
// current spot (reference) are kept beside it for the spot tools.
#include <chrono>
#include <cstdio>
#include <new>
#include <vector>

#include "kxengine/core/engineoptions.h"
#include "kxengine/local/spotcurveset.h"
#include "kxengine/local/spotreferences.h"
#include "kxengine/params/processingsettings.h"
#include "kxengine/pipeline/pipelinerun.h"
#include "kxengine/pipeline/processingjob.h"

namespace kxengine {

void PipelineRun::runLocalAdjustments()
{
    const auto start = std::chrono::steady_clock::now();
    const LocalAdjustmentSpotList& spots = job->settings.localAdjustments.Spots;
    const int w = lab->width;
    const int h = lab->height;
    LabPlanes untouched(*lab);
    LabPlanes reference(*lab);
    SpotCurveSet curves;

    // One plane, all 0, shared by every spot that sharpens.
    bool anySharpening = false;
    for (const LocalAdjustmentSpot& spot : spots) {
        anySharpening = anySharpening || spot.SharpenEnabled;
    }
    std::vector<float> sharpenSamples;
    std::vector<float*> sharpenRows;
    if (anySharpening) {
        sharpenSamples.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0.f);
        sharpenRows.resize(static_cast<std::size_t>(h));
        for (int y = 0; y < h; ++y) {
            sharpenRows[static_cast<std::size_t>(y)] = sharpenSamples.data() + static_cast<std::size_t>(y) * w;
        }
    }
    float** sharpenPlane = anySharpening ? sharpenRows.data() : nullptr;

    for (std::size_t n = 0; n < spots.size(); ++n) {
        const LocalAdjustmentSpot& spot = spots[n];
        const int index = static_cast<int>(n);
        curves.buildCurves(spot);
        SpotReferences references;
        // An excluding spot measures the picture as it was before any spot.
        const LabPlanes* measured = spot.SpotMethod == "exc" ? &untouched : lab.get();
        const auto measureReferences = [&]() {
            ops->computeSpotReferences(index, measured, measured, 0, 0, w, h, 1, references.hueBlurred,
                                       references.chromaBlurred, references.lightnessBlurred, references.hue,
                                       references.chroma, references.lightness, references.structure,
                                       references.meanLuminance, curves.denoiseLevelCurve(),
                                       curves.denoiseLevelCurveInUse());
        };
        // The references' boxes grow with the spot's circle: when they cannot
        // be had the spot is left out, as a spot whose tools cannot be.
        try {
            measureReferences();
        } catch (const std::bad_alloc& failure) {
            std::fprintf(stderr, "Local adjustment spot %d skipped: %s\n", index, failure.what());
            continue;
        }
        curves.buildToneTables(spot, histogram, references.meanLuminance);
        const int maskPreviews[15] = {};
        float retinexStatistics[8] = {};
        ops->processSpot(2, index, sharpenPlane, lab.get(), lab.get(), &untouched, &reference, 0, 0, w, h, 1, curves,
                         references, false, maskPreviews, retinexStatistics);
        if (n + 1 < spots.size()) {
            reference.copyFrom(*lab);
        }
        // Each spot ends with its references measured on what it made.
        try {
            measureReferences();
        } catch (const std::bad_alloc&) {
            // Nothing reads them after the spot; the spot's result stands.
        }
    }

    if (engineSettings().verbose) {
        const auto elapsed =
            std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count();
        std::printf("Total local:- %d usec\n", static_cast<int>(elapsed));
    }
}

} // namespace kxengine
