// The processing-operations object of one render: every engine operation on
// a picture is a member and reads through it the job's record, the processing
// scale and the working-space luminance coefficients. One per run, never
// shared between threads.
#pragma once

#include <lcms2.h>

#include <cstddef>
#include <string>

#include "kxengine/LUT.h"
#include "kxengine/core/pixelcoordinate.h"
#include "kxengine/array2D.h"

namespace kxengine {

class Imagefloat;
class LabPlanes;
class ProcessingSettings;
class FramesMetaData;
class LensCorrection;
struct GraduatedFilterData;
struct VignettingSettings;
struct DehazeSettings;
struct EdgePreservingReach;
struct FattalSettings;
struct ColorManagementSettings;
// RGB stage argument types.
class EditSampleBuffer;
class ColorGradientCurve;
class OpacityCurve;
class ToneCurve;
class DngCameraProfile;
struct DngProfileApplyState;
struct LocalContrastSettings;
// Noise reduction, output-stage and local-adjustment argument types.
class AppearancePlanes;
class ColorAppearance;
class LocwavCurve;
class NoiseCurve;
class WavCurve;
class Wavblcurve;
class WavOpacityCurveRG;
class WavOpacityCurveSH;
class WavOpacityCurveBY;
class WavOpacityCurveW;
class WavOpacityCurveWL;
struct NoiseReductionSettings;
struct SharpeningSettings;
struct SoftLightSettings;
struct SpotCurveSet;
struct SpotReferences;
struct VibranceSettings;
struct WaveletSettings;
enum class MedianKernel : unsigned;

// Counts of the RGB stage's tone-curve histogram; size 0 means none.
using ToneCurveHistogram = LUTu;

class ImageOps {
public:
    // The record is the job's; it must outlive the object and is only read.
    explicit ImageOps(const ProcessingSettings* settings);
    ImageOps(const ImageOps&) = delete;
    ImageOps& operator=(const ImageOps&) = delete;
    // Deletes workingTransform when one is held.
    ~ImageOps();

    // --- Run state (imageops.cpp)
    void setScale(double newScale) { scale = newScale; }

    // --- Luminance histogram and saturation statistics (luminancehistogram.cpp)
    // Stores the Y row of the working space named by
    // settings.colorManagement.WorkingProfile as the luminance coefficients,
    // zeroes histogram (when it has storage) and counts every pixel's
    // luminance, truncated and clamped to the table, into it.
    void computeLuminanceHistogram(const Imagefloat* image, const ProcessingSettings& settings, LUTu& histogram);
    // Mean and standard deviation of the HSV saturation over all pixels,
    // samples clamped to 0 … 65535. An empty picture gives 0 and 0.
    void computeSaturationStatistics(const Imagefloat* image, float& mean, float& deviation) const;

    // --- Automatic exposure (pipeline/autoexposure.cpp)
    // The six exposure values from a histogram whose bin k counts channel
    // values v with v >> shift = k (shift 0 … 15), clip percent of them
    // allowed to clip at each end. A picture it cannot judge (all black, all
    // on one side of its mean, no spread) gives 0 for all six. Compensation
    // lies within -5 … 12 EV, brightness within 0 … 100, the threshold is 0.
    static void computeAutoExposure(const LUTu& histogram, int shift, double clip, double& exposureCompensation,
                                    int& brightness, int& contrast, int& black, int& highlightCompression,
                                    int& highlightCompressionThreshold);

    // --- Working RGB and Lab conversions (workinglabconversion.cpp, outputconversion.cpp)
    // Through D50 XYZ with the named working space's matrices (an unknown
    // name gives "sRGB"); nothing is clamped. lab must be at least as large as
    // image; the image's width and height give the pixels converted.
    void rgbToLab(const Imagefloat* image, LabPlanes* lab, const std::string& workingProfileName) const;
    void labToRgb(const LabPlanes* lab, Imagefloat* image, const std::string& workingProfileName) const;
    // The window (x, y, width, height) of lab in the output colour space,
    // 0 … 65535 gamma-encoded; a new image the caller owns. The window is
    // moved inside the picture and shortened to it. AllocationFailure when
    // the image cannot be had.
    Imagefloat* labToOutputImage(const LabPlanes* lab, int x, int y, int width, int height,
                                 const ColorManagementSettings& colorManagement) const;

