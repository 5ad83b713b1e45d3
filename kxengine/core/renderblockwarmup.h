// Fills the block pool, ahead of the first full-size render of a photo, with
// the blocks such a render takes (a float RGB picture and a Lab picture of
// its size), their pages faulted in. Run off the render's path (while the
// user looks at the thumbnails) it spares the first export the kernel's
// zeroing of fresh pages that every later one is spared by the pool.
#pragma once

namespace kxengine {

// Does nothing while the block pool is off; blocks the pool cannot keep
// under its limit are simply freed again.
void warmRenderBlocks(int width, int height);

} // namespace kxengine
