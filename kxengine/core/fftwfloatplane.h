// A float plane of width x height in one block from fftwf_malloc, rows at
// stride width: a plane that cached FFTW plans (fftwplans.h) may run on.
// Construction fails the allocation (allocationfailure.h) when the block
// cannot be had, so a failed allocation ends the render, not the program. Large planes are
// advised onto huge pages, and samples are not cleared: a plane costs no
// pass before its first write.
#pragma once

#include <cstddef>
#include <vector>

#include "kxengine/core/fftwplans.h"

namespace kxengine {

class FftwFloatPlane {
public:
    // Samples are not initialised. Sizes below 1 count as 1.
    FftwFloatPlane(int width, int height);
    FftwFloatPlane(const FftwFloatPlane&) = delete;
    FftwFloatPlane& operator=(const FftwFloatPlane&) = delete;

    int width() const { return width_; }
    int height() const { return height_; }
    float* data() const { return block_.data(); }
    float** rows() { return rows_.data(); }
    const float* const* rows() const { return rows_.data(); }
    float* operator[](int y) { return rows_[static_cast<std::size_t>(y)]; }
    const float* operator[](int y) const { return rows_[static_cast<std::size_t>(y)]; }

private:
    int width_;
    int height_;
    FftwFloatBuffer block_;
    std::vector<float*> rows_;
};

} // namespace kxengine
