// Logarithms of the three planes, four samples at a time with a scalar tail
// that gives the same values.
#include "kxengine/geometry/logarithmiccopy.h"

#include <algorithm>

#include "kxengine/core/allocationfailure.h"
#include "kxengine/core/fastmath.h"
#include "kxengine/core/imagefloat.h"
#include "kxengine/core/vfloat.h"

namespace kxengine {

namespace {

// Works through a picture plane by plane and row by row, with logarithmicSource choosing whether
// the result replaces the source or goes into a new copy. logarithmicCopy covers only the area
// both pictures share.
inline float logarithmOf(float v)
{
    if (v > 1.f) {
        return fastLogf(v);
    }
    // Only NaN differs from itself, so it passes through; 1, 0 and negative samples give 0.
    return v != v ? v : 0.f;
}

void logarithmRow(const float* in, float* out, int width)
{
    int x = 0;
    const vfloat one = F2V(1.f);
    const vfloat zero = F2V(0.f);
    for (; x + 4 <= width; x += 4) {
        const vfloat v = LVFU(in + x);
        const vfloat low = vself(v != v, v, zero);
        STVFU(out + x, vself(v > one, fastLogf(v), low));
    }
    // For width 10 the vector loop covers 0 to 7 and this one 8 and 9.
    for (; x < width; ++x) {
        out[x] = logarithmOf(in[x]);
    }
}

} // namespace

void logarithmicCopy(const Imagefloat* source, Imagefloat* destination)
{
    const int width = std::min(source->getWidth(), destination->getWidth());
    const int height = std::min(source->getHeight(), destination->getHeight());
    for (int y = 0; y < height; ++y) {
        logarithmRow(source->r(y), destination->r(y), width);
        logarithmRow(source->g(y), destination->g(y), width);
        logarithmRow(source->b(y), destination->b(y), width);
    }
}

const Imagefloat* logarithmicSource(Imagefloat* source, bool sourceMayBeOverwritten,
                                    std::unique_ptr<Imagefloat>& copy)
{
    if (sourceMayBeOverwritten) {
        // In place works because each sample is read before its own position is written.
        logarithmicCopy(source, source);
        return source;
    }
    copy = std::make_unique<Imagefloat>(source->getWidth(), source->getHeight());
    checkAllocated(*copy, source->getWidth(), source->getHeight(), "logarithmic copy");
    logarithmicCopy(source, copy.get());
    // The copy is owned by the caller's pointer, which must outlive the use of this result.
    return copy.get();
}

} // namespace kxengine
