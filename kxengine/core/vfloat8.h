// Eight float lanes for the AVX2 forms of the lane kernels, the run-time test
// that picks them, and the few operations a kernel template written once for
// vfloat and vfloat8 needs. Every lane runs exactly the scalar operation and
// nothing is contracted (no "fma" target), so both widths give the same bits.
#pragma once

#include <cstdint>

#include "kxengine/core/vfloat.h"

// The 8-lane forms exist where GCC or Clang target x86; elsewhere only the
// 4-lane forms are built.
#if (defined(__GNUC__) || defined(__clang__)) && (defined(__x86_64__) || defined(__i386__))
#define KX_LANES_AVX2 1
#else
#define KX_LANES_AVX2 0
#endif

// Helpers of the lane kernels are forced inline and carry no target of
// their own: they use only vector extensions, and compile as part of the
// entry point that calls them, for SSE or for AVX2. (A helper left out of
// line would be built for the baseline and pass wide vectors in memory.)
#define KX_LANES_INLINE inline __attribute__((always_inline))
// The AVX2 entry points. No "fma": without it the compiler cannot contract
// a multiply and add, so the wide forms round like the SSE reference.
#define KX_AVX2 __attribute__((target("avx2")))

namespace kxengine {

#if KX_LANES_AVX2
typedef float vfloat8 __attribute__((vector_size(32), aligned(32)));
typedef std::int32_t vint8 __attribute__((vector_size(32), aligned(32)));
#endif
// Double lanes: half of a vfloat, half of a vfloat8.
typedef double vdouble2 __attribute__((vector_size(16), aligned(16)));
typedef double vdouble4 __attribute__((vector_size(32), aligned(32)));

} // namespace kxengine

#include "kxengine/core/vfloat16.h"

