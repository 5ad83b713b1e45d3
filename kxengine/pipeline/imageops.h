// The processing-operations object of one render: every engine operation on
// a picture is a member and reads through it the job's record, the processing
// scale and the working-space luminance coefficients. One per run, never
// shared between threads.
#pragma once

#include <lcms2.h>

#include <string>

#include "kxengine/LUT.h"

namespace kxengine {

class Imagefloat;
class LabPlanes;
class ProcessingSettings;
struct ColorManagementSettings;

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

    // --- Working RGB and Lab conversions (workinglabconversion.cpp, outputconversion.cpp)
    // Through D50 XYZ with the named working space's matrices (an unknown
    // name gives "sRGB"); nothing is clamped. lab must be at least as large as
    // image; the image's width and height give the pixels converted.
    void rgbToLab(const Imagefloat* image, LabPlanes* lab, const std::string& workingProfileName) const;
    void labToRgb(const LabPlanes* lab, Imagefloat* image, const std::string& workingProfileName) const;
    // The window (x, y, width, height) of lab in the output colour space,
    // 0 … 65535 gamma-encoded; a new image the caller owns. The window is
    // moved inside the picture and shortened to it.
    Imagefloat* labToOutputImage(const LabPlanes* lab, int x, int y, int width, int height,
                                 const ColorManagementSettings& colorManagement) const;

    // --- Noise statistics and tile plan (denoise/noisestatistics.cpp, denoise/denoisetileplan.cpp)
    static float levelNoiseSigma(const float* data, int count);
    static float levelNoiseSigmaWide(const float* data, int count);
    static void maxLevelNoiseVariance(const class WaveletPyramid& pyramid, float& sumOfVariances,
                                      float& largestVariance, bool wideHistogram);
    static void planDenoiseTiles(int tileSize, int overlap, int mode, int width, int height, int& tilesAcross,
                                 int& tilesDown, int& tileWidth, int& tileHeight, int& stepAcross, int& stepDown);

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
