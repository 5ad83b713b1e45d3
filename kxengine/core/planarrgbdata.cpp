/*
 * Keeps the red, green and blue planes one after another in a single block, with a row table per
 * plane that points into it. allocate lays out the block and the tables together, and the turns,
 * mirrors, statistics and copies then reach samples through the tables. A width of −1 marks an
 * empty image and is also how a failed allocate is reported, so callers test it afterwards. Half
 * turns and mirrors work in place; quarter turns are built in a second object whose buffers are
 * then swapped in. Strides are stored in bytes, while the plane kernels take them in elements.
 */
#include "kxengine/core/planarrgbdata.h"

#include "kxengine/core/assertion.h"
#include "kxengine/core/planetransforms.h"
#include "kxengine/core/storagestatistics.h"

#include <cstdio>
#include <cstring>
#include <limits>
#include <utility>

namespace kxengine {

namespace {

constexpr std::size_t noSize = std::numeric_limits<std::size_t>::max();

// Bytes of one row rounded up to 16, or noSize when it cannot be represented.
template <typename T>
std::size_t paddedRowBytes(int width)
{
    // Five floats take 20 bytes and are padded to 32. The comparison comes first because adding 15
    // near the top of the range would wrap to a small size. The width must not be negative.
    const std::size_t bytes = std::size_t(width) * sizeof(T);
    return bytes > noSize - 15 ? noSize : (bytes + 15) & ~std::size_t(15);
}

} // namespace

template <typename T>
PlanarRGBData<T>::~PlanarRGBData() = default;

template <typename T>
void PlanarRGBData<T>::releaseBuffers()
{
    // Besides marking the image empty, the −1 size set below lets a later allocate retry the same
    // dimensions, which its same-size shortcut would otherwise skip.
    samples.resize(0);
    r.release();
    g.release();
    b.release();
    data = nullptr;
    rowStride = 0;
    planeStride = 0;
    this->width = -1;
    this->height = -1;
}

template <typename T>
void PlanarRGBData<T>::allocate(int w, int h)
{
    if (w == this->width && h == this->height) {
        return;
    }
    if (w <= 0 || h <= 0) {
        releaseBuffers();
        return;
    }
    this->width = w;
    this->height = h;
    rowStride = paddedRowBytes<T>(w);
    // Any overflow shows up as a size no allocator can give.
    const std::size_t rows = std::size_t(h);
    // Each test guards the next: the row size is valid, one plane fits in size_t, then three
    // planes do. Dividing the limit avoids forming a product that could wrap.
    const bool fits = rowStride != noSize && rowStride <= noSize / rows && rowStride * rows <= noSize / 3;
    if (!fits) {
        releaseBuffers();
        return;
    }
    planeStride = rowStride * rows;
    const std::size_t bytes = planeStride * 3;
    // A block of the right byte count is kept even if the shape changed: 4 × 8 and 8 × 4 floats
    // both need 384 bytes. The row tables are still rebuilt, since row count and stride differ.
    if (samples.allocatedSize != bytes && !samples.resize(bytes, 1)) {
        releaseBuffers();
        return;
    }
    if (!r.resize(rows) || !g.resize(rows) || !b.resize(rows)) {
        releaseBuffers();
        return;
    }
    data = samples.as<T>();
    // Plane offsets are in bytes, hence the char pointer; stepping a T pointer by planeStride
    // would go sizeof(T) times too far.
    char* base = reinterpret_cast<char*>(data);
    r.point(data, rows, rowStride);
    g.point(reinterpret_cast<T*>(base + planeStride), rows, rowStride);
    b.point(reinterpret_cast<T*>(base + 2 * planeStride), rows, rowStride);
}

template <typename T>
void PlanarRGBData<T>::swapBuffers(PlanarRGBData& other) noexcept
{
    // data and the row tables hold addresses inside samples, so everything must change sides
    // together. A member left out would point into the other object's block.
    samples.swap(other.samples);
    std::swap(rowStride, other.rowStride);
    std::swap(planeStride, other.planeStride);
    std::swap(data, other.data);
    r.swap(other.r);
    g.swap(other.g);
    b.swap(other.b);
    std::swap(this->width, other.width);
    std::swap(this->height, other.height);
}

template <typename T>
void PlanarRGBData<T>::rotate(int degrees)
{
    if (this->width <= 0 || this->height <= 0) {
        return;
    }
    const int w = this->width;
    const int h = this->height;
    // Exact, because the stride is a multiple of 16: 32 bytes are 8 floats or 16 unsigned shorts.
    const std::ptrdiff_t stride = std::ptrdiff_t(rowStride / sizeof(T));
    if (degrees == 180) {
        planetransforms::halfTurn<1>(r(0), stride, w, h);
        planetransforms::halfTurn<1>(g(0), stride, w, h);
        planetransforms::halfTurn<1>(b(0), stride, w, h);
        return;
    }
    if (degrees != 90 && degrees != 270) {
        return;
    }
    // The turned picture has its sides exchanged and usually another stride, so it cannot be
    // written over its source.
    PlanarRGBData<T> turned;
    turned.allocate(h, w);
    if (turned.width == -1) {
        // Keep the picture as it was: losing it would lose the user's photo.
        std::printf("ERROR: PlanarRGBData::rotate >>> allocation failed!\n");
        return;
    }
    const std::ptrdiff_t turnedStride = std::ptrdiff_t(turned.rowStride / sizeof(T));
    const bool clockwise = degrees == 90;
    planetransforms::rotateQuarter<1>(r(0), stride, w, h, turned.r(0), turnedStride, clockwise);
    planetransforms::rotateQuarter<1>(g(0), stride, w, h, turned.g(0), turnedStride, clockwise);
    planetransforms::rotateQuarter<1>(b(0), stride, w, h, turned.b(0), turnedStride, clockwise);
    // Swapped only once all three planes are complete; turned then takes the old buffers with it
    // when it goes out of scope.
    swapBuffers(turned);
}

template <typename T>
void PlanarRGBData<T>::hflip()
{
    if (this->width <= 0 || this->height <= 0) {
        return;
    }
    const std::ptrdiff_t stride = std::ptrdiff_t(rowStride / sizeof(T));
    // Only width elements are reversed per row, so the padding stays at the row's end.
    planetransforms::mirrorRows<1>(r(0), stride, this->width, this->height);
    planetransforms::mirrorRows<1>(g(0), stride, this->width, this->height);
    planetransforms::mirrorRows<1>(b(0), stride, this->width, this->height);
}

template <typename T>
void PlanarRGBData<T>::vflip()
{
    if (this->width <= 0 || this->height <= 0) {
        return;
    }
    const std::ptrdiff_t stride = std::ptrdiff_t(rowStride / sizeof(T));
    // Samples move, not row pointers, so row y stays at y × rowStride within its plane.
    planetransforms::flipRows<1>(r(0), stride, this->width, this->height);
    planetransforms::flipRows<1>(g(0), stride, this->width, this->height);
    planetransforms::flipRows<1>(b(0), stride, this->width, this->height);
}

template <typename T>
void PlanarRGBData<T>::computeHistogram(double& sumR, double& sumG, double& sumB, int& count,
                                        LUT<unsigned>& histogram, int compression) const
{
    const auto rowAt = [this](int y) { return storagestatistics::RowView<T>{r(y), g(y), b(y)}; };
    storagestatistics::histogramPass<T>(this->width, this->height, 1, rowAt, sumR, sumG, sumB, count, histogram,
                                        compression);
}

template <typename T>
void PlanarRGBData<T>::averageUnclipped(double& avgR, double& avgG, double& avgB) const
{
    const auto rowAt = [this](int y) { return storagestatistics::RowView<T>{r(y), g(y), b(y)}; };
    storagestatistics::averageUnclippedPass<T>(this->width, this->height, 1, rowAt, avgR, avgG, avgB);
}

template <typename T>
void PlanarRGBData<T>::sumSpotWhiteBalance(double& reds, double& greens, double& blues, int& redCount,
                                           int& greenCount, int& blueCount, const PixelCoordinateList& redPoints,
                                           const PixelCoordinateList& greenPoints,
                                           const PixelCoordinateList& bluePoints, int transform) const
{
    storagestatistics::spotWhiteBalance(*this, reds, greens, blues, redCount, greenCount, blueCount, redPoints,
                                        greenPoints, bluePoints, transform);
}

template <typename T>
void PlanarRGBData<T>::copyData(PlanarRGBData<T>* dest) const
{
    KX_ASSERT(dest != nullptr);
    // Copying onto itself would hand memcpy overlapping ranges.
    if (dest == this) {
        return;
    }
    dest->allocate(this->width, this->height);
    if (dest->width == -1) {
        // An empty source passes its −1 size on and empties dest, which is a valid copy, so only a
        // real picture reports an error.
        if (this->width > 0) {
            std::printf("ERROR: PlanarRGBData::copyData >>> allocation failed!\n");
            std::fflush(stdout);
        }
        return;
    }
    const std::size_t rowBytes = std::size_t(this->width) * sizeof(T);
    for (int y = 0; y < this->height; ++y) {
        std::memcpy(dest->r(y), r(y), rowBytes);
        std::memcpy(dest->g(y), g(y), rowBytes);
        std::memcpy(dest->b(y), b(y), rowBytes);
    }
}

// The member bodies are visible only here, so another sample type needs its own instantiation to
// link.
template class PlanarRGBData<float>;
template class PlanarRGBData<unsigned short>;

} // namespace kxengine
