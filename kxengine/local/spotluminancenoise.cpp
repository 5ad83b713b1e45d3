// Luminance noise of the spot blur tool, from a generator of its own.
#include "kxengine/local/spotluminancenoise.h"

#include <algorithm>
#include <cmath>

#include "kxengine/core/labplanes.h"

namespace kxengine {

// Adds repeatable Gaussian noise to the lightness, scaled by the square of a weight that falls
// from 1.5 at black to 1 at 12000, stays there up to 20000 and then drops to 0.5. The two sloped
// pieces meet the flat one without a visible step.
float luminanceNoiseWeight(float L)
{
    if (L < 12000.f) {
        return 1.5f - L / 24000.f;
    }
    if (L > 20000.f) {
        return std::max(1.783208f - 0.0000391604f * L, 0.5f);
    }
    return 1.f;
}

void addLuminanceNoise(const LabPlanes& source, LabPlanes& target, float mean, float variance, int scale)
{
    if (source.width != target.width || source.height != target.height) {
        return;
    }
    SpotNoiseGenerator generator(1);
    const float base = variance * variance / static_cast<float>(std::max(scale, 1));
    constexpr double twoPi = 6.283185307179586;
    bool first = true;
    float z1 = 0.f;
    for (int y = 0; y < source.height; ++y) {
        for (int x = 0; x < source.width; ++x) {
            float z;
            if (first) {
                int u1 = 0;
                int u2 = 0;
                // A u1 of 0 would make the logarithm infinite, so both numbers are drawn again.
                do {
                    u1 = generator.next();
                    u2 = generator.next();
                } while (u1 == 0);
                const double r = std::sqrt(-2.0 * std::log(u1 / 32767.0));
                const double angle = twoPi * (u2 / 32767.0);
                z = static_cast<float>(r * std::cos(angle));
                z1 = static_cast<float>(r * std::sin(angle));
            } else {
                // Every second pixel uses the sine half kept from the pixel before, without new
                // draws.
                z = z1;
            }
            first = !first;
            // L is read before the write, which lets source and target be the same image.
            const float L = source.L[y][x];
            const float k = luminanceNoiseWeight(L);
            target.L[y][x] = std::clamp(L + mean + k * k * base * z, 0.f, 32768.f);
        }
    }
}

} // namespace kxengine
