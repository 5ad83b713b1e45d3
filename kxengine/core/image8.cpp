/*
 * Keeps each row as one run of interleaved bytes starting at r(row), so an 8-bit read is a plain
 * copy and a 16-bit read widens sample by sample. Both row writers take 32-bit pixels and store
 * three bytes of each.
 */
#include "kxengine/core/image8.h"

#include <cstring>

#include "kxengine/core/rowcodecs.h"

namespace kxengine {

namespace {
const char typeName[] = "Image8";
}

Image8::Image8(int w, int h)
{
    allocate(w, h);
}

Image8::~Image8() = default;

const char* Image8::getTypeName() const
{
    return typeName;
}

void Image8::getScanline(int row, void* buffer, int bitsPerSample, bool) const
{
    if (!buffer || !holdsRow(row)) {
        return;
    }
    const unsigned char* samples = r(row);
    const int count = 3 * width;
    if (bitsPerSample == 8) {
        std::memcpy(buffer, samples, static_cast<std::size_t>(count));
    } else if (bitsPerSample == 16) {
        rowcodecs::bytesTo16Bit(samples, buffer, count);
    }
}

void Image8::setScanline(int row, const void* buffer, int, int)
{
    if (buffer && holdsRow(row)) {
        rowcodecs::rgb32ToRgb8(buffer, r(row), width);
    }
}

void Image8::setRowFromRgb32(int row, const void* pixels)
{
    if (pixels && holdsRow(row)) {
        rowcodecs::rgb32ToRgb8(pixels, r(row), width);
    }
}

std::size_t Image8::scanlineInputBytes(int rowWidth, int) const
{
    // Counts the caller's pixels, not the stored ones: 100 pixels need 400 bytes though the row
    // keeps 300. The test stops a negative width from wrapping to a huge size.
    return rowWidth > 0 ? 4 * static_cast<std::size_t>(rowWidth) : 0;
}

} // namespace kxengine