    // --- Working-profile conversion (pipeline/workingprofileconversion.cpp)
    // The first width x height pixels (limited to both pictures) of source,
    // in the record's working space, re-encoded into targetName's primaries
    // with a Little CMS parametric curve (curveType; negative: the inverse)
    // of gamma and slope (see workingprofileconversion.h); destination may
    // be source. Samples in and out are 0 … 65535 when scaled, else 0 … 1.
    // A transform in *transformSlot is used whatever the other arguments
    // say; with keepTransform the transform is left there (the caller
    // deletes it), else it is deleted and the slot emptied. Nothing is
    // converted when Little CMS refuses the curve, profile or transform.
    void convertWorkingProfile(const Imagefloat* source, Imagefloat* destination, int width, int height,
                               int curveType, const std::string& targetName, double gamma, double slope,
                               cmsHTRANSFORM* transformSlot, bool inputScaled, bool outputScaled,
                               bool keepTransform) const;

    // --- Noise statistics and tile plan (denoise/noisestatistics.cpp, denoise/denoisetileplan.cpp)
    static float levelNoiseSigma(const float* data, int count);
    static float levelNoiseSigmaWide(const float* data, int count);
    static void maxLevelNoiseVariance(const class WaveletPyramid& pyramid, float& sumOfVariances,
                                      float& largestVariance, bool wideHistogram);
    static void planDenoiseTiles(int tileSize, int overlap, int mode, int width, int height, int& tilesAcross,
                                 int& tilesDown, int& tileWidth, int& tileHeight, int& stepAcross, int& stepDown);

    // --- Transform stage (geometry/geometrypredicates.cpp, geometry/geometrytransform.cpp)
    // Each predicate reads the record: whether that correction is active.
    bool hasChromaticAberrationCorrection() const;
    bool hasDistortionCorrection() const;
    bool hasRotation() const;
    bool hasPerspectiveCorrection() const;
    bool hasGraduatedFilter() const;
    bool hasPostCropVignette() const;
    bool hasVignettingCorrection() const;
    bool usesLensProfileFile() const;
    bool usesLensDatabase() const;
    // Some correction moves pixels (a new picture is needed), or only
    // shading applies (the stage may work in place).
    bool movesPixels() const;
    bool hasShadingCorrection() const;
    // Whether the transform stage must run for a full picture of W x H.
    bool hasAnyGeometryChange(int fullWidth, int fullHeight, int rawRotationDegrees,
                              const FramesMetaData* metadata) const;
    // Writes the corrected picture into destination (the source itself only
    // when nothing but shading applies). (cx, cy): output offset, (sx, sy):
    // source offset in the full W x H picture; FW x FH: the crop's frame.
    void applyGeometryTransform(Imagefloat* source, Imagefloat* destination, int cx, int cy, int sx, int sy,
                                int fullWidth, int fullHeight, int frameWidth, int frameHeight,
                                const FramesMetaData* metadata, int rawRotationDegrees,
                                bool sourceMayBeOverwritten);

    // --- Shading corrections (geometry/vignetting.cpp, geometry/graduatedfilter.cpp,
    //     geometry/shadingcorrections.cpp; the records in geometry/shadingcorrections.h)
    // The vignetting centre, half diagonal and falloff constants for W x H.
    static void prepareVignetting(int W, int H, const VignettingSettings& vignetting, double& centreX,
                                  double& centreY, double& maxRadius, double& strength, double& radiusTerm,
                                  double& multiplier);
    // The graduated filter's multiplier at full-picture position (x, y).
    static float graduatedFilterFactor(const GraduatedFilterData& data, int x, int y);
    // Every destination pixel is the source pixel at the same place times
    // the active shading multipliers; source may be destination. (cx, cy):
    // the pictures' offset in the full W x H picture; FW x FH: the crop's
    // frame.
    void applyShadingCorrections(const Imagefloat* source, Imagefloat* destination, int cx, int cy, int W, int H,
                                 int FW, int FH) const;

    // --- Resampling transform (geometry/geometryresample.cpp, geometry/lenschromaticaberration.cpp)
    // Every destination pixel from the source through the point mapping,
    // bicubic (highQuality) or bilinear, times the shading multipliers.
    // Source and destination are distinct; (sx, sy): the source's offset in
    // the full picture. sourceMayBeOverwritten lets the logarithmic mode turn
    // the source itself into logarithms.
    void transformGeometry(bool highQuality, Imagefloat* source, Imagefloat* destination, int cx, int cy, int sx,
                           int sy, int W, int H, int FW, int FH, const LensCorrection* correction,
                           bool sourceMayBeOverwritten) const;
    // The correction's own per-channel shift as a second resampling pass
    // between two distinct pictures of one size; only with a correction that
    // offers it and the record's useCA.
    void correctLensChromaticAberration(Imagefloat* source, Imagefloat* destination, int cx, int cy,
                                        const LensCorrection* correction, bool sourceMayBeOverwritten) const;

