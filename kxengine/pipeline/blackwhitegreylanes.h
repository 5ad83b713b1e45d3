// The luminance equalizer's grey (luminanceEqualizedGrey of blackwhitestep.h)
// over a tile in lane groups: 4 lanes, or 8 where AVX2 runs. Each lane has
// the pixel rule's bits. Engine RGB of the working space; tile planes have a
// row stride of `stride`. Internal to the black-and-white step.
#pragma once

#include <vector>

#include "kxengine/core/vfloat8.h"

namespace kxengine {

class FlatCurve;
struct BlackWhitePlan;

// Finds the polyline segment the equalizer's curve reads for a hue position
// without its binary search: a bucket of the position gives a start that a
// short walk corrects, which lands on the search's segment whenever the
// polyline's x never decreases. Empty (segments 0) when that does not hold;
// the curve itself is read then.
struct EqualizerLevelIndex {
    // Up to this many segments the lanes pick theirs by compares.
    static constexpr int fewSegments = 8;
    const double* x = nullptr;
    const double* y = nullptr;
    const double* slope = nullptr;
    int segments = 0;
    double first = 0.0;
    double bucketsPerUnit = 0.0;
    double lastBucket = 0.0;
    std::vector<int> bucketStart;
};

EqualizerLevelIndex equalizerLevelIndexFor(const FlatCurve* curve);

// The grey of algorithm 1 on every pixel of the tile, written to all three
// planes; the channel gammas are not applied.
void luminanceEqualizedGreyTile(const BlackWhitePlan& plan, float* r, float* g, float* b, int width, int height,
                                int stride, LaneWidth laneWidth);

} // namespace kxengine
