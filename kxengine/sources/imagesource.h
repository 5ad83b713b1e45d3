// The image-source interface the pipeline renders from: a reference-counted
// picture with its metadata and colour properties. Every operation with a
// body here is the answer of a source that does not override it; "does
// nothing" leaves the arguments and the object untouched.
//
// Threads: jobs on several threads share a source. The count is atomic, so
// exactly one releaseReference deletes; the cached automatic white balance
// is filled under the source's own lock; every other read operation only
// reads the source.
#pragma once

#include <array>
#include <atomic>
#include <limits>
#include <mutex>
#include <string>
#include <vector>

#include <lcms2.h>

#include "kxengine/core/imagedatas.h"
#include "kxengine/core/pixelcoordinate.h"
#include "kxengine/sources/initialimage.h"

class QImage;

namespace kxengine {

template <typename T>
class LUT;
class Imagefloat;
class PreviewRegion;
class ProcessingSettings;
class DngCameraProfile;
struct DngProfileApplyState;
class WhiteBalanceModel;
struct ColorManagementSettings;
struct ExposureSettings;
struct RawSettings;
struct RetinexSettings;
struct SourceSharpeningSettings;
struct RawChannelRatioSettings;
class FramesData;

using ColorMatrix = std::array<std::array<double, 3>, 3>;

// What the retinex hooks report back to the run; sources without retinex
// leave it as it is.
struct RetinexStatistics {
    double minCD = 0.0;
    double maxCD = 0.0;
    double minimum = 0.0;
    double maximum = 0.0;
    double mean = 0.0;
    double sigma = 0.0;
    double transmissionMin = 0.0;
    double transmissionMax = 0.0;
};

class ImageSource : public InitialImage {
public:
    ImageSource() = default;
    // The concrete class frees what it owns; the count plays no part here.
    ~ImageSource() override = default;

    std::string sourceName() const override { return fileName; }
    cmsHPROFILE inputIccProfile() const override { return embeddedProfile; }
    FramesData* frameMetadata() const override { return metadata; }
    ImageSource* asImageSource() override { return this; }
    void addReference() override;
    // Deletes the source when this drops the last reference; the caller must
    // not touch it afterwards.
    void releaseReference() override;
    // For diagnostics and tests: a snapshot, stale as soon as it is read.
    int referenceCountNow() const { return referenceCount.load(std::memory_order_acquire); }

