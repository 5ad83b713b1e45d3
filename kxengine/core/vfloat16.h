// Sixteen lanes as two AVX2 vectors. Every operation runs on both halves,
// one after the other, so a kernel built over this type carries two
// independent chains of the same work: what one waits for (a division, a
// polynomial step) the other fills. Lane for lane the operations of vfloat8,
// so the same bits. Only the operators the lane kernels use are defined.
// Included by vfloat8.h; use through it.
#pragma once

#if KX_LANES_AVX2

namespace kxengine {

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

struct vint16 {
    vint8 lo, hi;
};
struct vfloat16 {
    vfloat8 lo, hi;
};
struct vdouble8 {
    vdouble4 lo, hi;
};

// Binary operators between two values of a pair type, and with a scalar on
// either side (R is the result's type: the pair, or vint16 for comparisons).
#define KX_PAIR_BINARY(P, S, R, op)                                                                                 \
    KX_LANES_INLINE R operator op(const P& a, const P& b) { return R{a.lo op b.lo, a.hi op b.hi}; }                \
    KX_LANES_INLINE R operator op(const P& a, S b) { return R{a.lo op b, a.hi op b}; }                             \
    KX_LANES_INLINE R operator op(S a, const P& b) { return R{a op b.lo, a op b.hi}; }

KX_PAIR_BINARY(vfloat16, float, vfloat16, +)
KX_PAIR_BINARY(vfloat16, float, vfloat16, -)
KX_PAIR_BINARY(vfloat16, float, vfloat16, *)
KX_PAIR_BINARY(vfloat16, float, vfloat16, /)
KX_PAIR_BINARY(vfloat16, float, vint16, <)
KX_PAIR_BINARY(vfloat16, float, vint16, >)
KX_PAIR_BINARY(vfloat16, float, vint16, <=)
KX_PAIR_BINARY(vfloat16, float, vint16, >=)
KX_PAIR_BINARY(vfloat16, float, vint16, ==)
KX_PAIR_BINARY(vfloat16, float, vint16, !=)

KX_PAIR_BINARY(vint16, std::int32_t, vint16, +)
KX_PAIR_BINARY(vint16, std::int32_t, vint16, -)
KX_PAIR_BINARY(vint16, std::int32_t, vint16, *)
KX_PAIR_BINARY(vint16, std::int32_t, vint16, &)
KX_PAIR_BINARY(vint16, std::int32_t, vint16, |)
KX_PAIR_BINARY(vint16, std::int32_t, vint16, ^)
KX_PAIR_BINARY(vint16, std::int32_t, vint16, <)
KX_PAIR_BINARY(vint16, std::int32_t, vint16, >)
KX_PAIR_BINARY(vint16, std::int32_t, vint16, ==)
KX_PAIR_BINARY(vint16, std::int32_t, vint16, !=)

KX_PAIR_BINARY(vdouble8, double, vdouble8, +)
KX_PAIR_BINARY(vdouble8, double, vdouble8, -)
KX_PAIR_BINARY(vdouble8, double, vdouble8, *)

#undef KX_PAIR_BINARY

KX_LANES_INLINE vfloat16 operator-(const vfloat16& a) { return vfloat16{-a.lo, -a.hi}; }
KX_LANES_INLINE vint16 operator-(const vint16& a) { return vint16{-a.lo, -a.hi}; }
KX_LANES_INLINE vint16 operator~(const vint16& a) { return vint16{~a.lo, ~a.hi}; }
KX_LANES_INLINE vint16 operator<<(const vint16& a, int n) { return vint16{a.lo << n, a.hi << n}; }
KX_LANES_INLINE vint16 operator>>(const vint16& a, int n) { return vint16{a.lo >> n, a.hi >> n}; }

#pragma GCC diagnostic pop

} // namespace kxengine

#endif // KX_LANES_AVX2
