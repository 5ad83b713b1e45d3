// What the lane-form tests share: exact comparison of floats (bits, any NaN
// for any NaN), and the awkward samples every lane form is checked on.
#pragma once

#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace lanetest {

inline std::uint32_t floatBits(float v)
{
    std::uint32_t u;
    std::memcpy(&u, &v, sizeof u);
    return u;
}

// The same bits, or both NaN: which of two NaN operands an instruction
// passes on (and so the NaN's sign) follows the compiler's operand order.
inline bool sameFloat(float a, float b)
{
    return floatBits(a) == floatBits(b) || (a != a && b != b);
}

// Zeros of both signs, small and large negatives, NaN, infinities,
// subnormals, and the values around and beyond the 16-bit range's top.
inline const std::vector<float>& awkwardSamples()
{
    static const std::vector<float> values = {0.f,
                                              -0.f,
                                              -0.25f,
                                              -1.f,
                                              -70000.f,
                                              std::numeric_limits<float>::quiet_NaN(),
                                              std::numeric_limits<float>::infinity(),
                                              -std::numeric_limits<float>::infinity(),
                                              std::numeric_limits<float>::denorm_min(),
                                              -std::numeric_limits<float>::denorm_min(),
                                              1e-30f,
                                              0.5f,
                                              1.f,
                                              17.3f,
                                              257.f,
                                              32768.25f,
                                              65534.f,
                                              65534.5f,
                                              65535.f,
                                              65535.5f,
                                              65536.f,
                                              70000.f,
                                              3e38f};
    return values;
}

} // namespace lanetest
