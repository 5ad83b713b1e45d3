// Shared pieces of the tone-curve apply forms: the range clamp, the write
// rule and the row driver that runs a single-triple kernel on the unaligned
// head and tail and a 4-lane kernel on the 16-byte-aligned body.
// Internal to the tone-curve files.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kxengine/LUT.h"
#include "kxengine/core/assertion.h"
#include "kxengine/core/vfloat.h"

namespace kxengine {
namespace tonecurverows {

constexpr float kTop = 65535.f;

// min(max(x, 0), 65535) with NaN giving 0.
inline float clampToRange(float x)
{
    return x > 0.f ? (x < kTop ? x : kTop) : 0.f;
}

inline vfloat clampToRange(vfloat x)
{
    return vself(x > F2V(0.f), vminf(x, F2V(kTop)), F2V(0.f));
}

inline bool outOfRange(float x)
{
    return x < 0.f || x > kTop;
}

// A triple is kept as it was only when all three inputs lie outside 0..65535.
inline bool allOutOfRange(float r, float g, float b)
{
    return outOfRange(r) && outOfRange(g) && outOfRange(b);
}

inline vmask outOfRange(vfloat x)
{
    return (x < F2V(0.f)) | (x > F2V(kTop));
}

inline vmask allOutOfRange(vfloat r, vfloat g, vfloat b)
{
    return outOfRange(r) & outOfRange(g) & outOfRange(b);
}

// The preconditions of every batch form; the texts are the assertion texts.
inline void checkRowPreconditions(const LUTf& lutToneCurve, const float* r, const float* g, const float* b)
{
    using std::uintptr_t;
    KX_ASSERT(lutToneCurve);
    KX_ASSERT(lutToneCurve.getClip() & LUT_CLIP_BELOW);
    KX_ASSERT(lutToneCurve.getClip() & LUT_CLIP_ABOVE);
    KX_ASSERT(reinterpret_cast<uintptr_t>(r) % 16 == reinterpret_cast<uintptr_t>(g) % 16);
    KX_ASSERT(reinterpret_cast<uintptr_t>(g) % 16 == reinterpret_cast<uintptr_t>(b) % 16);
}

// single(float&, float&, float&) for the head and tail, lanes(vfloat&, vfloat&,
// vfloat&) for groups of four starting at a 16-byte boundary of r (and so of
// g and b, which share r's remainder).
template <typename Single, typename Lanes>
inline void forEachRowPixel(std::size_t start, std::size_t end, float* r, float* g, float* b, Single single,
                            Lanes lanes)
{
    std::size_t i = start;
    for (; i < end && reinterpret_cast<std::uintptr_t>(r + i) % 16 != 0; ++i) {
        single(r[i], g[i], b[i]);
    }
    for (; i + 4 <= end; i += 4) {
        vfloat vr = LVF(r + i);
        vfloat vg = LVF(g + i);
        vfloat vb = LVF(b + i);
        lanes(vr, vg, vb);
        STVF(r + i, vr);
        STVF(g + i, vg);
        STVF(b + i, vb);
    }
    for (; i < end; ++i) {
        single(r[i], g[i], b[i]);
    }
}

} // namespace tonecurverows
} // namespace kxengine
