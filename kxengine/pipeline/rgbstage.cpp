// The RGB stage: the working image (engine RGB of the working space) in
// tiles of 112 × 112 through the chain of RGB tools, each finished tile to
// Lab (engine units) in the output image; then shadows/highlights and local
// contrast on the Lab image. With black-and-white on, the tiles collect in a
// whole-picture buffer that is finished and converted after the loop.
#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>

#include "kxengine/colour/dngcameraprofile.h"
#include "kxengine/colour/rowconversions.h"
#include "kxengine/core/assertion.h"
#include "kxengine/core/editsamplebuffer.h"
#include "kxengine/core/engineoptions.h"
#include "kxengine/core/iccstore.h"
#include "kxengine/core/imagefloat.h"
#include "kxengine/core/labplanes.h"
#include "kxengine/core/scopedtimer.h"
#include "kxengine/curves.h"
#include "kxengine/curves/colorgradientcurve.h"
#include "kxengine/curves/lookupcurves.h"
#include "kxengine/curves/perceptualtonecurve.h"
#include "kxengine/ops/imageops.h"
#include "kxengine/params/processingsettings.h"
#include "kxengine/pipeline/channelmixer.h"
#include "kxengine/pipeline/rgbcurves.h"
#include "kxengine/pipeline/rgbstageedit.h"
#include "kxengine/pipeline/rgbstagesteps.h"
#include "kxengine/pipeline/rgbstagetile.h"
#include "kxengine/pipeline/tonetables.h"

namespace kxengine {

namespace {

constexpr int kTile = rgbStageTileSize;

void normaliseToWhite(const Matrix3x3& m, float out[3][3])
{
    const double divisor[3] = {0.9642, 1.0, 0.8249};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            out[i][j] = static_cast<float>(m[i][j] / divisor[i]);
        }
    }
}

void copyTileFrom(const Imagefloat* image, const RgbStageTileRect& rect, const RgbStageTile& tile)
{
    for (int y = 0; y < rect.height; ++y) {
        const std::size_t row = static_cast<std::size_t>(y) * kTile;
        std::copy_n(image->r(rect.y0 + y) + rect.x0, rect.width, tile.r() + row);
        std::copy_n(image->g(rect.y0 + y) + rect.x0, rect.width, tile.g() + row);
        std::copy_n(image->b(rect.y0 + y) + rect.x0, rect.width, tile.b() + row);
    }
}

void copyTileTo(const RgbStageTile& tile, const RgbStageTileRect& rect, Imagefloat* image)
{
    for (int y = 0; y < rect.height; ++y) {
        const std::size_t row = static_cast<std::size_t>(y) * kTile;
        std::copy_n(tile.r() + row, rect.width, image->r(rect.y0 + y) + rect.x0);
        std::copy_n(tile.g() + row, rect.width, image->g(rect.y0 + y) + rect.x0);
        std::copy_n(tile.b() + row, rect.width, image->b(rect.y0 + y) + rect.x0);
    }
}

void tileToLab(const RgbStageTile& tile, const RgbStageTileRect& rect, LabPlanes* lab, const float matrix[3][3])
{
    for (int y = 0; y < rect.height; ++y) {
        const std::size_t row = static_cast<std::size_t>(y) * kTile;
        const int labRow = rect.y0 + y;
        ColorMath::labRowFromRgbRow(tile.r() + row, tile.g() + row, tile.b() + row, lab->L[labRow] + rect.x0,
                                    lab->a[labRow] + rect.x0, lab->b[labRow] + rect.x0, matrix, rect.width);
    }
}

void imageRowsToLab(const Imagefloat* image, LabPlanes* lab, const float matrix[3][3], const ImageOps& ops,
                    bool labGrid)
{
    const int width = image->getWidth();
    for (int y = 0; y < image->getHeight(); ++y) {
        ColorMath::labRowFromRgbRow(image->r(y), image->g(y), image->b(y), lab->L[y], lab->a[y], lab->b[y], matrix,
                                    width);
        if (labGrid) {
            ops.applyLabGridToning(lab, 0, width, y, y + 1);
        }
    }
}

} // namespace

