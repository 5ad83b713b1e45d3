// The lens correction of a lens profile: the profile's frames for one shot
// blended and prepared once, then distortion, per-channel chromatic
// aberration and vignetting of full-picture pixels by the profile's
// formulas (double precision for points, single for vignetting).
#pragma once

#include <memory>

#include "kxengine/geometry/lenscorrection.h"
#include "kxengine/geometry/lensprofile.h"

namespace kxengine {

class FramesMetaData;
struct CoarseTransformSettings;

// How a picture lies against the sensor: rawRotation (negative when not
// given) plus the coarse rotation, normalised to 0 … 359 first.
struct SensorOrientation {
    int rotation = 0;
    bool swapXY = false;
    bool mirrorX = false;
    bool mirrorY = false;
};
SensorOrientation sensorOrientation(int coarseRotation, int rawRotation);

class LCPMapper final : public LensCorrection {
public:
    // profile may be null (an empty profile: nothing is corrected).
    // vignette prepares the vignetting model only; otherwise distortion and
    // chromatic aberration, the latter available when focusDistance > 0.
    LCPMapper(const std::shared_ptr<const LensProfile>& profile, float focalLength, float focalLength35mm,
              float focusDistance, float aperture, bool vignette, bool caWithGreenDistortion, int fullWidth,
              int fullHeight, const CoarseTransformSettings& coarseTransform, int rawRotation);

    void undistortPoint(double& x, double& y, int cx, int cy) const override;
    bool isCACorrectionAvailable() const override { return caEnabled; }
    void shiftPointForChannel(double& x, double& y, int cx, int cy, int channel) const override;
    void applyVignetteMono(int width, int height, float** rows) const override;
    void applyVignetteRgb(int width, int height, float** rows) const override;
    void undistortPoints(double* x, double* y, int count, int cx, int cy) const override;
    void shiftPointsForChannel(double* x, double* y, int count, int cx, int cy, int channel) const override;

    // Row y of the vignetting, four samples at a time; the same values as
    // one sample at a time.
    void vignetteRowMono(float* row, int width, int y) const;
    void vignetteRowRgb(float* row, int width, int y) const;

    bool swapsAxes() const { return swapXY; }
    const LensProfileModel& distortionModel() const { return mainModel; }

private:
    void undistort(double& x, double& y) const;
    void shift(double& x, double& y, int channel) const;

    bool caEnabled = false;
    bool caWithGreenDistortion;
    bool swapXY = false;
    LensProfileModel mainModel;
    LensProfileModel chromaticModels[3];
    bool fisheye = false;
};

// The transform's distortion and chromatic-aberration correction of a
// profile for the shot in metadata (frame 0); none without a profile or
// without a focal length, by which the profile's frames are chosen.
std::unique_ptr<LCPMapper> shotProfileCorrection(const std::shared_ptr<const LensProfile>& profile,
                                                 const FramesMetaData* metadata, int fullWidth, int fullHeight,
                                                 const CoarseTransformSettings& coarseTransform, int rawRotation);

} // namespace kxengine
