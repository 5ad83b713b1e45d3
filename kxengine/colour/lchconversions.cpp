// LCh rows; see lchconversions.h.
#include "kxengine/colour/lchconversions.h"

#include "kxengine/core/vfloat.h"

namespace kxengine {
namespace ColorMath {

void chromaHueRowFromAbRow(const float* a, const float* b, float* C, float* h, int count)
{
    const vfloat scale = F2V(labScale);
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        // Both loads precede the stores, since C and h may overwrite a and b.
        const vfloat av = LVFU(a + i);
        const vfloat bv = LVFU(b + i);
        STVFU(C + i, vsqrtf(av * av + bv * bv) / scale);
        STVFU(h + i, fastAtan2f(bv, av));
    }
    for (; i < count; ++i) {
        // Takes the last count % 4 pixels; a[i] and b[i] pass by value, so in-place rows work here
        // too.
        chromaHueFromAb(a[i], b[i], C[i], h[i]);
    }
}

} // namespace ColorMath
} // namespace kxengine