void ImageOps::rgbStage(const Imagefloat* working, LabPlanes* lab, EditSampleBuffer* editBuffer,
                        const LUTf& highlightTable, const LUTf& shadowTable, const LUTf& toneTable, int saturation,
                        const LUTf& redCurve, const LUTf& greenCurve, const LUTf& blueCurve,
                        float toningSaturationLimit, float toningSaturatedOpacity,
                        const ColorGradientCurve& toningColorCurve, const OpacityCurve& toningOpacityCurve,
                        bool opacityCurveInUse, const LUTf& toningClipTable, const LUTf& toningClipTable2,
                        const ToneCurve& userCurve1, const ToneCurve& userCurve2,
                        const ToneCurve& blackWhiteBeforeCurve, const ToneCurve& blackWhiteAfterCurve,
                        double& mixerResult1, double& mixerResult2, double& mixerResult3, float& autoWeightR,
                        float& autoWeightG, float& autoWeightB, double exposureCompensation,
                        int highlightCompression, int highlightCompressionThreshold,
                        const DngCameraProfile* cameraProfile, const DngProfileApplyState& cameraProfileState,
                        ToneCurveHistogram& toneCurveHistogram, int tilesPerThread, bool measure)
{
    const int width = working->getWidth();
    const int height = working->getHeight();
    const ProcessingSettings& record = *settings;
    const std::string& workingProfile = record.colorManagement.WorkingProfile;

    // Set-up.
    std::unique_ptr<ScopedTimer> timer;
    if (measure) {
        std::printf("rgb processing %dx%d image with %d tiles per thread\n", width, height, tilesPerThread);
        timer = std::make_unique<ScopedTimer>("rgb processing", " ms");
    }
    if (width <= 0 || height <= 0) {
        return;
    }
    KX_ASSERT(lab->width >= width && lab->height >= height);

    RgbStageEditCopies edit;
    const bool editing = edit.select(editBuffer);

    const ICCStore* store = ICCStore::instance();
    RgbStageContext context(record, *this, width, height, store->rgbToXyzMatrix(workingProfile),
                            store->xyzToRgbMatrix(workingProfile), saturation, toningSaturationLimit,
                            toningSaturatedOpacity, toningColorCurve, toningOpacityCurve, opacityCurveInUse,
                            toningClipTable, toningClipTable2, blackWhiteBeforeCurve, blackWhiteAfterCurve,
                            mixerResult1, mixerResult2, mixerResult3, autoWeightR, autoWeightG, autoWeightB);
    normaliseToWhite(context.rgbToXyz, context.normalisedXyz);
    if (editing && edit.selectedPlane()) {
        context.editID = edit.id();
        context.editPlaneRows = edit.selectedPlane()->rows.ptrs;
        context.editPlaneWidth = edit.selectedPlane()->getWidth();
        context.editPlaneHeight = edit.selectedPlane()->getHeight();
    }

    RgbCurves rgbCurves;
    rgbCurves.red = &redCurve;
    rgbCurves.green = &greenCurve;
    rgbCurves.blue = &blueCurve;
    std::copy_n(&context.normalisedXyz[0][0], 9, &rgbCurves.normalisedXyz[0][0]);
    setRgbCurveWeights(rgbCurves, context.rgbToXyz);
    rgbCurves.xyzToRgb = context.xyzToRgb;
    rgbCurves.gamutClipInLch = engineOptions && engineOptions->gamutClipInLch;
    rgbCurves.highlightReconstruction = record.exposure.HighlightReconstruction;
    const bool rgbCurvesOn = record.rgbCurves.Enabled && anyRgbCurve(rgbCurves);

    const bool mixerOn = channelMixerChangesPicture(record.channelMixer);
    const ChannelMixerWeights mixer = channelMixerWeights(record.channelMixer);
    rgbstage::prepareHsvAdjustments(context);
    rgbstage::prepareBlackWhite(context);
    rgbstage::prepareFilmSimulation(context);

    const HighlightCompression exposure =
        highlightCompressionFor(exposureCompensation, highlightCompression, highlightCompressionThreshold);
    const bool highlightStepOn = !highlightCompressionIsIdentity(highlightTable, exposure);
    context.proPhoto = workingProfile == "ProPhoto";

    const bool curve1On = userCurve1.lutToneCurve.getSize() != 0;
    const bool curve2On = userCurve2.lutToneCurve.getSize() != 0;
    const int curveMode1 = record.exposure.ToneCurveMode1;
    const int curveMode2 = record.exposure.ToneCurveMode2;
    const int perceptualMode = static_cast<int>(CurveApplyMode::Perceptual);
    PerceptualApplyState perceptual1{};
    PerceptualApplyState perceptual2{};
    if (curve1On && curveMode1 == perceptualMode) {
        userCurve1.preparePerceptualState(perceptual1, workingProfile);
    }
    if (curve2On && curveMode2 == perceptualMode) {
        userCurve2.preparePerceptualState(perceptual2, workingProfile);
    }
    const ColorToningSettings& toning = record.colorToning;
    context.toningActive = toning.Enabled && toningOpacityCurve.isInUse() && toningColorCurve.lut1.getSize() != 0
                           && toningColorCurve.lut2.getSize() != 0 && toningColorCurve.lut3.getSize() != 0
                           && toning.Method != "LabGrid";
    context.labGridToning = toning.Enabled && toning.Method == "LabGrid";

    // Without memory for the buffer, black-and-white is skipped and the
    // tiles go to Lab as they are.
    std::unique_ptr<Imagefloat> wholePicture;
    if (record.blackWhite.Enabled) {
        wholePicture = std::make_unique<Imagefloat>(width, height);
        if (wholePicture->getWidth() != width) {
            std::printf("ERROR: rgb stage >>> whole-picture buffer allocation failed!\n");
            wholePicture.reset();
        }
    }
    context.blackWhite = wholePicture != nullptr;

    ToneTableHistogram histogram;
    if (toneCurveHistogram.getSize() != 0) {
        toneCurveHistogram.clear();
        histogram.counts = &toneCurveHistogram;
        histogram.shift = histogramShiftFor(toneCurveHistogram.getSize());
        for (int i = 0; i < 3; ++i) {
            histogram.weights[i] = static_cast<float>(luminanceCoefficients[i]);
        }
    }

    RgbStageTile tile;
    const bool tileReady = tile.allocate(3);
    if (!tileReady) {
        // Keep the picture: straight to Lab without the tile tools.
        std::printf("ERROR: rgb stage >>> tile allocation failed!\n");
        wholePicture.reset();
        imageRowsToLab(working, lab, context.normalisedXyz, *this, false);
    }
    float* const r = tile.r();
    float* const g = tile.g();
    float* const b = tile.b();

    // Tile loop.
    for (int y0 = 0; tileReady && y0 < height; y0 += kTile) {
        for (int x0 = 0; x0 < width; x0 += kTile) {
            const RgbStageTileRect rect = rgbStageTileAt(x0, y0, width, height);
            const int tw = rect.width;
            const int th = rect.height;
            copyTileFrom(working, rect, tile);

            if (mixerOn) {
                mixChannelsTile(mixer, r, g, b, tw, th, kTile);
            }
            if (highlightStepOn) {
                compressHighlightsTile(highlightTable, exposure, r, g, b, tw, th, kTile);
            }
            if (record.exposure.Black != 0) {
                applyShadowTableTile(shadowTable, r, g, b, tw, th, kTile);
            }
            if (cameraProfile) {
                cameraProfile->applyToRows(r, g, b, tw, th, kTile, cameraProfileState);
            }
            if (record.exposure.ClampOOG) {
                clampOutOfGamutTile(r, g, b, tw, th, kTile);
            }
            applyToneTableTile(toneTable, histogram, r, g, b, tw, th, kTile);
            edit.copyEncodedRgb(1, tile, tw, th);

            if (curve1On) {
                userCurve1.applyToTile(curveMode1, r, g, b, 0, th, 0, tw, &perceptual1);
            }
            edit.copyEncodedRgb(2, tile, tw, th);
            if (curve2On) {
                userCurve2.applyToTile(curveMode2, r, g, b, 0, th, 0, tw, &perceptual2);
            }
            edit.copyEncodedChannels(tile, tw, th);

            if (rgbCurvesOn) {
                if (record.rgbCurves.LumaMode) {
                    applyRgbCurvesLuminanceTile(rgbCurves, r, g, b, tw, th, kTile);
                } else {
                    applyRgbCurvesPerChannelTile(rgbCurves, r, g, b, tw, th, kTile);
                }
            }
            edit.copyHsvHue(tile, tw, th);

            rgbstage::applyHsvAdjustmentsTile(context, r, g, b, tw, th);
            if (context.toningActive && !context.blackWhite) {
                rgbstage::applyColorToningTile(context, r, g, b, tw, th);
            }
            edit.copyLabHue(tile, tw, th, context.rgbToXyz);
            edit.copyEncodedRgb(19, tile, tw, th);
            if (context.blackWhite) {
                rgbstage::applyBlackWhiteTile(context, r, g, b, tw, th);
            }
            rgbstage::applyFilmSimulationTile(context, r, g, b, tw, th);

            edit.store(rect);
            if (context.blackWhite) {
                copyTileTo(tile, rect, wholePicture.get());
                continue;
            }
            tileToLab(tile, rect, lab, context.normalisedXyz);
            if (context.labGridToning) {
                applyLabGridToning(lab, x0, x0 + tw, y0, y0 + th);
            }
        }
    }

    // After the loop.
    edit.release();
    tile.release();
    if (wholePicture) {
        rgbstage::applyBlackWhiteWholePicture(context, wholePicture.get());
        if (context.toningActive) {
            rgbstage::applyColorToningWholePicture(context, wholePicture.get());
        }
        imageRowsToLab(wholePicture.get(), lab, context.normalisedXyz, *this, context.labGridToning);
        wholePicture.reset();
    }
    context.hueCurve.reset();
    context.saturationCurve.reset();
    context.valueCurve.reset();
    context.luminanceEqualizerCurve.reset();

    const ShadowsHighlightsSettings& sh = record.shadowsHighlights;
    applyShadowsHighlights(lab, sh.Enabled, sh.Lab, sh.Highlights, sh.Shadows, sh.Radius, static_cast<int>(scale),
                           sh.HighlightTonalWidth, sh.ShadowTonalWidth);
    if (record.localContrast.Enabled) {
        applyLocalContrast(lab, lab->L, record.localContrast, false, scale);
    }
    rgbstage::releaseFilmSimulation(context);
}

