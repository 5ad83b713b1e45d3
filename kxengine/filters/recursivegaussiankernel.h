// The recursive Gaussian's shared pieces: coefficients in the lane forms of
// the passes, the recursion step and the right-edge states, and the row and
// column passes. Internal to the filters; planes as in gaussianblur.h.
#pragma once

#include "kxengine/core/vfloat.h"
#include "kxengine/filters/gaussianpaths.h"
#include "kxengine/filters/lanetranspose.h"

namespace kxengine {
namespace recursive_detail {

using kxengine::vdouble2;
using kxengine::vdouble4;

// Every lane width gives the same bits: each lane runs the same operations
// in the same order, and the wide forms are built without FMA so nothing is
// contracted.
using kxengine::avx2Available;
using kxengine::bestLaneWidth;
using kxengine::LaneWidth;

struct Coefficients {
    double B, a1, a2, a3;
    double M[3][3]; // scaled for the anticausal gain B
};

Coefficients coefficientsFor(double sigma);

struct FloatTaps {
    vfloat B, a1, a2, a3;
    vfloat M[3][3];
};

struct DoubleTaps {
    vdouble2 B, a1, a2, a3;
    vdouble2 M[3][3];
};

FloatTaps floatTaps(const Coefficients& c);
DoubleTaps doubleTaps(const Coefficients& c);

// The taps splatted to a wider lane form, from lane 0 of the 4-lane form.
template<typename V>
struct WideTaps {
    V B, a1, a2, a3;
    V M[3][3];
};

template<typename V, typename N>
KX_LANES_INLINE V splatLane0(N narrow)
{
    V v;
    for (unsigned i = 0; i < sizeof v / sizeof v[0]; ++i) {
        v[i] = narrow[0];
    }
    return v;
}

template<typename V, typename NarrowTaps>
KX_LANES_INLINE WideTaps<V> widen(const NarrowTaps& n)
{
    WideTaps<V> w;
    w.B = splatLane0<V>(n.B);
    w.a1 = splatLane0<V>(n.a1);
    w.a2 = splatLane0<V>(n.a2);
    w.a3 = splatLane0<V>(n.a3);
    for (int r = 0; r < 3; ++r) {
        for (int k = 0; k < 3; ++k) {
            w.M[r][k] = splatLane0<V>(n.M[r][k]);
        }
    }
    return w;
}

// One recursion step, the newest state last so that the loop-carried chain
// is one multiply and one add. The same expression serves both passes and
// every lane layout, so all layouts round alike.
template<typename V, typename Taps>
KX_LANES_INLINE V step(V x, V h1, V h2, V h3, const Taps& t)
{
    return ((x * t.B + h3 * t.a3) + h2 * t.a2) + h1 * t.a1;
}

// Anticausal states at N - 1, N and N + 1 from the last three causal values
// (h1 newest) and the last input sample u: the Triggs-Sdika continuation of
// the line by its last sample.
template<typename V, typename Taps>
KX_LANES_INLINE void edgeStates(V u, V h1, V h2, V h3, const Taps& t, V& e0, V& e1, V& e2)
{
    const V d1 = h1 - u;
    const V d2 = h2 - u;
    const V d3 = h3 - u;
    e0 = ((t.M[0][0] * d1 + t.M[0][1] * d2) + t.M[0][2] * d3) + u;
    e1 = ((t.M[1][0] * d1 + t.M[1][1] * d2) + t.M[1][2] * d3) + u;
    e2 = ((t.M[2][0] * d1 + t.M[2][1] * d2) + t.M[2][2] * d3) + u;
}

inline vdouble2 lowHalf(vfloat v) { return vdouble2{v[0], v[1]}; }
inline vdouble2 highHalf(vfloat v) { return vdouble2{v[2], v[3]}; }
inline vfloat narrow(vdouble2 lo, vdouble2 hi)
{
    return vfloat{static_cast<float>(lo[0]), static_cast<float>(lo[1]), static_cast<float>(hi[0]),
                  static_cast<float>(hi[1])};
}

// The passes; none checks its arguments (the entry points do). src may
// equal dst in all of them. Asking for Avx2 where the processor lacks it
// runs Sse.
void rowsFloat(const float* const* src, float** dst, int width, int height, const FloatTaps& t,
               LaneWidth lanes = bestLaneWidth());
void rowsDouble(const float* const* src, float** dst, int width, int height, const DoubleTaps& t,
                LaneWidth lanes = bestLaneWidth());
void columnsFloat(const float* const* src, float** dst, const float* const* q, int width, int height,
                  const FloatTaps& t, gaussian_detail::ColumnOutput output, LaneWidth lanes = bestLaneWidth());
void columnsDouble(const float* const* src, float** dst, int width, int height, const DoubleTaps& t,
                   LaneWidth lanes = bestLaneWidth());

} // namespace recursive_detail
} // namespace kxengine
