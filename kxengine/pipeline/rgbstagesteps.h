// What one call of the RGB stage is given and shares with the tools of its
// tile chain, and the call points of the tools that join the chain with their
// own step (HSV adjustments, colour toning, black-and-white, film
// simulation). Tile planes have a row stride of rgbStageTileSize; engine RGB
// values. Internal to the RGB stage.
#pragma once

#include <memory>

#include "kxengine/LUT.h"
#include "kxengine/core/workingspaces.h"
#include "kxengine/pipeline/blackwhitestep.h"
#include "kxengine/pipeline/colortoningstep.h"
#include "kxengine/pipeline/filmsimulationstep.h"
#include "kxengine/pipeline/hsvadjustments.h"

namespace kxengine {

class ColorGradientCurve;
class DngCameraProfile;
class EditSampleBuffer;
class Imagefloat;
class ImageOps;
class LabPlanes;
class OpacityCurve;
class ProcessingSettings;
class ToneCurve;
struct DngProfileApplyState;

// The arguments of one ImageOps::rgbStage call, as the caller passed them
// (see imageops.h); every one stays the caller's.
struct RgbStageInputs {
    const Imagefloat* working;
    LabPlanes* lab;
    EditSampleBuffer* editBuffer;
    const LUTf& highlightTable;
    const LUTf& shadowTable;
    const LUTf& toneTable;
    int saturation;
    const LUTf& redCurve;
    const LUTf& greenCurve;
    const LUTf& blueCurve;
    float toningSaturationLimit;
    float toningSaturatedOpacity;
    const ColorGradientCurve& toningColorCurve;
    const OpacityCurve& toningOpacityCurve;
    bool opacityCurveInUse;
    const LUTf& toningClipTable;
    const LUTf& toningClipTable2;
    const ToneCurve& userCurve1;
    const ToneCurve& userCurve2;
    const ToneCurve& blackWhiteBeforeCurve;
    const ToneCurve& blackWhiteAfterCurve;
    double& mixerResult1;
    double& mixerResult2;
    double& mixerResult3;
    float& autoWeightR;
    float& autoWeightG;
    float& autoWeightB;
    double exposureCompensation;
    int highlightCompression;
    int highlightCompressionThreshold;
    const DngCameraProfile* cameraProfile;
    const DngProfileApplyState& cameraProfileState;
    LUTu& toneCurveHistogram;
    int tilesPerThread;
    bool measure;
};

struct RgbStageContext {
    RgbStageContext(const ProcessingSettings& settings, const ImageOps& ops, int width, int height,
                    const Matrix3x3& rgbToXyz, const Matrix3x3& xyzToRgb, const RgbStageInputs& in)
        : settings(settings), ops(ops), width(width), height(height), rgbToXyz(rgbToXyz), xyzToRgb(xyzToRgb), in(in)
    {
    }
    RgbStageContext(const RgbStageContext&) = delete;
    RgbStageContext& operator=(const RgbStageContext&) = delete;

    const ProcessingSettings& settings;
    const ImageOps& ops;
    int width;
    int height;
    // The working space's RGB-to-XYZ matrix M and its inverse Mi.
    const Matrix3x3& rgbToXyz;
    const Matrix3x3& xyzToRgb;
    // M with its first row / 0.9642 and its third / 0.8249.
    float normalisedXyz[3][3] = {};
    bool proPhoto = false;

    // The stage's arguments, which the later tools read (saturation, the
    // toning curves and tables, the black-and-white curves and out-values).
    const RgbStageInputs& in;

    // Colour toning by gradient, sliders or two colours is on (not LabGrid).
    bool toningActive = false;
    // The LabGrid tint follows each Lab conversion.
    bool labGridToning = false;
    bool blackWhite = false;

    // Built once per call by the set-up of their tools and released at its
    // end.
    HsvAdjustment hsv;
    ToningPlan toning;
    BlackWhitePlan blackWhitePlan;
    FilmSimulation film;

    // Edit ID of the sample buffer (0: none) and its single plane when the
    // buffer takes one; the whole-picture pass copies into it for ID 20.
    int editID = 0;
    float** editPlaneRows = nullptr;
    int editPlaneWidth = 0;
    int editPlaneHeight = 0;
};

namespace rgbstage {

// The whole stage: set-up, the tile loop through runTileChain, the
// whole-picture pass and the Lab tools. A buffer or tile that cannot be had
// ends the render (AllocationFailure).
void runRgbStage(ImageOps& ops, const RgbStageInputs& in);

// HSV adjustments (hsvcurves group and the saturation slider) and the
// ProPhoto grey pull (rgbstagehsv.cpp).
void prepareHsvAdjustments(RgbStageContext& context);
void applyHsvAdjustmentsTile(const RgbStageContext& context, float* r, float* g, float* b, int width, int height);
void releaseHsvAdjustments(RgbStageContext& context);

// Colour toning of a tile and of the whole-picture buffer
// (rgbstagecolortoning.cpp); the plan is made once toningActive is known.
void prepareColorToning(RgbStageContext& context);
void applyColorToningTile(const RgbStageContext& context, float* r, float* g, float* b, int width, int height);
void applyColorToningWholePicture(const RgbStageContext& context, Imagefloat* picture);

// Black-and-white: per-tile steps, then the whole-picture pass (channel
// mixer, edit copy 20, after-curve) before toning and the Lab conversion
// (rgbstageblackwhite.cpp).
void prepareBlackWhite(RgbStageContext& context);
void applyBlackWhiteTile(const RgbStageContext& context, float* r, float* g, float* b, int width, int height);
void applyBlackWhiteWholePicture(RgbStageContext& context, Imagefloat* picture);
// Whether the tiles must wait in a whole picture: its pass (channel mixer,
// edit copy 20, after-curve) or toning after it has work to do. Otherwise
// each grey tile goes to Lab as it is done.
bool blackWhiteNeedsWholePicture(const RgbStageContext& context);
void releaseBlackWhite(RgbStageContext& context);

// Film simulation through a 3D lookup table (rgbstagefilmsimulation.cpp).
void prepareFilmSimulation(RgbStageContext& context);
void applyFilmSimulationTile(const RgbStageContext& context, float* r, float* g, float* b, int width, int height);
void releaseFilmSimulation(RgbStageContext& context);

} // namespace rgbstage
} // namespace kxengine
