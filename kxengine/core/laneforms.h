// Overloads that let one kernel source serve both its scalar form (float)
// and its 4-lane form (vfloat): every lane runs exactly the scalar
// operation, and choices are selects made after both sides are computed, so
// the two forms give identical results. The second argument of splat and
// load only names the form.
#pragma once

#include <cmath>

#include "kxengine/core/vfloat.h"

namespace kxengine {
namespace lanes {

inline float splat(float v, float) { return v; }
inline vfloat splat(float v, vfloat) { return F2V(v); }
inline float load(const float* p, float) { return *p; }
inline vfloat load(const float* p, vfloat) { return LVFU(p); }
inline void store(float* p, float v) { *p = v; }
inline void store(float* p, vfloat v) { STVFU(p, v); }
inline float laneSqrt(float v) { return std::sqrt(v); }
inline vfloat laneSqrt(vfloat v) { return vsqrtf(v); }
inline float laneAbs(float v) { return std::fabs(v); }
inline vfloat laneAbs(vfloat v) { return vabsf(v); }
// a < b ? a : b and a > b ? a : b, lane by lane.
inline float smaller(float a, float b) { return a < b ? a : b; }
inline vfloat smaller(vfloat a, vfloat b) { return vminf(a, b); }
inline float larger(float a, float b) { return a > b ? a : b; }
inline vfloat larger(vfloat a, vfloat b) { return vmaxf(a, b); }
inline float select(bool m, float a, float b) { return m ? a : b; }
inline vfloat select(vmask m, vfloat a, vfloat b) { return vself(m, a, b); }
inline bool both(bool a, bool b) { return a && b; }
inline vmask both(vmask a, vmask b) { return a & b; }
inline bool either(bool a, bool b) { return a || b; }
inline vmask either(vmask a, vmask b) { return a | b; }

} // namespace lanes
} // namespace kxengine
