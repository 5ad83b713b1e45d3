// What a full-size render (an export) adds to the memory of a process that
// has the photo open: estimated from the record's enabled stages, each with
// its cost per pixel as measured on full-size renders, so that an export
// that cannot fit is refused before it starts rather than failing (or
// taking the machine's memory) half-way.
#pragma once

#include <cstddef>

#include "kxengine/params/processingsettings.h"

namespace kxengine {

// One stage's part of a full-size render's peak, in bytes per pixel.
struct StageMemoryCost {
    const char* stage;
    // Whether the record runs the stage.
    bool (*runs)(const ProcessingSettings& record);
    // Gives to the stage's group of from (the bench measures each stage
    // alone this way, over the default record).
    void (*takeStage)(ProcessingSettings& to, const ProcessingSettings& from);
    double bytesPerPixel;
    // What it takes beyond that whatever the size (tables, a pyramid's top).
    std::size_t fixedBytes;
};

// Every render takes its two pictures (the float working picture and its
// Lab planes, renderBlockBytes) and a little of its own; the stages of the
// application's records below add their working memory to that, one stage
// at a time. renderOwnBytes: that little, whatever the size.
extern const std::size_t renderOwnBytes;
extern const StageMemoryCost stageMemoryCosts[];
extern const std::size_t stageMemoryCostCount;

// The bytes the full-size render of record on a width × height photo adds at
// its peak to what the process holds now, pooledBytes of it already in the
// render block pool (those are not taken again): the pictures the pool does
// not hold, the render's own part and the largest cost of the stages it runs
// (bytesPerPixel for each pixel, and fixedBytes).
std::size_t exportMemoryNeed(const ProcessingSettings& record, int width, int height, std::size_t pooledBytes);

} // namespace kxengine
