// The run-time choice of lane width.
#include "kxengine/core/vfloat8.h"

namespace kxengine {

bool avx2Available()
{
#if KX_LANES_AVX2
    // Also checks that the system saves the wide registers.
    static const bool available = __builtin_cpu_supports("avx2");
    return available;
#else
    return false;
#endif
}

LaneWidth bestLaneWidth() { return avx2Available() ? LaneWidth::Avx2 : LaneWidth::Sse; }

} // namespace kxengine
