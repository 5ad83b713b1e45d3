// A float plane for the blur tests: contiguous samples and the row table
// the filters take.
#pragma once

#include <cstddef>
#include <random>
#include <vector>

namespace blurtest {

// Keeps one contiguous block of floats and a table of pointers to its row starts, so the same
// object feeds both the row-pointer and the contiguous filter entries. The table points into
// samples, so that vector must not be reallocated while the plane is in use.
struct Plane {
    int width = 0;
    int height = 0;
    std::vector<float> samples;
    std::vector<float*> rowTable;

    Plane(int w, int h, float value = 0.f)
        : width(w), height(h), samples(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), value)
    {
        rowTable.resize(static_cast<std::size_t>(h));
        for (int y = 0; y < h; ++y) {
            rowTable[static_cast<std::size_t>(y)] = samples.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(w);
        }
    }
    // Delegation builds a table over the new block, and the equal-sized assignment fills that
    // block in place. A memberwise copy would leave the table pointing into o.
    Plane(const Plane& o) : Plane(o.width, o.height) { samples = o.samples; }
    Plane& operator=(const Plane&) = delete;

    float** rows() { return rowTable.data(); }
    float& at(int x, int y) { return rowTable[static_cast<std::size_t>(y)][x]; }
    float at(int x, int y) const { return rowTable[static_cast<std::size_t>(y)][x]; }
};

inline Plane randomPlane(int w, int h, unsigned seed, float lo = -1.f, float hi = 1.f)
{
    Plane p(w, h);
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> d(lo, hi);
    for (float& v : p.samples) {
        v = d(rng);
    }
    return p;
}

} // namespace blurtest
