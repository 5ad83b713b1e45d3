/*
 * Keeps an interleaved RGB picture in one block, reshapes and transforms it, and hands its rows to
 * shared statistics passes. The data pointer and the three channel views point into samples
 * without owning it, so whatever replaces the block or changes the width calls pointViews
 * afterwards. The flips and the half turn work in place and leave the views valid. A width of −1
 * marks the empty picture, and copyData recognises a failed allocation by it.
 */
#include "kxengine/core/chunkyrgbdata.h"

#include "kxengine/core/assertion.h"
#include "kxengine/core/planetransforms.h"
#include "kxengine/core/storagestatistics.h"

#include <cstdio>
#include <cstring>
#include <limits>

namespace kxengine {

template <typename T>
ChunkyRGBData<T>::~ChunkyRGBData() = default;

// Runs after width is set, since the views take their row length from it. At width 5, g(2, 1) is
// data[3 × 11 + 1], sample 34. Without a block each base is null, not 1 or 2 past null, so a null
// test works on any channel.
template <typename T>
void ChunkyRGBData<T>::pointViews()
{
    data = samples.as<T>();
    const bool empty = data == nullptr;
    r.base = empty ? nullptr : data;
    g.base = empty ? nullptr : data + 1;
    b.base = empty ? nullptr : data + 2;
    r.width = g.width = b.width = empty ? -1 : this->width;
}

template <typename T>
void ChunkyRGBData<T>::releaseBuffers()
{
    samples.resize(0);
    this->width = -1;
    this->height = -1;
    pointViews();
}

template <typename T>
void ChunkyRGBData<T>::allocate(int w, int h)
{
    if (w == this->width && h == this->height) {
        return;
    }
    if (w <= 0 || h <= 0) {
        releaseBuffers();
        return;
    }
    // Comparing w with limit / h asks whether w × h exceeds limit without forming a product that
    // could wrap, so the byte count below is exact.
    const std::size_t limit = std::numeric_limits<std::size_t>::max() / (3 * sizeof(T));
    if (std::size_t(w) > limit / std::size_t(h)) {
        releaseBuffers();
        return;
    }
    // With 8-bit samples 6 × 4 and 4 × 6 both take 72 bytes, so going from one to the other only
    // changes the shape and the views.
    const std::size_t bytes = std::size_t(w) * std::size_t(h) * 3 * sizeof(T);
    // A block of the same byte count stays, bytes included.
    if (samples.allocatedSize != bytes && !samples.resize(bytes, 1)) {
        releaseBuffers();
        return;
    }
    this->width = w;
    this->height = h;
    pointViews();
}

template <typename T>
void ChunkyRGBData<T>::rotate(int degrees)
{
    if (this->width <= 0 || this->height <= 0) {
        return;
    }
    const int w = this->width;
    const int h = this->height;
    // A half turn keeps width and height, so it needs no second block and cannot fail for want of
    // memory.
    if (degrees == 180) {
        planetransforms::halfTurn<3>(data, std::ptrdiff_t(w) * 3, w, h);
        return;
    }
    // Any other angle, 0 included, leaves the picture as it is.
    if (degrees != 90 && degrees != 270) {
        return;
    }
    AlignedBlock turned{16};
    if (!turned.resize(samples.allocatedSize, 1)) {
        // Keep the picture as it was: losing it would lose the user's photo.
        std::printf("ERROR: ChunkyRGBData::rotate >>> allocation failed!\n");
        return;
    }
    // Strides count samples, not bytes: a 6 × 4 picture is read in rows of 18 and written in rows
    // of 12.
    planetransforms::rotateQuarter<3>(data, std::ptrdiff_t(w) * 3, w, h, turned.as<T>(), std::ptrdiff_t(h) * 3,
                                      degrees == 90);
    // The old block passes to turned and is released on return. Width and height change only now,
    // after the last step that can fail.
    samples.swap(turned);
    this->width = h;
    this->height = w;
    pointViews();
}

template <typename T>
void ChunkyRGBData<T>::hflip()
{
    if (this->width > 0 && this->height > 0) {
        planetransforms::mirrorRows<3>(data, std::ptrdiff_t(this->width) * 3, this->width, this->height);
    }
}

template <typename T>
void ChunkyRGBData<T>::vflip()
{
    // Rows trade places in place, so no row buffer (and no failure path).
    if (this->width > 0 && this->height > 0) {
        planetransforms::flipRows<3>(data, std::ptrdiff_t(this->width) * 3, this->width, this->height);
    }
}

namespace {

template <typename T>
storagestatistics::RowView<T> interleavedRow(const T* data, int width, int y)
{
    // Widening y first keeps the offset out of int arithmetic; row 2 at width 5 starts at sample
    // 30.
    const T* row = data + std::ptrdiff_t(y) * width * 3;
    return {row, row + 1, row + 2};
}

} // namespace

template <typename T>
void ChunkyRGBData<T>::computeHistogram(double& sumR, double& sumG, double& sumB, int& count,
                                        LUT<unsigned>& histogram, int compression) const
{
    const auto rowAt = [this](int y) { return interleavedRow(data, this->width, y); };
    storagestatistics::histogramPass<T>(this->width, this->height, 3, rowAt, sumR, sumG, sumB, count, histogram,
                                        compression);
}

template <typename T>
void ChunkyRGBData<T>::averageUnclipped(double& avgR, double& avgG, double& avgB) const
{
    const auto rowAt = [this](int y) { return interleavedRow(data, this->width, y); };
    storagestatistics::averageUnclippedPass<T>(this->width, this->height, 3, rowAt, avgR, avgG, avgB);
}

template <typename T>
void ChunkyRGBData<T>::sumSpotWhiteBalance(double& reds, double& greens, double& blues, int& redCount,
                                           int& greenCount, int& blueCount, const PixelCoordinateList& redPoints,
                                           const PixelCoordinateList& greenPoints,
                                           const PixelCoordinateList& bluePoints, int transform) const
{
    storagestatistics::spotWhiteBalance(*this, reds, greens, blues, redCount, greenCount, blueCount, redPoints,
                                        greenPoints, bluePoints, transform);
}

template <typename T>
void ChunkyRGBData<T>::copyData(ChunkyRGBData<T>* dest) const
{
    KX_ASSERT(dest != nullptr);
    if (dest == this) {
        return;
    }
    dest->allocate(this->width, this->height);
    // An empty source leaves dest empty too, so only a source with pixels makes this a failure
    // worth reporting.
    if (dest->width == -1) {
        if (this->width > 0) {
            std::printf("ERROR: ChunkyRGBData::copyData >>> allocation failed!\n");
            std::fflush(stdout);
        }
        return;
    }
    // Rows are packed without gaps, so one copy covers the whole picture.
    std::memcpy(dest->data, data, std::size_t(this->width) * std::size_t(this->height) * 3 * sizeof(T));
}

// The member definitions live in this file, so another sample type needs its own instantiation
// here or its users fail to link.
template class ChunkyRGBData<unsigned char>;

} // namespace kxengine
