// The noise-reduction step of a render: the working picture goes through the
// main noise reduction with the run's noise curves and the automatic
// estimate's per-tile values; a half-size copy serves the noise curves.
#include <vector>

#include "kxengine/core/assertion.h"
#include "kxengine/params/processingsettings.h"
#include "kxengine/pipeline/autonoiseestimate.h"
#include "kxengine/pipeline/pipelinerun.h"
#include "kxengine/pipeline/processingjob.h"
#include "kxengine/sources/imagesource.h"

namespace kxengine {

void PipelineRun::runNoiseReduction()
{
    // The step changes the luma of its own copy only.
    NoiseReductionSettings noise = job->settings.noiseReduction;
    if (noise.LumaMethod == "CUR") {
        noise.Luma = lumaNoiseCurve.isInUse() ? 0.5 : 0.0;
    } else if (noise.LumaMethod == "SLI") {
        lumaNoiseCurve.clear();
    }

    if (noise.Enabled) {
        if (lumaNoiseCurve.isInUse() || chromaNoiseCurve.isInUse()) {
            KX_ASSERT(workingImage && workingImage->getWidth() == width && workingImage->getHeight() == height);
            halfImage = newPicture((width + 1) / 2, (height + 1) / 2);
            takeEverySecondPixel(*workingImage, *halfImage);
            imageSource->convertToWorkingSpace(halfImage.get(), job->settings.colorManagement, whiteBalance);
        }
        float residualNoise = 0.f;
        float residualNoiseHigh = 0.f;
        // The per-tile values belong to the plan of the picture the estimate
        // measured; after an early resize no tile takes them.
        const bool samePlan = width == noiseEstimateWidth && height == noiseEstimateHeight;
        const std::size_t tileValues = samePlan ? noiseStats[NoiseChroma].size() : 0;
        ops->reduceNoise(2, workingImage.get(), workingImage.get(), halfImage.get(), noiseStats[NoiseChroma].data(),
                         noiseStats[NoiseRedGreen].data(), noiseStats[NoiseBlueYellow].data(), tileValues,
                         imageSource->holdsRawData(), noise, imageSource->denoiseExposureCompensation,
                         lumaNoiseCurve, chromaNoiseCurve, residualNoise, residualNoiseHigh);
        if (ops->noiseReductionFailed) {
            status = "Output is not denoised!";
        }
    }

    // The estimate's arrays are not used again.
    for (std::vector<float>& stats : noiseStats) {
        std::vector<float>().swap(stats);
    }
}

} // namespace kxengine
