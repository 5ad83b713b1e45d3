#include "kxengine/core/halffloat.h"

#include <cstring>

namespace kxengine {

float halfToFloat(std::uint16_t half)
{
    const std::uint32_t sign = static_cast<std::uint32_t>(half & 0x8000u) << 16;
    const std::uint32_t exponent = (half >> 10) & 0x1fu;
    const std::uint32_t mantissa = half & 0x3ffu;

    if (exponent == 0x1f) {
        if (mantissa != 0) {
            return 0.0f;
        }
        return sign ? -65504.0f : 65504.0f;
    }
    if (exponent == 0) {
        // Zero or subnormal: mantissa × 2^-24, exact in binary32.
        const float magnitude = static_cast<float>(mantissa) * (1.0f / 16777216.0f);
        return sign ? -magnitude : magnitude;
    }
    const std::uint32_t bits = sign | ((exponent + (127 - 15)) << 23) | (mantissa << 13);
    float result;
    std::memcpy(&result, &bits, sizeof result);
    return result;
}

std::uint16_t floatToHalf(float value)
{
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    const std::uint16_t sign = static_cast<std::uint16_t>((bits >> 16) & 0x8000u);
    const int exponent = static_cast<int>((bits >> 23) & 0xffu);
    const std::uint32_t mantissa = bits & 0x7fffffu;

    if (exponent == 0xff) {
        if (mantissa == 0) {
            return sign | 0x7c00u;
        }
        std::uint16_t payload = static_cast<std::uint16_t>(mantissa >> 13);
        // A payload only in the dropped bits would read back as infinity.
        if (payload == 0) {
            payload = 0x200u;
        }
        return sign | 0x7c00u | payload;
    }

    const int halfExponent = exponent - 127 + 15;
    if (halfExponent >= 0x1f) {
        return sign | 0x7c00u;
    }
    if (halfExponent >= 1) {
        std::uint32_t result = (static_cast<std::uint32_t>(halfExponent) << 10) | (mantissa >> 13);
        // Round half up; a carry out of the mantissa lands in the exponent, and
        // from the largest finite half it lands on infinity, as it should.
        result += (mantissa >> 12) & 1u;
        return static_cast<std::uint16_t>(sign | result);
    }
    if (halfExponent < -10) {
        return sign;
    }
    // Subnormal half: the full 24-bit significand shifted down to units of 2^-24.
    const std::uint32_t significand = mantissa | 0x800000u;
    const int shift = 14 - halfExponent;
    std::uint32_t result = significand >> shift;
    result += (significand >> (shift - 1)) & 1u;
    return static_cast<std::uint16_t>(sign | result);
}

} // namespace kxengine