void ImageOps::rgbStageFromRecord(const Imagefloat* working, LabPlanes* lab, EditSampleBuffer* editBuffer,
                                  const LUTf& highlightTable, const LUTf& shadowTable, const LUTf& toneTable,
                                  int saturation, const LUTf& redCurve, const LUTf& greenCurve,
                                  const LUTf& blueCurve, float toningSaturationLimit,
                                  float toningSaturatedOpacity, const ColorGradientCurve& toningColorCurve,
                                  const OpacityCurve& toningOpacityCurve, bool opacityCurveInUse,
                                  const LUTf& toningClipTable, const LUTf& toningClipTable2,
                                  const ToneCurve& userCurve1, const ToneCurve& userCurve2,
                                  const ToneCurve& blackWhiteBeforeCurve, const ToneCurve& blackWhiteAfterCurve,
                                  double& mixerResult1, double& mixerResult2, double& mixerResult3,
                                  float& autoWeightR, float& autoWeightG, float& autoWeightB,
                                  const DngCameraProfile* cameraProfile,
                                  const DngProfileApplyState& cameraProfileState,
                                  ToneCurveHistogram& toneCurveHistogram, int tilesPerThread, bool measure)
{
    const ExposureSettings& exposure = settings->exposure;
    rgbStage(working, lab, editBuffer, highlightTable, shadowTable, toneTable, saturation, redCurve, greenCurve,
             blueCurve, toningSaturationLimit, toningSaturatedOpacity, toningColorCurve, toningOpacityCurve,
             opacityCurveInUse, toningClipTable, toningClipTable2, userCurve1, userCurve2, blackWhiteBeforeCurve,
             blackWhiteAfterCurve, mixerResult1, mixerResult2, mixerResult3, autoWeightR, autoWeightG, autoWeightB,
             exposure.exposure_Compensation, exposure.HighlightCompr, exposure.HighlightComprThreshold,
             cameraProfile, cameraProfileState, toneCurveHistogram, tilesPerThread, measure);
}

} // namespace kxengine
