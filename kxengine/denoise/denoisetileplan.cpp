// Tile plan of the noise reduction: tile counts, sizes and steps in pixels
// for one picture, neighbouring tiles overlapping by the given overlap.
#include "kxengine/denoise/denoisetileplan.h"

#include <cmath>

#include "kxengine/ops/imageops.h"

namespace kxengine {

namespace {

void planOneDirection(int tileSize, int overlap, int extent, int& tiles, int& size, int& step)
{
    // Tile size at or below the overlap would divide by zero or go backwards:
    // one tile of the whole extent is the only plan that still covers it.
    if (extent < tileSize || tileSize <= overlap) {
        tiles = 1;
        size = extent;
        step = extent;
        return;
    }
    const float n = std::ceil(static_cast<float>(extent) / static_cast<float>(tileSize - overlap));
    const float s = std::ceil(static_cast<float>(extent) / n);
    // Rounded up to an even width.
    size = (static_cast<int>(s + static_cast<float>(overlap)) + 1) & ~1;
    step = size - overlap;
    tiles = static_cast<int>(n);
}

} // namespace

void denoiseTileSize(int choice, int& size, int& overlap)
{
    if (choice == 1) {
        size = 768;
        overlap = 96;
    } else {
        size = 1024;
        overlap = 128;
    }
}

void ImageOps::planDenoiseTiles(int tileSize, int overlap, int mode, int width, int height, int& tilesAcross,
                                int& tilesDown, int& tileWidth, int& tileHeight, int& stepAcross, int& stepDown)
{
    if (mode == 0) {
        tilesAcross = 1;
        tilesDown = 1;
        tileWidth = width;
        tileHeight = height;
        stepAcross = width;
        stepDown = height;
    } else if (mode == 2) {
        planOneDirection(tileSize, overlap, width, tilesAcross, tileWidth, stepAcross);
        planOneDirection(tileSize, overlap, height, tilesDown, tileHeight, stepDown);
    }
}

} // namespace kxengine
