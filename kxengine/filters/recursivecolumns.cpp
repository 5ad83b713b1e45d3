// Column passes of the recursive Gaussian: blocks of 32 adjacent columns
// (two cache lines of each row), filtered down and back up with their
// recursion state in registers. The causal values wait in a scratch of
// block width x height, so a block is read whole before any of it is
// written and src may equal dst. A short last block is padded and stores
// only its own columns. The 4-lane forms are the reference; the 8-lane
// forms run the same steps per column.
// Lane types as template arguments drop their aligned attribute, which
// only restates their natural alignment; the wide helpers pass 32-byte
// vectors, always inlined into AVX2 code, so no call passes them.
#pragma GCC diagnostic ignored "-Wignored-attributes"
#pragma GCC diagnostic ignored "-Wpsabi"

#include <cstddef>
#include <cstring>

#include "kxengine/filters/filterscratch.h"
#include "kxengine/filters/lanetranspose.h"
#include "kxengine/filters/recursivegaussiankernel.h"

namespace kxengine {
namespace recursive_detail {

namespace {

// Wider blocks read longer runs of each row but spill their state; 32 was
// the fastest on 24 MP planes for both precisions.
constexpr int kBlock = 32;

// The lane count follows from the vector's size: a 16-byte vfloat gives 4 and a 32-byte vfloat8
// gives 8.
template<typename V>
constexpr int lanesOf()
{
    return static_cast<int>(sizeof(V) / sizeof(float));
}

// The unnamed pointer is a tag: overloads cannot differ by return type alone, so its type picks
// the vector width. Callers pass null and it is not read.
KX_LANES_INLINE vfloat loadLanes(const float* p, vfloat*) { return LVFU(p); }
KX_LANES_INLINE void storeLanes(float* p, vfloat v) { STVFU(p, v); }
#if KX_LANES_AVX2
KX_LANES_INLINE vfloat8 loadLanes(const float* p, vfloat8*) { return lanes::load8(p); }
KX_LANES_INLINE void storeLanes(float* p, vfloat8 v) { lanes::store8(p, v); }
#endif

// A full block loads straight from the row. A short one first copies its cols floats into a zeroed
// array, because a direct load would run past the end of the row. With cols = 5, lanes 5 to 31
// hold 0 and are filtered along with the rest.
template<bool Full, typename V, int Vectors>
KX_LANES_INLINE void loadBlock(const float* row, int cols, V (&v)[Vectors])
{
    constexpr int n = lanesOf<V>();
    if (Full) {
        for (int k = 0; k < Vectors; ++k) {
            v[k] = loadLanes(row + n * k, static_cast<V*>(nullptr));
        }
    } else {
        float t[n * Vectors] = {};
        std::memcpy(t, row, sizeof(float) * static_cast<std::size_t>(cols));
        for (int k = 0; k < Vectors; ++k) {
            v[k] = loadLanes(t + n * k, static_cast<V*>(nullptr));
        }
    }
}

// The counterpart of loadBlock: a short block goes through an array so that the padded lanes never
// reach memory beyond the row's last column.
template<bool Full, typename V, int Vectors>
KX_LANES_INLINE void storeBlock(float* row, int cols, const V (&v)[Vectors])
{
    constexpr int n = lanesOf<V>();
    if (Full) {
        for (int k = 0; k < Vectors; ++k) {
            storeLanes(row + n * k, v[k]);
        }
    } else {
        float t[n * Vectors];
        for (int k = 0; k < Vectors; ++k) {
            storeLanes(t + n * k, v[k]);
        }
        std::memcpy(row, t, sizeof(float) * static_cast<std::size_t>(cols));
    }
}

// Divides only where g is positive and keeps q elsewhere, then clamps to zero from below. So q =
// 6, g = 2 gives 3; q = 5, g = 0 gives 5; q = -4, g = 2 gives 0.
KX_LANES_INLINE vfloat guardedQuotient(vfloat q, vfloat g)
{
    const vfloat zero = F2V(0.f);
    const vfloat r = vself(g > zero, q / g, q);
    return vself(r > zero, r, zero); // NaN fails the test and becomes 0
}
#if KX_LANES_AVX2
KX_LANES_INLINE vfloat8 guardedQuotient(vfloat8 q, vfloat8 g)
{
    // The vector conditionals select lane by lane with the same comparisons as the 4-lane form, so
    // a NaN quotient becomes 0 here too.
    const vfloat8 zero{};
    const vfloat8 r = g > zero ? q / g : q;
    return r > zero ? r : zero;
}
#endif

// Finishes one row from its blurred values g, which it overwrites; callers must therefore keep
// their recursion state elsewhere. Multiply scales what d already holds. Divide takes q as the
// numerator and the blurred value as the denominator. Plain stores g unchanged and reads neither.
template<bool Full, gaussian_detail::ColumnOutput Output, typename V, int Vectors>
KX_LANES_INLINE void emitRow(float* d, const float* q, int cols, V (&g)[Vectors])
{
    using gaussian_detail::ColumnOutput;
    if (Output == ColumnOutput::Multiply) {
        V old[Vectors];
        loadBlock<Full>(d, cols, old);
        for (int k = 0; k < Vectors; ++k) {
            g[k] = old[k] * g[k];
        }
    } else if (Output == ColumnOutput::Divide) {
        V num[Vectors];
        loadBlock<Full>(q, cols, num);
        for (int k = 0; k < Vectors; ++k) {
            g[k] = guardedQuotient(num[k], g[k]);
        }
    }
    storeBlock<Full>(d, cols, g);
}

// Filters one block. The downward pass leaves a causal value per row in w, and the upward pass
// consumes them from the last row to the first, emitting each row as it goes. w must hold height *
// kVectors vectors.
template<bool Full, gaussian_detail::ColumnOutput Output, typename V, typename Taps>
KX_LANES_INLINE void columnsFloatBlock(const float* const* src, float** dst, const float* const* q, int x0, int cols,
                                       int height, const Taps& t, V* w)
{
    constexpr int kVectors = kBlock / lanesOf<V>();
    // Deviations from the first row, as in the row pass.
    V first[kVectors];
    loadBlock<Full>(src[0] + x0, cols, first);
    V h1[kVectors], h2[kVectors], h3[kVectors];
    for (int k = 0; k < kVectors; ++k) {
        // Zero is the steady state of a deviation from the first row. A column of constant 7 gives
        // deviations of 0 throughout, both passes stay at 0, and adding first back returns exactly
        // 7.
        h1[k] = h2[k] = h3[k] = V{};
    }
    for (int y = 0; y < height; ++y) {
        V c[kVectors];
        loadBlock<Full>(src[y] + x0, cols, c);
        // Each row owns kVectors consecutive vectors: 8 in the 4-lane form, 4 in the 8-lane form,
        // 128 bytes either way.
        V* wy = w + static_cast<std::size_t>(y) * kVectors;
        for (int k = 0; k < kVectors; ++k) {
            const V v = step(c[k] - first[k], h1[k], h2[k], h3[k], t);
            wy[k] = v;
            // The oldest state is replaced first; assigning h1 earlier would copy the new value
            // into all three.
            h3[k] = h2[k];
            h2[k] = h1[k];
            h1[k] = v;
        }
    }

    V u[kVectors];
    // The last input row has to be read before the emitRow below, which overwrites it when src
    // equals dst.
    loadBlock<Full>(src[height - 1] + x0, cols, u);
    V g[kVectors];
    for (int k = 0; k < kVectors; ++k) {
        V e0, e1, e2;
        edgeStates(u[k] - first[k], h1[k], h2[k], h3[k], t, e0, e1, e2);
        g[k] = e0 + first[k];
        // The edge states stand for rows height - 1, height and height + 1. Going upwards the
        // nearest row is the newest, so they become h1, h2 and h3 in that order.
        h1[k] = e0;
        h2[k] = e1;
        h3[k] = e2;
    }
    // A null q stays null instead of being offset by x0; only Divide reads it.
    emitRow<Full, Output>(dst[height - 1] + x0, q ? q[height - 1] + x0 : nullptr, cols, g);
    // The last row is already done, so this starts one above it. With height 1 the loop does not
    // run and the edge state alone is the result.
    for (int y = height - 2; y >= 0; --y) {
        const V* wy = w + static_cast<std::size_t>(y) * kVectors;
        for (int k = 0; k < kVectors; ++k) {
            const V v = step(wy[k], h1[k], h2[k], h3[k], t);
            // The offset is added to the output only. The state and w stay deviations, so first
            // must not enter h1.
            g[k] = v + first[k];
            h3[k] = h2[k];
            h2[k] = h1[k];
            h1[k] = v;
        }
        emitRow<Full, Output>(dst[y] + x0, q ? q[y] + x0 : nullptr, cols, g);
    }
}

template<gaussian_detail::ColumnOutput Output, typename V, typename Taps>
KX_LANES_INLINE void columnsFloatOf(const float* const* src, float** dst, const float* const* q, int width,
                                    int height, const Taps& t)
{
    constexpr int kVectors = kBlock / lanesOf<V>();
    // One scratch serves every block in turn, since each block rewrites w on its way down before
    // reading it on its way up.
    FilterScratch scratch(FilterScratch::bytesFor(static_cast<std::size_t>(height) * kVectors, sizeof(V)));
    V* w = scratch.as<V>();
    int x = 0;
    // With width 70, full blocks start at columns 0 and 32, and the remaining 6 columns from 64
    // take the padded form.
    for (; x + kBlock <= width; x += kBlock) {
        columnsFloatBlock<true, Output>(src, dst, q, x, kBlock, height, t, w);
    }
    if (x < width) {
        columnsFloatBlock<false, Output>(src, dst, q, x, width - x, height, t, w);
    }
}

// Double precision: the same blocks, reading floats, keeping the state and
// the causal values in double and storing floats. D is the double form of
// a block row: 2-lane pairs, or 4-lane vectors.
constexpr int kBlockD = 32;
// The divisor is 4 for both double forms, because floats are loaded and stored as 4-lane vectors
// and only the state is wider.
constexpr int kBlockDVectors = kBlockD / 4; // float vectors per row of a block

struct SseDoubles {
    using D = vdouble2;
    static constexpr int kCount = kBlockD / 2;

