// The raw image source: construction and destruction, frame selection, the
// work buffers and the reduced planes; its pixel operations do nothing.
#include "kxengine/sources/rawimagesource.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "kxengine/core/engineoptions.h"
#include "kxengine/params/exposuresettings.h"
#include "kxengine/sources/framesdata.h"
#include "kxengine/sources/scaleddimensions.h"

namespace kxengine {

namespace {

// Manages the memory and frame choice of a raw source and derives its reduced planes, while the
// pixel and statistics calls leave their arguments as they came. Frame selection points
// currentFrameBuffer into a slot of the frame table, which keeps ownership. Preparing the reduced
// planes reads the full colour planes, so it has to run after those are filled and before the work
// buffers are released. The two plane tests here guard those steps against empty or undersized
// planes.
bool isAllocated(const array2D<float>& plane)
{
    return plane.width > 0 && !plane.rows.empty();
}

bool holds(const array2D<float>& plane, int width, int height)
{
    return plane.width >= width && plane.rows.size() >= std::size_t(height);
}

} // namespace

RawImageSource::RawImageSource() : colorManagementCopy(std::make_unique<ColorManagementSettings>()) {}

// The metadata and both profiles are plain handles and need explicit release. Buffers, records and
// planes are freed by their own members, and currentFrameBuffer is not deleted because a slot owns
// what it points to.
RawImageSource::~RawImageSource()
{
    delete metadata;
    if (cameraProfile) {
        cmsCloseProfile(cameraProfile);
    }
    if (embeddedProfile) {
        cmsCloseProfile(embeddedProfile);
    }
}

// Takes nothing from the picture or the path: a 0 from here does not mean that planes or metadata
// have been filled.
int RawImageSource::loadFromQImage(QImage* picture, const std::string& path)
{
    (void)picture, (void)path;
    return 0;
}

void RawImageSource::releaseWorkBuffers()
{
    // Both bounds are needed: frameTotal may be larger than the table, and slot 0 holds no record.
    // With frameTotal 3, slots 1 and 2 are reset. The frame buffers and reduced planes are kept.
    for (int i = 1; i < frameTotal && i < frameSlots; ++i) {
        frameRecords[std::size_t(i)].reset();
    }
    for (array2D<float>* plane : {&auxiliaryPlane, &red, &green, &blue}) {
        if (isAllocated(*plane)) {
            plane->free();
        }
    }
}

void RawImageSource::recoverHighlights(const ExposureSettings& exposure)
{
    // The flag set below makes a second call do nothing, and reservedQuery20 reports it. Other
    // methods, or reconstruction switched off, leave the flag as it is.
    if (exposure.HighlightReconstruction && exposure.HighlightReconstructionMethod == "Color"
        && !colourPropagationDone) {
        if (engineOptions && engineOptions->verbose) {
            std::printf("Applying Highlight Recovery: Color propagation...\n");
        }
        colourPropagationDone = true;
    }
}

void RawImageSource::selectFrame(unsigned index)
{
    // Has to come before the clamp, which would turn index 2 into 1. The frame index stays 2
    // although the buffer is that of frame 0.
    if (frameTotal == 2 && index == 2) {
        currentFrameIndex = 2;
        currentFrameBuffer = frameBuffers[0].get();
        return;
    }
    // Also clamped to the table: with no frames the count gives no bound.
    const unsigned last = frameTotal > 0 ? unsigned(frameTotal - 1) : 0u;
    // With three frames index 5 becomes 2, with nine frames index 8 becomes 5, and with none any
    // index becomes 0. The buffer is null when the chosen slot is empty.
    index = std::min({index, last, unsigned(frameSlots - 1)});
    currentFrameIndex = int(index);
    currentFrameBuffer = frameBuffers[index].get();
}

void RawImageSource::fetchImage(const WhiteBalanceModel& whiteBalance, int transform, Imagefloat* out,
                                const PreviewRegion& region, const ExposureSettings& exposure,
                                const RawSettings& raw) const
{
    (void)whiteBalance, (void)transform, (void)out, (void)region, (void)exposure, (void)raw;
}

bool RawImageSource::reservedQuery28() const
{
    return isAllocated(auxiliaryPlane);
}

void RawImageSource::convertToWorkingSpace(Imagefloat* image, const ColorManagementSettings& colorManagement,
                                           const WhiteBalanceModel& whiteBalance) const
{
    (void)image, (void)colorManagement, (void)whiteBalance;
}

// The three references are not written, so a caller has to set them beforehand if it reads them
// afterwards.
void RawImageSource::autoWhiteBalanceMultipliers(double& red, double& green, double& blue)
{
    (void)red, (void)green, (void)blue;
}

void RawImageSource::autoWhiteBalanceMultipliersExtended(WhiteBalanceEstimateInputs& inputs, double& red,
                                                         double& green, double& blue)
{
    (void)inputs, (void)red, (void)green, (void)blue;
}

WhiteBalanceModel RawImageSource::spotWhiteBalance(const PixelCoordinateList& redPoints,
                                                   const PixelCoordinateList& greenPoints,
                                                   const PixelCoordinateList& bluePoints, int transform,
                                                   double equal) const
{
    (void)redPoints, (void)greenPoints, (void)bluePoints, (void)transform, (void)equal;
    return WhiteBalanceModel();
}

int RawImageSource::reducedPlaneStep(int option)
{
    // The option is sorted into three steps rather than used as the step itself: 4 gives 3, 5
    // gives 5, 6 gives 9.
    if (option == 5) {
        return 5;
    }
    return option < 5 ? 3 : 9;
}

void RawImageSource::prepareRawBuffers()
{
    const int step = reducedPlaneStep(engineOptions ? engineOptions->rawGridStep : 5);
    const int width = rawWidth;
    const int height = rawHeight;
    // The full planes must hold the raw size the loops read.
    if (!holds(red, width, height) || !holds(green, width, height) || !holds(blue, width, height)) {
        return;
    }
    // Rounding up keeps the last partial step. Width 11 with step 5 gives 3 columns, read at 0, 5
    // and 10, so i * step stays below the width.
    const int reducedWidth = width > 0 ? (width + step - 1) / step : 0;
    const int reducedHeight = height > 0 ? (height + step - 1) / step : 0;
    for (array2D<float>* plane : {&reducedRed, &reducedGreen, &reducedBlue}) {
        // A plane of another size would be written past its end.
        if (!isAllocated(*plane) || plane->width != reducedWidth
            || plane->rows.size() != std::size_t(reducedHeight)) {
            plane->resize(reducedWidth, reducedHeight);
        }
    }

    // The mean has to be complete before the second pass can sum squared distances from it. For a
    // raw size of 0 × 0, count is 0 and the divisions give NaN; the test on spread then fails,
    // scale becomes 1 and the copy loops have nothing to do.
    const double count = double(width) * double(height);
    double sum = 0.0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            sum += 0.299 * red[y][x] + 0.587 * green[y][x] + 0.114 * blue[y][x];
        }
    }
    const double mean = sum / count;
    double squares = 0.0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const double d = 0.299 * red[y][x] + 0.587 * green[y][x] + 0.114 * blue[y][x] - mean;
            squares += d * d;
        }
    }
    const double sigma = std::sqrt(squares / count);
    // A black picture has no spread to scale by: its samples stay as they are.
    const double spread = 2.0 * sigma + mean;
    // Brings mean plus two standard deviations of the luminance to 60000. A mean of 10000 with
    // sigma 2500 gives spread 15000 and scale 4. Brighter samples can end above 60000, as nothing
    // is clamped here.
    const float scale = spread > 0.0 ? float(60000.0 / spread) : 1.0f;

    const array2D<float>* full[3] = {&red, &green, &blue};
    array2D<float>* reduced[3] = {&reducedRed, &reducedGreen, &reducedBlue};
    // All three channels share one scale, which keeps the ratios between them. Samples are picked,
    // not averaged, so detail between grid points is dropped.
    for (int c = 0; c < 3; ++c) {
        for (int j = 0; j < reducedHeight; ++j) {
            for (int i = 0; i < reducedWidth; ++i) {
                (*reduced[c])[j][i] = (*full[c])[j * step][i * step] * scale;
            }
        }
    }
}

void RawImageSource::scaledDimensions(const PreviewRegion& region, int& width, int& height) const
{
    // The answer depends on the region alone, so it can be asked before any frame is present.
    scaledRegionDimensions(region, width, height);
}

void RawImageSource::exposureHistogram(LUT<unsigned>& histogram, int& compression) const
{
    (void)histogram, (void)compression;
}

void RawImageSource::channelHistograms(LUT<unsigned>& red, LUT<unsigned>& green, LUT<unsigned>& blue) const
{
    (void)red, (void)green, (void)blue;
}

// Leaves red, green and blue untouched, unlike the standard source, which sets them to 0.
void RawImageSource::rawValuesAt(int x, int y, int transform, int& red, int& green, int& blue) const
{
    (void)x, (void)y, (void)transform, (void)red, (void)green, (void)blue;
}

} // namespace kxengine
