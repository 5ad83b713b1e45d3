/*
 * Stores one plane of samples in padded rows and turns or mirrors it through a row table. allocate
 * sets up the block, the table and the size as a unit, and any failure falls back to the empty
 * state with width −1, which rotate checks on its temporary image. Half turns and mirrors change
 * the samples in place, while a quarter turn fills a new image and swaps it in.
 */
#include "kxengine/core/planarwhateverdata.h"

#include <cstdio>

#include "kxengine/core/planetransforms.h"

#include <limits>
#include <utility>

namespace kxengine {

template <typename T>
PlanarWhateverData<T>::~PlanarWhateverData() = default;

template <typename T>
void PlanarWhateverData<T>::releaseBuffers()
{
    samples.resize(0);
    rows.release();
    data = nullptr;
    rowStride = 0;
    this->width = -1;
    this->height = -1;
}

template <typename T>
void PlanarWhateverData<T>::allocate(int w, int h)
{
    if (w == this->width && h == this->height) {
        return;
    }
    if (w <= 0 || h <= 0) {
        releaseBuffers();
        return;
    }
    // Offsets in size_t: a plane may exceed 2^31 bytes.
    constexpr std::size_t noSize = std::numeric_limits<std::size_t>::max();
    const std::size_t rowBytes = std::size_t(w) * sizeof(T);
    // The first test must come first, as it keeps the + 15 in the second from wrapping. Five
    // floats by 3 rows pass as 32 × 3 = 96 bytes.
    if (rowBytes > noSize - 15 || ((rowBytes + 15) & ~std::size_t(15)) > noSize / std::size_t(h)) {
        releaseBuffers();
        return;
    }
    // Set before the allocations can fail; releaseBuffers puts both back to −1 if they do.
    this->width = w;
    this->height = h;
    rowStride = (rowBytes + 15) & ~std::size_t(15);
    const std::size_t bytes = rowStride * std::size_t(h);
    // The table is resized even when the block is kept, because an equal byte count can come with
    // a different number of rows.
    if ((samples.allocatedSize != bytes && !samples.resize(bytes, 1)) || !rows.resize(std::size_t(h))) {
        releaseBuffers();
        return;
    }
    data = samples.as<T>();
    rows.point(data, std::size_t(h), rowStride);
}

template <typename T>
void PlanarWhateverData<T>::swapBuffers(PlanarWhateverData& other) noexcept
{
    // The row pointers refer to samples, so block, table, stride and size have to move together.
    samples.swap(other.samples);
    std::swap(rowStride, other.rowStride);
    std::swap(data, other.data);
    rows.swap(other.rows);
    std::swap(this->width, other.width);
    std::swap(this->height, other.height);
}

template <typename T>
void PlanarWhateverData<T>::rotate(int degrees)
{
    if (this->width <= 0 || this->height <= 0) {
        return;
    }
    const int w = this->width;
    const int h = this->height;
    const std::ptrdiff_t stride = std::ptrdiff_t(rowStride / sizeof(T));
    if (degrees == 180) {
        planetransforms::halfTurn<1>(rows(0), stride, w, h);
        return;
    }
    if (degrees != 90 && degrees != 270) {
        return;
    }
    PlanarWhateverData<T> turned;
    turned.allocate(h, w);
    if (turned.width == -1) {
        // Keep the picture as it was: losing it would lose the user's photo.
        std::printf("ERROR: PlanarWhateverData::rotate >>> allocation failed!\n");
        return;
    }
    // Both strides are passed in elements, each from its own image, since exchanging the sides
    // changes the padding.
    planetransforms::rotateQuarter<1>(rows(0), stride, w, h, turned.rows(0),
                                      std::ptrdiff_t(turned.rowStride / sizeof(T)), degrees == 90);
    swapBuffers(turned);
}

template <typename T>
void PlanarWhateverData<T>::hflip()
{
    // An empty image has no row 0 to take the base pointer from.
    if (this->width > 0 && this->height > 0) {
        planetransforms::mirrorRows<1>(rows(0), std::ptrdiff_t(rowStride / sizeof(T)), this->width, this->height);
    }
}

template <typename T>
void PlanarWhateverData<T>::vflip()
{
    if (this->width > 0 && this->height > 0) {
        planetransforms::flipRows<1>(rows(0), std::ptrdiff_t(rowStride / sizeof(T)), this->width, this->height);
    }
}

template class PlanarWhateverData<float>;

} // namespace kxengine
