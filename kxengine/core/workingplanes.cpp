#include "kxengine/core/workingplanes.h"

#include <cstdlib>
#include <limits>

#include "kxengine/core/blockpool.h"
#include "kxengine/core/hugepageadvice.h"

namespace kxengine {

bool WorkingPlanes::obtain(int count, std::size_t samples)
{
    release();
    if (count <= 0) {
        return true;
    }
    if (samples == 0) {
        planes.assign(static_cast<std::size_t>(count), nullptr);
        return true;
    }
    if (samples > std::numeric_limits<std::size_t>::max() / sizeof(float) / static_cast<std::size_t>(count)) {
        return false;
    }
    const std::size_t planeBytes = samples * sizeof(float);
    std::size_t missing = static_cast<std::size_t>(count);
    const auto carve = [&](void* block, std::size_t planesInBlock) {
        for (std::size_t k = 0; k < planesInBlock && missing > 0; ++k, --missing) {
            planes.push_back(static_cast<float*>(block) + k * samples);
        }
    };
    while (missing > 0) {
        std::size_t blockBytes = 0;
        void* block = blockpool::obtainKept(planeBytes, blockBytes);
        if (!block) {
            break;
        }
        blocks.push_back({block, blockBytes, true});
        carve(block, blockBytes / planeBytes);
    }
    if (missing > 0) {
        const std::size_t bytes = missing * planeBytes;
        void* block = std::malloc(bytes);
        if (!block) {
            release();
            return false;
        }
        adviseHugePages(block, bytes);
        blocks.push_back({block, bytes, false});
        carve(block, missing);
    }
    return true;
}

void WorkingPlanes::release()
{
    for (const Block& b : blocks) {
        if (b.kept) {
            blockpool::giveBack(b.block, b.bytes);
        } else {
            std::free(b.block);
        }
    }
    blocks.clear();
    planes.clear();
}

} // namespace kxengine
