// Lab pictures for the tool tests: flat ones, ones filled by a function of
// the position, awkward random ones, bit-exact comparison, and the CIE
// lightness formulas in double as the references' ground truth.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <limits>
#include <memory>
#include <random>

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

// Random colours in and far beyond the gamut, with the samples that take
// the rare paths mixed in: NaN, infinities, greys, signed zeros, chromas at
// the thresholds, lightness at the fit's bounds and beyond, colours next to
// white and black.
inline std::unique_ptr<kxengine::LabPlanes> awkwardColours(int width, int height, unsigned seed)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float specials[] = {nan, inf, -inf, 0.f, -0.f, 1e-30f, 6.f * 327.68f, 6.0001f * 327.68f, 8.f * 327.68f,
                              32768.f, -327.68f, 1e6f * 327.68f, 1e7f * 327.68f, 1e30f, -1e30f, 140.f * 327.68f};
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> unit(0.f, 1.f);
    std::uniform_int_distribution<int> pick(0, static_cast<int>(std::size(specials)) - 1);
    return labPicture(width, height, [&](int, int) {
        const float kind = unit(rng);
        if (kind < 0.08f) {
            // One special sample among ordinary ones.
            Lab v{unit(rng) * 32768.f, (unit(rng) - 0.5f) * 60000.f, (unit(rng) - 0.5f) * 60000.f};
            float* channel[] = {&v.L, &v.a, &v.b};
            *channel[static_cast<int>(unit(rng) * 2.999f)] = specials[pick(rng)];
            return v;
        }
        if (kind < 0.12f) {
            // A grey.
            return Lab{unit(rng) * 32768.f, 0.f, 0.f};
        }
        if (kind < 0.16f) {
            // Next to white or black, where channels reach the ends of the
            // 0..65535 tables.
            const float where = unit(rng);
            if (where < 0.3f) {
                // The last two segments of a 32768- or 65536-entry table.
                return Lab{32768.f - 2.f * unit(rng), (unit(rng) - 0.5f) * 2.f, (unit(rng) - 0.5f) * 2.f};
            }
            const float L = where < 0.65f ? 32768.f * (0.985f + 0.0149f * unit(rng)) : 300.f * unit(rng);
            return Lab{L, (unit(rng) - 0.5f) * 400.f, (unit(rng) - 0.5f) * 400.f};
        }
        const float spread = kind < 0.7f ? 40000.f : 130000.f;
        return Lab{(unit(rng) * 1.3f - 0.1f) * 32768.f, (unit(rng) - 0.5f) * spread, (unit(rng) - 0.5f) * spread};
    });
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
