// The state of one render, from preparation to the output picture: the job
// and its image source, the picture's size, the working images, and the
// tables and curves the stages share. A local object of the worker's run;
// nothing in it is shared with another run.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include <QImage>

#include "kxengine/LUT.h"
#include "kxengine/colour/whitebalance.h"
#include "kxengine/core/imagefloat.h"
#include "kxengine/core/labplanes.h"
#include "kxengine/core/previewregion.h"
#include "kxengine/curves.h"
#include "kxengine/curves/colorgradientcurve.h"
#include "kxengine/curves/lookupcurves.h"
#include "kxengine/ops/imageops.h"

namespace kxengine {

class ImageSource;
class InitialImage;
class ProcessingJobImpl;
struct EngineOptions;

// Slots of PipelineRun::noiseStats, in their fixed order.
enum NoiseStatSlot : int {
    NoiseChroma = 0,
    NoiseRedGreen,
    NoiseBlueYellow,
    NoiseNineA,
    NoiseNineB,
    NoiseStatistic1,
    NoiseStatistic2,
    NoiseStatistic3,
    NoiseStatistic4,
    NoiseStatistic5,
    NoiseStatSlotCount
};

class PipelineRun {
public:
    // Does not take the job: the run's last step (or the worker, when
    // preparation fails) deletes it. errorFlag must outlive the run.
    PipelineRun(ProcessingJobImpl* job, int* errorFlag);
    PipelineRun(const PipelineRun&) = delete;
    PipelineRun& operator=(const PipelineRun&) = delete;
    ~PipelineRun();

    // Binds the run to the job's source, fits the crop to the picture,
    // settles white balance, the noise curves and the exposure values, and
    // reads the picture (source colour space, full size) into workingImage.
    // False only when the job has no image source; AllocationFailure (a
    // std::bad_alloc) when the working image cannot be had. Rewrites parts of the job's
    // record (crop, histogram matching).
    bool prepare();

    // The transform block (transformblock.cpp): working-space conversion,
    // the luminance histogram (which also sets the luminance coefficients),
    // haze removal, gradient-domain tone mapping and the geometry transform,
    // on workingImage.
    void runTransformBlock();
    // The early resize (earlyresize.cpp): the picture goes to Lab, is cut to
    // the crop and resampled to the output size, and comes back as a smaller
    // workingImage; the job's record is rewritten for the new size.
    void runEarlyResize();
    // The noise-reduction step (noisereductionstep.cpp): the main noise
    // reduction on workingImage with the run's noise curves and the automatic
    // estimate's arrays, which it frees afterwards. With the "SLI" luma mode
    // the luma curve is cleared first.
    void runNoiseReduction();
    // The output step (outputstages*.cpp): tone tables, the RGB stage into
    // lab, the Lab tools in their fixed order, crop and resize, the output
    // conversion and the metadata. Deletes workingImage, lab and the job (job
    // is null afterwards) and returns the output picture, never null.
    std::unique_ptr<Imagefloat> produceOutput();
    // The same step ending in the RGB888 picture toRgb888Image would make of
    // produceOutput's result (null when it cannot be had); by the formula
    // output the Lab rows become bytes with no float picture in between.
    QImage producePicture();

    ProcessingJobImpl* job;
    int* errorFlag;
    std::unique_ptr<ImageOps> ops;
    // The job holds the reference; the run only borrows it.
    InitialImage* source = nullptr;
    ImageSource* imageSource = nullptr;
    int width = 0;
    int height = 0;
    int transformMask = 0;
    PreviewRegion region{0, 0, 0, 0, 0};

    NoiseCurve lumaNoiseCurve;
    NoiseCurve chromaNoiseCurve;
    std::unique_ptr<Imagefloat> halfImage;
    float chromaNoiseScale = 0.f;
    float colourNoiseScale = 0.f;
    int tileSize = 0;
    int tileOverlap = 0;
    std::array<std::vector<float>, NoiseStatSlotCount> noiseStats;
    // The picture size the estimate planned its tiles for.
    int noiseEstimateWidth = 0;
    int noiseEstimateHeight = 0;

    // What the window should tell the user about this render (a step that
    // could not do its work), empty when there is nothing to say.
    std::string status;

