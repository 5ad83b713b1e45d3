// Luminance noise of a spot's blur tool: Gaussian noise on the L plane
// (engine units, 0 .. 32768), weaker in the highlights and stronger in the
// shadows; a and b are not touched. The pattern is the same on every call
// for the same size and settings, whichever thread calls.
#pragma once

#include <cstdint>

namespace kxengine {

class LabPlanes;

// Integers 0 .. 32767 from a linear congruential sequence, one per call of
// the noise, seeded with 1 (the pattern belongs to the call, not to the
// process: jobs running at the same time do not share it).
class SpotNoiseGenerator {
public:
    explicit SpotNoiseGenerator(std::uint32_t seed = 1) : state(seed) {}
    int next()
    {
        state = state * 1103515245u + 12345u;
        return static_cast<int>((state / 65536u) % 32768u);
    }

private:
    std::uint32_t state;
};

// The weight of the noise at lightness L.
float luminanceNoiseWeight(float L);

// target.L = clamp(source.L + mean + k(L)^2 variance^2 / scale z, 0, 32768)
// with z standard normal by the Box-Muller pairs of the generator, the pair
// running on across rows. source and target may be the same image; both
// must have the same size (else nothing happens).
void addLuminanceNoise(const LabPlanes& source, LabPlanes& target, float mean, float variance, int scale);

} // namespace kxengine
