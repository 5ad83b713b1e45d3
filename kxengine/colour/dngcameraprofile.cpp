// Apply state of a DNG camera profile, and its tile apply.
#include "kxengine/colour/dngcameraprofile.h"

namespace kxengine {

void DngCameraProfile::applyToRows(float* r, float* g, float* b, int width, int height, int rowStride,
                                   const DngProfileApplyState& state) const
{
    // Waits for its tool (the camera-profile reader and apply).
    (void)r, (void)g, (void)b, (void)width, (void)height, (void)rowStride, (void)state;
}

void DngCameraProfile::createApplyState(DngProfileApplyState& state)
{
    delete state.record;
    state.record = new DngProfileApplyRecord{};
}

void DngCameraProfile::destroyApplyState(DngProfileApplyState& state)
{
    delete state.record;
    state.record = nullptr;
}

} // namespace kxengine
