// A Lab image of three float planes L, a, b in one block, with row tables.
// Engine units: L = L* × 327.68 (0 … 32768), a and b × 327.68. Allocation
// failures (and sizes that cannot be allocated) throw std::bad_alloc.
#pragma once

#include <cstddef>

namespace kxengine {

class LabPlanes {
public:
    int width;
    int height;
    float* data = nullptr;  // width × height × 3 samples: plane L, then a, then b
    float** L = nullptr;
    float** a = nullptr;
    float** b = nullptr;

    LabPlanes(int width, int height, bool clear = false);
    LabPlanes(const LabPlanes& other);
    LabPlanes& operator=(const LabPlanes&) = delete;
    ~LabPlanes();

    // Copies all samples from an image of the same size, in one block copy.
    void copyFrom(const LabPlanes& other);
    void clear();
    // Frees the block and row tables but keeps width and height; reallocate
    // before use again.
    void freeBuffers();
    // Block and row tables again for the stored size; contents undefined.
    void reallocate();
    // Means of L, a and b over the size × size square around (x, y), clipped
    // to the image; all 0 when no pixel of the square lies inside.
    void getSquareAverage(float& outL, float& outA, float& outB, int x, int y, int size) const;

private:
    void allocateBuffers();
    // Bytes of data's block, which the block pool may keep for the next image.
    std::size_t dataBytes = 0;
};

} // namespace kxengine
