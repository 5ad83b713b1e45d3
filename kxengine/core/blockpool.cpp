#include "kxengine/core/blockpool.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <vector>

namespace kxengine {
namespace blockpool {

namespace {

struct Kept {
    void* block;
    std::size_t bytes;
    std::uint64_t age;  // order of return; lower is older
};

struct Pool {
    std::mutex lock;
    std::size_t limit = 0;
    std::size_t keptBytes = 0;
    std::uint64_t returns = 0;
    std::vector<Kept> kept;
    Statistics counts;
};

Pool& pool()
{
    static Pool* const instance = new Pool;  // lives as long as any thread may hand a block back
    return *instance;
}

// Removes entries (oldest first) that pick approves until the kept bytes
// fit within target; the removed blocks go to freed, to be freed unlocked.
template <typename Pick>
void trimLocked(Pool& p, std::size_t target, Pick pick, std::vector<void*>& freed)
{
    while (p.keptBytes > target) {
        auto oldest = p.kept.end();
        for (auto it = p.kept.begin(); it != p.kept.end(); ++it) {
            if (pick(*it) && (oldest == p.kept.end() || it->age < oldest->age)) {
                oldest = it;
            }
        }
        if (oldest == p.kept.end()) {
            return;
        }
        p.keptBytes -= oldest->bytes;
        freed.push_back(oldest->block);
        p.kept.erase(oldest);
    }
}

void freeAll(const std::vector<void*>& blocks)
{
    for (void* block : blocks) {
        std::free(block);
    }
}

// Bytes of one float row padded to 16, as the planar storage lays it out.
std::size_t paddedRow(std::size_t width) { return (width * sizeof(float) + 15) & ~std::size_t(15); }

// The youngest kept block that fits (exactly bytes, or at least bytes and
// the smallest such), taken out of the pool; null when none (counted as a
// fresh allocation when the caller then allocates one at a poolable size).
void* takeKept(std::size_t bytes, bool exact, std::size_t& blockBytes, bool countMiss = true)
{
    Pool& p = pool();
    std::lock_guard<std::mutex> guard(p.lock);
    if (p.limit == 0) {
        return nullptr;
    }
    auto found = p.kept.end();
    for (auto it = p.kept.begin(); it != p.kept.end(); ++it) {
        const bool fits = exact ? it->bytes == bytes : it->bytes >= bytes;
        if (!fits) {
            continue;
        }
        // Among fitting blocks the smallest; of one size the youngest, whose
        // pages are the likeliest resident.
        if (found == p.kept.end() || it->bytes < found->bytes ||
            (it->bytes == found->bytes && it->age > found->age)) {
            found = it;
        }
    }
    if (found == p.kept.end()) {
        if (countMiss) {
            ++p.counts.fresh;
        }
        return nullptr;
    }
    void* block = found->block;
    blockBytes = found->bytes;
    p.keptBytes -= found->bytes;
    p.kept.erase(found);
    ++p.counts.reused;
    return block;
}

} // namespace

void* obtain(std::size_t bytes)
{
    if (bytes >= smallestPooledBlock) {
        std::size_t kept = 0;
        if (void* block = takeKept(bytes, true, kept)) {
            return block;
        }
    }
    return std::malloc(bytes);
}

void* obtainAtLeast(std::size_t bytes, std::size_t& blockBytes)
{
    if (bytes >= smallestPooledBlock) {
        if (void* block = takeKept(bytes, false, blockBytes)) {
            return block;
        }
    }
    blockBytes = bytes;
    return std::malloc(bytes);
}

void* obtainKept(std::size_t bytes, std::size_t& blockBytes)
{
    return bytes >= smallestPooledBlock ? takeKept(bytes, false, blockBytes, false) : nullptr;
}

void giveBack(void* block, std::size_t bytes)
{
    if (!block) {
        return;
    }
    if (bytes >= smallestPooledBlock) {
        Pool& p = pool();
        std::vector<void*> freed;
        bool keep = false;
        {
            std::lock_guard<std::mutex> guard(p.lock);
            if (p.limit >= bytes) {
                trimLocked(p, p.limit - bytes, [bytes](const Kept& k) { return k.bytes != bytes; }, freed);
                keep = p.keptBytes + bytes <= p.limit;
                if (keep) {
                    p.kept.push_back({block, bytes, ++p.returns});
                    p.keptBytes += bytes;
                }
            }
        }
        freeAll(freed);
        if (keep) {
            return;
        }
    }
    std::free(block);
}

void setLimit(std::size_t bytes)
{
    Pool& p = pool();
    std::vector<void*> freed;
    {
        std::lock_guard<std::mutex> guard(p.lock);
        p.limit = bytes;
        trimLocked(p, bytes, [](const Kept&) { return true; }, freed);
    }
    freeAll(freed);
}

std::size_t limit()
{
    Pool& p = pool();
    std::lock_guard<std::mutex> guard(p.lock);
    return p.limit;
}

void releaseAll()
{
    Pool& p = pool();
    std::vector<void*> freed;
    {
        std::lock_guard<std::mutex> guard(p.lock);
        trimLocked(p, 0, [](const Kept&) { return true; }, freed);
    }
    freeAll(freed);
}

std::size_t limitForPictures(int width, int height, int pictures)
{
    if (width <= 0 || height <= 0 || pictures <= 0) {
        return 0;
    }
    const std::size_t w = std::size_t(width);
    const std::size_t h = std::size_t(height);
    const std::size_t most = std::numeric_limits<std::size_t>::max();
    // Every factor below is at most 2^33, so each step is checked once.
    if (paddedRow(w) > most / h || paddedRow(h) > most / w) {
        return most;
    }
    // The larger of the two orientations, with the block's alignment slack.
    const std::size_t plane = std::max(paddedRow(w) * h, paddedRow(h) * w);
    if (plane > (most - 64) / 3) {
        return most;
    }
    const std::size_t one = plane * 3 + 64;
    return one > most / std::size_t(pictures) ? most : one * std::size_t(pictures);
}

Statistics statistics()
{
    Pool& p = pool();
    std::lock_guard<std::mutex> guard(p.lock);
    Statistics s = p.counts;
    s.keptBytes = p.keptBytes;
    s.keptBlocks = p.kept.size();
    return s;
}

} // namespace blockpool
} // namespace kxengine