    // --- Point lists and auto-fill scale (geometry/autofillscale.cpp)
    // The point mapping of the full W x H picture on every point, one list
    // per channel; a scale ≤ 0 takes the auto-fill scale (or 1 without
    // auto-fill). True when a coordinate had to be clamped into the picture.
    bool transformPointLists(int W, int H, const PixelCoordinateList& points, PixelCoordinateList& red,
                             PixelCoordinateList& green, PixelCoordinateList& blue, double scale,
                             const LensCorrection* correction) const;
    // The bounding box of the mapped border of a rectangle; the clamp flag.
    bool transformRectangle(int W, int H, int x, int y, int w, int h, int& outX, int& outY, int& outW, int& outH,
                            double scale, const LensCorrection* correction) const;
    // The largest scale in [0.001, 2) (to 0.001) at which the mapped frame
    // stays inside the picture; exactly 1 when nothing moves pixels.
    double computeAutoFillScale(int W, int H, const LensCorrection* correction) const;

    // --- Haze removal (tools/hazeremoval.cpp)
    // Nothing unless enabled with a strength other than 0; a negative
    // strength counts as 0 here and adds haze in the spot form.
    void removeHaze(Imagefloat* image, const DehazeSettings& dehaze);
    void removeHazeInSpot(Imagefloat* image, const DehazeSettings& dehaze);

    // --- Film grain (tools/filmgrain.cpp)
    // Grain on the second plane (lightness 0 .. 32768) of image; width and
    // height are the area's, which sizes the grain. Strength and normaliser
    // in percent. Nothing for an empty picture or area.
    void applyFilmGrain(Imagefloat* image, int coarseness, int strength, int normaliser, int width, int height);

    // --- Gradient-domain tone mapping (tools/gradienttonemapping.cpp)
    // luminanceMode 0 works on image; 1 or -1 on the height rows of
    // luminance (width floats each) instead.
    void ToneMapFattal02(Imagefloat* image, const FattalSettings* fattal, int detailLevel, int luminanceMode,
                         float** luminance, int width, int height, int anchorBySample);

    // --- Output scale and resampling (geometry/outputscale.cpp, geometry/lanczosresample.cpp,
    //     geometry/nearestresize.cpp)
    // Pictures are resampled into a destination the caller has made at the
    // target size; positions map through scale itself, not through the ratio
    // of the sizes. All three planes share one set of weights.
    // The scale of the resize group and the target size (the full size, or
    // the crop size with an enabled crop, times the scale, rounded). 1 and
    // the given size when settings is null, the group is off, the scale lies
    // within 1e-5 of 1, or a bounding box would enlarge without upscaling.
    static float computeOutputScale(const ProcessingSettings* settings, int fullWidth, int fullHeight,
                                    int& targetWidth, int& targetHeight);
    // Separable Lanczos-3, vertical pass first, sums in single precision.
    void lanczosResampleLab(const LabPlanes* source, LabPlanes* destination, float scale) const;
    void lanczosResample(const Imagefloat* source, Imagefloat* destination, float scale) const;
    // Nearest neighbour when the record's resize method is "Nearest", else
    // lanczosResample.
    void resizeImage(const Imagefloat* source, Imagefloat* destination, float scale) const;

