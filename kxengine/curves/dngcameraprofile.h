// DNG camera profile (a DCP file: one TIFF directory of DNG profile tags):
// colour and forward matrices for one or two calibration illuminants, the
// hue/saturation maps, the look table, a tone curve and a baseline exposure
// offset. Read once from its file, then only read, from any thread. Applied
// either to a whole camera-RGB picture (apply) or, as a second step, to
// working-space tiles of the RGB stage (applyToRows). Engine units 0..65535;
// the tables and the tone curve work in ProPhoto RGB.
#pragma once

#include <string>
#include <vector>

#include "kxengine/colour/dngcalibration.h"
#include "kxengine/colour/dnghuesattable.h"
#include "kxengine/curves.h"

namespace kxengine {

class Imagefloat;
class WhiteBalanceModel;

// Settings of DngCameraProfile::applyToRows for one render.
struct DngProfileApplyRecord {
    float workingToProPhoto[3][3];
    float proPhotoToWorking[3][3];
    // The working space is ProPhoto; the matrices are then not used.
    bool isProPhoto;
    bool useToneCurve;
    bool applyLookTable;
    // 2^baselineExposureOffset, or 1.
    float exposureScale;
};

// Owns one record, zero-filled by createApplyState and freed by
// destroyApplyState; filled by prepareApplyState.
struct DngProfileApplyState {
    DngProfileApplyRecord* record = nullptr;
};

struct DngProfileIlluminants {
    short lightSource1;
    short lightSource2;
    double temperature1;
    double temperature2;
    bool willInterpolate;
};

class DngCameraProfile {
public:
    // Reads the file. A file that cannot be opened, or holds no usable
    // profile, gives an invalid profile and a report naming the file
    // (standard output when it cannot be opened, the error stream for a
    // missing ColorMatrix1 or any malformed tag).
    explicit DngCameraProfile(const std::string& fileName);
    ~DngCameraProfile();
    DngCameraProfile(const DngCameraProfile&) = delete;
    DngCameraProfile& operator=(const DngCameraProfile&) = delete;

    bool isValid() const { return valid; }
    bool colorMatrix1Present() const { return hasColorMatrix1; }
    bool toneCurvePresent() const { return hasToneCurve; }
    bool lookTablePresent() const { return !lookTable.empty(); }
    bool hueSatMapPresent() const { return !hueSatMap1.empty(); }
    bool baselineExposureOffsetPresent() const { return hasBaselineExposureOffset; }
    DngProfileIlluminants illuminants() const;

    // Converts image in place from camera RGB to the working space.
    // preferredIlluminant 1 or 2 takes that calibration; any other value
    // interpolates by temperature. False, with the image unchanged, for no
    // image, when a matrix on the way cannot be inverted (reported) or when
    // the camera matrix comes out not finite.
    bool apply(Imagefloat* image, int preferredIlluminant, const std::string& workingSpace,
               const WhiteBalanceModel& whiteBalance, const DngVector& preMultipliers,
               const DngMatrix& cameraWhiteBalanceMatrix, bool applyHueSatMap) const;

    // Fills state for applyToRows: the flags reduced to what the profile
    // holds, the exposure scale and the working-space matrices.
    void prepareApplyState(const std::string& workingSpace, bool useToneCurve, bool applyLookTable,
                           bool applyBaselineExposure, DngProfileApplyState& state) const;
    // Processes the tile in place; sample (x, y) is at y * rowStride + x.
    // Reads only the profile and the state, allocates nothing. A sample the
    // profile would make infinite or not a number becomes 0.
    void applyToRows(float* r, float* g, float* b, int width, int height, int rowStride,
                     const DngProfileApplyState& state) const;

    static void createApplyState(DngProfileApplyState& state);
    static void destroyApplyState(DngProfileApplyState& state);

    // Steps of apply. White x, y; camera neutral; preferred illuminant as above.
    DngMatrix interpolateColorMatrix(double x, double y, int preferredIlluminant) const;
    // False when the colour matrix cannot be inverted.
    bool whiteXyFromNeutral(const DngVector& neutral, int preferredIlluminant, double& x, double& y) const;
    // Camera RGB to XYZ (D50) for the white balance; false as apply.
    bool cameraMatrixForWhiteBalance(const WhiteBalanceModel& whiteBalance, const DngVector& preMultipliers,
                                     const DngMatrix& cameraWhiteBalanceMatrix, int preferredIlluminant,
                                     DngMatrix& cameraToXyz) const;
    std::vector<HueSatMapEntry> hueSatMapForWhiteBalance(const WhiteBalanceModel& whiteBalance,
                                                         int preferredIlluminant) const;

    // Filled by the constructor, then only read.
    DngMatrix colorMatrix1{};
    DngMatrix colorMatrix2{};
    bool hasColorMatrix1 = false;
    bool hasColorMatrix2 = false;
    bool hasForwardMatrix1 = false;
    bool hasForwardMatrix2 = false;
    bool hasToneCurve = false;
    bool hasBaselineExposureOffset = false;
    bool willInterpolate = false;
    bool valid = false;
    DngMatrix forwardMatrix1{};
    DngMatrix forwardMatrix2{};
    // Kelvin of the calibration illuminants; 0 for a code without one.
    double temperature1 = 0.0;
    double temperature2 = 0.0;
    // Stops.
    double baselineExposureOffset = 0.0;
    std::vector<HueSatMapEntry> hueSatMap1;
    std::vector<HueSatMapEntry> hueSatMap2;
    std::vector<HueSatMapEntry> lookTable;
    // Shape of both hue/saturation maps, and of the look table.
    HueSatTableInfo hueSatInfo;
    HueSatTableInfo lookInfo;
    // EXIF light-source codes; −1 when absent.
    short lightSource1 = -1;
    short lightSource2 = -1;
    AdobeToneCurve toneCurve;

private:
    class Reader;
};

} // namespace kxengine
