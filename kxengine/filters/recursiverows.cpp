// Row passes of the recursive Gaussian. Rows are taken in bands: a group of
// rows is one vector (row k in lane k), and the recursions of a band's
// groups run side by side so that the loop-carried latency of one hides
// behind the others. A short last band repeats its last row, whose lanes
// then compute and store the same values. The 4-lane forms are the
// reference; the 8-lane forms run the same steps per lane.
// Lane types as template arguments drop their aligned attribute, which
// only restates their natural alignment; the wide helpers pass 32-byte
// vectors, always inlined into AVX2 code, so no call passes them.
#pragma GCC diagnostic ignored "-Wignored-attributes"
#pragma GCC diagnostic ignored "-Wpsabi"

#include <algorithm>
#include <cstddef>

#include "kxengine/filters/filterscratch.h"
#include "kxengine/filters/lanetranspose.h"
#include "kxengine/filters/recursivegaussiankernel.h"

namespace kxengine {
namespace recursive_detail {

namespace {

// G vectors of one band, with the lane-wise operations of the recursion.
template<typename V, int G>
struct Pack {
    V v[G];
};

template<typename V, int G>
KX_LANES_INLINE Pack<V, G> operator+(const Pack<V, G>& a, const Pack<V, G>& b)
{
    Pack<V, G> r;
    for (int g = 0; g < G; ++g) {
        r.v[g] = a.v[g] + b.v[g];
    }
    return r;
}
template<typename V, int G>
KX_LANES_INLINE Pack<V, G> operator-(const Pack<V, G>& a, const Pack<V, G>& b)
{
    Pack<V, G> r;
    for (int g = 0; g < G; ++g) {
        r.v[g] = a.v[g] - b.v[g];
    }
    return r;
}
template<typename V, int G>
KX_LANES_INLINE Pack<V, G> operator*(const Pack<V, G>& a, V k)
{
    Pack<V, G> r;
    for (int g = 0; g < G; ++g) {
        r.v[g] = a.v[g] * k;
    }
    return r;
}
template<typename V, int G>
KX_LANES_INLINE Pack<V, G> operator*(V k, const Pack<V, G>& a)
{
    Pack<V, G> r;
    for (int g = 0; g < G; ++g) {
        r.v[g] = k * a.v[g];
    }
    return r;
}

// A layout says how a band's samples become lane forms: kRows rows per
// band, kStep samples per transposed load, Lanes the form of one sample of
// every row. Single precision filters the deviation from the first sample
// (Offset), which keeps a flat line exact (float feedback at large sigma
// would amplify the rounding of the samples themselves); double precision
// needs no such help.

// Past two recursions in flight (one for doubles, which are two pairs per
// group already) the 4-lane pass is bound by throughput, and more rows per
// band only add scratch traffic.
struct SseFloat {
    static constexpr int kGroups = 2;
    static constexpr int kRows = 4 * kGroups;
    static constexpr int kStep = 4;
    static constexpr bool kOffset = true;
    using Lanes = Pack<vfloat, kGroups>;

    static KX_LANES_INLINE Lanes load(const float* const* rows, int x)
    {
        Lanes r;
        for (int g = 0; g < kGroups; ++g) {
            r.v[g] = lanes::loadColumn(rows + 4 * g, x);
        }
        return r;
    }
    static KX_LANES_INLINE void loadStep(const float* const* rows, int x, Lanes (&out)[kStep])
    {
        for (int g = 0; g < kGroups; ++g) {
            vfloat c[4];
            lanes::loadColumns4(rows + 4 * g, x, c);
            for (int k = 0; k < 4; ++k) {
                out[k].v[g] = c[k];
            }
        }
    }
    static KX_LANES_INLINE void store(float* const* rows, int x, const Lanes& v)
    {
        for (int g = 0; g < kGroups; ++g) {
            lanes::storeColumn(rows + 4 * g, x, v.v[g]);
        }
    }
    static KX_LANES_INLINE void storeStep(float* const* rows, int x, const Lanes* v)
    {
        for (int g = 0; g < kGroups; ++g) {
            lanes::storeColumns4(rows + 4 * g, x, v[0].v[g], v[1].v[g], v[2].v[g], v[3].v[g]);
        }
    }
};

// Four rows as two pairs of doubles.
struct SseDouble {
    static constexpr int kRows = 4;
    static constexpr int kStep = 4;
    static constexpr bool kOffset = false;
    using Lanes = Pack<vdouble2, 2>;