    // --- RGB stage (pipeline/rgbstage.cpp)
    // The working image (read only) in tiles through the RGB tools into lab
    // (same size), then shadows/highlights and local contrast on lab. The
    // tables are 65536-entry LUTs; an empty curve table means no curve. The
    // three doubles and the automatic black-and-white weights (R < -5000: not
    // computed yet) are the black-and-white mixer's extra results. Every
    // argument stays the caller's. tilesPerThread is only printed; measure
    // times the stage on standard output. A tile or whole-picture buffer that
    // cannot be had ends the render (AllocationFailure).
    void rgbStage(const Imagefloat* working, LabPlanes* lab, EditSampleBuffer* editBuffer, const LUTf& highlightTable,
                  const LUTf& shadowTable, const LUTf& toneTable, int saturation, const LUTf& redCurve,
                  const LUTf& greenCurve, const LUTf& blueCurve, float toningSaturationLimit,
                  float toningSaturatedOpacity, const ColorGradientCurve& toningColorCurve,
                  const OpacityCurve& toningOpacityCurve, bool opacityCurveInUse, const LUTf& toningClipTable,
                  const LUTf& toningClipTable2, const ToneCurve& userCurve1, const ToneCurve& userCurve2,
                  const ToneCurve& blackWhiteBeforeCurve, const ToneCurve& blackWhiteAfterCurve,
                  double& mixerResult1, double& mixerResult2, double& mixerResult3, float& autoWeightR,
                  float& autoWeightG, float& autoWeightB, double exposureCompensation, int highlightCompression,
                  int highlightCompressionThreshold, const DngCameraProfile* cameraProfile,
                  const DngProfileApplyState& cameraProfileState, ToneCurveHistogram& toneCurveHistogram,
                  int tilesPerThread, bool measure);
    // The same with the exposure compensation, highlight compression and its
    // threshold taken from the record's exposure group.
    void rgbStageFromRecord(const Imagefloat* working, LabPlanes* lab, EditSampleBuffer* editBuffer,
                            const LUTf& highlightTable, const LUTf& shadowTable, const LUTf& toneTable, int saturation,
                            const LUTf& redCurve, const LUTf& greenCurve, const LUTf& blueCurve,
                            float toningSaturationLimit, float toningSaturatedOpacity,
                            const ColorGradientCurve& toningColorCurve, const OpacityCurve& toningOpacityCurve,
                            bool opacityCurveInUse, const LUTf& toningClipTable, const LUTf& toningClipTable2,
                            const ToneCurve& userCurve1, const ToneCurve& userCurve2,
                            const ToneCurve& blackWhiteBeforeCurve, const ToneCurve& blackWhiteAfterCurve,
                            double& mixerResult1, double& mixerResult2, double& mixerResult3, float& autoWeightR,
                            float& autoWeightG, float& autoWeightB, const DngCameraProfile* cameraProfile,
                            const DngProfileApplyState& cameraProfileState, ToneCurveHistogram& toneCurveHistogram,
                            int tilesPerThread, bool measure);

    // --- RGB-stage colour toning per pixel (pipeline/rgbstagetoning.cpp)
    // Engine RGB; the outputs may be the inputs.
    // Largest channel to 65535, smallest to 0, the middle one
    // (mid - smallest) × 65535 / largest. A black colour stays.
    static void normalizeToningColor(float& r, float& g, float& b);
    // Shadow, midtone and highlight sliders (red, green, blue each) push the
    // channels by zone weights of max(r, g, b); mode 0 on a tile, 1 on the
    // whole picture. Unclipped.
    static void toneBySliders(float r, float g, float b, float& outR, float& outG, float& outB, float redLow,
                              float greenLow, float blueLow, float redMid, float greenMid, float blueMid,
                              float redHigh, float greenHigh, float blueHigh, float reduction, int mode,
                              float strength);
    // Split toning towards a shadow and a highlight colour (channel
    // fractions); clamped to 0..65535, and a pixel with all three channels
    // outside 0..65535 is passed through.
    static void toneTwoColors(float r, float g, float b, float& outR, float& outG, float& outB, float shadowBreak,
                              float highlightBreak, float shadowR, float shadowG, float shadowB, float highlightR,
                              float highlightG, float highlightB, float shadowSaturation, float highlightSaturation,
                              float shadowBalance, float highlightBalance, float reduction, int mode,
                              bool preserveLuminance, float strength);
    // Toning in Lab through the gradient and opacity curves and the two
    // lightness tables (ColorMath::toneLabColor does the move).
    static void toneWithColorCurves(float r, float g, float b, float& outR, float& outG, float& outB, int algorithm,
                                    int colorMethod, int singleColor, float saturationLimit,
                                    float saturationLimitOpacity, const ColorGradientCurve& gradient,
                                    const OpacityCurve& opacity, const LUTf& chromaTable, const LUTf& chromaTable2,
                                    float shadowPosition, float highlightPosition, const double rgbToXyz[3][3],
                                    const double xyzToRgb[3][3]);
    // Adds the record's LabGrid tint to a and b of columns [x0, x1) and rows
    // [y0, y1) of lab (limited to the image).
    void applyLabGridToning(LabPlanes* lab, int x0, int x1, int y0, int y1) const;

