// Conversion from one RGB matrix/shaper profile to another over planar float
// rows, samples 0 … 65535 in and out (unbounded): each input curve through a
// table, then one 3 × 3 matrix input → XYZ (D50) → output. It gives what Little
// CMS's float transform (relative colorimetric, no optimisation) gives, within
// 1e-5 of the range, without evaluating the curves for every sample.
#pragma once

#include <lcms2.h>

#include <vector>

#include "kxengine/core/vfloat8.h"

namespace kxengine {

class MatrixShaperConversion {
public:
    // Not usable unless Little CMS would convert the pair through colorants
    // and curves alone: both profiles RGB with an XYZ connection, colorant
    // and curve tags and no lookup-table tags, an invertible output matrix,
    // output curves that are plain gamma 1 (all the working spaces have
    // them), and input curves a table can follow to within 1e-6.
    MatrixShaperConversion(cmsHPROFILE input, cmsHPROFILE output);

    bool usable() const { return ready; }

    // Converts n pixels of the three rows in place; nothing when not usable.
    // Samples outside 0 … 65535, NaN and infinities take Little CMS's own
    // curve evaluation, so they extend (or break) exactly as there.
    // Lanes of 4 or 8 samples give the values of convertPixel exactly.
    void convertRow(float* r, float* g, float* b, int n, LaneWidth lanes = bestLaneWidth()) const;
    // One pixel by the plain form: apply per channel, then the matrix.
    void convertPixel(float& r, float& g, float& b) const;

    // One channel's curve from a sample (0 … 65535) to linear 0 … 1.
    struct InputCurve {
        const cmsToneCurve* curve = nullptr;
        // A parametric curve is followed by linear interpolation between
        // `intervals` + 1 nodes, stored as (value, slope to the next node)
        // pairs; a curve Little CMS keeps as 16-bit samples is read at the
        // sample Little CMS itself rounds to, one entry per 16-bit code.
        bool interpolated = true;
        int intervals = 0;
        float scale = 0.f;
        std::vector<float> table;

        float apply(float v) const;
    };

private:
    // Length of the stretches convertRow linearises at a time.
    static constexpr int stretch = 256;

    // wide: 8 lanes (the caller checked the processor).
    void linearise(const InputCurve& curve, const float* in, float* out, int n, bool wide) const;

    bool ready = false;
    // Index of each channel's curve in curves (equal curves share one table).
    int curveOf[3] = {0, 0, 0};
    std::vector<InputCurve> curves;
    // Input RGB → output RGB, × 65535 so it also restores the sample scale.
    float matrix[3][3] = {};
};

} // namespace kxengine
