// LCh rows; see lchconversions.h.
#include "kxengine/colour/lchconversions.h"

#include "kxengine/core/vfloat.h"

#if defined(__SSE__)
#include <immintrin.h>
#endif

namespace kxengine {
namespace ColorMath {

namespace {

// Correctly rounded per lane, as the scalar square root.
inline vfloat squareRoot(vfloat v)
{
#if defined(__SSE__)
    return reinterpret_cast<vfloat>(_mm_sqrt_ps(reinterpret_cast<__m128>(v)));
#else
    return vfloat{std::sqrt(v[0]), std::sqrt(v[1]), std::sqrt(v[2]), std::sqrt(v[3])};
#endif
}

} // namespace

void chromaHueRowFromAbRow(const float* a, const float* b, float* C, float* h, int count)
{
    const vfloat scale = F2V(labScale);
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        const vfloat av = LVFU(a + i);
        const vfloat bv = LVFU(b + i);
        STVFU(C + i, squareRoot(av * av + bv * bv) / scale);
        STVFU(h + i, fastAtan2f(bv, av));
    }
    for (; i < count; ++i) {
        chromaHueFromAb(a[i], b[i], C[i], h[i]);
    }
}

} // namespace ColorMath
} // namespace kxengine
