// The float planes one step of a render works in, held for the step and
// released when it ends. Blocks the block pool keeps idle between pictures
// serve first (a kept picture block holds three planes); the rest are had
// one new[] plane at a time, freed again on release rather than kept, so
// that the pool goes on holding the render's picture blocks only.
#pragma once

#include <cstddef>
#include <vector>

namespace kxengine {

class WorkingPlanes {
public:
    WorkingPlanes() = default;
    ~WorkingPlanes() { release(); }
    WorkingPlanes(const WorkingPlanes&) = delete;
    WorkingPlanes& operator=(const WorkingPlanes&) = delete;

    // count planes of samples floats each, contiguous and uninitialised;
    // whatever was held is released first. False, with nothing held, when
    // the memory cannot be had.
    bool obtain(int count, std::size_t samples);
    void release();

    int count() const { return static_cast<int>(planes.size()); }
    float* operator[](int plane) const { return planes[static_cast<std::size_t>(plane)]; }
    // The planes from first on, for a step that hands part of its planes on.
    float* const* from(int first) const { return planes.data() + first; }

private:
    struct Block {
        void* block;
        std::size_t bytes;
        bool kept; // from the pool, and given back to it; else a new[] plane
    };
    std::vector<Block> blocks;
    std::vector<float*> planes;
};

} // namespace kxengine
