// The RGB stage's working tile: three float planes r, g, b of 112 × 112
// samples (row stride 112) in one 16-byte-aligned block, the planes
// rgbStagePlaneStride floats apart, so the three pointers share their address
// remainder modulo 16 as the 4-lane tile kernels require. Engine RGB values.
#pragma once

#include <algorithm>

#include "kxengine/core/alignedblock.h"
#include "kxengine/curves.h"

namespace kxengine {

constexpr int rgbStageTileSize = 112;
// One plane plus 64 floats of padding.
constexpr int rgbStagePlaneStride = rgbStageTileSize * rgbStageTileSize + 64;
static_assert(ToneCurve::tileRowStride == rgbStageTileSize, "tone curves step the tile's rows");
static_assert(rgbStagePlaneStride % 4 == 0, "planes keep the block's alignment");

// Columns x0 .. x0 + width - 1 and rows y0 .. y0 + height - 1 of the picture.
struct RgbStageTileRect {
    int x0;
    int y0;
    int width;
    int height;
};

inline RgbStageTileRect rgbStageTileAt(int x0, int y0, int pictureWidth, int pictureHeight)
{
    return {x0, y0, std::min(x0 + rgbStageTileSize, pictureWidth) - x0,
            std::min(y0 + rgbStageTileSize, pictureHeight) - y0};
}

// planeCount planes of one tile, cleared when allocated. Sample (x, y) of the
// tile is at y * rgbStageTileSize + x of each plane.
class RgbStageTile {
public:
    // False (and no planes) when the block cannot be had.
    bool allocate(int planeCount)
    {
        planes = 0;
        if (!block.resize(static_cast<std::size_t>(planeCount) * rgbStagePlaneStride, sizeof(float))) {
            return false;
        }
        std::fill_n(block.as<float>(), static_cast<std::size_t>(planeCount) * rgbStagePlaneStride, 0.f);
        planes = planeCount;
        return true;
    }
    void release()
    {
        block.resize(0);
        planes = 0;
    }
    int planeCount() const { return planes; }
    // Null for a plane the tile does not hold.
    float* plane(int index) const
    {
        return index < planes ? block.as<float>() + static_cast<std::size_t>(index) * rgbStagePlaneStride : nullptr;
    }
    float* r() const { return plane(0); }
    float* g() const { return plane(1); }
    float* b() const { return plane(2); }

private:
    AlignedBlock block{16};
    int planes = 0;
};

} // namespace kxengine
