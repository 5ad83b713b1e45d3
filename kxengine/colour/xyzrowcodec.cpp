// The D50 XYZ row codec of the image classes' scanlines: interleaved XYZ
// triples to linear sRGB planes, unscaled. It needs the colour matrices, so it
// lives with the colour conversions rather than with the other row codecs.
#include "kxengine/colour/matrixconversions.h"
#include "kxengine/core/rowcodecs.h"

namespace kxengine {
namespace rowcodecs {

void interleavedXyzToPlanarSrgb(const void* src, float* r, float* g, float* b, int width)
{
    for (int x = 0; x < width; ++x) {
        ColorMath::srgbFromXyzD50(load<float>(src, 3 * x), load<float>(src, 3 * x + 1), load<float>(src, 3 * x + 2),
                                  r[x], g[x], b[x]);
    }
}

} // namespace rowcodecs
} // namespace kxengine
