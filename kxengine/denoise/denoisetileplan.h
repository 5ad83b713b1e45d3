// The tile size of the noise reduction's tiled passes and of its automatic
// estimate, in pixels; the plan itself is ImageOps::planDenoiseTiles.
#pragma once

namespace kxengine {

// Choice 1: 768 with an overlap of 96; any other choice 1024 with 128 (a
// tile no larger than its overlap would plan nothing).
void denoiseTileSize(int choice, int& size, int& overlap);

} // namespace kxengine