    static KX_LANES_INLINE Lanes widen(vfloat f) { return Lanes{{lowHalf(f), highHalf(f)}}; }
    static KX_LANES_INLINE vfloat narrowed(const Lanes& d) { return narrow(d.v[0], d.v[1]); }

    static KX_LANES_INLINE Lanes load(const float* const* rows, int x) { return widen(lanes::loadColumn(rows, x)); }
    static KX_LANES_INLINE void loadStep(const float* const* rows, int x, Lanes (&out)[kStep])
    {
        vfloat c[4];
        lanes::loadColumns4(rows, x, c);
        for (int k = 0; k < 4; ++k) {
            out[k] = widen(c[k]);
        }
    }
    static KX_LANES_INLINE void store(float* const* rows, int x, const Lanes& v)
    {
        lanes::storeColumn(rows, x, narrowed(v));
    }
    static KX_LANES_INLINE void storeStep(float* const* rows, int x, const Lanes* v)
    {
        lanes::storeColumns4(rows, x, narrowed(v[0]), narrowed(v[1]), narrowed(v[2]), narrowed(v[3]));
    }
};

#if KX_LANES_AVX2
// Eight-row groups of floats (two in flight measured best).
template<int G>
struct Avx2Float {
    static constexpr int kGroups = G;
    static constexpr int kRows = 8 * kGroups;
    static constexpr int kStep = 8;
    static constexpr bool kOffset = true;
    using Lanes = Pack<vfloat8, kGroups>;

    static KX_LANES_INLINE Lanes load(const float* const* rows, int x)
    {
        Lanes r;
        for (int g = 0; g < kGroups; ++g) {
            r.v[g] = lanes::loadColumn8(rows + 8 * g, x);
        }
        return r;
    }
    static KX_LANES_INLINE void loadStep(const float* const* rows, int x, Lanes (&out)[kStep])
    {
        for (int g = 0; g < kGroups; ++g) {
            vfloat8 c[8];
            lanes::loadColumns8(rows + 8 * g, x, c);
            for (int k = 0; k < 8; ++k) {
                out[k].v[g] = c[k];
            }
        }
    }
    static KX_LANES_INLINE void store(float* const* rows, int x, const Lanes& v)
    {
        for (int g = 0; g < kGroups; ++g) {
            lanes::storeColumn8(rows + 8 * g, x, v.v[g]);
        }
    }
    static KX_LANES_INLINE void storeStep(float* const* rows, int x, const Lanes* v)
    {
        for (int g = 0; g < kGroups; ++g) {
            vfloat8 c[8];
            for (int k = 0; k < 8; ++k) {
                c[k] = v[k].v[g];
            }
            lanes::storeColumns8(rows + 8 * g, x, c);
        }
    }
};

// Four-row groups as four doubles each (three in flight measured best).
template<int G>
struct Avx2Double {
    static constexpr int kGroups = G;
    static constexpr int kRows = 4 * kGroups;
    static constexpr int kStep = 4;
    static constexpr bool kOffset = false;
    using Lanes = Pack<vdouble4, kGroups>;

    // Exact widening; narrowing rounds each lane like the 2-lane form.
    static KX_LANES_INLINE vdouble4 widen(vfloat f) { return __builtin_convertvector(f, vdouble4); }
    static KX_LANES_INLINE vfloat narrowed(vdouble4 d) { return __builtin_convertvector(d, vfloat); }

