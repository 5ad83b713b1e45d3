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

#include "kxengine/colour/matrixconversions.h"
#include "kxengine/core/allocationfailure.h"
#include "kxengine/core/assertion.h"
#include "kxengine/core/editsamplebuffer.h"
#include "kxengine/core/engineoptions.h"
#include "kxengine/core/iccstore.h"
#include "kxengine/core/imagefloat.h"
#include "kxengine/core/labplanes.h"
#include "kxengine/core/scopedtimer.h"
#include "kxengine/curves.h"
#include "kxengine/curves/colorgradientcurve.h"
#include "kxengine/curves/dngcameraprofile.h"
#include "kxengine/curves/lookupcurves.h"
#include "kxengine/curves/perceptualtonecurve.h"
#include "kxengine/ops/imageops.h"
#include "kxengine/params/processingsettings.h"
#include "kxengine/pipeline/channelmixer.h"
#include "kxengine/pipeline/rgbcurves.h"
#include "kxengine/pipeline/rgbstageedit.h"
#include "kxengine/pipeline/rgbstageplainchain.h"
#include "kxengine/pipeline/rgbstagesteps.h"
#include "kxengine/pipeline/rgbstagetile.h"
#include "kxengine/pipeline/tonetables.h"

namespace kxengine {

namespace {

constexpr int kTile = rgbStageTileSize;

// Fills the tile from the working image. Tile rows stay kTile samples apart even when rect is
// narrower, so a rect 26 wide still starts its rows at 0, 112 and 224, and the samples beyond its
// width are left as they were. The later steps count on this spacing through their stride
// argument.
void copyTileFrom(const Imagefloat* image, const RgbStageTileRect& rect, const RgbStageTile& tile)
{
    for (int y = 0; y < rect.height; ++y) {
        const std::size_t row = static_cast<std::size_t>(y) * kTile;
        std::copy_n(image->r(rect.y0 + y) + rect.x0, rect.width, tile.r() + row);
        std::copy_n(image->g(rect.y0 + y) + rect.x0, rect.width, tile.g() + row);
        std::copy_n(image->b(rect.y0 + y) + rect.x0, rect.width, tile.b() + row);
    }
}

// The reverse of copyTileFrom, used when the tiles collect in the whole-picture buffer. Each tile
// writes only its own rect, so the buffer is complete only after the last tile.
void copyTileTo(const RgbStageTile& tile, const RgbStageTileRect& rect, Imagefloat* image)
{
    for (int y = 0; y < rect.height; ++y) {
        const std::size_t row = static_cast<std::size_t>(y) * kTile;
        std::copy_n(tile.r() + row, rect.width, image->r(rect.y0 + y) + rect.x0);
        std::copy_n(tile.g() + row, rect.width, image->g(rect.y0 + y) + rect.x0);
        std::copy_n(tile.b() + row, rect.width, image->b(rect.y0 + y) + rect.x0);
    }
}

// Converts the used part of the tile straight to its place in the Lab image: the row is offset by
// rect.y0 and each plane pointer by rect.x0. The matrix has to be the white-normalised one, as the
// plain chain and imageRowsToLab use, or the paths would differ in colour.
void tileToLab(const RgbStageTile& tile, const RgbStageTileRect& rect, LabPlanes* lab, const float matrix[3][3])
{
    for (int y = 0; y < rect.height; ++y) {
        const std::size_t row = static_cast<std::size_t>(y) * kTile;
        const int labRow = rect.y0 + y;
        labRowFromRgbRowInLanes(matrix, tile.r() + row, tile.g() + row, tile.b() + row, lab->L[labRow] + rect.x0,
                                lab->a[labRow] + rect.x0, lab->b[labRow] + rect.x0, rect.width);
    }
}

void imageRowsToLab(const Imagefloat* image, LabPlanes* lab, const float matrix[3][3], const ImageOps& ops,
                    bool labGrid)
{
    const int width = image->getWidth();
    for (int y = 0; y < image->getHeight(); ++y) {
        labRowFromRgbRowInLanes(matrix, image->r(y), image->g(y), image->b(y), lab->L[y], lab->a[y], lab->b[y],
                                width);
        // The grid toning works on Lab values, so it can run only once this row is converted. Its
        // ranges are half-open: y to y + 1 is one row.
        if (labGrid) {
            ops.applyLabGridToning(lab, 0, width, y, y + 1);
        }
    }
}


// What one call prepares before its tiles, in the order the stage sets it up:
// the RGB curves, the channel mixer, the HSV, black-and-white and film
// simulation set-ups, highlight compression, the user tone curves and the
// toning switches.
struct TileChain {
    TileChain(const RgbStageInputs& in, RgbStageContext& context);