    // --- Shadows/highlights and local contrast on Lab (tools/shadowshighlights.cpp, tools/localcontrast.cpp)
    // Nothing happens unless enabled with highlights or shadows non-zero.
    // The mask's radius is radius × 10 / scale (a scale below 1 counts as 1).
    void applyShadowsHighlights(LabPlanes* lab, bool enabled, bool labMode, int highlights, int shadows, int radius,
                                double scale, int highlightTonalWidth, int shadowTonalWidth);
    // Unsharp mask of lab's lightness into destination (which may be lab->L);
    // useDctBlur false selects the Gaussian blur. Nothing when disabled.
    void applyLocalContrast(LabPlanes* lab, float** destination, const LocalContrastSettings& settings,
                            bool useDctBlur, double scale);

    // --- DCT Gaussian blur (tools/gaussianblurbydct.cpp)
    // dctGaussianBlur and dctGaussianBlurContiguous (filters/dctgaussianblur.h)
    // with int mode and kernel form; when they cannot get their buffers the
    // render ends with the empty picture (failAllocation).
    static void gaussianBlurByDct(const float* const* source, float** destination, int width, int height,
                                  float sigma, int mode, int kernelForm);
    static void gaussianBlurByDctContiguous(const float* in, float* out, int width, int height, float sigma,
                                            int mode, int kernelForm);

    // --- Median filters (denoise/medianfilterentries.cpp): the free functions of
    //     filters/medianfilter.h, same arguments.
    void medianFilterPlane(float** source, float** destination, int width, int height, MedianKernel kernel,
                           int iterations, float** buffer) const;
    void medianFilterBelow(float** source, float** destination, float bound, int width, int height,
                           MedianKernel kernel, int iterations, float** buffer) const;

    // --- Noise reduction (denoise/noisereduction.cpp, denoise/noisereductiontile.cpp)
    // Wavelet and DCT noise reduction of a working picture (RGB 0 … 65535,
    // sRGB-encoded for a standard source), in Lab or RGB differences under a
    // gamma curve; the whole picture as one tile, or in overlapping tiles in
    // the multizone mode and after a memory failure. Mode 2 renders (each
    // zone's chroma from the tile arrays of tileValueCount entries; a zone
    // outside them keeps the record's), 0 estimates (residual noise into the
    // two outputs). destination may be source. The half-size copy (or null)
    // stays the caller's. When even the tiled pass runs out of memory the
    // output is the source and noiseReductionFailed is set.
    void reduceNoise(int mode, Imagefloat* source, Imagefloat* destination, Imagefloat* halfSizeCopy,
                     float* tileChroma, float* tileRedGreen, float* tileBlueYellow, std::size_t tileValueCount,
                     bool rawSource, const NoiseReductionSettings& settings, double rawExposure,
                     const NoiseCurve& lumaNoiseCurve, const NoiseCurve& chromaNoiseCurve, float& residualNoise,
                     float& residualNoiseHigh);
    // Set by reduceNoise when its output is not denoised for lack of memory.
    bool noiseReductionFailed = false;

    // --- Automatic chroma-noise estimate (denoise/denoisegamma.cpp, denoise/tilechromanoise.cpp,
    //     denoise/autochromarefine.cpp)
    // The working curve (65536 entries) and its gamma, toe threshold and toe
    // slope (the slope only for the "RGB" colour space).
    void prepareDenoiseGamma(const NoiseReductionSettings& settings, bool rawSource, LUTf& gammaCurve, float& gamma,
                             float& toeThreshold, float& toeSlope) const;
    // The eleven noise statistics of one sample region; the caller zeroes
    // them first. halfTile is every second pixel of tile, in the working space.
    void estimateTileChromaNoise(const Imagefloat* tile, const Imagefloat* halfTile, bool rawSource,
                                 const LUTf& gammaCurve, float gamma, float toeThreshold, float toeSlope,
                                 const NoiseReductionSettings& settings, double sourceExposure, float& chromaSigma,
                                 int& directionCount, float& largestSigmaA, float& largestSigmaB,
                                 float& smallestSigmaA, float& smallestSigmaB, float& meanChroma,
                                 float& meanLightness, float& highChromaMean, float& lowChromaMean,
                                 float& lowChromaFraction) const;
    // Corrects chromaSigma in place and gives the red/green or blue/yellow
    // delta; plan 1 is a region of the nine-region form, 2 a tile.
    void refineAutoChromaNoise(float& chromaSigma, float& delta, int directionCount, int scaleMode,
                               float largestSigma, float meanLightness, float meanChroma, int plan, int refineMode,
                               float highChromaMean, float lowChromaMean, float lowChromaFraction) const;

