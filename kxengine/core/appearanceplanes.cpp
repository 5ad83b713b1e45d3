/*
 * Allocates, frees and copies six equally sized float planes, each reached through a table of row
 * pointers. The constructor checks the size, takes one block or six, and points the rows into
 * them. Which entries of planes are set is the only record of that choice, and copying reads it
 * there, so a single block must leave planes[1] null.
 */
#include "kxengine/core/appearanceplanes.h"

#include "kxengine/core/assertion.h"

#include <cstddef>
#include <cstring>
#include <limits>
#include <new>

namespace kxengine {

namespace {

std::size_t planeSamples(int width, int height)
{
    if (width < 0 || height < 0) {
        throw std::bad_alloc();
    }
    const std::size_t w = std::size_t(width);
    const std::size_t h = std::size_t(height);
    const std::size_t limit =
        std::numeric_limits<std::ptrdiff_t>::max() / (AppearancePlanes::planeCount * sizeof(float));
    // Dividing the limit by the height tests the product without forming it, so w * h cannot
    // overflow; a height of 0 skips the division.
    if (h != 0 && w > limit / h) {
        throw std::bad_alloc();
    }
    return w * h;
}

} // namespace

float** AppearancePlanes::rowTable(int plane) const
{
    switch (plane) {
    case 0: return J;
    case 1: return Q;
    case 2: return M;
    case 3: return C;
    case 4: return sh;
    case 5: return h;
    default: return nullptr;
    }
}

AppearancePlanes::AppearancePlanes(int width, int height) : width(width), height(height)
{
    const std::size_t n = planeSamples(width, height);
    const std::size_t rows = std::size_t(height);
    float*** tables[planeCount] = {&J, &Q, &M, &C, &sh, &h};
    try {
        for (float*** t : tables) {
            *t = new float*[rows];
        }
        // One block is kinder to the cache and the allocator; six smaller
        // ones may still fit when one large one does not.
        planes[0] = new (std::nothrow) float[n * planeCount];
        const bool oneBlock = planes[0] != nullptr;
        if (!oneBlock) {
            for (float*& p : planes) {
                p = new float[n];
            }
        }
        for (int p = 0; p < planeCount; ++p) {
            float* plane = oneBlock ? planes[0] + std::size_t(p) * n : planes[p];
            float** table = *tables[p];
            for (std::size_t y = 0; y < rows; ++y) {
                table[y] = plane + y * std::size_t(width);
            }
        }
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so whatever was
        // taken so far is freed here. Tables and planes not yet reached are still null from their
        // initialisers.
        freeAll();
        throw;
    }
}

AppearancePlanes::~AppearancePlanes()
{
    if (!notOwner) {
        freeAll();
    }
}

void AppearancePlanes::freeAll()
{
    float*** tables[planeCount] = {&J, &Q, &M, &C, &sh, &h};
    for (float*** t : tables) {
        delete[] *t;
        *t = nullptr;
    }
    for (float*& p : planes) {
        // With a single block the entries after the first are null, and deleting null does
        // nothing.
        delete[] p;
        p = nullptr;
    }
}

void AppearancePlanes::copyFrom(const AppearancePlanes& other)
{
    if (&other == this) {
        return;
    }
    KX_ASSERT(other.width == width && other.height == height);
    const std::size_t n = std::size_t(width) * std::size_t(height);
    // With a height of 0 the row tables have no row 0 for the loop below to read.
    if (n == 0) {
        return;
    }
    if (isOneBlock() && other.isOneBlock()) {
        std::memcpy(planes[0], other.planes[0], n * planeCount * sizeof(float));
        return;
    }
    // Mixed layouts: every plane is contiguous from its row 0.
    for (int p = 0; p < planeCount; ++p) {
        std::memcpy(rowTable(p)[0], other.rowTable(p)[0], n * sizeof(float));
    }
}

} // namespace kxengine
