// Small numeric helpers of the spot tools.
#include "kxengine/local/spotmathhelpers.h"

#include <cmath>

#include "kxengine/core/fastmath.h"

namespace kxengine {

float softLightBlend(float a, float b, float c, float d)
{
    const float e = 2.f * b;
    if (d - c >= e) {
        return a * (e + (d - e) * a);
    }
    const float clamped = a < 0.f ? 0.f : (a > 2.f ? 2.f : a);
    return 2.f * a * (d - b) + (e - d) * std::sqrt(clamped);
}

float softLightPowBlend(float a, float b)
{
    if (b == 0.f) {
        return 0.f;
    }
    const float exponent = std::exp2(1.f - 2.f * a);
    if (exponent == 0.f) {
        return 1.f;
    }
    return std::pow(b, exponent);
}

float rescaleAroundPivot(float a, float b, float c)
{
    if (a > c) {
        return a == 0.f ? b : c + (b - a) * c / a;
    }
    const float room = 65535.f - a;
    return room == 0.f ? b : c + (b - a) * (65535.f - c) / room;
}

float solveGreyBase(float s, float t)
{
    const auto f = [s, t](float x) { return std::pow(x, s) - 1.f - t * x + t; };
    // x = 1 is always a root; the search starts just above it so that a root
    // below 2 is bracketed too. The side of f there is kept by c, the other
    // side by d, each doubling step moving c up to the last d.
    float c = 1.f + 1.f / 1024.f;
    const float fc = f(c);
    if (!(fc == fc) || fc == 0.f) {
        return fc == 0.f ? c : 0.f;
    }
    const bool positiveSide = fc > 0.f;
    const auto onStartSide = [positiveSide](float v) { return positiveSide ? v > 0.f : v < 0.f; };
    float d = 2.f * c;
    while (onStartSide(f(d)) && !std::isinf(d)) {
        c = d;
        d *= 2.f;
    }
    if (std::isinf(d) || !(f(d) == f(d))) {
        return 0.f;
    }
    for (int step = 0; step < 100; ++step) {
        const float mid = 0.5f * (c + d);
        const float fm = f(mid);
        if (std::fabs(fm) < 1e-4f || (d - c) / c <= 1e-4f) {
            return mid;
        }
        if (onStartSide(fm)) {
            c = mid;
        } else {
            d = mid;
        }
    }
    return 0.f;
}

float lutValueClamped(float x, const LUTf& table)
{
    const float v = table[x];
    return v < 0.f ? 0.f : (v > 32767.f ? 32767.f : v);
}

void fastSinCos4(const float angles[4], float sines[4], float cosines[4])
{
    const vfloat x = LVFU(angles);
    STVFU(sines, fastSinf(x));
    STVFU(cosines, fastCosf(x));
}

} // namespace kxengine