    // The exposure of this render: the record's values, or automatic ones.
    double exposureCompensation = 0.0;
    int brightness = 0;
    int contrast = 0;
    int black = 0;
    int highlightCompression = 0;
    int highlightCompressionThreshold = 0;

    WhiteBalanceModel whiteBalance;

    std::unique_ptr<Imagefloat> workingImage;
    std::unique_ptr<LabPlanes> lab;

    LUTu histogram;
    LUTf toneHighlightTable;
    LUTf toneShadowTable;
    LUTf toneTable;
    LUTf labChromaTable;
    LUTf labLightnessByChromaTable;
    LUTf labLightnessTable;
    LUTf labChromaByLightnessTable;
    LUTf toningTable;
    LUTf toningTable2;
    LUTf waveletTable;
    LUTf redCurveTable;
    LUTf greenCurveTable;
    LUTf blueCurveTable;
    LUTu outputHistogram;

    ToneCurve userToneCurve;
    ToneCurve userToneCurve2;
    ColorGradientCurve toningColorCurve;
    OpacityCurve toningOpacityCurve;
    std::array<ColorAppearance, 3> appearanceCurve;
    ToneCurve blackWhiteBeforeCurve;
    ToneCurve blackWhiteAfterCurve;

    bool labACurveInUse = false;
    bool labBCurveInUse = false;

    // The engine options, or defaults when start-up was skipped (tests, tools).
    static const EngineOptions& engineSettings();
    // A new picture of the given size; AllocationFailure (a std::bad_alloc)
    // when it cannot be had (the image class reports that by staying empty).
    static std::unique_ptr<Imagefloat> newPicture(int width, int height);

private:
    void setRawBorders();
    void runRawHooks();
    void runRetinexAndHighlightRecovery();
    void settleWhiteBalance();
    void setNoiseTiling();
    // The automatic chroma-noise estimate (autonoiseestimate.cpp): plans the
    // noise tiles, allocates noiseStats and, with noise reduction on,
    // measures sample regions of the source; the nine-region form writes the
    // record's chroma, redGreen and blueYellow.
    void estimateAutoNoise();
    // The output step's named steps, in produceOutput's order
    // (outputstages.cpp).
    struct LabCurveUse {
        bool lightness = false;
        bool chromaByLightness = false;
        bool chroma = false;
        bool lightnessByChroma = false;
    };
    // The part of the Lab picture that becomes the output, and the size and
    // scale of the final resize.
    struct OutputWindow {
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
        float scale = 1.f;
        int targetWidth = 0;
        int targetHeight = 0;
    };
    // The tone, RGB and toning tables; true when the toning opacity curve is
    // in use.
    bool buildToneAndCurveTables();
    // Creates lab and renders workingImage into it, which is then deleted.
    void runRgbStage(bool opacityCurveInUse);
    LabCurveUse buildLabCurveTables();
    // The Lab tools in their fixed order, through the colour appearance.
    void runLabTools(const LabCurveUse& curves);
    // Cuts and resamples lab as the resize asks; the window to convert.
    OutputWindow cropAndResizeLab();
    // The output step up to the cut and resampled lab.
    OutputWindow renderToLab();
    // The float result of the window: output space, nearest resize, metadata.
    std::unique_ptr<Imagefloat> finishFloatOutput(const OutputWindow& window);
    // Black-and-white without colour: the output is forced grey.
    bool forcesGrey() const;
    // The window's picture from lab by the formula when nothing needs the
    // float result (no forced grey, no nearest resize); deletes lab. False,
    // with lab kept, otherwise.
    bool convertToPictureDirectly(const OutputWindow& window, QImage& picture);
    // The window in the output space (forced grey for black-and-white);
    // deletes lab.
    std::unique_ptr<Imagefloat> convertToOutputSpace(const OutputWindow& window);
    void resizeNearest(std::unique_ptr<Imagefloat>& result, const OutputWindow& window);
    void attachMetadata(Imagefloat& result);
    // Blocks of the output step.
    void runDetailLevelsBeforeRgbStage();
    void runLocalAdjustments();
    void runWaveletBlock();
    void runColorAppearance();
    void settleExposure();
    // Automatic exposure from the source's histogram into the run's six
    // exposure values.
    void measureAutoExposure();
    void applyHistogramMatching();
};

} // namespace kxengine
