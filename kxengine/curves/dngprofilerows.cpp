// The camera profile's second step on the RGB stage's tiles: baseline
// exposure, then the look table and the tone curve in ProPhoto RGB, and back
// to the working space. Working-space samples 0..65535 in and out.
#include "kxengine/curves/dngcameraprofile.h"

#include <cmath>

#include "kxengine/colour/matrixconversions.h"
#include "kxengine/core/iccstore.h"

namespace kxengine {

namespace {

// NaN goes to lo.
inline float clampTo(float v, float lo, float hi)
{
    // The test order matters: v > lo is false for NaN, which therefore takes the lo branch.
    return v > lo ? (v < hi ? v : hi) : lo;
}

inline float finiteOrZero(float v)
{
    return std::isfinite(v) ? v : 0.f;
}

} // namespace

// The state must hold null or a live record on entry, since the old one is deleted. The pointer is
// cleared before the allocation so that a throwing new leaves no dangling pointer behind.
void DngCameraProfile::createApplyState(DngProfileApplyState& state)
{
    delete state.record;
    state.record = nullptr;
    state.record = new DngProfileApplyRecord{};
}

void DngCameraProfile::destroyApplyState(DngProfileApplyState& state)
{
    delete state.record;
    state.record = nullptr;
}

// Needs a record from createApplyState, as it is dereferenced without a test. Run it before the
// tiles start, because applyToRows reads the same record.
void DngCameraProfile::prepareApplyState(const std::string& workingSpace, bool useToneCurve, bool applyLookTable,
                                         bool applyBaselineExposure, DngProfileApplyState& state) const
{
    DngProfileApplyRecord& record = *state.record;
    record.useToneCurve = useToneCurve && hasToneCurve;
    record.applyLookTable = applyLookTable && !lookTable.empty();
    // An offset of 1 stop gives 2, and -0.5 gives about 0.707.
    record.exposureScale = hasBaselineExposureOffset && applyBaselineExposure
                               ? static_cast<float>(std::pow(2.0, static_cast<float>(baselineExposureOffset)))
                               : 1.f;
    if (workingSpace == "ProPhoto") {
        record.isProPhoto = true;
        return;
    }
    record.isProPhoto = false;
    const ICCStore& store = *ICCStore::instance();
    dngMatrixToFloat(multiply(xyzToProPhotoMatrix(), dngMatrixFrom(store.rgbToXyzMatrix(workingSpace))),
                     record.workingToProPhoto);
    dngMatrixToFloat(multiply(dngMatrixFrom(store.xyzToRgbMatrix(workingSpace)), proPhotoToXyzMatrix()),
                     record.proPhotoToWorking);
}

void DngCameraProfile::applyToRows(float* r, float* g, float* b, int width, int height, int rowStride,
                                   const DngProfileApplyState& state) const
{
    // A state that never passed through prepareApplyState (scale 0) changes nothing.
    if (!state.record || !(state.record->exposureScale > 0.f)) {
        return;
    }
    const DngProfileApplyRecord& as = *state.record;
    const float scale = as.exposureScale;

    // Exposure alone is a plain gain, which gives the same result in any linear RGB space, so the
    // trip through ProPhoto is skipped. Negative samples survive this path, whereas the one below
    // clips them.
    if (!as.useToneCurve && !as.applyLookTable) {
        if (scale == 1.f) {
            return;
        }
        for (int y = 0; y < height; ++y) {
            float* rows[3] = {r + y * rowStride, g + y * rowStride, b + y * rowStride};
            for (float* row : rows) {
                for (int x = 0; x < width; ++x) {
                    row[x] = finiteOrZero(row[x] * scale);
                }
            }
        }
        return;
    }

    const bool toProPhoto = !as.isProPhoto;
    const bool lookUp = as.applyLookTable;
    const bool tone = as.useToneCurve;
    for (int y = 0; y < height; ++y) {
        float* rr = r + y * rowStride;
        float* gg = g + y * rowStride;
        float* bb = b + y * rowStride;
        for (int x = 0; x < width; ++x) {
            float R = rr[x] * scale, G = gg[x] * scale, B = bb[x] * scale;
            if (toProPhoto) {
                ColorMath::rgbFromXyzF(R, G, B, R, G, B, as.workingToProPhoto);
            }
            // Removes negatives and NaN before the HSV step and the tone curve, but leaves values
            // above 65535 for the test below.
            R = clampTo(R, 0.f, INFINITY), G = clampTo(G, 0.f, INFINITY), B = clampTo(B, 0.f, INFINITY);
            if (lookUp) {
                float H, s, v;
                dngHsvFromRgb(clampTo(R, 0.f, 65535.5f), clampTo(G, 0.f, 65535.5f), clampTo(B, 0.f, 65535.5f), H,
                              s, v);
                lookupHueSatTable(lookInfo, lookTable.data(), H, s, v);
                float nr, ng, nb;
                // The table can push saturation or value past 1, so both are limited before
                // returning to RGB.
                dngRgbFromHsv(H, clampTo(s, 0.f, 1.f), clampTo(v, 0.f, 1.f), nr, ng, nb);
                // The lookup saw clipped inputs, so a pixel with all three channels above 65535
                // keeps its own values: (70000, 80000, 90000) stays as it is, while (70000, 60000,
                // 50000) takes the table's result.
                if (!(R > 65535.f && G > 65535.f && B > 65535.f)) {
                    R = nr, G = ng, B = nb;
                }
            }
            if (tone) {
                toneCurve.applyKeepingHue(R, G, B);
            }
            // Going back can produce negative components for colours outside the working space,
            // and these are stored unclipped.
            if (toProPhoto) {
                ColorMath::rgbFromXyzF(R, G, B, R, G, B, as.proPhotoToWorking);
            }
            rr[x] = finiteOrZero(R);
            gg[x] = finiteOrZero(G);
            bb[x] = finiteOrZero(B);
        }
    }
}

} // namespace kxengine