namespace kxengine {

// Which lane width runs a kernel.
enum class LaneWidth {
    Sse,  // 4 floats or 2 doubles; the reference, and the fallback
    Avx2, // 8 floats or 4 doubles
};

bool avx2Available();
// The widest the processor runs, looked up once.
LaneWidth bestLaneWidth();

namespace lanes {

// The float and the integer (mask) vector of a width in bytes.
template<int Bytes>
struct LaneTypes;
template<>
struct LaneTypes<16> {
    typedef vfloat Floats;
    typedef vint Ints;
    typedef vdouble2 HalfDoubles;
};
#if KX_LANES_AVX2
template<>
struct LaneTypes<32> {
    typedef vfloat8 Floats;
    typedef vint8 Ints;
    typedef vdouble4 HalfDoubles;
};
template<>
struct LaneTypes<64> {
    typedef vfloat16 Floats;
    typedef vint16 Ints;
    typedef vdouble8 HalfDoubles;
};
#endif
// The mask vector of a float vector, and the float vector of an integer one.
template<typename V>
using MaskOf = typename LaneTypes<sizeof(V)>::Ints;
template<typename I>
using FloatsOf = typename LaneTypes<sizeof(I)>::Floats;
// Half the lanes of a float vector as doubles.
template<typename V>
using HalfDoublesOf = typename LaneTypes<sizeof(V)>::HalfDoubles;

template<typename V>
constexpr int laneCount = sizeof(V) / sizeof(float);

// True for the two-vector types, whose helpers run the 8-lane helper on
// each half.
template<typename V>
constexpr bool isPair = sizeof(V) == 64;

// The wide helpers return wide vectors but are always inlined into AVX2
// code, so no call passes one.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

template<typename V>
KX_LANES_INLINE V splat(float a)
{
    if constexpr (isPair<V>) {
        return V{splat<vfloat8>(a), splat<vfloat8>(a)};
    } else {
        V v;
        for (int i = 0; i < laneCount<V>; ++i) {
            v[i] = a;
        }
        return v;
    }
}

template<typename I>
KX_LANES_INLINE I splatInt(std::int32_t a)
{
    if constexpr (isPair<I>) {
        return I{splatInt<vint8>(a), splatInt<vint8>(a)};
    } else {
        I v;
        for (unsigned i = 0; i < sizeof(I) / sizeof(std::int32_t); ++i) {
            v[i] = a;
        }
        return v;
    }
}

// The bits of the lanes as integers, and back.
template<typename V>
KX_LANES_INLINE MaskOf<V> bitsOf(V a)
{
    if constexpr (isPair<V>) {
        return MaskOf<V>{bitsOf(a.lo), bitsOf(a.hi)};
    } else {
        return (MaskOf<V>)a;
    }
}
template<typename I>
KX_LANES_INLINE FloatsOf<I> fromBits(I a)
{
    if constexpr (isPair<I>) {
        return FloatsOf<I>{fromBits(a.lo), fromBits(a.hi)};
    } else {
        return (FloatsOf<I>)a;
    }
}

// The same operations as vself, vminf, vmaxf, vabsf, vtruncatef and
// vconvertf, for any width.
template<typename V>
KX_LANES_INLINE V select(MaskOf<V> m, V a, V b)
{
    return fromBits((m & bitsOf(a)) | (~m & bitsOf(b)));
}
// smaller(a, b) = a < b ? a : b and larger(a, b) = a > b ? a : b, NaN and
// equal zeros giving b: exactly the minimum and maximum instructions, which
// the compiler would otherwise build from a compare and a blend.
template<typename V>
KX_LANES_INLINE V smaller(V a, V b)
{
    if constexpr (isPair<V>) {
        return V{smaller(a.lo, b.lo), smaller(a.hi, b.hi)};
    } else if constexpr (sizeof(V) == 16) {
        return (V)_mm_min_ps((__m128)a, (__m128)b);
#if KX_LANES_AVX2
    } else if constexpr (sizeof(V) == 32) {
        V r;
        asm("vminps %2, %1, %0" : "=x"(r) : "x"(a), "xm"(b));
        return r;
#endif
    } else {
        return a < b ? a : b;
    }
}
template<typename V>
KX_LANES_INLINE V larger(V a, V b)
{
    if constexpr (isPair<V>) {
        return V{larger(a.lo, b.lo), larger(a.hi, b.hi)};
    } else if constexpr (sizeof(V) == 16) {
        return (V)_mm_max_ps((__m128)a, (__m128)b);
#if KX_LANES_AVX2
    } else if constexpr (sizeof(V) == 32) {
        V r;
        asm("vmaxps %2, %1, %0" : "=x"(r) : "x"(a), "xm"(b));
        return r;
#endif
    } else {
        return a > b ? a : b;
    }
}
template<typename V>
KX_LANES_INLINE V absolute(V a)
{
    return fromBits(bitsOf(a) & 0x7fffffff);
}
template<typename V>
KX_LANES_INLINE MaskOf<V> truncated(V a)
{
    if constexpr (isPair<V>) {
        return MaskOf<V>{truncated(a.lo), truncated(a.hi)};
    } else {
        return __builtin_convertvector(a, MaskOf<V>);
    }
}
template<typename I>
KX_LANES_INLINE FloatsOf<I> floatsOf(I a)
{
    if constexpr (isPair<I>) {
        return FloatsOf<I>{floatsOf(a.lo), floatsOf(a.hi)};
    } else {
        return __builtin_convertvector(a, FloatsOf<I>);
    }
}

// Correctly rounded lane by lane, as std::sqrt. The 8-lane form names its
// instruction itself: an intrinsic would need the AVX2 target on every
// helper between it and the entry point.
KX_LANES_INLINE vfloat root(vfloat a) { return vsqrtf(a); }
#if KX_LANES_AVX2
KX_LANES_INLINE vfloat8 root(vfloat8 a)
{
    vfloat8 r;
    asm("vsqrtps %1, %0" : "=x"(r) : "x"(a));
    return r;
}
KX_LANES_INLINE vfloat16 root(const vfloat16& a) { return vfloat16{root(a.lo), root(a.hi)}; }
#endif

// The pair types load and store half by half: a copy of the whole struct
// goes through the stack in pieces.
template<typename V>
KX_LANES_INLINE V loadUnaligned(const float* p)
{
    if constexpr (isPair<V>) {
        typedef decltype(V::lo) Half;
        return V{loadUnaligned<Half>(p), loadUnaligned<Half>(p + sizeof(Half) / sizeof(float))};
    } else {
        V v;
        __builtin_memcpy(&v, p, sizeof v);
        return v;
    }
}
template<typename V>
KX_LANES_INLINE void storeUnaligned(float* p, const V& v)
{
    if constexpr (isPair<V>) {
        typedef decltype(V::lo) Half;
        storeUnaligned<Half>(p, v.lo);
        storeUnaligned<Half>(p + sizeof(Half) / sizeof(float), v.hi);
    } else {
        __builtin_memcpy(p, &v, sizeof v);
    }
}

// Whether any lane of a comparison mask is set: lets a kernel skip the
// steps that only some values need when no lane of the group needs them.
KX_LANES_INLINE bool anyLane(vint m) { return vmaskBits(m) != 0; }
#if KX_LANES_AVX2
KX_LANES_INLINE bool anyLane(vint8 m)
{
    unsigned bits;
    asm("vmovmskps %1, %0" : "=r"(bits) : "x"(m));
    return bits != 0;
}
KX_LANES_INLINE bool anyLane(const vint16& m) { return anyLane(m.lo | m.hi); }
#endif

// base[index[i]] in each lane.
template<typename I>
KX_LANES_INLINE FloatsOf<I> gather(const float* base, I index)
{
    if constexpr (isPair<I>) {
        return FloatsOf<I>{gather(base, index.lo), gather(base, index.hi)};
    } else {
        FloatsOf<I> v;
        for (unsigned i = 0; i < sizeof(I) / sizeof(std::int32_t); ++i) {
            v[i] = base[index[i]];
        }
        return v;
    }
}

// The lanes of a float vector as two double vectors of half the lanes each,
// and back (each double rounded to float).
KX_LANES_INLINE void toDoubles(vfloat v, vdouble2& low, vdouble2& high)
{
    low = vdouble2{v[0], v[1]};
    high = vdouble2{v[2], v[3]};
}
KX_LANES_INLINE vfloat fromDoubles(vdouble2 low, vdouble2 high)
{
    return vfloat{static_cast<float>(low[0]), static_cast<float>(low[1]), static_cast<float>(high[0]),
                  static_cast<float>(high[1])};
}
#if KX_LANES_AVX2
KX_LANES_INLINE void toDoubles(vfloat8 v, vdouble4& low, vdouble4& high)
{
    low = __builtin_convertvector(__builtin_shufflevector(v, v, 0, 1, 2, 3), vdouble4);
    high = __builtin_convertvector(__builtin_shufflevector(v, v, 4, 5, 6, 7), vdouble4);
}
KX_LANES_INLINE vfloat8 fromDoubles(vdouble4 low, vdouble4 high)
{
    const vfloat a = __builtin_convertvector(low, vfloat);
    const vfloat b = __builtin_convertvector(high, vfloat);
    return __builtin_shufflevector(a, b, 0, 1, 2, 3, 4, 5, 6, 7);
}
KX_LANES_INLINE void toDoubles(const vfloat16& v, vdouble8& low, vdouble8& high)
{
    toDoubles(v.lo, low.lo, low.hi);
    toDoubles(v.hi, high.lo, high.hi);
}
KX_LANES_INLINE vfloat16 fromDoubles(const vdouble8& low, const vdouble8& high)
{
    return vfloat16{fromDoubles(low.lo, low.hi), fromDoubles(high.lo, high.hi)};
}
#endif

#pragma GCC diagnostic pop

} // namespace lanes
} // namespace kxengine