    // --- Impulse noise, bad pixels and defringe (denoise/impulsenoise.cpp,
    //     denoise/badpixels.cpp, denoise/defringe.cpp)
    void reduceImpulseNoiseLab(LabPlanes* lab, double strength);
    // Detects on the lightness plane sh and replaces sh, C and h; the three
    // work planes (picture size) are overwritten. Every hue comes back in
    // -180 .. 180 degrees.
    void reduceImpulseNoiseAppearance(AppearancePlanes* appearance, double strength, float** work1, float** work2,
                                      float** work3);
    // Lightness impulses and chroma outliers of lab (radius below 0.25: no
    // change); chromaLimit is a chroma (× 327.68 inside) that a replacement
    // must stay below.
    void removeBadPixelsLab(LabPlanes* lab, double radius, int threshold, float chromaLimit);
    // The same on the lightness sh and, when chromaPass, on C and h with a
    // median (referenceMode 1) or Gaussian (2) chroma reference; other modes
    // skip the chroma pass. Only corrected pixels change.
    void removeBadPixelsAppearance(AppearancePlanes* appearance, double radius, int threshold, int referenceMode,
                                   float chromaLimit, bool chromaPass);
    // Uses the hue weights of the record's defringe group.
    void reduceFringesLab(LabPlanes* lab, double radius, int threshold);
    // The same on C and h (degrees); every hue comes back in -180 … 180.
    void reduceFringesAppearance(AppearancePlanes* appearance, double radius, int threshold);

    // --- Stage dispatchers (pipeline/stagedispatchers.cpp)
    // Each reads its group from the record and runs its tool only when the
    // group is on and the picture is wider and higher than 7 pixels.
    void impulseDenoiseLabStage(LabPlanes* lab);
    // The three work planes (picture size) are overwritten.
    void impulseDenoiseAppearanceStage(AppearancePlanes* appearance, float** work1, float** work2, float** work3);
    void defringeLabStage(LabPlanes* lab);
    void defringeAppearanceStage(AppearancePlanes* appearance);
    // Only the size rule; no group is read.
    void badPixelsAppearanceStage(AppearancePlanes* appearance, double radius, int threshold, int mode,
                                  float chromaLimit, bool hueGuard);
    void badPixelsLabStage(LabPlanes* lab, double radius, int threshold, float chromaLimit);
    // scale is the caller's integer scale divisor (1 in a render).
    void detailLevelsLabStage(LabPlanes* lab, int scale);
    // Reserved entry points of the stage order: the hook does nothing, the
    // query answers 0.
    static void reservedStageHook() {}
    static double reservedStageQuery() { return 0.0; }
    // dst = lut[v] for every sample v of src by the table's float lookup
    // (interpolation, its clip rules outside); over the part both planes
    // share.
    static void applyLutToPlane(const array2D<float>& source, array2D<float>& destination, const LUTf& lut);

    // --- Contrast by detail levels (wavelets/contrastbydetaillevels.cpp)
    // On the lightness rows (source and destination may be the same plane),
    // with skin protection from a and b; the hue bounds are the record's
    // values / 100.
    void contrastByDetailLevelsLab(float** sourceL, float** destinationL, int width, int height, float** a,
                                   float** b, const double multipliers[6], double threshold, double skinProtection,
                                   float hueSkinA, float hueSkinT, float hueSkinR, int scale);
    // On the appearance lightness s (source and destination may be the same
    // plane), with skin protection from the appearance hue h (degrees) and
    // chroma C; only pixels with 8 < J < 92 take the result.
    void contrastByDetailLevelsAppearance(const AppearancePlanes* planes, const float* const* source,
                                          float* const* destination, int width, int height, const float* const* hue,
                                          const float* const* chroma, const double multipliers[6], double threshold,
                                          double skinProtection, float hueSkinA, float hueSkinT, float hueSkinR,
                                          int scale);
    // One plane of a spot (source and destination different planes): no skin
    // protection, a contrast curve of strength residualContrast on the
    // coarsest level, then the result clamped to 0..32768 and pushed away
    // from that level by clarity percent. All-neutral multipliers leave the
    // destination unwritten. Sets the object's scale to 1.
    void contrastByDetailLevelsSpot(const float* const* source, float* const* destination, int width, int height,
                                    const float multipliers[6], double threshold, float clarity,
                                    float residualContrast, double skinProtection, int scale);

