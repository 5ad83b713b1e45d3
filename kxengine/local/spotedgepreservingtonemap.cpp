// Edge-preserving tone mapping of a spot's area.
#include "kxengine/local/spotedgepreservingtonemap.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "kxengine/core/labplanes.h"
#include "kxengine/filters/edgepreservingdecomposition.h"
#include "kxengine/ops/imageops.h"
#include "kxengine/params/processingsettings.h"

namespace kxengine {

// Since 1 + 38.7889 = 39.7889, the factor is 1 at a compression of 1 (strength 0) and falls
// towards 0 with the compression. A strength of 0.5 gives a compression of 0.6065, a power of
// about 0.453 and a factor of about 0.97.
float edgePreservingChromaFactor(float compression)
{
    const float c = std::pow(compression, 1.5856f);
    return 39.7889f * c / (1.f + 38.7889f * c);
}

bool toneMapSpotEdgePreserving(const ImageOps& ops, int spotIndex, const LabPlanes& lab, LabPlanes& out,
                               int iterates, int skip)
{
    const std::vector<LocalAdjustmentSpot>& spots = ops.settings->localAdjustments.Spots;
    if (spotIndex < 0 || static_cast<std::size_t>(spotIndex) >= spots.size() || out.width != lab.width ||
        out.height != lab.height) {
        return false;
    }
    const LocalAdjustmentSpot& spot = spots[static_cast<std::size_t>(spotIndex)];
    const int w = lab.width;
    const int h = lab.height;
    const std::size_t n = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);

    const float strength = static_cast<float>(spot.ToneMappingStrength);
    const float gamma = static_cast<float>(spot.ToneMappingGamma);
    // A negative strength gives a compression above 1, and with it a chroma factor above 1, while
    // the detail boost stays at 0.
    const float compression = std::exp(-strength);
    const float detailBoost = std::max(strength, 0.f);
    const float edgeStopping =
        std::min(static_cast<float>(spot.ToneMappingEdgeStopping), ops.settings->localContrast.Enabled ? 3.f : 4.f);
    // The product is truncated: an edge stopping of 0.5 gives 7.5, so 7 iterations.
    const int count = iterates != 0 ? iterates : static_cast<int>(15.f * edgeStopping);
    const float solverScale = static_cast<float>(spot.ToneMappingScale) / static_cast<float>(std::max(skip, 1));

    // An empty picture must leave here, because the minimum and maximum below are read through
    // iterators that need at least one sample.
    if (n == 0) {
        return true;
    }
    float* L = out.L[0]; // the planes are blocks
    // When out shares lab's plane the lightness is already in place, and std::copy may not write
    // into its own source range.
    if (L != lab.L[0]) {
        std::copy(lab.L[0], lab.L[0] + n, L);
    }
    if (gamma != 0.f) {
        float minL = *std::min_element(L, L + n);
        float maxL = *std::max_element(L, L + n);
        // The minimum is held at 0 or below, so a picture without negative lightness is only
        // scaled: with a maximum of 20000 and a gamma of 0.8, 10000 becomes 0.4. A maximum of 0 is
        // replaced by 1 to keep the division defined.
        minL = std::min(minL, 0.f);
        maxL = maxL == 0.f ? 1.f : maxL;
        for (std::size_t i = 0; i < n; ++i) {
            L[i] = (L[i] - minL) / maxL * gamma;
        }
        EdgePreservingDecomposition decomposition(w, h);
        if (decomposition.isValid()) {
            decomposition.toneMapLuminance(L, solverScale, edgeStopping, compression, detailBoost, count,
                                           spot.ToneMappingReweighting);
        }
        // The exact inverse of the normalisation, with the same minL and maxL. It also runs when
        // the decomposition is not valid, which then gives the lightness back apart from rounding.
        for (std::size_t i = 0; i < n; ++i) {
            L[i] = L[i] * maxL / gamma + minL;
        }
    }
    const float s = edgePreservingChromaFactor(compression);
    // The saturation acts at 30 percent of its value: 50 raises the factor by 15 percent, from
    // 0.97 to about 1.12.
    float sat = s + 0.3f * s * static_cast<float>(spot.ToneMappingSaturation) / 100.f;
    sat = sat == 1.f ? 1.001f : sat;
    for (std::size_t i = 0; i < n; ++i) {
        out.a[0][i] = lab.a[0][i] * sat;
        out.b[0][i] = lab.b[0][i] * sat;
    }
    return true;
}

} // namespace kxengine