    // Both are references, so the inputs and the context must outlive the chain. Later changes to
    // the context are seen through it, which runRgbStage uses when it sets blackWhite after
    // construction.
    const RgbStageInputs& in;
    RgbStageContext& context;
    RgbCurves rgbCurves;
    bool rgbCurvesOn = false;
    bool mixerOn = false;
    ChannelMixerWeights mixer;
    HighlightCompression exposure;
    // The switches are decided once for the picture. toneReadsWorking and chainIsPlain read them
    // as well as runTileChain, so a switch must be true whenever its step could change a pixel.
    bool highlightStepOn = false;
    bool curve1On = false;
    bool curve2On = false;
    int curveMode1 = 0;
    int curveMode2 = 0;
    // Filled only for a curve that is on and in perceptual mode. runTileChain passes the address
    // in the other modes too, where the state is still value-initialised.
    PerceptualApplyState perceptual1{};
    PerceptualApplyState perceptual2{};
    // Keeps its default state until prepareToneHistogram finds storage for the counts;
    // toneTableRow receives it either way.
    ToneTableHistogram histogram;
};

// Besides filling its own fields, the constructor writes to the context: the HSV, black-and-white,
// film and toning set-ups and the flags proPhoto, toningActive and labGridToning. The context's
// matrices must be ready beforehand, because normalisedXyz is copied here by value.
TileChain::TileChain(const RgbStageInputs& in, RgbStageContext& context)
    : in(in), context(context), mixer(channelMixerWeights(context.settings.channelMixer))
{
    const ProcessingSettings& record = context.settings;
    const std::string& workingProfile = record.colorManagement.WorkingProfile;

    rgbCurves.red = &in.redCurve;
    rgbCurves.green = &in.greenCurve;
    rgbCurves.blue = &in.blueCurve;
    std::copy_n(&context.normalisedXyz[0][0], 9, &rgbCurves.normalisedXyz[0][0]);
    setRgbCurveWeights(rgbCurves, context.rgbToXyz);
    rgbCurves.xyzToRgb = context.xyzToRgb;
    // Without engine options the gamut fit stays off and the luminance mode converts directly from
    // Lab.
    rgbCurves.gamutClipInLch = engineOptions && engineOptions->gamutClipInLch;
    rgbCurves.highlightReconstruction = record.exposure.HighlightReconstruction;
    // Needs both the switch in the record and at least one table with entries, so enabled but
    // empty curves cost no pass and do not rule out the plain chain.
    rgbCurvesOn = record.rgbCurves.Enabled && anyRgbCurve(rgbCurves);

    mixerOn = channelMixerChangesPicture(record.channelMixer);
    rgbstage::prepareHsvAdjustments(context);
    rgbstage::prepareBlackWhite(context);
    rgbstage::prepareFilmSimulation(context);

    exposure = highlightCompressionFor(in.exposureCompensation, in.highlightCompression,
                                       in.highlightCompressionThreshold);
    // Judged from the table together with the compression amounts. When the step changes nothing
    // it is left out altogether, which also lets the tone step read the working image directly.
    highlightStepOn = !highlightCompressionIsIdentity(in.highlightTable, exposure);
    context.proPhoto = workingProfile == "ProPhoto";

    curve1On = in.userCurve1.lutToneCurve.getSize() != 0;
    curve2On = in.userCurve2.lutToneCurve.getSize() != 0;
    curveMode1 = record.exposure.ToneCurveMode1;
    curveMode2 = record.exposure.ToneCurveMode2;
    const int perceptualMode = static_cast<int>(CurveApplyMode::Perceptual);
    // The perceptual state is prepared here once, not per tile; the tiles then share it.
    if (curve1On && curveMode1 == perceptualMode) {
        in.userCurve1.preparePerceptualState(perceptual1, workingProfile);
    }
    if (curve2On && curveMode2 == perceptualMode) {
        in.userCurve2.preparePerceptualState(perceptual2, workingProfile);
    }
    const ColorToningSettings& toning = record.colorToning;
    // Toning by curves needs its opacity curve and all three colour tables. The LabGrid method is
    // excluded here and needs none of them, so toningActive and labGridToning are never both true.
    // Both flags are set before prepareColorToning receives the context.
    context.toningActive = toning.Enabled && in.toningOpacityCurve.isInUse() &&
                           in.toningColorCurve.lut1.getSize() != 0 && in.toningColorCurve.lut2.getSize() != 0 &&
                           in.toningColorCurve.lut3.getSize() != 0 && toning.Method != "LabGrid";
    context.labGridToning = toning.Enabled && toning.Method == "LabGrid";
    rgbstage::prepareColorToning(context);
}

// The tone-curve histogram, when the caller gave it storage: cleared, then
// counted by the tone table with the working space's luminance weights.
void prepareToneHistogram(TileChain& chain, const double luminanceCoefficients[3])
{
    ToneCurveHistogram& counts = chain.in.toneCurveHistogram;
    // No storage means that the caller wants no histogram; the chain's histogram is then left at
    // its defaults.
    if (counts.getSize() == 0) {
        return;
    }
    // Cleared once, ahead of the first tile, because the counts build up over all the rows of the
    // picture.
    counts.clear();
    chain.histogram.counts = &counts;
    chain.histogram.shift = histogramShiftFor(counts.getSize());
    for (int i = 0; i < 3; ++i) {
        chain.histogram.weights[i] = static_cast<float>(luminanceCoefficients[i]);
    }
}

// With black-and-white on the tiles collect in a picture of the stage's size
// when its whole-picture pass needs them.
std::unique_ptr<Imagefloat> allocateWholePicture(const RgbStageContext& context, int width, int height)
{
    // Null means that the tiles go straight to Lab. The test reads the record's switch, since
    // context.blackWhite is set only after this call, and it comes after prepareBlackWhite, which
    // the TileChain constructor has run.
    if (!context.settings.blackWhite.Enabled || !rgbstage::blackWhiteNeedsWholePicture(context)) {
        return nullptr;
    }
    auto picture = std::make_unique<Imagefloat>(width, height);
    checkAllocated(*picture, width, height, "RGB stage whole-picture buffer");
    return picture;
}

// True when no tool before the tone table changes a pixel: the tone step then
// reads the tile from the working image, with no copy first.
bool toneReadsWorking(const TileChain& chain, const ProcessingSettings& record)
{
    // Must name every step that runTileChain has ahead of the tone table. With a true result the
    // tile is not filled, so a step missing from this list would work on the previous tile's
    // pixels.
    return !chain.mixerOn && !chain.highlightStepOn && record.exposure.Black == 0 && !chain.in.cameraProfile;
}

// The tools of the chain on one tile, in their fixed order, with the edit
// copies at their points of the chain. With source given, the tile's pixels
// come from it at rect (toneReadsWorking), else the tile holds them.
void runTileChain(TileChain& chain, RgbStageEditCopies& edit, const RgbStageTile& tile, const RgbStageTileRect& rect,
                  const Imagefloat* source)
{
    const int tw = rect.width;
    const int th = rect.height;
    const RgbStageInputs& in = chain.in;
    const RgbStageContext& context = chain.context;
    const ProcessingSettings& record = context.settings;
    float* const r = tile.r();
    float* const g = tile.g();
    float* const b = tile.b();

    // From here to the camera profile the steps work in place on the tile. When source is given,
    // toneReadsWorking has found all four of them off, so nothing touches the tile before the tone
    // table writes it.
    if (chain.mixerOn) {
        mixChannelsTile(chain.mixer, r, g, b, tw, th, kTile);
    }
    if (chain.highlightStepOn) {
        compressHighlightsTile(in.highlightTable, chain.exposure, r, g, b, tw, th, kTile);
    }
    if (record.exposure.Black != 0) {
        applyShadowTableTile(in.shadowTable, r, g, b, tw, th, kTile);
    }
    if (in.cameraProfile) {
        in.cameraProfile->applyToRows(r, g, b, tw, th, kTile, in.cameraProfileState);
    }
    for (int y = 0; y < th; ++y) {
        const std::size_t row = static_cast<std::size_t>(y) * kTile;
        // Reads the working image at the tile's position and writes to the tile, so the working
        // image stays unchanged. From this loop on the tile holds the pixels in both cases.
        if (source) {
            const int sy = rect.y0 + y;
            toneTableRow(in.toneTable, chain.histogram, record.exposure.ClampOOG, source->r(sy) + rect.x0,
                         source->g(sy) + rect.x0, source->b(sy) + rect.x0, r + row, g + row, b + row, tw);
        } else {
            // Input and output are the same rows here: the tile already holds the pixels from
            // copyTileFrom and the earlier steps.
            toneTableRow(in.toneTable, chain.histogram, record.exposure.ClampOOG, r + row, g + row, b + row, r + row,
                         g + row, b + row, tw);
        }
    }
    // Taken between the tone table and the first user curve, so it holds what that curve receives.
    // The copy for 2 below does the same for the second curve. Both calls are made whether or not
    // the curve is on; moving one across its curve would change what is copied.
    edit.copyEncodedRgb(1, tile, tw, th);

    if (chain.curve1On) {
        in.userCurve1.applyToTile(chain.curveMode1, r, g, b, 0, th, 0, tw, &chain.perceptual1);
    }
    edit.copyEncodedRgb(2, tile, tw, th);
    if (chain.curve2On) {
        in.userCurve2.applyToTile(chain.curveMode2, r, g, b, 0, th, 0, tw, &chain.perceptual2);
    }
    // Holds the input of the RGB curves, after both user curves.
    edit.copyEncodedChannels(tile, tw, th);

    if (chain.rgbCurvesOn) {
        // The two modes exclude each other: the luminance mode changes the lightness of the whole
        // pixel, the other one bends each channel on its own.
        if (record.rgbCurves.LumaMode) {
            applyRgbCurvesLuminanceTile(chain.rgbCurves, r, g, b, tw, th, kTile);
        } else {
            applyRgbCurvesPerChannelTile(chain.rgbCurves, r, g, b, tw, th, kTile);
        }
    }
    edit.copyHsvHue(tile, tw, th);

    rgbstage::applyHsvAdjustmentsTile(context, r, g, b, tw, th);
    // With black-and-white on, toning must not run yet, because it colours the monochrome result;
    // finishWholePicture applies it after the whole-picture pass.
    if (context.toningActive && !context.blackWhite) {
        rgbstage::applyColorToningTile(context, r, g, b, tw, th);
    }
    // This copy and the next come before the black-and-white step, so they still see the pixel's
    // colours.
    edit.copyLabHue(tile, tw, th, context.rgbToXyz);
    edit.copyEncodedRgb(19, tile, tw, th);
    if (context.blackWhite) {
        rgbstage::applyBlackWhiteTile(context, r, g, b, tw, th);
    }
    // Film simulation comes last in the chain and so works on the tile after black-and-white, not
    // before it.
    rgbstage::applyFilmSimulationTile(context, r, g, b, tw, th);
}

// True when no tool of the chain but the out-of-gamut clamp and the tone
// table changes a pixel and nothing copies the tile on its way: the chain
// then runs as one row pass (rgbstageplainchain.h).
bool chainIsPlain(const TileChain& chain, const RgbStageContext& context, bool editing)
{
    const ProcessingSettings& record = context.settings;
    // A new tool in runTileChain needs its test here too, or the plain path would skip it
    // silently. Editing rules the path out because there is no tile to copy from, and LabGrid
    // because the row pass does no toning. Shadows/highlights and local contrast are absent since
    // they run after either path. context.blackWhite must be set before this is asked.
    return !editing && !chain.mixerOn && !chain.highlightStepOn && record.exposure.Black == 0 &&
           !chain.in.cameraProfile && !chain.curve1On && !chain.curve2On && !chain.rgbCurvesOn &&
           !context.hsv.runs() && !context.proPhoto && !context.toningActive && !context.labGridToning &&
           !context.blackWhite && !context.film.active();
}

void runPlainChain(const TileChain& chain, const RgbStageContext& context, const Imagefloat* working,
                   LabPlanes* lab)
{
    // Takes whole rows from the working image to Lab with neither a tile nor an intermediate
    // picture. The tone table and the histogram are passed by pointer and belong to the inputs and
    // the chain, which both outlive this call.
    PlainRgbChain plain;
    plain.toneTable = &chain.in.toneTable;
    plain.histogram = &chain.histogram;
    plain.clampOutOfGamut = context.settings.exposure.ClampOOG;
    // The same white-normalised matrix that the tile path gives to tileToLab.
    std::copy_n(&context.normalisedXyz[0][0], 9, &plain.toLab[0][0]);
    // Asked once, so that all rows run with the same lane width.
    const LaneWidth lanes = bestLaneWidth();
    for (int y = 0; y < context.height; ++y) {
        plainRgbChainRow(plain, working->r(y), working->g(y), working->b(y), lab->L[y], lab->a[y], lab->b[y],
                         context.width, lanes);
    }
}

// Black-and-white's whole-picture pass, toning after it, and the buffer's
// conversion to Lab.
void finishWholePicture(RgbStageContext& context, Imagefloat* wholePicture, LabPlanes* lab, const ImageOps& ops)
{
    // The order matters: toning has to find the black-and-white result, and the conversion to Lab
    // has to come after both. This is the only place where tiles collected in the buffer reach the
    // Lab image, LabGrid toning included.
    rgbstage::applyBlackWhiteWholePicture(context, wholePicture);
    if (context.toningActive) {
        rgbstage::applyColorToningWholePicture(context, wholePicture);
    }
    imageRowsToLab(wholePicture, lab, context.normalisedXyz, ops, context.labGridToning);
}

// Shadows/highlights and local contrast on the finished Lab picture.
void runLabTools(ImageOps& ops, const ProcessingSettings& record, LabPlanes* lab)
{
    const ShadowsHighlightsSettings& sh = record.shadowsHighlights;
    // The Enabled switch is passed along here, while local contrast is tested by the caller below.
    // Local contrast gets lab->L after this call, so it acts on the lightness that
    // shadows/highlights left; swapping the two changes the picture.
    ops.applyShadowsHighlights(lab, sh.Enabled, sh.Lab, sh.Highlights, sh.Shadows, sh.Radius, ops.scale,
                               sh.HighlightTonalWidth, sh.ShadowTonalWidth);
    if (record.localContrast.Enabled) {
        ops.applyLocalContrast(lab, lab->L, record.localContrast, false, ops.scale);
    }
}

} // namespace

namespace rgbstage {

// Runs the stage in a fixed order: context and matrices, the chain's set-up, the optional
// whole-picture buffer and the histogram, then either the plain row pass or the tiles, and last
// the tools on the Lab image. ops.settings must be set, since it is dereferenced at once. Both
// paths release the HSV, black-and-white and film set-ups that the TileChain constructor prepared,
// so a new way out after that point has to do so too.
void runRgbStage(ImageOps& ops, const RgbStageInputs& in)
{
    const int width = in.working->getWidth();
    const int height = in.working->getHeight();
    const ProcessingSettings& record = *ops.settings;
    const std::string& workingProfile = record.colorManagement.WorkingProfile;

    // Held outside the if so that it lives until the function returns and spans whichever path is
    // taken.
    std::unique_ptr<ScopedTimer> timer;
    if (in.measure) {
        std::printf("rgb processing %dx%d image with %d tiles per thread\n", width, height, in.tilesPerThread);
        timer = std::make_unique<ScopedTimer>("rgb processing", " ms");
    }
    // An empty picture leaves before anything is prepared, so there is nothing to release; the Lab
    // image and the edit buffer's ready flag stay as they were.
    if (width <= 0 || height <= 0) {
        return;
    }
    // The Lab image may be larger than the working image; the pixel loops then write only its top
    // left width × height part.
    KX_ASSERT(in.lab->width >= width && in.lab->height >= height);

    RgbStageEditCopies edit;
    const bool editing = edit.select(in.editBuffer);

    const ICCStore* store = ICCStore::instance();
    RgbStageContext context(record, ops, width, height, store->rgbToXyzMatrix(workingProfile),
                            store->xyzToRgbMatrix(workingProfile), in);
    // Has to come before the TileChain is built, because its constructor copies normalisedXyz into
    // the RGB curves.
    ColorMath::whiteNormalisedToSinglePrecision(context.rgbToXyz, context.normalisedXyz);
    // The selected plane's rows, size and id go to the steps through the context, ahead of the
    // set-up calls in the TileChain constructor.
    if (editing && edit.selectedPlane()) {
        context.editID = edit.id();
        context.editPlaneRows = edit.selectedPlane()->rows.ptrs;
        context.editPlaneWidth = edit.selectedPlane()->getWidth();
        context.editPlaneHeight = edit.selectedPlane()->getHeight();
    }

    TileChain chain(in, context);
    std::unique_ptr<Imagefloat> wholePicture = allocateWholePicture(context, width, height);
    // Set after the constructor, but before chainIsPlain and the tiles, which read it.
    context.blackWhite = record.blackWhite.Enabled;
    prepareToneHistogram(chain, ops.luminanceCoefficients);

    // Here wholePicture is null, since the plain chain requires black-and-white to be off, and no
    // edit plane has to be stored, since it requires editing to be off. Only the prepared set-ups
    // need releasing.
    if (chainIsPlain(chain, context, editing)) {
        runPlainChain(chain, context, in.working, in.lab);
        rgbstage::releaseHsvAdjustments(context);
        rgbstage::releaseBlackWhite(context);
        runLabTools(ops, record, in.lab);
        rgbstage::releaseFilmSimulation(context);
        return;
    }

    RgbStageTile tile;
    // One tile of three planes serves the whole picture; each round of the loop overwrites it.
    if (!tile.allocate(3)) {
        failAllocation("RGB stage tile", kTile, kTile);
    }

    const bool readsWorking = toneReadsWorking(chain, record);
    // A picture 300 wide and 250 high has its tiles start at 0, 112 and 224 both ways, nine in
    // all; 76 columns and 26 rows are left for the last ones. The picture's size goes to
    // rgbStageTileAt for these edges.
    for (int y0 = 0; y0 < height; y0 += kTile) {
        for (int x0 = 0; x0 < width; x0 += kTile) {
            const RgbStageTileRect rect = rgbStageTileAt(x0, y0, width, height);
            if (!readsWorking) {
                copyTileFrom(in.working, rect, tile);
            }
            runTileChain(chain, edit, tile, rect, readsWorking ? in.working : nullptr);
            // Must happen before the next tile, whose edit copies replace this tile's.
            edit.store(rect);
            if (wholePicture) {
                copyTileTo(tile, rect, wholePicture.get());
                // Conversion and LabGrid toning are skipped for a collected tile, because the
                // whole-picture pass still has to change its RGB values; finishWholePicture does
                // both afterwards.
                continue;
            }
            tileToLab(tile, rect, in.lab, context.normalisedXyz);
            // Runs on the rectangle just converted, given as half-open ranges of columns and rows.
            if (context.labGridToning) {
                ops.applyLabGridToning(in.lab, x0, x0 + rect.width, y0, y0 + rect.height);
            }
        }
    }

    // The edit copies and the tile are finished with after the loop, so they are given up before
    // the whole-picture pass.
    edit.release();
    tile.release();
    if (wholePicture) {
        finishWholePicture(context, wholePicture.get(), in.lab, ops);
        wholePicture.reset();
    }
    // Set only once all the tiles have been stored, so the flag stands for a complete plane. The
    // dereference relies on select returning true only for a buffer that exists.
    if (editing) {
        in.editBuffer->ready = true;
    }
    rgbstage::releaseHsvAdjustments(context);
    rgbstage::releaseBlackWhite(context);

    runLabTools(ops, record, in.lab);
    rgbstage::releaseFilmSimulation(context);
}

} // namespace rgbstage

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
    // The values are matched by position. Many neighbours share a type, such as the three channel
    // curves or the four tone curves, so two of them swapped would still compile. The order has to
    // follow RgbStageInputs exactly.
    const RgbStageInputs inputs{working,
                                lab,
                                editBuffer,
                                highlightTable,
                                shadowTable,
                                toneTable,
                                saturation,
                                redCurve,
                                greenCurve,
                                blueCurve,
                                toningSaturationLimit,
                                toningSaturatedOpacity,
                                toningColorCurve,
                                toningOpacityCurve,
                                opacityCurveInUse,
                                toningClipTable,
                                toningClipTable2,
                                userCurve1,
                                userCurve2,
                                blackWhiteBeforeCurve,
                                blackWhiteAfterCurve,
                                mixerResult1,
                                mixerResult2,
                                mixerResult3,
                                autoWeightR,
                                autoWeightG,
                                autoWeightB,
                                exposureCompensation,
                                highlightCompression,
                                highlightCompressionThreshold,
                                cameraProfile,
                                cameraProfileState,
                                toneCurveHistogram,
                                tilesPerThread,
                                measure};
    rgbstage::runRgbStage(*this, inputs);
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
    // Takes the three exposure amounts from the record and passes everything else on unchanged, so
    // both entry points run the same stage. settings must be set before the call.
    const ExposureSettings& exposure = settings->exposure;
    rgbStage(working, lab, editBuffer, highlightTable, shadowTable, toneTable, saturation, redCurve, greenCurve,
             blueCurve, toningSaturationLimit, toningSaturatedOpacity, toningColorCurve, toningOpacityCurve,
             opacityCurveInUse, toningClipTable, toningClipTable2, userCurve1, userCurve2, blackWhiteBeforeCurve,
             blackWhiteAfterCurve, mixerResult1, mixerResult2, mixerResult3, autoWeightR, autoWeightG, autoWeightB,
             exposure.exposure_Compensation, exposure.HighlightCompr, exposure.HighlightComprThreshold,
             cameraProfile, cameraProfileState, toneCurveHistogram, tilesPerThread, measure);
}

} // namespace kxengine