    // --- Lab curves stage (tools/labcurves.cpp)
    // Tables as the Lab curve builders fill them; a and b tables are read at
    // value + 32768. pW 1: no histograms are filled. editBuffer (may be null)
    // takes the pipette's values in its plane for the stage's edit IDs
    // (LabPipetteID, tools/labcurvespixels.h): with the group off it is
    // cleared, or filled by neutral curves when the Lab regions are on.
    void applyLabCurves(EditSampleBuffer* editBuffer, int pW, LabPlanes* source, LabPlanes* destination,
                        const LUTf& lightnessCurve, const LUTf& aCurve, const LUTf& bCurve, const LUTf& chromaCurve,
                        const LUTf& lightnessByChromaCurve, const LUTf& chromaByLightnessCurve,
                        bool lightnessCurveInUse, bool aCurveInUse, bool bCurveInUse, bool chromaCurveInUse,
                        bool lightnessByChromaInUse, bool chromaByLightnessInUse, LUTu& chromaHistogram,
                        LUTu& lightnessHistogram);

    // --- Edge-preserving tone mapping (tools/edgepreservingtonemap.cpp)
    // iterates 0 picks the count from the edge stopping; skip is the caller's
    // scale divisor. Values as edgePreservingToneMapValues gives them
    // (tools/edgepreservingtonemapping.h); nothing happens with the record's
    // group off or values the decomposition cannot map, and when its factor
    // meets a zero pivot ("Error: Tonemapping has failed." on standard
    // error; the render goes on). AllocationFailure when the decomposition
    // cannot have its planes.
    // The lightness, scaled by its largest finite value (and shifted up when
    // negative), then a and b times the desaturation. A picture whose
    // largest lightness is 0 stays as it is.
    void toneMapEdgePreserving(LabPlanes* lab, int iterates, double skip);
    // The iterates and skip for toneMapEdgePreserving that give it, at this
    // object's scale, the reach it has on the full-size photo
    // (edgePreservingReachAt); 0 and 1 at scale 1.
    EdgePreservingReach edgePreservingReach() const;
    // The brightness plane Q over the first width x height samples, scaled by
    // the brightness of white (4 / c)(aw + 4) or maxQ when larger, then M
    // times the desaturation. Prints minQ, maxQ and that brightness when
    // verbose. Nothing for c <= 0.
    void toneMapAppearanceEdgePreserving(AppearancePlanes* appearance, float aw, float c, int width, int height,
                                         float minQ, float maxQ, int iterates, int skip);
    // Spot spotIndex's tone-mapping values (std::out_of_range for a missing
    // spot): lab's lightness is mapped in place and written back to out's
    // L with lab's a and b times the spot's saturation factor.
    void toneMapSpotEdgePreserving(int spotIndex, LabPlanes* lab, LabPlanes* out, int iterates, int skip);

    // --- Colour-appearance stage (tools/colourappearancestage.cpp)
    // adaptation: the scene's adapting luminance (cd/m2); pwb 2 lets the
    // model choose the scene luminance and Yb. mean is in L* units, NaN when
    // unknown. The last three floats before detailPass receive the two
    // degrees of adaptation and the scene Yb. An empty lightness or
    // brightness table is built (and kept) here. Nothing happens with the
    // group off. Texts the model has no values for (surround, white model)
    // take the defaults', and adapting luminances, backgrounds and greens of
    // 0 are kept above 0, so no NaN reaches the picture. The planes are
    // written only when the stage's tools or its tone mapping read them (and
    // left alone otherwise); planes of another size than lab, or none, are
    // then replaced by the stage's own.
    void applyColorAppearance(AppearancePlanes* planes, float adaptation, int pW, int pwb, LabPlanes* lab,
                              const ProcessingSettings* settings, const ColorAppearance& curve1,
                              const ColorAppearance& curve2, const ColorAppearance& curve3, LUTu& lightnessHistogram,
                              LUTu& chromaHistogram, LUTf& lightnessCurve, LUTf& brightnessCurve, float& mean,
                              int iterates, int scale, bool allowSharpening, float& degree, float& degreeOut,
                              float& sceneYb, int detailPass, bool showSharpMask);