    // Takes the toolkit's picture; 0 on success.
    virtual int loadFromQImage(QImage* picture, const std::string& path) = 0;
    virtual void reservedHook9() {}
    virtual void rawPreStep(const RawChannelRatioSettings& ratios, float& red, float& green, float& blue)
    {
        (void)ratios, (void)red, (void)green, (void)blue;
    }
    virtual int reservedQuery11() const { return 0; }
    virtual int reservedQuery12() const { return 0; }
    virtual void rawReconstruct(const std::string& method, bool flag, double value, bool sourceSharpening)
    {
        (void)method, (void)flag, (void)value, (void)sourceSharpening;
    }
    virtual void retinexGroupApply(const ColorManagementSettings& colorManagement, const RetinexSettings& retinex,
                                   const ProcessingSettings& settings, LUT<float>& mapCurve,
                                   LUT<float>& transmissionCurve, LUT<float>& gainCurve)
    {
        (void)colorManagement, (void)retinex, (void)settings, (void)mapCurve, (void)transmissionCurve,
            (void)gainCurve;
    }
    virtual void retinexGroupCurves(const RetinexSettings& retinex, RetinexStatistics& statistics,
                                    LUT<float>& curve, LUT<unsigned>& histogram)
    {
        (void)retinex, (void)statistics, (void)curve, (void)histogram;
    }
    virtual void retinexGroupBuffers(const ColorManagementSettings& colorManagement, const RetinexSettings& retinex,
                                     LUT<unsigned>& histogram, int& result)
    {
        (void)colorManagement, (void)retinex, (void)histogram, (void)result;
    }
    virtual void releaseWorkBuffers() = 0;
    virtual void recoverHighlights(const ExposureSettings& exposure) { (void)exposure; }
    virtual void reservedHook19() {}
    virtual bool reservedQuery20() const = 0;
    virtual void setEdgeMargin(int margin) { (void)margin; }
    virtual void selectFrame(unsigned index) = 0;
    virtual int frameCount() const = 0;
    virtual int reservedQuery24() const = 0;
    virtual void fetchImage(const WhiteBalanceModel& whiteBalance, int transform, Imagefloat* out,
                            const PreviewRegion& region, const ExposureSettings& exposure,
                            const RawSettings& raw) const = 0;
    virtual int sensorLayout() const = 0;
    virtual int reservedQuery27() const = 0;
    virtual bool reservedQuery28() const = 0;
    virtual void convertToWorkingSpace(Imagefloat* image, const ColorManagementSettings& colorManagement,
                                       const WhiteBalanceModel& whiteBalance) const = 0;
    virtual void autoWhiteBalanceMultipliers(double& red, double& green, double& blue) = 0;
    virtual void autoWhiteBalanceMultipliersExtended(WhiteBalanceEstimateInputs& inputs, double& red,
                                                     double& green, double& blue) = 0;
    virtual WhiteBalanceModel cameraWhiteBalance() const = 0;
    virtual WhiteBalanceModel spotWhiteBalance(const PixelCoordinateList& redPoints,
                                               const PixelCoordinateList& greenPoints,
                                               const PixelCoordinateList& bluePoints, int transform,
                                               double equal) const = 0;
    virtual void reservedHook34() = 0;
    virtual void prepareRawBuffers() = 0;
    virtual double reservedRealQuery36() const { return 1.0; }
    virtual void fullDimensions(int& width, int& height, int transform) const
    {
        (void)width, (void)height, (void)transform;
    }
    virtual void scaledDimensions(const PreviewRegion& region, int& width, int& height) const = 0;
    virtual int rotationDegrees() const { return 0; }
    virtual const ColorMatrix* colorMatrices() const = 0;
    virtual bool holdsRawData() const = 0;
    // The DNG camera profile the RGB stage applies to this source's picture,
    // with state prepared for it by DngCameraProfile::prepareApplyState; the
    // source keeps the profile alive. None, with state untouched, here.
    virtual const DngCameraProfile* cameraProfileFor(const ColorManagementSettings& colorManagement,
                                                     DngProfileApplyState& state) const
    {
        (void)colorManagement, (void)state;
        return nullptr;
    }
    virtual void exposureHistogram(LUT<unsigned>& histogram, int& compression) const = 0;
    // Clears each table that has storage; empty tables are left alone.
    virtual void channelHistograms(LUT<unsigned>& red, LUT<unsigned>& green, LUT<unsigned>& blue) const;
    // Replaces curve by the one-element list {0.0}.
    virtual void matchedToneCurve(const ColorManagementSettings& colorManagement, std::vector<double>& curve) const
    {
        (void)colorManagement;
        curve.assign(1, 0.0);
    }
    virtual void rawValuesAt(int x, int y, int transform, int& red, int& green, int& blue) const = 0;
    virtual void sharpenAtCapture(const SourceSharpeningSettings& sharpening, bool showMask, double& contrast,
                                  double& radius) = 0;

    // Read by the run for its noise-reduction calls; no source changes it.
    double denoiseExposureCompensation = std::numeric_limits<double>::infinity();

protected:
    // The creator owns the first reference.
    std::atomic<int> referenceCount{1};
    // Red exactly −1 means not computed yet.
    double cachedAutoMultipliers[3] = {-1.0, -1.0, -1.0};
    // Guards cachedAutoMultipliers, so concurrent callers see the marker or
    // the whole triple and the estimate runs once.
    mutable std::mutex autoMultiplierLock;
    cmsHPROFILE embeddedProfile = nullptr;
    std::string fileName;
    FramesData* metadata = nullptr;
    ColorMatrix colorMatrixSet[4] = {};
};

} // namespace kxengine
