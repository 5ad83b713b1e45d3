// Table lookups of the RGB stage's tile kernels, one scalar and one 4-lane
// form with the same results: the scalar form is the table's own interpolating
// lookup, and the 4-lane form repeats its last-segment and clip-above rule, so
// a kernel gives the same values whichever path a pixel takes. Internal to
// the RGB stage.
#pragma once

#include <cstddef>

#include "kxengine/LUT.h"
#include "kxengine/core/vfloat.h"
#include "kxengine/curves/tonecurverows.h"

namespace kxengine {
namespace rgbstage {

using tonecurverows::kTop;
using tonecurverows::clampToRange;

inline bool inRange(float x)
{
    return x >= 0.f && x <= kTop;
}

inline vmask inRange(vfloat x)
{
    return (x >= F2V(0.f)) & (x <= F2V(kTop));
}

inline bool allLanes(vmask m)
{
    return (m[0] & m[1] & m[2] & m[3]) != 0;
}

// T(x) for x in 0 .. the table's last index (callers clamp first).
inline float lookupInTable(const LUTf& table, float x)
{
    return table[x];
}

// The same four at a time. The lane lookup interpolates the last segment;
// the scalar one reads the last entry there when the table clips above.
inline vfloat lookupInTable(const LUTf& table, vfloat x)
{
    const vfloat v = table[x];
    if (table.getClip() & LUT_CLIP_ABOVE) {
        return vself(x > F2V(table.maxIndexF), F2V(table.data[table.getUpperBound()]), v);
    }
    return v;
}

// Runs lanes(vr, vg, vb) on groups of four and single(r, g, b) on the rest
// of each row; lanes answers false to hand its group to single instead.
template <typename Single, typename Lanes>
inline void forEachTilePixel(float* r, float* g, float* b, int width, int height, int stride, Single single,
                             Lanes lanes)
{
    for (int y = 0; y < height; ++y) {
        const std::size_t row = static_cast<std::size_t>(y) * stride;
        float* rr = r + row;
        float* gg = g + row;
        float* bb = b + row;
        int x = 0;
        for (; x + 4 <= width; x += 4) {
            vfloat vr = LVFU(rr + x);
            vfloat vg = LVFU(gg + x);
            vfloat vb = LVFU(bb + x);
            if (lanes(vr, vg, vb)) {
                STVFU(rr + x, vr);
                STVFU(gg + x, vg);
                STVFU(bb + x, vb);
            } else {
                for (int k = x; k < x + 4; ++k) {
                    single(rr[k], gg[k], bb[k]);
                }
            }
        }
        for (; x < width; ++x) {
            single(rr[x], gg[x], bb[x]);
        }
    }
}

// single(r, g, b) on every pixel of a planar picture (an Imagefloat).
template <typename Picture, typename Single>
inline void forEachPicturePixel(Picture& picture, Single single)
{
    const int width = picture.getWidth();
    for (int y = 0; y < picture.getHeight(); ++y) {
        float* r = picture.r(y);
        float* g = picture.g(y);
        float* b = picture.b(y);
        for (int x = 0; x < width; ++x) {
            single(r[x], g[x], b[x]);
        }
    }
}

} // namespace rgbstage
} // namespace kxengine