    // --- Tone and detail tools on Lab (tools/vibrance.cpp, tools/labregions.cpp, tools/edgesharpening.cpp,
    //     tools/microcontrast.cpp, tools/sharpening.cpp, tools/softlight.cpp)
    // Each returns at once when its group is off.
    void applyVibrance(LabPlanes* lab, const VibranceSettings& settings, bool highlight,
                       const std::string& workingProfile);
    // Only with colour toning on and its method "LabRegions".
    void correctColorRegions(LabPlanes* lab);
    void sharpenEdges(LabPlanes* lab);
    // Micro-contrast of a W x H lightness plane (0 .. 32768), of lab's L
    // and of the appearance picture's sh plane.
    void boostMicroContrast(float** plane, int W, int H);
    void boostMicroContrastLab(LabPlanes* lab);
    void boostMicroContrastAppearance(AppearancePlanes* appearance);
    void sharpenLab(LabPlanes* lab, const SharpeningSettings& settings, bool showMask);
    // The record's sharpening on the appearance picture's lightness plane,
    // without the flat-area blur; scratch (W x H rows) takes the blurred
    // plane; the plain unsharp mask changes only pixels with 8 < J < 92.
    void sharpenAppearance(AppearancePlanes* appearance, float** scratch, bool showMask);
    // Deconvolution of plane in place, blended by mask; buffer is a W x H
    // work plane. The radius is divided by scale.
    void richardsonLucyDeconvolve(float** plane, float** buffer, const float* const* mask, int W, int H,
                                  const SharpeningSettings& settings, double scale);
    // A spot's deconvolution from source into destination, with its mask's
    // threshold found automatically; nothing when amount <= 0.
    void sharpenSpot(float** source, float** buffer, int W, int H, float** destination, int damping,
                     double radius, int iterations, int amount, int contrast, double blurRadius, int scale);
    void applySoftLight(LabPlanes* lab, const SoftLightSettings& settings);

    // --- Wavelet levels (wavelets/waveletlevels.cpp)
    // source and destination may be the same picture; tilingMode 2 as the
    // render passes it.
    void processWaveletLevels(LabPlanes* source, LabPlanes* destination, int tilingMode,
                              const WaveletSettings& settings, const WavCurve& levelCurve,
                              const WavCurve& denoiseCurve, const WavCurve& denoiseCurve2,
                              const Wavblcurve& blurCurve, const WavOpacityCurveRG& opacityRG,
                              const WavOpacityCurveSH& opacitySH, const WavOpacityCurveBY& opacityBY,
                              const WavOpacityCurveW& opacityW, const WavOpacityCurveWL& opacityWL,
                              const LUTf& finishingCurve, int skip);

    // --- Local-adjustment spots (local/spotreferences.cpp, local/spotprocessing.cpp)
    // The spot's reference values, measured on source; sizeImage gives only
    // the size. (cx, cy): offset of the picture in the full image.
    void computeSpotReferences(int spotIndex, const LabPlanes* source, const LabPlanes* sizeImage, int cx, int cy,
                               int fullWidth, int fullHeight, int scale, double& hueBlurred, double& chromaBlurred,
                               double& lightnessBlurred, double& hue, double& chroma, double& lightness,
                               double& structure, float& meanLuminance, const LocwavCurve& denoiseLevelCurve,
                               bool denoiseCurveInUse);
    // Applies spot spotIndex's tools to transformed; reserved is the picture
    // before the first spot, lastOriginal the picture before this one.
    // sharpenPlane is the shared full-size plane of the spot sharpening (null
    // when no spot sharpens). The render passes call mode 2 and no previews.
    void processSpot(int callMode, int spotIndex, float** sharpenPlane, LabPlanes* original, LabPlanes* transformed,
                     LabPlanes* reserved, LabPlanes* lastOriginal, int cx, int cy, int fullWidth, int fullHeight,
                     int scale, const SpotCurveSet& curves, SpotReferences& references, bool deltaEPreview,
                     const int maskPreviews[15], float retinexStatistics[8]);

    // Owned; null unless a stage stores one (none of the render does).
    cmsHTRANSFORM workingTransform = nullptr;
    const ProcessingSettings* settings;
    double scale = 1.0;
    // Counting into a private table first; false in every render.
    bool privateAccumulation = false;
    // Y from working R, G, B; zero until computeLuminanceHistogram runs.
    double luminanceCoefficients[3] = {0.0, 0.0, 0.0};
};

} // namespace kxengine
