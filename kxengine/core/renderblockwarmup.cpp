#include "kxengine/core/renderblockwarmup.h"

#include <cstddef>
#include <new>

#include "kxengine/core/availablememory.h"
#include "kxengine/core/blockpool.h"
#include "kxengine/core/hugepageadvice.h"
#include "kxengine/core/imagefloat.h"
#include "kxengine/core/labplanes.h"

namespace kxengine {

namespace {

// One write per 4 KiB page brings the page in; the contents do not matter.
void faultIn(void* block, std::size_t bytes)
{
    if (!block) {
        return;
    }
    adviseHugePages(block, bytes);
    volatile char* bytesOf = static_cast<char*>(block);
    for (std::size_t at = 0; at < bytes; at += 4096) {
        bytesOf[at] = 0;
    }
}

} // namespace

std::size_t renderBlockBytes(int width, int height)
{
    if (width <= 0 || height <= 0) {
        return 0;
    }
    return 2 * 3 * sizeof(float) * std::size_t(width) * std::size_t(height);
}

bool warmUpWorthwhile(int width, int height, std::optional<std::size_t> availableBytes)
{
    const std::size_t bytes = renderBlockBytes(width, height);
    if (bytes == 0 || bytes > largestWarmUpBytes) {
        return false;
    }
    return !availableBytes || bytes <= *availableBytes / warmUpShareOfAvailable;
}

void warmRenderBlocks(int width, int height)
{
    if (blockpool::limit() == 0 || !warmUpWorthwhile(width, height, availableMemoryBytes())) {
        return;
    }
    try {
        // The objects a render makes, so the blocks have the render's sizes.
        Imagefloat picture(width, height);
        faultIn(picture.data, 3 * picture.planeStride);
        LabPlanes lab(width, height);
        faultIn(lab.data, std::size_t(3) * sizeof(float) * std::size_t(width) * std::size_t(height));
    } catch (const std::bad_alloc&) {
        // No memory to spare now; the render will ask again.
    }
}

} // namespace kxengine
