// Separable Lanczos-3 resampling of three float planes (Lab or RGB) by a
// given scale: vertical pass into one intermediate row per plane, then the
// horizontal pass from it. Values are not clamped; sums in single precision.
#include <algorithm>
#include <cmath>
#include <vector>

#include "kxengine/core/imagefloat.h"
#include "kxengine/core/labplanes.h"
#include "kxengine/geometry/lanczoskernel.h"
#include "kxengine/ops/imageops.h"

namespace kxengine {

namespace {

struct PlaneSet {
    float* const* rows[3];
    int width;
    int height;
};

void resamplePlanes(const PlaneSet& source, const PlaneSet& destination, float scale)
{
    const int outWidth = destination.width;
    const int outHeight = destination.height;
    if (outWidth <= 0 || outHeight <= 0) {
        return;
    }
    if (!(scale > 0.f) || !std::isfinite(scale) || source.width <= 0 || source.height <= 0) {
        // No scale to map positions by: every window is empty.
        for (int c = 0; c < 3; ++c) {
            for (int y = 0; y < outHeight; ++y) {
                std::fill(destination.rows[c][y], destination.rows[c][y] + outWidth, 0.f);
            }
        }
        return;
    }

    const lanczos::Footprint foot = lanczos::footprint(scale);
    const int capacity = foot.taps + 1;
    const float inverseScale = 1.f / scale;

    // Horizontal windows once per call, reused by every output row.
    std::vector<float> columnWeights(static_cast<std::size_t>(capacity) * outWidth);
    std::vector<int> columnStart(outWidth);
    std::vector<int> columnCount(outWidth);
    for (int x = 0; x < outWidth; ++x) {
        columnCount[x] = lanczos::window(x, inverseScale, foot.kernelScale, source.width, capacity, columnStart[x],
                                         &columnWeights[static_cast<std::size_t>(x) * capacity]);
    }

    std::vector<float> rowWeights(capacity);
    std::vector<float> intermediate(static_cast<std::size_t>(source.width) * 3);
    const int sw = source.width;

    for (int y = 0; y < outHeight; ++y) {
        int rowStart = 0;
        const int rowCount =
            lanczos::window(y, inverseScale, foot.kernelScale, source.height, capacity, rowStart, rowWeights.data());
        for (int c = 0; c < 3; ++c) {
            float* __restrict tmp = &intermediate[static_cast<std::size_t>(c) * sw];
            // Row by row in increasing order, so each column sums exactly as a
            // column-by-column loop would; the inner loop vectorises.
            std::fill(tmp, tmp + sw, 0.f);
            for (int k = 0; k < rowCount; ++k) {
                const float w = rowWeights[k];
                const float* __restrict src = source.rows[c][rowStart + k];
                for (int x = 0; x < sw; ++x) {
                    tmp[x] += w * src[x];
                }
            }
            float* out = destination.rows[c][y];
            for (int x = 0; x < outWidth; ++x) {
                const float* w = &columnWeights[static_cast<std::size_t>(x) * capacity];
                const float* in = tmp + columnStart[x];
                float sum = 0.f;
                for (int k = 0; k < columnCount[x]; ++k) {
                    sum += w[k] * in[k];
                }
                out[x] = sum;
            }
        }
    }
}

} // namespace

void ImageOps::lanczosResampleLab(const LabPlanes* source, LabPlanes* destination, float scale) const
{
    const PlaneSet in{{source->L, source->a, source->b}, source->width, source->height};
    const PlaneSet out{{destination->L, destination->a, destination->b}, destination->width, destination->height};
    resamplePlanes(in, out, scale);
}

void ImageOps::lanczosResample(const Imagefloat* source, Imagefloat* destination, float scale) const
{
    const PlaneSet in{{source->r.ptrs, source->g.ptrs, source->b.ptrs}, source->getWidth(), source->getHeight()};
    const PlaneSet out{{destination->r.ptrs, destination->g.ptrs, destination->b.ptrs}, destination->getWidth(),
                       destination->getHeight()};
    resamplePlanes(in, out, scale);
}

} // namespace kxengine
