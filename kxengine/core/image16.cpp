/*
 * Moves rows between the three 16-bit planes and the interleaved layouts callers use, leaving the
 * packing to rowcodecs. Row reads and writes pass holdsRow first, so an empty image or a row out
 * of range is ignored. A read picks its layout from bitsPerSample, but setScanline goes by
 * sampleFormat, which must therefore be set before rows are written.
 */
#include "kxengine/core/image16.h"

#include <new>

#include "kxengine/core/rowcodecs.h"

namespace kxengine {

namespace {
const char typeName[] = "Image16";
}

Image16::Image16(int w, int h)
{
    allocate(w, h);
}

Image16::~Image16() = default;

void Image16::applyColorTransform(cmsHTRANSFORM transform)
{
    if (!transform || !data || width <= 0) {
        return;
    }
    const std::size_t count = 3 * static_cast<std::size_t>(width);
    std::unique_ptr<unsigned short[]> buffer(new (std::nothrow) unsigned short[count]);
    if (!buffer) {
        return;
    }
    for (int y = 0; y < height; ++y) {
        rowcodecs::planar16ToInterleaved16(r(y), g(y), b(y), buffer.get(), width);
        // Source and destination are the same buffer, so input and output pixels must have the
        // same size: three 16-bit samples each.
        cmsDoTransform(transform, buffer.get(), buffer.get(), static_cast<cmsUInt32Number>(width));
        rowcodecs::interleaved16ToPlanar16(buffer.get(), r(y), g(y), b(y), width);
    }
}

const char* Image16::getTypeName() const
{
    return typeName;
}

void Image16::getScanline(int row, void* buffer, int bitsPerSample, bool) const
{
    if (!buffer || !holdsRow(row)) {
        return;
    }
    if (bitsPerSample == 16) {
        rowcodecs::planar16ToInterleaved16(r(row), g(row), b(row), buffer, width);
    } else if (bitsPerSample == 8) {
        rowcodecs::planar16ToInterleaved8(r(row), g(row), b(row), buffer, width);
    }
}

void Image16::setScanline(int row, const void* buffer, int, int samplesPerPixel)
{
    if (!buffer || !holdsRow(row)) {
        return;
    }
    if (sampleFormat == SAMPLEFORMAT_8) {
        // Any count other than 1 is read as three bytes per pixel.
        if (samplesPerPixel == 1) {
            rowcodecs::grey8ToPlanar16(buffer, r(row), g(row), b(row), width);
        } else {
            rowcodecs::interleaved8ToPlanar16(buffer, r(row), g(row), b(row), width);
        }
    } else if (sampleFormat == SAMPLEFORMAT_16) {
        rowcodecs::interleaved16ToPlanar16(buffer, r(row), g(row), b(row), width);
    }
}

void Image16::setRowFromRgb32(int row, const void* pixels)
{
    if (pixels && holdsRow(row)) {
        rowcodecs::rgb32ToPlanar16(pixels, r(row), g(row), b(row), width);
    }
}

// Has to match what setScanline reads: for 100 pixels, 100 bytes of 8-bit grey, 300 of 8-bit RGB
// or 600 of 16-bit RGB. Formats it does not read give 0.
std::size_t Image16::scanlineInputBytes(int rowWidth, int samplesPerPixel) const
{
    if (rowWidth <= 0) {
        return 0;
    }
    const std::size_t w = static_cast<std::size_t>(rowWidth);
    if (sampleFormat == SAMPLEFORMAT_8) {
        return samplesPerPixel == 1 ? w : 3 * w;
    }
    if (sampleFormat == SAMPLEFORMAT_16) {
        return 6 * w;
    }
    return 0;
}

} // namespace kxengine
