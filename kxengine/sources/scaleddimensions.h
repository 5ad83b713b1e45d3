// The size of a region sampled every skip pixels, shared by the sources.
#pragma once

#include <algorithm>

#include "kxengine/core/previewregion.h"

namespace kxengine {

// ceil(region size / skip); a skip below 1 counts as 1 (one sample per pixel).
inline void scaledRegionDimensions(const PreviewRegion& region, int& width, int& height)
{
    const int skip = std::max(region.getSkip(), 1);
    const auto scaled = [skip](int size) { return size / skip + (size % skip > 0 ? 1 : 0); };
    width = scaled(region.getWidth());
    height = scaled(region.getHeight());
}

} // namespace kxengine
