// Fills the block pool, ahead of the first full-size render of a photo, with
// the blocks such a render takes (a float RGB picture and a Lab picture of
// its size), their pages faulted in. Run off the render's path (while the
// user looks at the thumbnails) it spares the first export the kernel's
// zeroing of fresh pages that every later one is spared by the pool.
//
// Only a photo of ordinary size is warmed: for a larger one the blocks would
// hold a gigabyte or more from the moment it opens, whether or not it is
// ever exported, to spare an export of many seconds a fraction of one.
#pragma once

#include <cstddef>
#include <optional>

namespace kxengine {

// The most the warm-up faults in (the two pictures of a 44 MP photo), and the
// share of the available memory it may take at most.
constexpr std::size_t largestWarmUpBytes = std::size_t(1) << 30;
constexpr std::size_t warmUpShareOfAvailable = 4;

// The bytes of the two pictures a render of width × height takes.
std::size_t renderBlockBytes(int width, int height);
// Whether a photo of width × height is warmed with availableBytes of memory
// at hand (empty: unknown, the fixed bound alone decides).
bool warmUpWorthwhile(int width, int height, std::optional<std::size_t> availableBytes);

// Does nothing while the block pool is off, or for a photo the warm-up does
// not take (warmUpWorthwhile with the memory available now); blocks the pool
// cannot keep under its limit are simply freed again.
void warmRenderBlocks(int width, int height);

} // namespace kxengine
