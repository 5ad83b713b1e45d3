// The output step of a render: the tone and curve tables, the RGB stage into
// Lab, the Lab tools in their fixed order, crop and resize, the conversion to
// the output space and the metadata. Each intermediate picture is freed as
// soon as the order allows: the working image right after the RGB stage, the
// Lab picture right after the output conversion. The window's picture goes
// straight from Lab to its bytes when nothing needs the float result.
#include "kxengine/pipeline/outputstages.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "kxengine/colour/colorlut3dstore.h"
#include "kxengine/core/assertion.h"
#include "kxengine/core/engineoptions.h"
#include "kxengine/core/iccstore.h"
#include "kxengine/curves/dngcameraprofile.h"
#include "kxengine/curves/exposuretonecurves.h"
#include "kxengine/curves/labcurvebuilders.h"
#include "kxengine/core/hugepageadvice.h"
#include "kxengine/params/processingsettings.h"
#include "kxengine/pipeline/outputconversion.h"
#include "kxengine/pipeline/pipelinerun.h"
#include "kxengine/pipeline/processingjob.h"
#include "kxengine/pipeline/rgb888conversion.h"
#include "kxengine/sources/framesdata.h"
#include "kxengine/sources/imagesource.h"
#include "kxengine/tools/edgepreservingtonemapping.h"

