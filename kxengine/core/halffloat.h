// IEEE 754 binary16 ("half") to and from binary32, for float rows stored as
// 16-bit halves. The decode maps infinities to ±65504 and NaN to 0 so that a
// bad half never poisons a render; the encode rounds half up.
#pragma once

#include <cstdint>

namespace kxengine {

// Exact for normal, subnormal and zero halves; ±infinity gives ±65504, NaN 0.
float halfToFloat(std::uint16_t half);

// Keeps the sign; the dropped mantissa bits round half up (a carry moves into
// the exponent); beyond the largest finite half gives infinity; infinities
// stay, NaN keeps the top ten bits of its mantissa (and stays NaN); values
// below half the smallest subnormal become a signed zero.
std::uint16_t floatToHalf(float value);

} // namespace kxengine
