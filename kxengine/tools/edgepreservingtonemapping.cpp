// Values and plane mapping shared by the edge-preserving tone mappings.
#include "kxengine/tools/edgepreservingtonemapping.h"

#include <algorithm>
#include <cmath>

#include "kxengine/core/allocationfailure.h"
#include "kxengine/filters/edgepreservingdecomposition.h"

namespace kxengine {

EdgePreservingToneMapValues edgePreservingToneMapValues(double strength, double gamma, double edgeStopping,
                                                        double scale, int reweightings, bool localContrastOn,
                                                        int iterates, double skip)
{
    EdgePreservingToneMapValues v;
    v.compression = static_cast<float>(std::exp(-strength));
    v.detailBoost = static_cast<float>(std::max(0.0, strength));
    // The cap also shortens the default solve below: a slider value of 4 with local contrast on
    // becomes 3, so 45 iterates instead of 60.
    v.edgeStopping = static_cast<float>(std::min(edgeStopping, localContrastOn ? 3.0 : 4.0));
    v.iterates = iterates != 0 ? iterates : static_cast<int>(15.f * v.edgeStopping);
    v.reweightings = reweightings;
    // Written so that a skip that is not a number fails the comparison and divides by 1.
    v.solverScale = static_cast<float>(scale / (skip >= 1.0 ? skip : 1.0));
    v.gamma = static_cast<float>(gamma);
    const float c = std::pow(v.compression, 1.5856f);
    // Strength 0 gives c = 1 and a factor of exactly 39.7889 / 39.7889 = 1; strength 0.5 gives c
    // of about 0.453 and a factor of about 0.97.
    v.desaturation = 39.7889f * c / (1.f + 38.7889f * c);
    v.usable = v.gamma > 0.f && std::isfinite(v.gamma) &&
               EdgePreservingDecomposition::acceptsToneMapValues(v.compression, v.detailBoost);
    return v;
}

EdgePreservingReach edgePreservingReachAt(double renderScale, int fullSizeIterates)
{
    EdgePreservingReach reach;
    // The negated comparison also catches a scale that is not a number.
    if (!(renderScale > 1.0) || !std::isfinite(renderScale)) {
        return reach;
    }
    reach.skip = renderScale * std::sqrt(renderScale);
    // At least 1, because edgePreservingToneMapValues takes 0 as a request for its own default
    // count. A scale of 4 with 21 full-size iterates gives 5 iterates and a skip of 8.
    reach.iterates = std::max(1, static_cast<int>(std::lround(fullSizeIterates / renderScale)));
    return reach;
}

PlaneToneMapper::PlaneToneMapper(int width, int height, const EdgePreservingToneMapValues& values)
    : width(width), height(height), values(values)
{
    // An empty plane leaves decomposition null, which input answers with null and map with false.
    if (width <= 0 || height <= 0) {
        return;
    }
    decomposition = std::make_unique<EdgePreservingDecomposition>(width, height);
    // Reserves with the same solver scale, iterates and reweightings that map passes later.
    if (!decomposition->reserveToneMapPlanes(values.solverScale, values.iterates, values.reweightings)) {
        failAllocation("edge-preserving decomposition", width, height);
    }
}

// Defined here, where EdgePreservingDecomposition is a complete type, as the unique_ptr needs to
// delete it.
PlaneToneMapper::~PlaneToneMapper() = default;

float* PlaneToneMapper::input() { return decomposition ? decomposition->reservedInput() : nullptr; }

bool PlaneToneMapper::map(float* output)
{
    if (!decomposition) {
        return false;
    }
    const ToneMapResult result =
        decomposition->toneMapLuminance(decomposition->reservedInput(), output, values.solverScale,
                                        values.edgeStopping, values.compression, values.detailBoost,
                                        values.iterates, values.reweightings);
    // Frees the planes before the caller goes on, so a pointer from input is dead from here and a
    // second map returns false.
    decomposition.reset();
    // Stored before any throw below, since callers ask restored while handling the exception.
    inputRestored = result.restored;
    switch (result.outcome) {
    case ToneMapOutcome::Mapped:
        return true;
    case ToneMapOutcome::NoPivot:
        return false;
    case ToneMapOutcome::OutOfMemory:
    case ToneMapOutcome::Refused:
        // The values were checked and the planes had: a narrow plane's matrix
        // or solver memory.
        break;
    }
    failAllocation("edge-preserving decomposition", width, height);
}

} // namespace kxengine