namespace kxengine {

// With the powers of two gathered, the result is f² / t / (ISO / 100) × raw × 2^(bias +
// compensation) / 8. At f/8, 1/125 s and ISO 100, with raw 1 and no bias or compensation, that is
// 64 × 125 / 8 = 1000.
float sceneAdaptationLuminance(double fNumber, int isoSpeed, double shutterSeconds, double exposureBias,
                               double exposureCompensation, double rawExposure)
{
    const float f = static_cast<float>(fNumber);
    const float iso = static_cast<float>(isoSpeed);
    const float t = static_cast<float>(shutterSeconds);
    // One value below its floor is enough for the default. The test also keeps a zero time or ISO
    // out of the divisions below, and a zero f-number out of the logarithm.
    if (f < 0.3f || iso < 5.f || t < 0.00001f) {
        return 2000.f;
    }
    const double ev = exposureBias + std::log2(fNumber * fNumber / shutterSeconds / (isoSpeed / 100.0)) +
                      exposureCompensation + std::log2(rawExposure) - 3.0;
    return static_cast<float>(std::pow(2.0, ev));
}

void automaticToningLimits(float meanSaturation, float deviation, float& saturationLimit, float& saturatedOpacity)
{
    // Mean 0.4 and deviation 0.2 give v = (0.3 + 0.4 − 0.3) / 0.7 ≈ 0.571, so the limit is 57.1
    // and the opacity 100 × (0.4 − 0.17) = 23. The two bounds meet the scaled value at 0.15 and
    // 0.92, so the limit has no jump there.
    const float v = (1.5f * deviation + meanSaturation - 0.3f) / 0.7f;
    if (v >= 0.92f) {
        saturationLimit = 92.f;
    } else if (v <= 0.15f) {
        saturationLimit = 15.f;
    } else {
        saturationLimit = 100.f * v;
    }
    // A wide spread would give a negative opacity, which the slider cannot
    // express.
    saturatedOpacity = std::clamp(100.f * (meanSaturation - 0.85f * deviation), 0.f, 100.f);
}

void rgbStageToningLimits(const ColorToningSettings& toning, bool automatic, float meanSaturation, float deviation,
                          float& saturationLimit, float& saturatedOpacity)
{
    // The automatic figures are just brought from 0 … 100 to 0 … 1, so an opacity of 23 becomes
    // 0.23. The slider opacity further down is inverted as well, so the two branches are not
    // interchangeable.
    if (automatic) {
        float limit = 0.f, opacity = 0.f;
        automaticToningLimits(meanSaturation, deviation, limit, opacity);
        saturationLimit = limit / 100.f;
        saturatedOpacity = opacity / 100.f;
        return;
    }
    // A protection threshold of 30 gives 0.3 + 0.21 = 0.51, and the limit does not fall below 0.3
    // for a threshold of 0 or more. A saturated opacity of 80 gives 0.2.
    saturationLimit = 0.3f + static_cast<float>(toning.SatProtectionThreshold) / 100.f * 0.7f;
    saturatedOpacity = 1.f - static_cast<float>(toning.SaturatedOpacity) / 100.f;
}

bool finalResizeResamples(int width, int height, int targetWidth, int targetHeight, bool allowUpscaling)
{
    // With equal widths the height alone decides, and an unchanged size returns false even when
    // enlarging is allowed. Once the width differs, neither side may grow unless enlarging is
    // allowed: 400 × 300 to 200 × 301 is refused without it, although the width shrinks.
    if (width == targetWidth) {
        return height != targetHeight && (allowUpscaling || height >= targetHeight);
    }
    return allowUpscaling || (width >= targetWidth && height >= targetHeight);
}

// Works in place, and the green plane is the source, so it is left as it is. It belongs after the
// output conversion, where equal samples in the three channels are what ends up in the result.
void forceGrey(Imagefloat& image)
{
    const int w = image.getWidth();
    for (int y = 0; y < image.getHeight(); ++y) {
        const float* g = image.g(y);
        std::copy_n(g, w, image.r(y));
        std::copy_n(g, w, image.b(y));
    }
}

std::unique_ptr<LabPlanes> cropLab(const LabPlanes& lab, const CropSettings& crop)
{
    // The preparation fitted the crop inside the picture.
    KX_ASSERT(crop.X >= 0 && crop.Y >= 0 && crop.X + crop.Width <= lab.width && crop.Y + crop.Height <= lab.height);
    // The source is only read. The caller may therefore assign the result over the pointer that
    // owns lab, which frees the larger picture after the copy is complete.
    auto cropped = std::make_unique<LabPlanes>(crop.Width, crop.Height);
    for (int y = 0; y < crop.Height; ++y) {
        const int sy = crop.Y + y;
        std::copy_n(lab.L[sy] + crop.X, crop.Width, cropped->L[y]);
        std::copy_n(lab.a[sy] + crop.X, crop.Width, cropped->a[y]);
        std::copy_n(lab.b[sy] + crop.X, crop.Width, cropped->b[y]);
    }
    return cropped;
}

namespace {

// Frees the camera-profile apply state on every way out of the step.
class ApplyStateGuard {
public:
    // The state exists from construction on, so it can be handed to the profile lookup and then to
    // the RGB stage. The guard must outlive both calls.
    ApplyStateGuard() { DngCameraProfile::createApplyState(state); }
    ~ApplyStateGuard() { DngCameraProfile::destroyApplyState(state); }
    // A copy would hold the same state, and the two destructors would then destroy it twice.
    ApplyStateGuard(const ApplyStateGuard&) = delete;
    ApplyStateGuard& operator=(const ApplyStateGuard&) = delete;
    DngProfileApplyState state;
};

// bin = L truncated, within the table.
void fillLightnessHistogram(const LabPlanes& lab, LUTu& histogram)
{
    // Old counts are dropped first, so the table describes this picture alone. It must already
    // have entries, since the last bin is taken from its size; buildLabCurveTables allocates it
    // when it is empty.
    histogram.clear();
    const float last = static_cast<float>(histogram.getSize() - 1);
    for (int y = 0; y < lab.height; ++y) {
        const float* L = lab.L[y];
        for (int x = 0; x < lab.width; ++x) {
            const float v = L[x];
            // The limit is applied before the cast because converting a float beyond the unsigned
            // range is undefined. Negative values and NaN fail v > 0 and count in bin 0. With
            // 65536 entries, L = 20000.7 goes to bin 20000 and L = 70000 to bin 65535.
            const unsigned bin = v > 0.f ? static_cast<unsigned>(std::min(v, last)) : 0u;
            ++histogram[bin];
        }
    }
}

} // namespace

// Takes the working image to Lab, runs the levels there and writes the result back over the same
// image, so the RGB stage starts from the treated picture. It has to run before runRgbStage, which
// frees that image.
void PipelineRun::runDetailLevelsBeforeRgbStage()
{
    const ProcessingSettings& settings = job->settings;
    // The "bef" placement is dropped entirely when colour appearance is on. The other placement,
    // "aft", is handled in runLabTools.
    if (settings.detailLevels.Placement != "bef" || !settings.detailLevels.Enabled ||
        settings.colorAppearance.Enabled) {
        return;
    }
    const std::string& workingProfile = settings.colorManagement.WorkingProfile;
    LabPlanes levels(workingImage->getWidth(), workingImage->getHeight());
    ops->rgbToLab(workingImage.get(), &levels, workingProfile);
    ops->detailLevelsLabStage(&levels, 1);
    ops->labToRgb(&levels, workingImage.get(), workingProfile);
}

void PipelineRun::runColorAppearance()
{
    ProcessingSettings& settings = job->settings;
    const ColorAppearanceSettings& appearance = settings.colorAppearance;
    // The curves are built before the enabled test, so appearanceCurve and the histograms passed
    // here go through the builder even when the stage itself is off.
    buildAppearanceCurves(appearance.Curve, appearance.Curve2, appearance.Curve3, histogram, outputHistogram,
                          outputHistogram, outputHistogram, appearanceCurve[0], appearanceCurve[1],
                          appearanceCurve[2], 1);
    if (!appearance.Enabled) {
        return;
    }
    // The frame index of the Bayer settings counts for sensor layout 1 alone; other sources are
    // read at frame 0.
    const unsigned frame = imageSource->sensorLayout() == 1 ? static_cast<unsigned>(settings.raw.Bayer.FrameIndex) : 0u;
    const FramesMetaData* metadata = imageSource->frameMetadata();
    // Without metadata every value is missing, which gives the default.
    const float adaptation =
        metadata ? sceneAdaptationLuminance(metadata->getFNumber(frame), metadata->getISOSpeed(frame),
                                            metadata->getShutterSpeed(frame), metadata->getExpComp(frame),
                                            exposureCompensation, settings.raw.ExposureFactor)
                 : sceneAdaptationLuminance(0.0, 0, 0.0, 0.0, 0.0, 1.0);
    // Empty: the stage builds them.
    LUTf lightnessCurve;
    LUTf brightnessCurve;
    float mean = std::nanf("");
    float degree = 0.f, degreeOut = 0.f, sceneYb = 0.f;
    // No planes of its own: the stage takes them only when its tools or its
    // tone mapping will read them.
    ops->applyColorAppearance(nullptr, adaptation, 1, 2, lab.get(), &settings, appearanceCurve[0], appearanceCurve[1],
                              appearanceCurve[2], outputHistogram, outputHistogram, lightnessCurve, brightnessCurve,
                              mean, 0, 1, true, degree, degreeOut, sceneYb, 1, false);
}

// The order is fixed by shared members. The tables must exist before the RGB stage reads them;
// that stage creates lab and frees workingImage; the Lab curve tables then overwrite two of the
// tone tables, so they cannot be built earlier. The returned window tells the conversion which
// part of lab to take.
PipelineRun::OutputWindow PipelineRun::renderToLab()
{
    runDetailLevelsBeforeRgbStage();
    const bool opacityCurveInUse = buildToneAndCurveTables();
    runRgbStage(opacityCurveInUse);
    const LabCurveUse curves = buildLabCurveTables();
    runLabTools(curves);
    return cropAndResizeLab();
}

// Consumes lab: the conversion frees it, so this can run once for a render. The nearest resize
// follows because it works on the float picture.
std::unique_ptr<Imagefloat> PipelineRun::finishFloatOutput(const OutputWindow& window)
{
    std::unique_ptr<Imagefloat> result = convertToOutputSpace(window);
    resizeNearest(result, window);
    // Metadata goes on last because resizeNearest may put a new picture in place of the converted
    // one, and anything attached before would go with the old object.
    attachMetadata(*result);
    return result;
}

// A run gives one result. The job is deleted at the end and its settings are read by the steps
// above, so neither this nor producePicture can be called again on the same run.
std::unique_ptr<Imagefloat> PipelineRun::produceOutput()
{
    const OutputWindow window = renderToLab();
    std::unique_ptr<Imagefloat> result = finishFloatOutput(window);

    // Gives back the job's reference on the source.
    delete job;
    // The job goes only after the metadata step, which still reads both its settings and the image
    // source.
    job = nullptr;
    return result;
}

QImage PipelineRun::producePicture()
{
    const OutputWindow window = renderToLab();
    QImage picture;
    // A false return leaves lab in place, which the float route in the next line depends on. A
    // true return may still carry a null picture, for instance for an empty window.
    if (!convertToPictureDirectly(window, picture)) {
        picture = toRgb888Image(*finishFloatOutput(window));
    }
    delete job;
    job = nullptr;
    return picture;
}

// True when black and white is on and none of the listed later steps can bring colour back. The a
// and b curve flags are set by buildLabCurveTables, so the answer holds only after that call. Both
// output routes ask here and so agree on when grey is forced.
bool PipelineRun::forcesGrey() const
{
    const ProcessingSettings& settings = job->settings;
    return settings.blackWhite.Enabled && !settings.colorToning.Enabled && !labACurveInUse && !labBCurveInUse &&
           !settings.colorAppearance.Enabled;
}

bool PipelineRun::convertToPictureDirectly(const OutputWindow& window, QImage& picture)
{
    const ProcessingSettings& settings = job->settings;
    // The float picture's own steps (grey, nearest resize; its metadata is
    // not part of the bytes) must have nothing to do.
    const bool nearest = settings.resize.Method == "Nearest" && (window.scale != 1.f || std::isnan(window.scale));
    // The cheap tests come first, so the direct conversion is not started when a grey or nearest
    // step is due. A nearest resize that resizeNearest would go on to refuse as an enlargement
    // also takes the float route.
    if (forcesGrey() || nearest ||
        !labToRgb888ByFormula(lab.get(), window.x, window.y, window.width, window.height, settings.colorManagement,
                              picture)) {
        return false;
    }
    if (engineSettings().verbose) {
        std::printf("Output profile_: \"%s\"\n", settings.colorManagement.OutputProfile.c_str());
    }
    // Freed on success alone; on the false return above the float conversion still needs it.
    lab.reset();
    return true;
}

// Returns whether the toning opacity curve is in use, which runRgbStage passes on to the stage.
// The Lab tables are merely allocated here; buildLabCurveTables fills them once there is a Lab
// picture to measure.
bool PipelineRun::buildToneAndCurveTables()
{
    const ProcessingSettings& settings = job->settings;
    toneHighlightTable.allocate(65536, LUT_CLIP_BELOW | LUT_CLIP_ABOVE);
    toneShadowTable.allocate(65536, LUT_CLIP_BELOW | LUT_CLIP_ABOVE);
    toneTable.allocate(65536, 0);
    labChromaTable.allocate(65536, 0);
    labLightnessByChromaTable.allocate(65536, 0);
    labLightnessTable.allocate(32770, 0);
    labChromaByLightnessTable.allocate(65536, 0);
    waveletTable.allocate(65536, 0);

    // The run's exposure values, not the record's.
    const ExposureSettings& exposure = settings.exposure;
    // The black point is passed as a fraction of the 16-bit range, so 655.35 becomes 0.01. Shadow
    // compression and the two point lists do come from the record, unlike the other exposure
    // values.
    buildExposureToneCurves(exposureCompensation, black / 65535.0, highlightCompression,
                            highlightCompressionThreshold, exposure.ShadowCompr, brightness, contrast,
                            exposure.ToneCurvePoints1, exposure.ToneCurvePoints2, histogram, toneHighlightTable,
                            toneShadowTable, toneTable, outputHistogram, userToneCurve, userToneCurve2, 1);
    buildChannelCurveLut(settings.rgbCurves.RedCurve, redCurveTable, 1);
    buildChannelCurveLut(settings.rgbCurves.GreenCurve, greenCurveTable, 1);
    buildChannelCurveLut(settings.rgbCurves.BlueCurve, blueCurveTable, 1);

    const ColorToningSettings& toning = settings.colorToning;
    // Stays false when toning is off. The toning curves and both toning tables are then left
    // unbuilt, though they are still passed to the RGB stage.
    bool opacityCurveInUse = false;
    if (toning.Enabled) {
        const Matrix3x3& workingMatrix = ICCStore::instance()->rgbToXyzMatrix(settings.colorManagement.WorkingProfile);
        toning.buildCurves(toningColorCurve, toningOpacityCurve, workingMatrix, opacityCurveInUse);
        toningTable.allocate(65536, 0);
        toningTable2.allocate(65536, 0);
        buildCurveLut(toning.ClCurve, toningTable, 1);
        buildCurveLut(toning.Cl2Curve, toningTable2, 1);
    }
    return opacityCurveInUse;
}

// Turns workingImage into lab and then drops the image along with the curves that served it. The
// tone tables must have been built before.
void PipelineRun::runRgbStage(bool opacityCurveInUse)
{
    const ProcessingSettings& settings = job->settings;
    const ColorToningSettings& toning = settings.colorToning;
    lab = std::make_unique<LabPlanes>(width, height);
    // The length covers the three float planes together: 6000 × 4000 pixels make 3 × 4 ×
    // 24,000,000 = 288,000,000 bytes. The advice is given before the RGB stage writes the picture.
    adviseHugePages(lab->data, 3 * sizeof(float) * static_cast<std::size_t>(width) * static_cast<std::size_t>(height));

    if (settings.blackWhite.Enabled) {
        buildBlackWhiteToneCurves(settings.blackWhite.BeforeCurve, settings.blackWhite.AfterCurve, histogram,
                                  outputHistogram, blackWhiteBeforeCurve, blackWhiteAfterCurve, 1);
    }

    // The statistics are taken from the working image, so they have to be computed before the RGB
    // stage and the release of that image. They are skipped for the "LabGrid" method, which then
    // gets the slider limits.
    const bool automaticToning = toning.Enabled && toning.AutoSaturation && toning.Method != "LabGrid";
    float mean = 0.f, deviation = 0.f;
    if (automaticToning) {
        ops->computeSaturationStatistics(workingImage.get(), mean, deviation);
    }
    float toningLimit = 0.f, toningOpacity = 0.f;
    rgbStageToningLimits(toning, automaticToning, mean, deviation, toningLimit, toningOpacity);

    // R below −5000: not computed yet.
    float autoWeightR = -9000.f, autoWeightG = 0.f, autoWeightB = 0.f;

    // Declared ahead of the lookup, which receives the state, and alive until this method ends, so
    // the state is still valid when the RGB stage uses it with the profile. The profile pointer
    // itself is not freed here.
    ApplyStateGuard cameraProfileState;
    const DngCameraProfile* cameraProfile =
        imageSource->cameraProfileFor(settings.colorManagement, cameraProfileState.state);

    double mixerResult1 = 0.0, mixerResult2 = 0.0, mixerResult3 = 0.0;
    ToneCurveHistogram toneCurveHistogram;
    // The mixer results and the tone curve histogram are needed for the call but are not read
    // afterwards. The automatic weights are, for the verbose line below.
    ops->rgbStage(workingImage.get(), lab.get(), nullptr, toneHighlightTable, toneShadowTable, toneTable,
                  settings.exposure.Saturation, redCurveTable, greenCurveTable, blueCurveTable, toningLimit,
                  toningOpacity, toningColorCurve, toningOpacityCurve, opacityCurveInUse, toningTable, toningTable2,
                  userToneCurve, userToneCurve2, blackWhiteBeforeCurve, blackWhiteAfterCurve, mixerResult1,
                  mixerResult2, mixerResult3, autoWeightR, autoWeightG, autoWeightB, exposureCompensation,
                  highlightCompression, highlightCompressionThreshold, cameraProfile, cameraProfileState.state,
                  toneCurveHistogram, 2, false);
    if (engineSettings().verbose) {
        std::printf("Output image / Auto B&W coefs:   R=%.2f   G=%.2f   B=%.2f\n", autoWeightR, autoWeightG,
                    autoWeightB);
    }
    // The cache is purged after the stage has run, and just when the film simulation names a file.
    if (settings.filmSimulation.Enabled && !settings.filmSimulation.ClutFilename.empty()) {
        ColorLut3DStore::instance().purgeCache();
    }

    // From here on the picture is lab alone.
    userToneCurve.clear();
    // The highlight and shadow tone tables are not cleared with these curves, because
    // buildLabCurveTables fills them again for the a and b curves.
    userToneCurve2.clear();
    toningColorCurve.clear();
    toningOpacityCurve.clear();
    lumaNoiseCurve.clear();
    chromaNoiseCurve.clear();
    blackWhiteBeforeCurve.clear();
    blackWhiteAfterCurve.clear();
    workingImage.reset();
}

// Needs the finished RGB stage, since it measures lab and reuses that stage's tables. The a and b
// flags go to members because forcesGrey reads them after the Lab tools; the other flags are
// returned for applyLabCurves.
PipelineRun::LabCurveUse PipelineRun::buildLabCurveTables()
{
    const LabAdjustmentSettings& labAdjustments = job->settings.labAdjustments;
    // With a contrast other than 0 the histogram used for the tone curves is replaced by that of
    // the Lab lightness. The same member is passed on by runLocalAdjustments and
    // runColorAppearance, so they receive the new counts too. With contrast 0 it keeps its former
    // contents.
    if (labAdjustments.Contrast != 0) {
        if (histogram.getSize() == 0) {
            histogram.allocate(65536, LUT_CLIP_BELOW | LUT_CLIP_ABOVE);
        }
        fillLightnessHistogram(*lab, histogram);
    }
    LabCurveUse curves;
    buildLabLightnessCurve(labAdjustments.Brightness, labAdjustments.Contrast, labAdjustments.LightnessCurve,
                           histogram, labLightnessTable, outputHistogram, 1, curves.lightness);
    curves.chromaByLightness = buildCurveLut(labAdjustments.ChromaCurve, labChromaByLightnessTable, 1);
    // The tone tables serve as the a and b curve tables from here on.
    buildLabColorCurves(labACurveInUse, labBCurveInUse, curves.chroma, curves.lightnessByChroma,
                        labAdjustments.ACurve, labAdjustments.BCurve, labAdjustments.CcCurve, labAdjustments.LcCurve,
                        toneHighlightTable, toneShadowTable, labChromaTable, labLightnessByChromaTable, 1);
    return curves;
}

// The tools change lab in place, so each step works on what the earlier ones left and moving one
// changes the result.
void PipelineRun::runLabTools(const LabCurveUse& curves)
{
    const ProcessingSettings& settings = job->settings;
    const bool appearanceOn = settings.colorAppearance.Enabled;
    // Tools that the colour-appearance stage runs on its own planes instead.
    const bool toolsInAppearance = appearanceOn && engineSettings().toolsInAppearanceSpace;

    // Spots come before the Lab curves, so they are measured on and applied to the picture as the
    // RGB stage left it.
    if (settings.localAdjustments.Enabled && !settings.localAdjustments.Spots.empty()) {
        runLocalAdjustments();
    }

    ops->applyLabCurves(nullptr, 1, lab.get(), lab.get(), labLightnessTable, toneHighlightTable, toneShadowTable,
                        labChromaTable, labLightnessByChromaTable, labChromaByLightnessTable, curves.lightness,
                        labACurveInUse, labBCurveInUse, curves.chroma, curves.lightnessByChroma,
                        curves.chromaByLightness, outputHistogram, outputHistogram);
    // Skipped when the colour-appearance stage has its own tone mapping switched on, so the
    // picture is not tone mapped in both places.
    if (!(appearanceOn && settings.colorAppearance.ToneMapping)) {
        const EdgePreservingReach reach = ops->edgePreservingReach();
        ops->toneMapEdgePreserving(lab.get(), reach.iterates, reach.skip);
    }
    ops->applyVibrance(lab.get(), settings.vibrance, settings.exposure.HighlightReconstruction,
                       settings.colorManagement.WorkingProfile);
    ops->correctColorRegions(lab.get());
    // The tools under toolsInAppearance are impulse denoise, defringe, micro-contrast, sharpening
    // and the "aft" detail levels. Edge sharpening and the wavelet block do not depend on it and
    // run here either way.
    if (!toolsInAppearance) {
        ops->impulseDenoiseLabStage(lab.get());
        ops->defringeLabStage(lab.get());
    }
    if (settings.edgeSharpening.Enabled) {
        ops->sharpenEdges(lab.get());
    }
    if (settings.microContrast.Enabled && !toolsInAppearance) {
        ops->boostMicroContrastLab(lab.get());
    }
    if (settings.sharpening.Enabled && !toolsInAppearance) {
        ops->sharpenLab(lab.get(), settings.sharpening, false);
    }
    if (settings.detailLevels.Placement == "aft" && !toolsInAppearance) {
        ops->detailLevelsLabStage(lab.get(), 1);
    }
    if (settings.wavelet.Enabled) {
        runWaveletBlock();
    }
    ops->applySoftLight(lab.get(), settings.softLight);
    // Called even when the stage is off, as it tests its own switch after building its curves.
    // Coming last, it receives the result of the tools above.
    runColorAppearance();
}

// There are two routes. When resampling or sharpening follows, the crop is really cut out of lab;
// otherwise lab stays whole and the crop is just noted in the window. A 3000 × 2000 crop at (1000,
// 500) without resize leaves a 6000 × 4000 lab untouched and returns that rectangle.
PipelineRun::OutputWindow PipelineRun::cropAndResizeLab()
{
    const ProcessingSettings& settings = job->settings;
    OutputWindow window;
    window.targetWidth = width;
    window.targetHeight = height;
    window.scale = ImageOps::computeOutputScale(&settings, width, height, window.targetWidth, window.targetHeight);
    window.width = lab->width;
    window.height = lab->height;

    const ResizeSettings& resize = settings.resize;
    const CropSettings& crop = settings.crop;
    // Sharpening after the resize brings this route into use even at scale 1. The "Nearest" method
    // never takes it; its resize waits for the float picture in resizeNearest.
    if (resize.enabled && resize.Method != "Nearest" &&
        (window.scale != 1.f || settings.postResizeSharpening.Enabled)) {
        // The crop is cut before resampling.
        if (crop.Enabled) {
            lab = cropLab(*lab, crop);
        }
        // The test sees the size after the crop, so whether this counts as enlarging depends on
        // the cropped picture and not on the full one.
        if (finalResizeResamples(lab->width, lab->height, window.targetWidth, window.targetHeight,
                                 resize.AllowUpscaling)) {
            auto resized = std::make_unique<LabPlanes>(window.targetWidth, window.targetHeight);
            ops->lanczosResampleLab(lab.get(), resized.get(), window.scale);
            lab = std::move(resized);
        }
        if (settings.postResizeSharpening.Enabled) {
            for (int y = 0; y < lab->height; ++y) {
                float* L = lab->L[y];
                for (int x = 0; x < lab->width; ++x) {
                    // Lanczos weights are partly negative, so resampling can push L below 0 next
                    // to strong edges. Such values are raised to 0 before sharpening; a NaN passes
                    // through, because std::max returns its first argument when the comparison
                    // fails.
                    L[x] = std::max(L[x], 0.f);
                }
            }
            ops->sharpenLab(lab.get(), settings.postResizeSharpening, false);
        }
        // Taken again after the crop and resampling, as the size noted at the top no longer fits.
        // The crop offset is left out of the window, since lab now begins at the crop's corner.
        window.width = lab->width;
        window.height = lab->height;
    } else if (crop.Enabled) {
        window.x = crop.X;
        window.y = crop.Y;
        window.width = crop.Width;
        window.height = crop.Height;
    }
    return window;
}

std::unique_ptr<Imagefloat> PipelineRun::convertToOutputSpace(const OutputWindow& window)
{
    const ProcessingSettings& settings = job->settings;
    const bool verbose = engineSettings().verbose;
    const bool forceBlackWhite = forcesGrey();
    // The returned raw pointer is owned by result from here on.
    std::unique_ptr<Imagefloat> result(
        ops->labToOutputImage(lab.get(), window.x, window.y, window.width, window.height, settings.colorManagement));
    if (verbose) {
        std::printf("Output profile_: \"%s\"\n", settings.colorManagement.OutputProfile.c_str());
    }
    // The float picture now holds everything needed, so lab goes before a nearest resize allocates
    // another picture.
    lab.reset();

    if (forceBlackWhite) {
        if (verbose) {
            std::printf("Force BW\n");
        }
        // Done after the conversion, so the three channels are equal in the output space itself.
        forceGrey(*result);
    }
    return result;
}

// Carries out the "Nearest" resize that cropAndResizeLab left open. The crop was already applied
// through the window, so the size compared here is that of the cropped picture.
void PipelineRun::resizeNearest(std::unique_ptr<Imagefloat>& result, const OutputWindow& window)
{
    const ResizeSettings& resize = job->settings.resize;
    const float scale = window.scale;
    // Without permission to enlarge, both sides must be at least the target size; if one is
    // smaller, the picture keeps its size.
    if ((scale != 1.f || std::isnan(scale)) && resize.Method == "Nearest" &&
        (resize.AllowUpscaling ||
         (result->getWidth() >= window.targetWidth && result->getHeight() >= window.targetHeight))) {
        auto resized = newPicture(window.targetWidth, window.targetHeight);
        ops->resizeImage(result.get(), resized.get(), scale);
        result = std::move(resized);
    }
}

void PipelineRun::attachMetadata(Imagefloat& result)
{
    const ProcessingSettings& settings = job->settings;
    const FramesMetaData* metadata = imageSource->frameMetadata();
    // Mode 0 passes on the root directory of frame 0 without edits, mode 1 the best directory
    // together with the user's EXIF and IPTC edits, and other modes attach nothing. A source
    // without metadata gives a null directory, and in mode 1 the edits are still handed over.
    switch (settings.metadata.Mode) {
    case 0:
        result.setMetadata(metadata ? metadata->rootDirectory(0) : nullptr);
        break;
    case 1: {
        const kxexif::TagDirectory* exif =
            metadata ? metadata->bestExifDirectory(imageSource, &settings.raw.Bayer) : nullptr;
        // The edit hook, which keeps nothing.
        result.setMetadataWithChanges(exif, settings.metadata.ExifEdits, settings.metadata.IptcEdits);
        break;
    }
    default:
        break;
    }
}

} // namespace kxengine
