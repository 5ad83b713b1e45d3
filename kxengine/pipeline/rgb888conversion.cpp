// Float result to RGB888, a whole row at a time with the bytes of the
// per-sample formula; four pixels at a time, the rest pixel by pixel.
#include "kxengine/pipeline/rgb888conversion.h"

#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

#include "kxengine/core/blockpool.h"
#include "kxengine/core/imagefloat.h"
#include "kxengine/core/vfloat.h"
#include "kxengine/core/hugepageadvice.h"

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

// The same for four samples; the lanes run the scalar operations exactly.
inline vint clampedBytes(vfloat v)
{
    v = vself(v > F2V(0.f), v, F2V(0.f));
    v = vself(v < F2V(65535.f), v, F2V(65535.f));
    const vint u = vtruncatef(v) + I2V(128);
    return (u - (u >> 8)) >> 8;
}

// The words are stored in the machine's byte order, first byte lowest.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the row packing assumes a little-endian target");

} // namespace

void writeRgb888Row(const float* red, const float* green, const float* blue, int width, unsigned char* out)
{
    std::size_t x = 0;
    const std::size_t n = width > 0 ? static_cast<std::size_t>(width) : 0;
    // Four pixels make twelve bytes: each lane first holds its pixel's three
    // bytes, then the four 24-bit pixels are joined into one 8-byte and one
    // 4-byte store.
    for (; x + 4 <= n; x += 4) {
        const vint pixels = clampedBytes(LVFU(red + x)) | (clampedBytes(LVFU(green + x)) << 8)
                            | (clampedBytes(LVFU(blue + x)) << 16);
        std::uint32_t p[4];
        std::memcpy(p, &pixels, sizeof p);
        const std::uint64_t low = std::uint64_t(p[0]) | (std::uint64_t(p[1]) << 24) | (std::uint64_t(p[2]) << 48);
        const std::uint32_t high = (p[2] >> 16) | (p[3] << 8);
        std::memcpy(out + 3 * x, &low, sizeof low);
        std::memcpy(out + 3 * x + 8, &high, sizeof high);
    }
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