    template<bool Full>
    static KX_LANES_INLINE void load(const float* row, int cols, D (&d)[kCount])
    {
        vfloat v[kBlockDVectors];
        loadBlock<Full>(row, cols, v);
        for (int k = 0; k < kBlockDVectors; ++k) {
            // Each float vector splits into two pairs, keeping column order. Column 6 is lane 2 of
            // v[1], so it lands in lane 0 of d[3]; store joins the pairs the same way.
            d[2 * k] = lowHalf(v[k]);
            d[2 * k + 1] = highHalf(v[k]);
        }
    }
    template<bool Full>
    static KX_LANES_INLINE void store(float* row, int cols, const D (&d)[kCount])
    {
        vfloat v[kBlockDVectors];
        for (int k = 0; k < kBlockDVectors; ++k) {
            v[k] = narrow(d[2 * k], d[2 * k + 1]);
        }
        storeBlock<Full>(row, cols, v);
    }
};

#if KX_LANES_AVX2
// Widening is exact; narrowing rounds each lane like the 2-lane form.
struct Avx2Doubles {
    using D = vdouble4;
    // One vector of four doubles matches one float vector, so 8 cover the block where the 2-lane
    // form needs 16.
    static constexpr int kCount = kBlockD / 4;

    template<bool Full>
    static KX_LANES_INLINE void load(const float* row, int cols, D (&d)[kCount])
    {
        vfloat v[kBlockDVectors];
        loadBlock<Full>(row, cols, v);
        for (int k = 0; k < kBlockDVectors; ++k) {
            d[k] = __builtin_convertvector(v[k], vdouble4);
        }
    }
    template<bool Full>
    static KX_LANES_INLINE void store(float* row, int cols, const D (&d)[kCount])
    {
        vfloat v[kBlockDVectors];
        for (int k = 0; k < kBlockDVectors; ++k) {
            v[k] = __builtin_convertvector(d[k], vfloat);
        }
        storeBlock<Full>(row, cols, v);
    }
};
#endif

// The same two passes as columnsFloatBlock, but on the samples themselves without an offset, and
// with plain output only.
template<bool Full, typename L, typename Taps>
KX_LANES_INLINE void columnsDoubleBlock(const float* const* src, float** dst, int x0, int cols, int height,
                                        const Taps& t, typename L::D* w)
{
    using D = typename L::D;
    constexpr int n = L::kCount;
    D h1[n], h2[n], h3[n];
    L::template load<Full>(src[0] + x0, cols, h1);
    for (int k = 0; k < n; ++k) {
        // All three states start at the first row's value. B, a1, a2 and a3 sum to 1, so a
        // constant input c gives c * (B + a1 + a2 + a3) = c and the top edge starts settled.
        h2[k] = h3[k] = h1[k];
    }
    for (int y = 0; y < height; ++y) {
        D c[n];
        L::template load<Full>(src[y] + x0, cols, c);
        D* wy = w + static_cast<std::size_t>(y) * n;
        for (int k = 0; k < n; ++k) {
            const D v = step(c[k], h1[k], h2[k], h3[k], t);
            wy[k] = v;
            h3[k] = h2[k];
            h2[k] = h1[k];
            h1[k] = v;
        }
    }

    D u[n];
    // As in the float form, this read must precede the first store for src to be allowed to equal
    // dst.
    L::template load<Full>(src[height - 1] + x0, cols, u);
    D g[n];
    for (int k = 0; k < n; ++k) {
        D e0, e1, e2;
        edgeStates(u[k], h1[k], h2[k], h3[k], t, e0, e1, e2);
        g[k] = e0;
        h1[k] = e0;
        h2[k] = e1;
        h3[k] = e2;
    }
    L::template store<Full>(dst[height - 1] + x0, cols, g);
    for (int y = height - 2; y >= 0; --y) {
        const D* wy = w + static_cast<std::size_t>(y) * n;
        for (int k = 0; k < n; ++k) {
            const D v = step(wy[k], h1[k], h2[k], h3[k], t);
            // Only the stored copy is rounded to float; h1 carries the full double into the next
            // row.
            g[k] = v;
            h3[k] = h2[k];
            h2[k] = h1[k];
            h1[k] = v;
        }
        L::template store<Full>(dst[y] + x0, cols, g);
    }
}

template<typename L, typename Taps>
KX_LANES_INLINE void columnsDoubleOf(const float* const* src, float** dst, int width, int height, const Taps& t)
{
    using D = typename L::D;
    // A row of causal values takes 32 doubles, 256 bytes in either lane form, twice the float
    // scratch.
    FilterScratch scratch(FilterScratch::bytesFor(static_cast<std::size_t>(height) * L::kCount, sizeof(D)));
    D* w = scratch.as<D>();
    int x = 0;
    for (; x + kBlockD <= width; x += kBlockD) {
        columnsDoubleBlock<true, L>(src, dst, x, kBlockD, height, t, w);
    }
    if (x < width) {
        columnsDoubleBlock<false, L>(src, dst, x, width - x, height, t, w);
    }
}

// Turns the run-time output mode into a template argument once per call, so the row loops carry no
// test of it. q is forwarded for Divide alone.
template<typename V, typename Taps>
KX_LANES_INLINE void columnsFloatAny(const float* const* src, float** dst, const float* const* q, int width,
                                     int height, const Taps& t, gaussian_detail::ColumnOutput output)
{
    using gaussian_detail::ColumnOutput;
    switch (output) {
    case ColumnOutput::Plain:
        columnsFloatOf<ColumnOutput::Plain, V>(src, dst, nullptr, width, height, t);
        break;
    case ColumnOutput::Multiply:
        columnsFloatOf<ColumnOutput::Multiply, V>(src, dst, nullptr, width, height, t);
        break;
    case ColumnOutput::Divide:
        columnsFloatOf<ColumnOutput::Divide, V>(src, dst, q, width, height, t);
        break;
    }
}

#if KX_LANES_AVX2
KX_AVX2 void columnsFloatAvx2(const float* const* src, float** dst, const float* const* q, int width, int height,
                              const FloatTaps& narrow, gaussian_detail::ColumnOutput output)
{
    // The taps arrive in their 4-lane form and are widened once here, before the block loops use
    // them.
    const WideTaps<vfloat8> t = widen<vfloat8>(narrow);
    columnsFloatAny<vfloat8>(src, dst, q, width, height, t, output);
}

KX_AVX2 void columnsDoubleAvx2(const float* const* src, float** dst, int width, int height, const DoubleTaps& narrow)
{
    const WideTaps<vdouble4> t = widen<vdouble4>(narrow);
    columnsDoubleOf<Avx2Doubles>(src, dst, width, height, t);
}
#endif

} // namespace

// Avx2 is used only when it is both requested and available; otherwise the 2-lane doubles run and
// give the same bits.
void columnsDouble(const float* const* src, float** dst, int width, int height, const DoubleTaps& t,
                   LaneWidth lanes)
{
#if KX_LANES_AVX2
    if (lanes == LaneWidth::Avx2 && avx2Available()) {
        columnsDoubleAvx2(src, dst, width, height, t);
        return;
    }
#endif
    (void)lanes;
    columnsDoubleOf<SseDoubles>(src, dst, width, height, t);
}

// Width and height must be at least 1, since a block reads rows 0 and height - 1 unconditionally,
// and Divide needs a non-null q.
void columnsFloat(const float* const* src, float** dst, const float* const* q, int width, int height,
                  const FloatTaps& t, gaussian_detail::ColumnOutput output, LaneWidth lanes)
{
#if KX_LANES_AVX2
    if (lanes == LaneWidth::Avx2 && avx2Available()) {
        columnsFloatAvx2(src, dst, q, width, height, t, output);
        return;
    }
#endif
    (void)lanes;
    columnsFloatAny<vfloat>(src, dst, q, width, height, t, output);
}

} // namespace recursive_detail
} // namespace kxengine
