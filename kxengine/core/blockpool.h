// A small per-size pool of the render's large picture blocks, kept between
// renders so that a full-size render reuses the pages of the last one rather
// than having the kernel zero hundreds of megabytes of fresh ones. Off until
// the application gives it a limit; only blocks of at least
// smallestPooledBlock bytes are kept. Blocks are std::malloc blocks (16-byte
// aligned), returned with their old contents: callers treat them as
// uninitialised, as they do fresh ones. Thread-safe.
#pragma once

#include <cstddef>

namespace kxengine {
namespace blockpool {

constexpr std::size_t smallestPooledBlock = std::size_t(16) << 20;

// A block of exactly bytes: a kept one of that size when there is one, else
// a fresh std::malloc block; null when the allocator fails.
void* obtain(std::size_t bytes);
// For a picture that may sit in a larger block: the smallest kept block of
// at least bytes (blockBytes tells its size, which giveBack needs), else a
// fresh std::malloc block of exactly bytes; null when the allocator fails.
void* obtainAtLeast(std::size_t bytes, std::size_t& blockBytes);
// For a step's working memory: the smallest kept block of at least bytes
// (blockBytes tells its size), or null when none is kept; never allocates.
// What the pool holds idle between pictures thus serves the step, which
// allocates the rest itself and frees it again.
void* obtainKept(std::size_t bytes, std::size_t& blockBytes);
// Hands back a block of bytes from obtain (or std::malloc); it is kept when
// the pool is on, the block large enough and the limit allows, and freed
// otherwise. To make room, blocks of other sizes kept longest are freed
// first; the same size never pushes out its own. Null is ignored.
void giveBack(void* block, std::size_t bytes);

// The most bytes ever kept. 0 turns the pool off and frees what it keeps; a
// lower limit frees the oldest blocks until the rest fits.
void setLimit(std::size_t bytes);
std::size_t limit();
// Frees every kept block; the limit stays.
void releaseAll();

// The limit that keeps the blocks of `pictures` float RGB pictures of
// width × height (either orientation) in the engine's planar layout.
std::size_t limitForPictures(int width, int height, int pictures);

struct Statistics {
    std::size_t keptBytes = 0;
    std::size_t keptBlocks = 0;
    // Since the process started: blocks obtain handed out again, and fresh
    // ones it had to allocate at a poolable size.
    std::size_t reused = 0;
    std::size_t fresh = 0;
};
Statistics statistics();

} // namespace blockpool
} // namespace kxengine
