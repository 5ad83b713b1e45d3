/*
 * Owns the memory of a Lab image: one pooled block for three consecutive planes, plus three tables
 * of row pointers into it. Construction and reallocate both go through allocateBuffers, and
 * freeBuffers returns everything while the stored size stays. Between freeBuffers and reallocate
 * the pointers are null, which clear and getSquareAverage test before touching samples.
 */
#include "kxengine/core/labplanes.h"

#include "kxengine/core/assertion.h"
#include "kxengine/core/blockpool.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <limits>
#include <new>

namespace kxengine {

namespace {

// Samples of one plane; impossible sizes throw like an exhausted allocator.
std::size_t planeSamples(int width, int height)
{
    if (width < 0 || height < 0) {
        throw std::bad_alloc();
    }
    const std::size_t w = std::size_t(width);
    const std::size_t h = std::size_t(height);
    // The largest sample count whose three float planes still fit in ptrdiff_t. The test below
    // divides rather than multiplies so that it cannot overflow: with a 32-bit ptrdiff_t the limit
    // is 178956970, and 20000 × 10000 is refused because 20000 > 17895.
    const std::size_t limit = std::numeric_limits<std::ptrdiff_t>::max() / (3 * sizeof(float));
    if (h != 0 && w > limit / h) {
        throw std::bad_alloc();
    }
    return w * h;
}

} // namespace

LabPlanes::LabPlanes(int width, int height, bool clear) : width(width), height(height)
{
    allocateBuffers();
    if (clear) {
        // The parameter hides the method of the same name, hence this->.
        this->clear();
    }
}

LabPlanes::LabPlanes(const LabPlanes& other) : width(other.width), height(other.height)
{
    allocateBuffers();
    copyFrom(other);
}

LabPlanes::~LabPlanes() { freeBuffers(); }

void LabPlanes::allocateBuffers()
{
    const std::size_t n = planeSamples(width, height);
    const std::size_t rows = std::size_t(height);
    float** tables[3] = {nullptr, nullptr, nullptr};
    float* block = nullptr;
    // Everything is gathered in locals first. When a constructor throws, the destructor does not
    // run, so the handler must delete the tables itself; the members stay null.
    try {
        for (float**& t : tables) {
            t = new float*[rows];
        }
        block = static_cast<float*>(blockpool::obtain(n * 3 * sizeof(float)));
        if (!block && n != 0) {
            throw std::bad_alloc();
        }
    } catch (...) {
        for (float** t : tables) {
            delete[] t;
        }
        throw;
    }
    L = tables[0];
    a = tables[1];
    b = tables[2];
    data = block;
    dataBytes = n * 3 * sizeof(float);
    // For 4 × 3 pixels n is 12, so row 1 starts at sample 4 in L, 16 in a and 28 in b.
    for (std::size_t y = 0; y < rows; ++y) {
        L[y] = data + y * std::size_t(width);
        a[y] = data + n + y * std::size_t(width);
        b[y] = data + 2 * n + y * std::size_t(width);
    }
}

void LabPlanes::freeBuffers()
{
    delete[] L;
    delete[] a;
    delete[] b;
    // dataBytes must still be the size asked of obtain, so it is zeroed only after this call.
    blockpool::giveBack(data, dataBytes);
    L = a = b = nullptr;
    data = nullptr;
    dataBytes = 0;
}

void LabPlanes::reallocate()
{
    // Freeing first avoids holding two blocks at once; if the new allocation throws, the image is
    // left as after freeBuffers.
    freeBuffers();
    allocateBuffers();
}

void LabPlanes::copyFrom(const LabPlanes& other)
{
    if (&other == this) {
        return;
    }
    KX_ASSERT(other.width == width && other.height == height);
    const std::size_t n = planeSamples(width, height) * 3;
    if (n == 0) {
        return;
    }
    // An image whose buffers were freed must be reallocated before it takes part in a copy, unless
    // its size is zero.
    KX_ASSERT(data != nullptr && other.data != nullptr);
    std::memcpy(data, other.data, n * sizeof(float));
}

void LabPlanes::clear()
{
    if (data) {
        std::fill_n(data, planeSamples(width, height) * 3, 0.f);
    }
}

void LabPlanes::getSquareAverage(float& outL, float& outA, float& outB, int x, int y, int size) const
{
    outL = outA = outB = 0.f;
    if (!data || size <= 0) {
        return;
    }
    // Only the part of the square inside the image is visited.
    const long long x0 = static_cast<long long>(x) - size / 2;
    // Size 5 around 10 covers 8 to 12; size 4 covers 8 to 11, one more before the centre than
    // after. The 64-bit type keeps the sums from overflowing near the int limits.
    const long long y0 = static_cast<long long>(y) - size / 2;
    const long long xBegin = std::max(x0, 0LL);
    const long long yBegin = std::max(y0, 0LL);
    const long long xEnd = std::min(x0 + size, static_cast<long long>(width));
    const long long yEnd = std::min(y0 + size, static_cast<long long>(height));
    if (xBegin >= xEnd || yBegin >= yEnd) {
        return;
    }
    double sumL = 0.0, sumA = 0.0, sumB = 0.0;
    for (long long row = yBegin; row < yEnd; ++row) {
        for (long long col = xBegin; col < xEnd; ++col) {
            sumL += L[row][col];
            sumA += a[row][col];
            sumB += b[row][col];
        }
    }
    // Divides by the pixels visited, not size × size: size 5 at the corner (0, 0) averages 3 × 3 =
    // 9 pixels.
    const double n = double(xEnd - xBegin) * double(yEnd - yBegin);
    outL = static_cast<float>(sumL / n);
    outA = static_cast<float>(sumA / n);
    outB = static_cast<float>(sumB / n);
}

} // namespace kxengine
