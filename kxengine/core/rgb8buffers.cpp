/*
 * Appends reversed triples to a byte stream, and resamples, turns, mirrors and flips packed 8-bit
 * RGB pictures. The three put functions share one template and differ only in the width of their
 * values. The resamplers write to a separate destination, which must not overlap the source, while
 * the turns and mirrors rewrite the caller's buffer through the planetransforms helpers.
 */
#include "kxengine/core/rgb8buffers.h"

#include "kxengine/core/planetransforms.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>

namespace kxengine {

namespace {

// The cursor is the caller's own pointer, so successive calls append. The caller must leave room
// for three values and the 0: 4 bytes for chars, 13 for floats, 25 for doubles. That odd length is
// why the next values may be unaligned and go through memcpy.
template <typename V>
unsigned char* putReversed(unsigned char*& cursor, V first, V second, V third)
{
    const V order[3] = {third, second, first};
    for (const V& v : order) {
        std::memcpy(cursor, &v, sizeof v);
        cursor += sizeof v;
    }
    unsigned char* zero = cursor;
    *cursor++ = 0;
    return zero;
}

std::ptrdiff_t pixelOffset(long long y, long long x, int width) { return std::ptrdiff_t((y * width + x) * 3); }

} // namespace

unsigned char* putReversedBytes(unsigned char*& cursor, unsigned char first, unsigned char second,
                                unsigned char third)
{
    return putReversed(cursor, first, second, third);
}

unsigned char* putReversedDoubles(unsigned char*& cursor, double first, double second, double third)
{
    return putReversed(cursor, first, second, third);
}

unsigned char* putReversedFloats(unsigned char*& cursor, float first, float second, float third)
{
    return putReversed(cursor, first, second, third);
}

void resampleRgb8Bilinear(const unsigned char* source, int sourceWidth, int sourceHeight, unsigned char* destination,
                          int destinationWidth, int destinationHeight)
{
    if (sourceWidth <= 0 || sourceHeight <= 0 || destinationWidth <= 0 || destinationHeight <= 0) {
        return;
    }
    for (int i = 0; i < destinationHeight; ++i) {
        // Top left corners are aligned, not pixel centres: 2 rows stretched to 4 sample at 0, 0.5,
        // 1 and 1.5.
        const double py = double(i) * sourceHeight / destinationHeight;
        const int y0 = std::min(int(py), sourceHeight - 1);
        // The last row has no row below, so it is blended with itself instead of reading past the
        // buffer.
        const int y1 = y0 + 1 < sourceHeight ? y0 + 1 : y0;
        const double fy = py - y0;
        unsigned char* out = destination + pixelOffset(i, 0, destinationWidth);
        for (int j = 0; j < destinationWidth; ++j, out += 3) {
            const double px = double(j) * sourceWidth / destinationWidth;
            const int x0 = std::min(int(px), sourceWidth - 1);
            const int x1 = x0 + 1 < sourceWidth ? x0 + 1 : x0;
            const double fx = px - x0;
            const unsigned char* s00 = source + pixelOffset(y0, x0, sourceWidth);
            const unsigned char* s01 = source + pixelOffset(y0, x1, sourceWidth);
            const unsigned char* s10 = source + pixelOffset(y1, x0, sourceWidth);
            const unsigned char* s11 = source + pixelOffset(y1, x1, sourceWidth);
            for (int c = 0; c < 3; ++c) {
                // The four weights sum to 1: fx = 0.25 and fy = 0.5 give 0.375, 0.125, 0.375 and
                // 0.125.
                const double v = s00[c] * (1 - fx) * (1 - fy) + s01[c] * fx * (1 - fy) + s10[c] * (1 - fx) * fy +
                                 s11[c] * fx * fy;
                // Truncation, but a weight sum of 0.999… must not turn 77 into 76.
                out[c] = static_cast<unsigned char>(std::min(v + 1e-9, 255.0));
            }
        }
    }
}

void resampleRgb8Nearest(const unsigned char* source, int sourceWidth, int sourceHeight, unsigned char* destination,
                         int destinationWidth, int destinationHeight)
{
    if (sourceWidth <= 0 || sourceHeight <= 0 || destinationWidth <= 0 || destinationHeight <= 0) {
        return;
    }
    for (int y = 0; y < destinationHeight; ++y) {
        // As y is below destinationHeight, the quotient stays below sourceHeight and needs no
        // clamp: 5 rows reduced to 3 take rows 0, 1 and 3.
        const long long sy = static_cast<long long>(y) * sourceHeight / destinationHeight;
        unsigned char* out = destination + pixelOffset(y, 0, destinationWidth);
        for (int x = 0; x < destinationWidth; ++x, out += 3) {
            const long long sx = static_cast<long long>(x) * sourceWidth / destinationWidth;
            std::memcpy(out, source + pixelOffset(sy, sx, sourceWidth), 3);
        }
    }
}

bool rotateRgb8(unsigned char* buffer, int& width, int& height, int degrees)
{
    if (width <= 0 || height <= 0 || degrees == 0) {
        return true;
    }
    const std::ptrdiff_t rowBytes = std::ptrdiff_t(width) * 3;
    // Angles are not normalised, so 360 and -90 also end up as half turns, which keep width and
    // height.
    if (degrees != 90 && degrees != 270) {
        planetransforms::halfTurn<3>(buffer, rowBytes, width, height);
        return true;
    }
    const std::size_t bytes = std::size_t(rowBytes) * std::size_t(height);
    // Allocation comes before any write, so a failure leaves both the pixels and the sizes as they
    // were.
    unsigned char* copy = new (std::nothrow) unsigned char[bytes];
    if (!copy) {
        return false;
    }
    std::memcpy(copy, buffer, bytes);
    // The new rows are height pixels long, yet the total byte count is the same, so the result
    // fits the buffer.
    planetransforms::rotateQuarter<3>(copy, rowBytes, width, height, buffer, std::ptrdiff_t(height) * 3,
                                      degrees == 90);
    delete[] copy;
    // Exchanged only now, because the turn above needs the old sizes.
    std::swap(width, height);
    return true;
}

void mirrorRgb8(unsigned char* buffer, int width, int height)
{
    if (width > 0 && height > 0) {
        planetransforms::mirrorRows<3>(buffer, std::ptrdiff_t(width) * 3, width, height);
    }
}

void flipRgb8(unsigned char* buffer, int width, int height)
{
    if (width > 0 && height > 0) {
        planetransforms::flipRows<3>(buffer, std::ptrdiff_t(width) * 3, width, height);
    }
}

} // namespace kxengine
