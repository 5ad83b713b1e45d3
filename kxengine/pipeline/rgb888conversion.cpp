// Float result to RGB888, a whole row at a time with the bytes of the
// per-sample formula; four pixels at a time, the rest pixel by pixel.
#include "kxengine/pipeline/rgb888conversion.h"

#include <cstdint>
#include <cstring>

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

QImage toRgb888Image(const Imagefloat& image)
{
    const int width = image.getWidth();
    const int height = image.getHeight();
    if (width <= 0 || height <= 0) {
        return QImage();
    }
    QImage picture(width, height, QImage::Format_RGB888);
    if (picture.isNull()) {
        return QImage();
    }
    adviseHugePages(picture.bits(), static_cast<std::size_t>(picture.sizeInBytes()));
    for (int y = 0; y < height; ++y) {
        writeRgb888Row(image.r(y), image.g(y), image.b(y), width, picture.scanLine(y));
    }
    return picture;
}

} // namespace kxengine
