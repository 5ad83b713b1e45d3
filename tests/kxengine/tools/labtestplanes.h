// Lab pictures for the tool tests: flat ones, ones filled by a function of
// the position, bit-exact comparison, and the CIE lightness formulas in
// double as the references' ground truth.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstring>
#include <memory>

#include "kxengine/core/labplanes.h"

namespace labtest {

struct Lab {
    float L;
    float a;
    float b;
};

template <typename Fill>
std::unique_ptr<kxengine::LabPlanes> labPicture(int width, int height, Fill fill)
{
    auto lab = std::make_unique<kxengine::LabPlanes>(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const Lab v = fill(x, y);
            lab->L[y][x] = v.L;
            lab->a[y][x] = v.a;
            lab->b[y][x] = v.b;
        }
    }
    return lab;
}

inline std::unique_ptr<kxengine::LabPlanes> flatLab(int width, int height, Lab v)
{
    return labPicture(width, height, [v](int, int) { return v; });
}

// Every sample the same, bit for bit (NaN included).
inline bool sameBits(const kxengine::LabPlanes& p, const kxengine::LabPlanes& q)
{
    return p.width == q.width && p.height == q.height &&
           std::memcmp(p.data, q.data, sizeof(float) * 3 * static_cast<std::size_t>(p.width) * p.height) == 0;
}

inline Lab at(const kxengine::LabPlanes& p, int x, int y)
{
    return {p.L[y][x], p.a[y][x], p.b[y][x]};
}

// CIE L* (0..100) from Y (white 1) and back.
inline double lightnessOfY(double Y)
{
    const double kappa = 24389.0 / 27.0;
    return Y > 216.0 / 24389.0 ? 116.0 * std::cbrt(Y) - 16.0 : kappa * Y;
}

inline double yOfLightness(double lStar)
{
    const double kappa = 24389.0 / 27.0;
    const double f = (lStar + 16.0) / 116.0;
    return lStar > 8.0 ? f * f * f : lStar / kappa;
}

} // namespace labtest
