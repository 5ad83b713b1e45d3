// Edit-buffer copies of the RGB stage's tiles; see rgbstageedit.h.
#include "kxengine/pipeline/rgbstageedit.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "kxengine/colour/colortableset.h"
#include "kxengine/colour/hslhsvconversions.h"
#include "kxengine/colour/labconversions.h"
#include "kxengine/colour/matrixconversions.h"
#include "kxengine/colour/skintoneprotection.h"
#include "kxengine/core/editsamplebuffer.h"
#include "kxengine/pipeline/rgbstagepixelops.h"

namespace kxengine {

namespace {

// Output and tile share one index with a row step of rgbStageTileSize, whatever the width. With a
// step of 112, row 2, column 5 is element 2 × 112 + 5 = 229. Elements beyond width or height are
// left unwritten.
template <typename PixelValue>
void fillPlane(float* out, const RgbStageTile& tile, int width, int height, PixelValue value)
{
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * rgbStageTileSize + x;
            out[i] = value(tile.r()[i], tile.g()[i], tile.b()[i]);
        }
    }
}

} // namespace

// The buffer decides between image and plane through its two fill pointers, and the copy methods
// test those pointers again, so each one writes only into planes that were allocated for its kind.
bool RgbStageEditCopies::select(EditSampleBuffer* buffer)
{
    editID = buffer ? buffer->getEditID() : 0;
    image = buffer ? buffer->imageToFill() : nullptr;
    plane = buffer ? buffer->planeToFill() : nullptr;
    if (!image && !plane) {
        return false;
    }
    // An image needs three planes and a single plane needs one. On failure both pointers are
    // cleared, which makes every copy method return at its guard.
    if (!copies.allocate(image ? 3 : 1)) {
        std::printf("ERROR: rgb stage >>> edit copies allocation failed!\n");
        image = nullptr;
        plane = nullptr;
        return false;
    }
    return true;
}

// The caller names the point of the chain it has reached through forId, and the copy happens only
// if the subscriber asked for that point. The image test also guarantees that planes 1 and 2
// exist.
void RgbStageEditCopies::copyEncodedRgb(int forId, const RgbStageTile& tile, int width, int height)
{
    if (editID != forId || !image || !active()) {
        return;
    }
    fillEditBufferTile(copies.plane(0), copies.plane(1), copies.plane(2), tile.r(), tile.g(), tile.b(), 0, height, 0,
                       width);
}

void RgbStageEditCopies::copyEncodedChannels(const RgbStageTile& tile, int width, int height)
{
    if ((editID < 12 || editID > 14) || !plane || !active()) {
        return;
    }
    const LUTf& encode = ColorMath::srgbEncodeClipTable;
    // IDs 12, 13 and 14 become 0, 1 and 2 for r, g and b, so ID 13 reads g.
    const int channel = editID - 12;
    fillPlane(copies.plane(0), tile, width, height, [&](float r, float g, float b) {
        const float c = channel == 0 ? r : (channel == 1 ? g : b);
        // Dividing by 65536 keeps the result just under 1: an encoded 65535 gives about 0.99998,
        // where fillEditBufferTile, dividing by 65535, gives exactly 1.
        return encode[c] / 65536.f;
    });
}

// The three IDs get the same hue plane; saturation and value are computed along the way and
// dropped.
void RgbStageEditCopies::copyHsvHue(const RgbStageTile& tile, int width, int height)
{
    if ((editID < 15 || editID > 17) || !plane || !active()) {
        return;
    }
    fillPlane(copies.plane(0), tile, width, height, [](float r, float g, float b) {
        float h, s, v;
        ColorMath::hsvFromRgb(r, g, b, h, s, v);
        return h;
    });
}

void RgbStageEditCopies::copyLabHue(const RgbStageTile& tile, int width, int height, const Matrix3x3& rgbToXyz)
{
    if (editID != 18 || !plane || !active()) {
        return;
    }
    fillPlane(copies.plane(0), tile, width, height, [&](float r, float g, float b) {
        float x, y, z, L, a, bb;
        ColorMath::xyzFromRgb(r, g, b, x, y, z, rgbToXyz);
        ColorMath::labFromXyz(x, y, z, L, a, bb);
        // The hue is the angle of the (a, b) point, so b goes first in atan2. The result lies in
        // -π..π and is then mapped to the axis of the hue curves.
        return static_cast<float>(ColorMath::labHueToUnitHue(std::atan2(bb, a)));
    });
}

// Runs after the copy methods have filled the planes. A tile's position in the buffer comes from
// rect, while the copies themselves start at element 0.
void RgbStageEditCopies::store(const RgbStageTileRect& rect) const
{
    if (!active()) {
        return;
    }
    const int bufferWidth = image ? image->getWidth() : plane->getWidth();
    const int bufferHeight = image ? image->getHeight() : plane->getHeight();
    // Tiles at the right and bottom edges are cut to the buffer: with a buffer 500 wide and x0 =
    // 448, a 112-wide tile stores 52 columns. A tile wholly outside gives zero or less, which the
    // row loop and the max below turn into no copying.
    const int width = std::min(rect.width, bufferWidth - rect.x0);
    const int height = std::min(rect.height, bufferHeight - rect.y0);
    for (int y = 0; y < height; ++y) {
        const std::size_t row = static_cast<std::size_t>(y) * rgbStageTileSize;
        if (image) {
            std::copy_n(copies.plane(0) + row, std::max(width, 0), image->r(rect.y0 + y) + rect.x0);
            std::copy_n(copies.plane(1) + row, std::max(width, 0), image->g(rect.y0 + y) + rect.x0);
            std::copy_n(copies.plane(2) + row, std::max(width, 0), image->b(rect.y0 + y) + rect.x0);
        } else {
            std::copy_n(copies.plane(0) + row, std::max(width, 0), plane->rows[rect.y0 + y] + rect.x0);
        }
    }
}

} // namespace kxengine
