// Four float lanes for the engine's 4-lane kernel forms.
// GCC/Clang vector extensions: the compiler lowers them to SSE on x86-64 and
// to NEON elsewhere, and every lane runs exactly the scalar operation, so a
// 4-lane form gives the same result as its scalar form when written alike.
#pragma once

#include <cstdint>
#include <cstring>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace kxengine {

typedef float vfloat __attribute__((vector_size(16), aligned(16)));
typedef std::int32_t vint __attribute__((vector_size(16), aligned(16)));
typedef std::uint32_t vuint __attribute__((vector_size(16), aligned(16)));
// Comparison results: all bits set in a lane that is true.
typedef vint vmask;

inline vfloat F2V(float a) { return vfloat{a, a, a, a}; }
inline vint I2V(std::int32_t a) { return vint{a, a, a, a}; }

inline vfloat LVFU(const float* p)
{
    vfloat v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline void STVFU(float* p, vfloat v) { std::memcpy(p, &v, sizeof v); }
// Aligned forms: p must be 16-byte aligned.
inline vfloat LVF(const float* p) { return *reinterpret_cast<const vfloat*>(p); }
inline void STVF(float* p, vfloat v) { *reinterpret_cast<vfloat*>(p) = v; }

inline vfloat vself(vmask m, vfloat a, vfloat b)
{
    // Vector casts reinterpret the bits; references through another vector
    // type would break strict aliasing.
    const vint r = (m & (vint)a) | (~m & (vint)b);
    return (vfloat)r;
}
inline vint vselfi(vmask m, vint a, vint b) { return (m & a) | (~m & b); }

// Written as a vector ternary so the compiler emits minps/maxps (same lanes).
inline vfloat vminf(vfloat a, vfloat b) { return a < b ? a : b; }
inline vfloat vmaxf(vfloat a, vfloat b) { return a > b ? a : b; }
inline vfloat vclampf(vfloat v, vfloat lo, vfloat hi) { return vmaxf(lo, vminf(v, hi)); }

inline vfloat vabsf(vfloat a)
{
    const vint r = (vint)a & I2V(0x7fffffff);
    return (vfloat)r;
}

// Truncation toward zero, like a scalar (int) cast.
inline vint vtruncatef(vfloat a) { return __builtin_convertvector(a, vint); }
inline vfloat vconvertf(vint a) { return __builtin_convertvector(a, vfloat); }

// Correctly rounded lane by lane, as std::sqrt.
inline vfloat vsqrtf(vfloat a)
{
#if defined(__SSE__)
    return (vfloat)_mm_sqrt_ps((__m128)a);
#else
    return vfloat{__builtin_sqrtf(a[0]), __builtin_sqrtf(a[1]), __builtin_sqrtf(a[2]), __builtin_sqrtf(a[3])};
#endif
}

// One lane of vsqrtf: the square-root instruction, without the library's
// error-number path (a negative or NaN argument gives NaN).
inline float sqrtf1(float a)
{
#if defined(__SSE__)
    return _mm_cvtss_f32(_mm_sqrt_ss(_mm_set_ss(a)));
#else
    return __builtin_sqrtf(a);
#endif
}

inline bool vanyTrue(vmask m) { return (m[0] | m[1] | m[2] | m[3]) != 0; }

// The lanes of a mask as bits 0..3, lane 0 in bit 0.
inline unsigned vmaskBits(vmask m)
{
#if defined(__SSE__)
    return static_cast<unsigned>(_mm_movemask_ps((__m128)m));
#else
    return (m[0] & 1u) | (m[1] & 2u) | (m[2] & 4u) | (m[3] & 8u);
#endif
}

} // namespace kxengine
