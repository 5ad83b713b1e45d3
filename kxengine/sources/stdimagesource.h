// The image source of every picture the application opens: the toolkit's
// picture copied into an 8-bit interleaved Image8, its per-frame metadata,
// turned upright by the EXIF orientation, with a neutral white balance.
// Samples are read on the 16-bit scale (8-bit value × 257).
#pragma once

#include <optional>
#include <string_view>

#include "kxengine/colour/whitebalance.h"
#include "kxengine/sources/imagesource.h"

namespace kxengine {

class FramesMetaData;
class ImageIO;

class StdImageSource : public ImageSource {
public:
    StdImageSource() = default;
    // Deletes the metadata, then the image (which owns the embedded profile).
    ~StdImageSource() override;

    // Keeps path as the file name even on failure. A picture in any other
    // format than 32-bit RGB is converted to it first; 6 for a missing or
    // null picture, or when the conversion fails.
    int loadFromQImage(QImage* picture, const std::string& path) override;
    // The same, the metadata read from fileBytes (the whole file at path, as
    // the picture was decoded from it) rather than from the file again.
    int loadFromQImage(QImage* picture, const std::string& path, std::string_view fileBytes);

    void releaseWorkBuffers() override;
    bool reservedQuery20() const override { return reservedFlag; }
    void selectFrame(unsigned index) override { (void)index; }
    int frameCount() const override { return 1; }
    int reservedQuery24() const override { return 0; }
    // extractRegion of the picture, then the mirrors of the mask: bit 3
    // reverses every row, then bit 2 the row order. exposure and raw are not read.
    void fetchImage(const WhiteBalanceModel& whiteBalance, int transform, Imagefloat* out,
                    const PreviewRegion& region, const ExposureSettings& exposure,
                    const RawSettings& raw) const override;
    int sensorLayout() const override { return 0; }
    int reservedQuery27() const override { return 0; }
    bool reservedQuery28() const override { return true; }
    // Profile conversion into the working space; the white balance is not read.
    void convertToWorkingSpace(Imagefloat* image, const ColorManagementSettings& colorManagement,
                               const WhiteBalanceModel& whiteBalance) const override;
    // Grey-world channel means over the unclipped pixels, computed once and
    // cached; a result that is not finite gives 1, 1, 1.
    void autoWhiteBalanceMultipliers(double& red, double& green, double& blue) override;
    // The image's own estimate (1, 1, 1 for every image class), sharing the
    // cache with autoWhiteBalanceMultipliers: whichever runs first decides both.
    void autoWhiteBalanceMultipliersExtended(WhiteBalanceEstimateInputs& inputs, double& red, double& green,
                                             double& blue) override;
    WhiteBalanceModel cameraWhiteBalance() const override { return whiteBalance; }
    WhiteBalanceModel spotWhiteBalance(const PixelCoordinateList& redPoints, const PixelCoordinateList& greenPoints,
                                       const PixelCoordinateList& bluePoints, int transform,
                                       double equal) const override;
    void reservedHook34() override {}
    void prepareRawBuffers() override {}
    double reservedRealQuery36() const override { return 0.0; }
    // The picture's size, exchanged for a quarter turn; 0 × 0 without a picture.
    void fullDimensions(int& width, int& height, int transform) const override;
    // ceil(region size / skip); a skip below 1 counts as 1.
    void scaledDimensions(const PreviewRegion& region, int& width, int& height) const override;
    const ColorMatrix* colorMatrices() const override { return nullptr; }
    bool holdsRawData() const override { return false; }
    // 8192 bins (compression 3) of every sample through the sRGB decode
    // curve; an image of another class leaves both outputs unchanged.
    void exposureHistogram(LUT<unsigned>& histogram, int& compression) const override;
    void rawValuesAt(int x, int y, int transform, int& red, int& green, int& blue) const override;
    void sharpenAtCapture(const SourceSharpeningSettings& sharpening, bool showMask, double& contrast,
                          double& radius) override;

    const ImageIO* getImage() const { return image; }

protected:
    // Null until a load succeeds.
    ImageIO* image = nullptr;
    WhiteBalanceModel whiteBalance;
    bool reservedFlag = false;

private:
    // fileBytes empty: the metadata is read from the file at path.
    int loadPicture(QImage* picture, const std::string& path, std::optional<std::string_view> fileBytes);
    void cacheMultipliers(double& red, double& green, double& blue);
};

// Converts a float picture (0 … 65535) into the working space named by the
// colour-management group, from the input profile it names, the embedded
// profile or sRGB. Failures print a line and leave the picture unchanged.
// Little CMS's float transform defines the result; a pair of plain
// matrix/shaper profiles (the usual case) takes a one-pass conversion that
// matches it within 1e-5 of the range (see matrixshaperconversion.h).
void convertProfileToWorkingSpace(Imagefloat* image, const ColorManagementSettings& colorManagement,
                                  cmsHPROFILE embedded, int sampleFormat);

// The clockwise turn in degrees (0, 90, 180 or 270) that stands a picture
// with this metadata upright; mirrored orientations are left as they are.
// The window turns its own views of the photo by the same amount.
int uprightTurnDegrees(const FramesMetaData& metadata);

// Sample-format codes a file name implies; nothing calls it.
int getSampleFormatForName(const std::string& fileName, int& sampleFormat, int& sampleArrangement);

} // namespace kxengine
