// Float result to RGB888, a whole row at a time with the bytes of the
// per-sample formula; four or eight pixels at a time, the rest pixel by
// pixel.
#include "kxengine/pipeline/rgb888conversion.h"

#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

#include "kxengine/core/blockpool.h"
#include "kxengine/core/imagefloat.h"
#include "kxengine/core/vfloat.h"
#include "kxengine/core/vfloat8.h"
#include "kxengine/core/hugepageadvice.h"

// The 8-lane helpers are always inlined into AVX2 code, so no call passes a
// wide vector. The note comes at the end of the file, so it stays off to the
// end.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace kxengine {

namespace {

// rgb888Byte without branches: every sample is first brought into 0 … 65535
// (NaN to 0), which gives the same byte (65535 gives 255 and 0 gives 0, as
// the first and last case of the formula do).
inline unsigned clampedByte(float v)
{
    v = v > 0.f ? v : 0.f;
    v = v < 65535.f ? v : 65535.f;
    const int u = static_cast<int>(v) + 128;
    return static_cast<unsigned>((u - (u >> 8)) >> 8);
}

// The same for 4 or 8 samples; the lanes run the scalar operations exactly.
template<typename V>
KX_LANES_INLINE lanes::MaskOf<V> clampedBytes(V v)
{
    v = lanes::select(v > 0.f, v, lanes::splat<V>(0.f));
    v = lanes::select(v < 65535.f, v, lanes::splat<V>(65535.f));
    const lanes::MaskOf<V> u = lanes::truncated(v) + 128;
    return (u - (u >> 8)) >> 8;
}

typedef unsigned char vbytes16 __attribute__((vector_size(16)));

// Four pixels' words (byte 0 red, 1 green, 2 blue) as their twelve bytes.
KX_LANES_INLINE void storePixels(vint words, unsigned char* out)
{
    const vbytes16 bytes = (vbytes16)words;
    const vbytes16 packed = __builtin_shufflevector(bytes, bytes, 0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, 0, 0, 0, 0);
    std::memcpy(out, &packed, 12);
}

#if KX_LANES_AVX2
KX_LANES_INLINE void storePixels(vint8 words, unsigned char* out)
{
    storePixels(vint(__builtin_shufflevector(words, words, 0, 1, 2, 3)), out);
    storePixels(vint(__builtin_shufflevector(words, words, 4, 5, 6, 7)), out + 12);
}
#endif

// The words are read in the machine's byte order, first byte lowest.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the row packing assumes a little-endian target");

// The groups that fit in n; returns the pixels done.
template<typename V>
KX_LANES_INLINE std::size_t rowGroups(const float* red, const float* green, const float* blue, std::size_t n,
                                      unsigned char* out)
{
    constexpr std::size_t count = lanes::laneCount<V>;
    std::size_t x = 0;
    for (; x + count <= n; x += count) {
        const lanes::MaskOf<V> pixels = clampedBytes(lanes::loadUnaligned<V>(red + x)) |
                                        (clampedBytes(lanes::loadUnaligned<V>(green + x)) << 8) |
                                        (clampedBytes(lanes::loadUnaligned<V>(blue + x)) << 16);
        storePixels(pixels, out + 3 * x);
    }
    return x;
}

#if KX_LANES_AVX2
KX_AVX2 std::size_t rowGroupsAvx2(const float* red, const float* green, const float* blue, std::size_t n,
                                  unsigned char* out)
{
    return rowGroups<vfloat8>(red, green, blue, n, out);
}
#endif

} // namespace

void writeRgb888Row(const float* red, const float* green, const float* blue, int width, unsigned char* out,
                    LaneWidth lanes)
{
    std::size_t x = 0;
    const std::size_t n = width > 0 ? static_cast<std::size_t>(width) : 0;
#if KX_LANES_AVX2
    if (lanes == LaneWidth::Avx2 && avx2Available()) {
        x = rowGroupsAvx2(red, green, blue, n, out);
    }
#endif
    (void)lanes;
    x += rowGroups<vfloat>(red + x, green + x, blue + x, n - x, out + 3 * x);
    for (; x < n; ++x) {
        out[3 * x] = static_cast<unsigned char>(clampedByte(red[x]));
        out[3 * x + 1] = static_cast<unsigned char>(clampedByte(green[x]));
        out[3 * x + 2] = static_cast<unsigned char>(clampedByte(blue[x]));
    }
}

namespace {

struct PooledPicture {
    void* block;
    std::size_t bytes;
};

void givePictureBack(void* info)
{
    auto* picture = static_cast<PooledPicture*>(info);
    blockpool::giveBack(picture->block, picture->bytes);
    delete picture;
}

} // namespace

// Rows of 32-bit aligned length, as QImage lays out its own. A kept block of
// the render's size serves a large picture, so its pages are not zeroed
// afresh; without the pool QImage allocates.
QImage newRgb888Picture(int width, int height)
{
    if (width <= 0 || height <= 0) {
        return QImage();
    }
    const std::size_t line = (3 * static_cast<std::size_t>(width) + 3) & ~std::size_t(3);
    const std::size_t bytes = line * static_cast<std::size_t>(height);
    if (blockpool::limit() == 0 || bytes < blockpool::smallestPooledBlock ||
        line > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
        return QImage(width, height, QImage::Format_RGB888);
    }
    std::unique_ptr<PooledPicture> info(new (std::nothrow) PooledPicture{nullptr, 0});
    if (!info) {
        return QImage();
    }
    info->block = blockpool::obtainAtLeast(bytes, info->bytes);
    if (!info->block) {
        return QImage();
    }
    QImage picture(static_cast<uchar*>(info->block), width, height, static_cast<int>(line), QImage::Format_RGB888,
                   givePictureBack, info.get());
    if (picture.isNull()) {
        blockpool::giveBack(info->block, info->bytes);
        return QImage();
    }
    info.release();
    return picture;
}

void writeRgb888PictureRow(const float* red, const float* green, const float* blue, QImage& picture, int y)
{
    const std::size_t width = static_cast<std::size_t>(picture.width());
    unsigned char* row = picture.scanLine(y);
    writeRgb888Row(red, green, blue, picture.width(), row);
    // A reused block holds old bytes; the padding is made the same every time.
    std::memset(row + 3 * width, 0, static_cast<std::size_t>(picture.bytesPerLine()) - 3 * width);
}

QImage toRgb888Image(const Imagefloat& image)
{
    const int width = image.getWidth();
    const int height = image.getHeight();
    if (width <= 0 || height <= 0) {
        return QImage();
    }
    QImage picture = newRgb888Picture(width, height);
    if (picture.isNull()) {
        return QImage();
    }
    adviseHugePages(picture.bits(), static_cast<std::size_t>(picture.sizeInBytes()));
    for (int y = 0; y < height; ++y) {
        writeRgb888PictureRow(image.r(y), image.g(y), image.b(y), picture, y);
    }
    return picture;
}

} // namespace kxengine
