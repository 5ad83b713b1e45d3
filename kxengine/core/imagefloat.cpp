/*
 * Moves float RGB samples between the planar working image and the forms that colour transforms,
 * loaders and savers need. Work goes row by row through the plane pointers r, g and b; the two
 * colour transforms pack a row into interleaved triples on the heap, run lcms over it and unpack
 * the result into the planes. Scanline input and its byte count both depend on the inherited
 * sampleFormat, so the format has to be set before rows are given. Methods that touch samples do
 * nothing on an image that holds none.
 */
#include "kxengine/core/imagefloat.h"

#include <cmath>
#include <new>

#include "kxengine/core/labplanes.h"
#include "kxengine/core/rowcodecs.h"

namespace kxengine {

namespace {
const char typeName[] = "Imagefloat";
}

Imagefloat::Imagefloat(int w, int h)
{
    allocate(w, h);
}

Imagefloat::~Imagefloat() = default;

void Imagefloat::stretchRange(float min, float max)
{
    // With min 1000 and max 3000 the scale is 32.7675, so a sample of 2000 becomes 32767.5. Equal
    // bounds divide by zero, and the infinity fails the isfinite test before any sample is
    // touched.
    const float scale = 65535.f / (max - min);
    if (!data || !std::isfinite(scale)) {
        return;
    }
    for (int y = 0; y < height; ++y) {
        for (float* row : {r(y), g(y), b(y)}) {
            for (int x = 0; x < width; ++x) {
                row[x] = (row[x] - min) * scale;
            }
        }
    }
}

void Imagefloat::scaleToUnitRange()
{
    if (!data) {
        return;
    }
    // Nothing is clamped: 131070 becomes 2 and −65535 becomes −1, so values outside the nominal
    // range survive the trip back through scaleToFullRange.
    for (int y = 0; y < height; ++y) {
        for (float* row : {r(y), g(y), b(y)}) {
            for (int x = 0; x < width; ++x) {
                row[x] /= 65535.f;
            }
        }
    }
}

void Imagefloat::scaleToFullRange()
{
    if (!data) {
        return;
    }
    for (int y = 0; y < height; ++y) {
        for (float* row : {r(y), g(y), b(y)}) {
            for (int x = 0; x < width; ++x) {
                row[x] *= 65535.f;
            }
        }
    }
}

void Imagefloat::applyColorTransform(cmsHTRANSFORM transform)
{
    if (!transform || !data || width <= 0) {
        return;
    }
    // width is known to be positive here, so the cast cannot turn −1 into a huge count.
    const std::size_t count = 3 * static_cast<std::size_t>(width);
    std::unique_ptr<float[]> buffer(new (std::nothrow) float[count]);
    if (!buffer) {
        return;
    }
    float* p = buffer.get();
    for (int y = 0; y < height; ++y) {
        const float* rr = r(y);
        const float* gg = g(y);
        const float* bb = b(y);
        for (int x = 0; x < width; ++x) {
            p[3 * x] = rr[x];
            p[3 * x + 1] = gg[x];
            p[3 * x + 2] = bb[x];
        }
        // The same buffer is input and output, so the transform's two formats must both be three
        // floats per pixel. lcms takes the size in pixels, not in floats.
        cmsDoTransform(transform, p, p, static_cast<cmsUInt32Number>(width));
        float* wr = r(y);
        float* wg = g(y);
        float* wb = b(y);
        for (int x = 0; x < width; ++x) {
            wr[x] = p[3 * x];
            wg[x] = p[3 * x + 1];
            wb[x] = p[3 * x + 2];
        }
    }
}

void Imagefloat::applyColorTransformFromLab(cmsHTRANSFORM transform, const LabPlanes& lab, int cx, int cy)
{
    if (!transform || !data || width <= 0) {
        return;
    }
    // The window must lie inside the Lab image; 64-bit so no sum overflows.
    if (cx < 0 || cy < 0 || static_cast<long long>(cx) + width > lab.width ||
        static_cast<long long>(cy) + height > lab.height || !lab.L) {
        // With width 100 and cx 10 the Lab image needs at least 110 columns. L is tested as well
        // because LabPlanes::freeBuffers drops the row tables but keeps width and height.
        return;
    }
    const std::size_t count = 3 * static_cast<std::size_t>(width);
    // One allocation holds the input row and, count floats further on, the output row, so a single
    // test covers both before any sample is written.
    std::unique_ptr<float[]> buffers(new (std::nothrow) float[2 * count]);
    if (!buffers) {
        return;
    }
    float* in = buffers.get();
    float* out = in + count;
    for (int y = 0; y < height; ++y) {
        const float* L = lab.L[cy + y] + cx;
        const float* a = lab.a[cy + y] + cx;
        const float* bb = lab.b[cy + y] + cx;
        for (int x = 0; x < width; ++x) {
            // Engine units back to Lab: 32768 ÷ 327.68 = 100, the top of the L* scale.
            in[3 * x] = L[x] / 327.68f;
            in[3 * x + 1] = a[x] / 327.68f;
            in[3 * x + 2] = bb[x] / 327.68f;
        }
        cmsDoTransform(transform, in, out, static_cast<cmsUInt32Number>(width));
        float* wr = r(y);
        float* wg = g(y);
        float* wb = b(y);
        for (int x = 0; x < width; ++x) {
            wr[x] = out[3 * x];
            wg[x] = out[3 * x + 1];
            wb[x] = out[3 * x + 2];
        }
    }
}

const char* Imagefloat::getTypeName() const
{
    return typeName;
}

void Imagefloat::getScanline(int row, void* buffer, int bitsPerSample, bool asFloat) const
{
    if (!buffer || !holdsRow(row)) {
        return;
    }
    // The buffer must hold 12 bytes per pixel for 32-bit floats, 6 for halves or 16-bit integers,
    // and 3 for 8-bit integers.
    if (asFloat) {
        if (bitsPerSample == 32) {
            rowcodecs::planarFloatToInterleavedUnitFloat(r(row), g(row), b(row), buffer, width);
        } else if (bitsPerSample == 16) {
            rowcodecs::planarFloatToInterleavedUnitHalf(r(row), g(row), b(row), buffer, width);
        }
    } else if (bitsPerSample == 16) {
        rowcodecs::planarFloatToInterleaved16(r(row), g(row), b(row), buffer, width);
    } else if (bitsPerSample == 8) {
        rowcodecs::planarFloatToInterleaved8(r(row), g(row), b(row), buffer, width);
    }
}

void Imagefloat::setScanline(int row, const void* buffer, int, int)
{
    if (!buffer || !holdsRow(row)) {
        return;
    }
    // Each case must read exactly the bytes that scanlineInputBytes reports for the same format;
    // change the two switches together.
    switch (sampleFormat) {
    case SAMPLEFORMAT_LOGLUV24:
    case SAMPLEFORMAT_LOGLUV32:
        rowcodecs::interleavedXyzToPlanarSrgb(buffer, r(row), g(row), b(row), width);
        break;
    case SAMPLEFORMAT_FLOAT16:
        rowcodecs::interleavedUnitHalfToPlanarFloat(buffer, r(row), g(row), b(row), width);
        break;
    case SAMPLEFORMAT_FLOAT32:
        rowcodecs::interleavedUnitFloatToPlanarFloat(buffer, r(row), g(row), b(row), width);
        break;
    default:
        break;
    }
}

void Imagefloat::setRowFromRgb32(int row, const void* pixels)
{
    if (pixels && holdsRow(row)) {
        rowcodecs::rgb32ToPlanarFloat(pixels, r(row), g(row), b(row), width);
    }
}

// Three 4-byte floats make 12 bytes per pixel and three halves make 6, so a FLOAT32 row of 100
// pixels is 1200 bytes. loadFromRowBuffer compares this with the row length its caller implies.
std::size_t Imagefloat::scanlineInputBytes(int rowWidth, int) const
{
    if (rowWidth <= 0) {
        return 0;
    }
    const std::size_t w = static_cast<std::size_t>(rowWidth);
    switch (sampleFormat) {
    case SAMPLEFORMAT_LOGLUV24:
    case SAMPLEFORMAT_LOGLUV32:
    case SAMPLEFORMAT_FLOAT32:
        return 12 * w;
    case SAMPLEFORMAT_FLOAT16:
        return 6 * w;
    default:
        return 0;
    }
}

} // namespace kxengine
