/*
 * Allocates a plane as one contiguous block for FFTW and fills a table of row pointers into it, so
 * that image loops can address the same samples by row.
 */
#include "kxengine/core/fftwfloatplane.h"

#include <algorithm>

#include "kxengine/core/allocationfailure.h"
#include "kxengine/core/hugepageadvice.h"

namespace kxengine {

FftwFloatPlane::FftwFloatPlane(int width, int height) : width_(std::max(width, 1)), height_(std::max(height, 1))
{
    // Widened first, so w * h is not an int product.
    const std::size_t w = static_cast<std::size_t>(width_);
    const std::size_t h = static_cast<std::size_t>(height_);
    if (!block_.allocate(w * h)) {
        failAllocation("FFTW plane", width_, height_);
    }
    adviseHugePages(block_.data(), w * h * sizeof(float));
    rows_.resize(h);
    for (std::size_t y = 0; y < h; ++y) {
        rows_[y] = block_.data() + y * w;
    }
}

} // namespace kxengine
