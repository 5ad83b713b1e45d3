// Lane forms of fitLchIntoGamut (gamutfitting.h), 4 or 8 lanes, each lane
// with the scalar form's bits: the colour a pass tries, the tests that end
// the fit at once, and the whole fit of a queue of colours. Units as there:
// L* and plain chroma, hue as sine and cosine, RGB and XYZ 0..65535, a
// row-major XYZ-to-working-RGB double matrix.
#pragma once

#include <cstdint>

#include "kxengine/colour/colorconstants.h"
#include "kxengine/colour/gamutfitting.h"
#include "kxengine/core/vfloat8.h"

namespace kxengine {
namespace ColorMath {

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

// True when every lane of a compare result is set.
template <typename M>
KX_LANES_INLINE bool allLanesSet(const M& m)
{
    std::uint64_t words[sizeof(M) / sizeof(std::uint64_t)];
    __builtin_memcpy(words, &m, sizeof m);
    std::uint64_t all = ~std::uint64_t(0);
    for (std::uint64_t w : words) {
        all &= w;
    }
    return all == ~std::uint64_t(0);
}

// Bit k set when lane k of a compare result is set.
template <typename M>
KX_LANES_INLINE unsigned laneBits(const M& m)
{
    std::uint64_t words[sizeof(M) / sizeof(std::uint64_t)];
    __builtin_memcpy(words, &m, sizeof m);
    unsigned bits = 0;
    for (unsigned k = 0; k < sizeof(M) / sizeof(std::uint64_t); ++k) {
        bits |= static_cast<unsigned>((words[k] >> 31 & 1) | (words[k] >> 62 & 2)) << (2 * k);
    }
    return bits;
}

// The double-matrix product of matrixconversions.h, lane by lane.
template <typename V>
KX_LANES_INLINE void matrixProductLanes(const double m[3][3], const V& x, const V& y, const V& z, V& r, V& g, V& b)
{
    typedef lanes::HalfDoublesOf<V> D;
    D xl, xh, yl, yh, zl, zh;
    lanes::toDoubles(x, xl, xh);
    lanes::toDoubles(y, yl, yh);
    lanes::toDoubles(z, zl, zh);
    r = lanes::fromDoubles(m[0][0] * xl + m[0][1] * yl + m[0][2] * zl, m[0][0] * xh + m[0][1] * yh + m[0][2] * zh);
    g = lanes::fromDoubles(m[1][0] * xl + m[1][1] * yl + m[1][2] * zl, m[1][0] * xh + m[1][1] * yh + m[1][2] * zh);
    b = lanes::fromDoubles(m[2][0] * xl + m[2][1] * yl + m[2][2] * zl, m[2][0] * xh + m[2][1] * yh + m[2][2] * zh);
}

// inverseF of labconversions.h.
template <typename V>
KX_LANES_INLINE V inverseFLanes(const V& t)
{
    return lanes::select(t > inverseFBoundary, t * t * t, (116.f * t - 16.f) * inverseKappaF);
}

// The colour one pass of fitLchIntoGamut tries for (L, C).
template <typename V>
KX_LANES_INLINE void fitPassColourLanes(const V& L, const V& C, const V& sinH, const V& cosH,
                                        const double xyzToRgb[3][3], V& r, V& g, V& b)
{
    const V fy = oneOver116 * L + sixteenOver116;
    const V fx = C * cosH * oneOver500 + fy;
    const V fz = fy - C * sinH * oneOver200;
    const V x = inverseFLanes(fx) * 65535.f * d50WhiteX;
    const V z = inverseFLanes(fz) * 65535.f * d50WhiteZ;
    const lanes::MaskOf<V> curved = L > lightnessBoundary;
    V y = fy * fy * fy * 65535.f;
    // The linear branch divides; most groups have no lane on it.
    if (!allLanesSet(curved)) {
        y = lanes::select(curved, y, L * 65535.f / kappaF);
    }
    matrixProductLanes(xyzToRgb, x, y, z, r, g, b);
}

// Lanes whose arguments the fit's input checks leave as they are.
template <typename V>
KX_LANES_INLINE lanes::MaskOf<V> fitInputsPlainLanes(const V& L, const V& C, const V& sinH, const V& cosH)
{
    const float inf = __builtin_inff();
    return (lanes::absolute(sinH) < inf) & (lanes::absolute(cosH) < inf) & (L >= -kFitLightnessLimit) &
           (L <= kFitLightnessLimit) & (lanes::absolute(C) < inf);
}

// Lanes whose pass colour ends the fit: in range, or (allowAbove false)
// not with its largest channel alone above the top.
template <typename V>
KX_LANES_INLINE lanes::MaskOf<V> fitPassEndsLanes(const V& r, const V& g, const V& b, bool allowAbove)
{
    const lanes::MaskOf<V> notLow = (r >= 0.f) & (g >= 0.f) & (b >= 0.f);
    if (allowAbove) {
        return notLow;
    }
    const V largest = lanes::larger(r, lanes::larger(g, b));
    const V smallest = lanes::smaller(r, lanes::smaller(g, b));
    return notLow & ~((largest > 65535.f) & (smallest <= 65535.f));
}

#pragma GCC diagnostic pop

// fitLchIntoGamut on count colours (h, sinH, cosH, L, C as it takes them),
// writing only the fitted L and C. The colours share lane groups: a lane
// whose colour is done takes the next one, so no lane waits for a long fit.
// fittedL and fittedC may not overlap the inputs.
void fitLchIntoGamutQueue(const float* h, const float* sinH, const float* cosH, const float* L, const float* C,
                          int count, float* fittedL, float* fittedC, const double xyzToRgb[3][3], bool allowAbove,
                          float lStep, float chromaFactor, LaneWidth laneWidth);

} // namespace ColorMath
} // namespace kxengine
