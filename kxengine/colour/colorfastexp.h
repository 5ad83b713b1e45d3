// The colour unit's single-precision e^x, ColorMath::fastExpf: the engine's
// polynomial exponential (fastmath.h), scalar and 4-lane, with the same values.
// Arguments below −104 give 0 and above 104 give +∞ (the power-of-two factors
// are built from exponent bits and would wrap beyond that); NaN gives NaN.
#pragma once

#include "kxengine/core/fastmath.h"

namespace kxengine {
namespace ColorMath {

using kxengine::fastExpf;

} // namespace ColorMath
} // namespace kxengine
