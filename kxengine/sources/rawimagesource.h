// The image source of raw sensor files. Dormant: the class is abstract
// (sharpenAtCapture has no body), nothing constructs it and the picture
// loader refuses raw input. What it holds: its frames' buffers and records,
// the full-size and reduced colour planes, and its answers to the
// image-source interface; the operations it does not list here keep the
// ImageSource answers, and every pixel operation does nothing.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "kxengine/array2D.h"
#include "kxengine/colour/whitebalance.h"
#include "kxengine/params/colormanagementsettings.h"
#include "kxengine/sources/imagesource.h"

namespace kxengine {

// What a frame from the second on owns.
struct RawFrameRecord {
    std::vector<float> first;
    std::vector<float> second;
};

class RawImageSource : public ImageSource {
public:
    // The frame table's size.
    static constexpr int frameSlots = 6;

    RawImageSource();
    // Frees the metadata, the frame records and buffers, and closes the
    // camera and embedded profiles (this source owns its embedded profile).
    ~RawImageSource() override;

    int loadFromQImage(QImage* picture, const std::string& path) override;
    // Deletes the records of frames 1 … frameTotal − 1 and empties the
    // auxiliary and colour planes.
    void releaseWorkBuffers() override;
    // Colour propagation, once: marks it done (and says so when verbose)
    // when reconstruction is on with the method "Color". No pixel changes.
    void recoverHighlights(const ExposureSettings& exposure) override;
    bool reservedQuery20() const override { return colourPropagationDone; }
    void setEdgeMargin(int margin) override { edgeMargin = margin; }
    // Frame 2 of a two-frame file uses frame 0's buffer; any other index is
    // clamped to the last frame (and to the table).
    void selectFrame(unsigned index) override;
    int frameCount() const override { return frameTotal; }
    int reservedQuery24() const override { return reservedCount; }
    void fetchImage(const WhiteBalanceModel& whiteBalance, int transform, Imagefloat* out,
                    const PreviewRegion& region, const ExposureSettings& exposure,
                    const RawSettings& raw) const override;
    int sensorLayout() const override { return 0; }
    int reservedQuery27() const override { return 0; }
    // The auxiliary plane is allocated.
    bool reservedQuery28() const override;
    void convertToWorkingSpace(Imagefloat* image, const ColorManagementSettings& colorManagement,
                               const WhiteBalanceModel& whiteBalance) const override;
    void autoWhiteBalanceMultipliers(double& red, double& green, double& blue) override;
    void autoWhiteBalanceMultipliersExtended(WhiteBalanceEstimateInputs& inputs, double& red, double& green,
                                             double& blue) override;
    WhiteBalanceModel cameraWhiteBalance() const override { return whiteBalance; }
    // The unset model: −1, −1, 1, "Custom".
    WhiteBalanceModel spotWhiteBalance(const PixelCoordinateList& redPoints, const PixelCoordinateList& greenPoints,
                                       const PixelCoordinateList& bluePoints, int transform,
                                       double equal) const override;
    void reservedHook34() override {}
    // The reduced planes: every s-th sample of the full planes (s from
    // EngineOptions::rawGridStep: 5, 3 below it, 9 above), scaled by
    // 60000 / (2σ + mean) of the luminance 0.299 R + 0.587 G + 0.114 B.
    void prepareRawBuffers() override;
    double reservedRealQuery36() const override { return reservedReal; }
    void scaledDimensions(const PreviewRegion& region, int& width, int& height) const override;
    const ColorMatrix* colorMatrices() const override { return colorMatrixSet; }
    bool holdsRawData() const override { return true; }
    void exposureHistogram(LUT<unsigned>& histogram, int& compression) const override;
    void channelHistograms(LUT<unsigned>& red, LUT<unsigned>& green, LUT<unsigned>& blue) const override;
    void rawValuesAt(int x, int y, int transform, int& red, int& green, int& blue) const override;

protected:
    // The step of the reduced planes for a rawGridStep value.
    static int reducedPlaneStep(int option);

    WhiteBalanceModel whiteBalance;
    ColorMatrix extraMatrices[4] = {};
    int edgeMargin = 4;
    double reservedReal = 0.0;
    cmsHPROFILE cameraProfile = nullptr;
    bool colourPropagationDone = false;

    // Frame buffers are owned by their slot; currentFrameBuffer points into one.
    float* currentFrameBuffer = nullptr;
    std::array<std::unique_ptr<float[]>, frameSlots> frameBuffers;
    int currentFrameIndex = 0;
    int frameTotal = 0;
    int reservedCount = 0;

    array2D<float> auxiliaryPlane;
    // Slot 0 is unused: the first frame has no record.
    std::array<std::unique_ptr<RawFrameRecord>, frameSlots> frameRecords;
    std::array<std::unique_ptr<RawFrameRecord>, 3> extraRecords;

    array2D<float> red;
    array2D<float> green;
    array2D<float> blue;
    array2D<float> reducedRed;
    array2D<float> reducedGreen;
    array2D<float> reducedBlue;
    int rawWidth = 0;
    int rawHeight = 0;

    bool reservedFlag = true;
    std::vector<double> reservedList;
    std::unique_ptr<ColorManagementSettings> colorManagementCopy;
    float channelFactors[3][4] = {{1.f, 1.f, 1.f, 1.f}, {1.f, 1.f, 1.f, 1.f}, {1.f, 1.f, 1.f, 1.f}};
};

} // namespace kxengine
