/*
 * Provides a set of equally sized float planes, carved first from blocks the pool has kept and
 * then, for those still missing, allocated one by one. The plane list holds the pointers to use;
 * the block list holds what is owned and how it goes back. A new request releases the previous
 * planes first, even if it then fails.
 */
#include "kxengine/core/workingplanes.h"

#include <limits>
#include <new>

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
    // Dividing the limit keeps the check itself from overflowing.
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
        // A block of 2.5 planes gives 2; its tail stays unused.
        carve(block, blockBytes / planeBytes);
    }
    // The rest one plane at a time, as every plane of the engine is had.
    for (; missing > 0; --missing) {
        float* plane = new (std::nothrow) float[samples];
        if (!plane) {
            // Also returns the pool blocks already taken, so failure leaves no planes behind.
            release();
            return false;
        }
        adviseHugePages(plane, planeBytes);
        blocks.push_back({plane, planeBytes, false});
        planes.push_back(plane);
    }
    return true;
}

void WorkingPlanes::release()
{
    for (const Block& b : blocks) {
        if (b.kept) {
            blockpool::giveBack(b.block, b.bytes);
        } else {
            delete[] static_cast<float*>(b.block);
        }
    }
    blocks.clear();
    planes.clear();
}

} // namespace kxengine
