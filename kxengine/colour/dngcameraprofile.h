// DNG camera profile: the part the RGB stage meets, applying a loaded
// profile's baseline exposure, look table and tone curve to working-space
// tiles through ProPhoto RGB. No profile is ever loaded in this program; the
// reader and the whole-image apply join with their tool.
#pragma once

namespace kxengine {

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
// destroyApplyState.
struct DngProfileApplyState {
    DngProfileApplyRecord* record = nullptr;
};

class DngCameraProfile {
public:
    // Processes the tile in place; sample (x, y) is at y * rowStride + x.
    // Reads only the profile and the state.
    void applyToRows(float* r, float* g, float* b, int width, int height, int rowStride,
                     const DngProfileApplyState& state) const;

    static void createApplyState(DngProfileApplyState& state);
    static void destroyApplyState(DngProfileApplyState& state);
};

} // namespace kxengine
