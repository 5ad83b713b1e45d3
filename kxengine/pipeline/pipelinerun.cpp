// Run state and the preparation step of every render.
#include "kxengine/pipeline/pipelinerun.h"

#include <algorithm>
#include "kxengine/core/allocationfailure.h"
#include "kxengine/core/engineoptions.h"
#include "kxengine/core/hugepageadvice.h"
#include "kxengine/denoise/denoisetileplan.h"
#include "kxengine/params/processingsettings.h"
#include "kxengine/pipeline/processingjob.h"
#include "kxengine/sources/imagesource.h"

namespace kxengine {

PipelineRun::PipelineRun(ProcessingJobImpl* job, int* errorFlag) : job(job), errorFlag(errorFlag) {}

PipelineRun::~PipelineRun() = default;

const EngineOptions& PipelineRun::engineSettings()
{
    // prepare must not crash when start-up was skipped (tests, tools).
    return engineOptionsOrDefaults();
}

std::unique_ptr<Imagefloat> PipelineRun::newPicture(int width, int height)
{
    auto picture = std::make_unique<Imagefloat>(width, height);
    checkAllocated(*picture, width, height, "working picture");
    return picture;
}

// The order carries the data: the transform mask gives the size, the size bounds the crop and the
// region, and white balance has to be settled before fetchImage, which takes it. The exposure
// values come last, once the picture has been read.
bool PipelineRun::prepare()
{
    // Cleared ahead of both early returns, so a failed preparation also leaves 0 here. A null flag
    // is accepted.
    if (errorFlag) {
        *errorFlag = 0;
    }
    // A null job and a job with a null source end the same way, with false; the job's settings are
    // touched only after this test.
    source = job ? job->source : nullptr;
    if (!source) {
        return false;
    }
    ProcessingSettings& settings = job->settings;

    imageSource = source->asImageSource();
    if (!imageSource) {
        // An outer image without a source view cannot be rendered.
        source = nullptr;
        return false;
    }
    // The same mask goes to fullDimensions and fetchImage, so the size and the pixels describe the
    // same coarse transform.
    transformMask = settings.coarseTransform.transformMask();
    setRawBorders();
    imageSource->fullDimensions(width, height, transformMask);

    // Fits even a disabled crop: later steps rely on a rectangle inside the
    // picture. An edge at the far border resets like one beyond it.
    settings.crop.clampToPicture(width, height);

    ops = std::make_unique<ImageOps>(&settings);
    // The radii of the pixel-reach tools are divided by it.
    ops->setScale(job->scale);
    runRawHooks();
    region = PreviewRegion(0, 0, width, height, 1);
    runRetinexAndHighlightRecovery();
    settleWhiteBalance();

    halfImage.reset();
    settings.noiseReduction.buildNoiseCurves(lumaNoiseCurve, chromaNoiseCurve);
    setNoiseTiling();
    estimateAutoNoise();

    workingImage = std::make_unique<Imagefloat>(width, height);
    // With a side of 0 there are no pixels to hold, so the check is skipped and preparation goes
    // on.
    if (width > 0 && height > 0) {
        // The later steps must not render an unread picture.
        checkAllocated(*workingImage, width, height, "working picture");
    }
    adviseHugePages(workingImage->data, 3 * workingImage->planeStride);
    imageSource->fetchImage(whiteBalance, transformMask, workingImage.get(), region, settings.exposure,
                            settings.raw);

    // Copies the record's exposure before histogram matching rewrites it: a Brightness of 20 stays
    // 20 in the run's field while the record's goes to 0.
    settleExposure();
    applyHistogramMatching();
    return true;
}

void PipelineRun::setRawBorders()
{
    const RawSettings& raw = job->settings.raw;
    switch (imageSource->sensorLayout()) {
    case 1:
        // This one method needs a margin of at least 2: a Border of 0 or 1 is raised to 2, while 5
        // stays 5. The other methods take Border as it is, and a layout other than 1 or 2 leaves
        // the source's margin alone.
        if (raw.Bayer.Method == bayerDemosaicMethodName(17)) {
            imageSource->setEdgeMargin(std::max(2, raw.Bayer.Border));
        } else {
            imageSource->setEdgeMargin(raw.Bayer.Border);
        }
        break;
    case 2:
        imageSource->setEdgeMargin(raw.XTrans.Border);
        break;
    default:
        break;
    }
}

// Works on the source's raw data in a fixed sequence, channel ratios, then reconstruction, then
// capture sharpening, and must finish before fetchImage reads the picture.
void PipelineRun::runRawHooks()
{
    const ProcessingSettings& settings = job->settings;
    const int layout = imageSource->sensorLayout();
    if ((layout == 1 || layout == 2) && settings.rawChannelRatios.Enabled) {
        float red = static_cast<float>(settings.rawChannelRatios.Extra1);
        float green = static_cast<float>(settings.rawChannelRatios.Extra2);
        float blue = static_cast<float>(settings.rawChannelRatios.Extra3);
        imageSource->rawPreStep(settings.rawChannelRatios, red, green, blue);
    }
    const bool sharpen = settings.sourceSharpening.Enabled;
    if (layout == 1) {
        // Layout 1 takes the Bayer values; every other layout, not just 2, goes through the branch
        // with the XTrans values.
        imageSource->rawReconstruct(settings.raw.Bayer.Method, settings.raw.Bayer.ReconstructFlag,
                                    settings.raw.Bayer.ReconstructThreshold, sharpen);
    } else {
        imageSource->rawReconstruct(settings.raw.XTrans.Method, settings.raw.XTrans.ReconstructFlag,
                                    settings.raw.XTrans.ReconstructThreshold, sharpen);
    }
    if (sharpen) {
        // sharpenAtCapture reports through these two, but the run doesn't use what it reports.
        double contrastOut = 0.0;
        double radiusOut = 0.0;
        imageSource->sharpenAtCapture(settings.sourceSharpening, false, contrastOut, radiusOut);
    }
}

void PipelineRun::runRetinexAndHighlightRecovery()
{
    const ProcessingSettings& settings = job->settings;
    if (settings.retinex.Enabled) {
        LUTf mapCurve(65536);
        LUTu retinexHistogram(65536, 0, true);
        RetinextransmissionCurve transmission;
        RetinexgaintransmissionCurve gain;
        RetinexStatistics statistics;
        int bufferResult = 0;
        imageSource->retinexGroupBuffers(settings.colorManagement, settings.retinex, retinexHistogram, bufferResult);
        imageSource->retinexGroupCurves(settings.retinex, statistics, mapCurve, outputHistogram);
        imageSource->retinexGroupApply(settings.colorManagement, settings.retinex, settings, mapCurve,
                                       transmission.lutCurve, gain.lutCurve);
    }
    // Called with or without retinex, and after it when both run.
    imageSource->recoverHighlights(settings.exposure);
}

void PipelineRun::settleWhiteBalance()
{
    // The model starts from the record's values and is replaced when white balance is off, or for
    // "Camera" and "autold"; any other Setting keeps the record's temperature and green.
    const WhiteBalanceSettings& wb = job->settings.whiteBalance;
    whiteBalance = WhiteBalanceModel(wb.Temperature, wb.Green, wb.Equal, wb.Setting);
    if (!wb.Enabled) {
        whiteBalance = WhiteBalanceModel();
    } else if (wb.Setting == "Camera") {
        whiteBalance = imageSource->cameraWhiteBalance();
    } else if (wb.Setting == "autold") {
        double red = 1.0, green = 1.0, blue = 1.0;
        imageSource->autoWhiteBalanceMultipliers(red, green, blue);
        whiteBalance.temperatureFromMultipliers(red, green, blue, wb.Equal);
        const double bias = wb.TemperatureBias;
        // The bias is a share of the temperature just found: 5000 with a bias of 0.1 becomes 5500.
        // A bias outside -1 to 1, or not a number, is ignored.
        if (bias != 0.0 && bias >= -1.0 && bias <= 1.0) {
            whiteBalance.temperature += whiteBalance.temperature * bias;
        }
    }
}

// Has to run before estimateAutoNoise, which plans its tiles.
void PipelineRun::setNoiseTiling()
{
    const EngineOptions& engine = engineSettings();
    chromaNoiseScale = static_cast<float>(engine.noiseEstimateScaleA);
    colourNoiseScale = static_cast<float>(engine.noiseEstimateScaleB);
    denoiseTileSize(engine.noiseTileSizeChoice, tileSize, tileOverlap);
}

void PipelineRun::settleExposure()
{
    const ExposureSettings& exposure = job->settings.exposure;
    exposureCompensation = exposure.exposure_Compensation;
    brightness = exposure.Brightness;
    contrast = exposure.Contrast;
    black = exposure.Black;
    highlightCompression = exposure.HighlightCompr;
    highlightCompressionThreshold = exposure.HighlightComprThreshold;
    if (exposure.Auto) {
        measureAutoExposure();
    }
}

void PipelineRun::measureAutoExposure()
{
    // The record keeps its own values; only this render's copies change.
    LUTu sourceHistogram;
    int compression = 0;
    imageSource->exposureHistogram(sourceHistogram, compression);
    // The six fields enter holding the record's values, copied by settleExposure; Clip is read
    // straight from the record.
    ImageOps::computeAutoExposure(sourceHistogram, compression, job->settings.exposure.Clip, exposureCompensation,
                                  brightness, contrast, black, highlightCompression, highlightCompressionThreshold);
}

void PipelineRun::applyHistogramMatching()
{
    ExposureSettings& exposure = job->settings.exposure;
    if (!exposure.HistogramMatching) {
        return;
    }
    // A curve already marked as coming from matching is kept, so the source is not asked for it
    // again.
    if (!exposure.CurveFromHistogramMatching) {
        imageSource->matchedToneCurve(job->settings.colorManagement, exposure.ToneCurvePoints1);
    }
    // Tests Auto before the next statement clears it; the other way round the compensation would
    // never be reset. Without Auto, the record's compensation is kept.
    if (exposure.Auto) {
        exposure.exposure_Compensation = 0.0;
    }
    exposure.Auto = false;
    exposure.ToneCurveMode1 = 2;
    exposure.ToneCurvePoints2.assign(1, 0.0);
    exposure.Brightness = 0;
    exposure.Black = 0;
    exposure.Contrast = 0;
}

} // namespace kxengine