    static KX_LANES_INLINE Lanes load(const float* const* rows, int x)
    {
        Lanes r;
        for (int g = 0; g < kGroups; ++g) {
            r.v[g] = widen(lanes::loadColumn(rows + 4 * g, x));
        }
        return r;
    }
    static KX_LANES_INLINE void loadStep(const float* const* rows, int x, Lanes (&out)[kStep])
    {
        for (int g = 0; g < kGroups; ++g) {
            vfloat c[4];
            lanes::loadColumns4(rows + 4 * g, x, c);
            for (int k = 0; k < 4; ++k) {
                out[k].v[g] = widen(c[k]);
            }
        }
    }
    static KX_LANES_INLINE void store(float* const* rows, int x, const Lanes& v)
    {
        for (int g = 0; g < kGroups; ++g) {
            lanes::storeColumn(rows + 4 * g, x, narrowed(v.v[g]));
        }
    }
    static KX_LANES_INLINE void storeStep(float* const* rows, int x, const Lanes* v)
    {
        for (int g = 0; g < kGroups; ++g) {
            lanes::storeColumns4(rows + 4 * g, x, narrowed(v[0].v[g]), narrowed(v[1].v[g]), narrowed(v[2].v[g]),
                                 narrowed(v[3].v[g]));
        }
    }
};

#endif // KX_LANES_AVX2

// Samples ahead of the causal loop that each row is prefetched.
constexpr int kPrefetchAhead = 128;

// One band; w holds width lane forms.
template<typename L, typename Taps>
KX_LANES_INLINE void band(const float* const* src, float* const* dst, int width, const Taps& t,
                          typename L::Lanes* w)
{
    using Lanes = typename L::Lanes;
    const Lanes first = L::load(src, 0);
    const Lanes zero{};
    const Lanes base = L::kOffset ? first : zero;
    Lanes h1 = L::kOffset ? zero : first;
    Lanes h2 = h1, h3 = h1;
    int x = 0;
    for (; x + L::kStep <= width; x += L::kStep) {
        // A band reads many rows at once, more streams than the hardware
        // prefetcher follows; without this the pass waits on memory.
        if (x + kPrefetchAhead < width) {
            for (int k = 0; k < L::kRows; ++k) {
                __builtin_prefetch(src[k] + x + kPrefetchAhead);
            }
        }
        Lanes c[L::kStep];
        L::loadStep(src, x, c);
        for (int k = 0; k < L::kStep; ++k) {
            const Lanes v = step(c[k] - base, h1, h2, h3, t);
            w[x + k] = v;
            h3 = h2;
            h2 = h1;
            h1 = v;
        }
    }
    for (; x < width; ++x) {
        const Lanes v = step(L::load(src, x) - base, h1, h2, h3, t);
        w[x] = v;
        h3 = h2;
        h2 = h1;
        h1 = v;
    }

    // Every source sample has been read: the rows may now be overwritten.
    const Lanes u = L::load(src, width - 1) - base;
    Lanes e0, e1, e2;
    edgeStates(u, h1, h2, h3, t, e0, e1, e2);
    w[width - 1] = e0 + base;
    h1 = e0;
    h2 = e1;
    h3 = e2;
    for (x = width - 2; x >= 0; --x) {
        const Lanes v = step(w[x], h1, h2, h3, t);
        w[x] = v + base;
        h3 = h2;
        h2 = h1;
        h1 = v;
    }

    x = 0;
    for (; x + L::kStep <= width; x += L::kStep) {
        L::storeStep(dst, x, w + x);
    }
    for (; x < width; ++x) {
        L::store(dst, x, w[x]);
    }
}

template<typename L, typename Taps>
KX_LANES_INLINE void bands(const float* const* src, float** dst, int width, int height, const Taps& t)
{
    using Lanes = typename L::Lanes;
    constexpr int rows = L::kRows;
    FilterScratch scratch(FilterScratch::bytesFor(static_cast<std::size_t>(width), sizeof(Lanes)));
    Lanes* w = scratch.as<Lanes>();
    for (int y = 0; y < height; y += rows) {
        const float* s[rows];
        float* d[rows];
        for (int k = 0; k < rows; ++k) {
            const int row = std::min(y + k, height - 1);
            s[k] = src[row];
            d[k] = dst[row];
        }
        band<L>(s, d, width, t, w);
    }
}

#if KX_LANES_AVX2
KX_AVX2 void rowsFloatAvx2(const float* const* src, float** dst, int width, int height, const FloatTaps& narrow)
{
    const WideTaps<vfloat8> t = widen<vfloat8>(narrow);
    bands<Avx2Float<2>>(src, dst, width, height, t);
}

KX_AVX2 void rowsDoubleAvx2(const float* const* src, float** dst, int width, int height, const DoubleTaps& narrow)
{
    const WideTaps<vdouble4> t = widen<vdouble4>(narrow);
    bands<Avx2Double<3>>(src, dst, width, height, t);
}

#endif

} // namespace

void rowsFloat(const float* const* src, float** dst, int width, int height, const FloatTaps& t, LaneWidth lanes)
{
#if KX_LANES_AVX2
    if (lanes == LaneWidth::Avx2 && avx2Available()) {
        rowsFloatAvx2(src, dst, width, height, t);
        return;
    }
#endif
    (void)lanes;
    bands<SseFloat>(src, dst, width, height, t);
}

void rowsDouble(const float* const* src, float** dst, int width, int height, const DoubleTaps& t, LaneWidth lanes)
{
#if KX_LANES_AVX2
    if (lanes == LaneWidth::Avx2 && avx2Available()) {
        rowsDoubleAvx2(src, dst, width, height, t);
        return;
    }
#endif
    (void)lanes;
    bands<SseDouble>(src, dst, width, height, t);
}

} // namespace recursive_detail
} // namespace kxengine
