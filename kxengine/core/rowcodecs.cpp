/*
 * Converts one row of pixels at a time between interleaved integer, float or half samples and
 * separate R, G, B planes, and unpacks 32-bit pixels. Each function is a single loop that keeps no
 * state, and a count of 0 or less does nothing. Multi-byte samples behind void pointers go through
 * load and store, while the typed plane pointers must be aligned for their type.
 */
#include "kxengine/core/rowcodecs.h"

#include "kxengine/core/halffloat.h"

namespace kxengine {
namespace rowcodecs {

void rgb32ToRgb8(const void* src, std::uint8_t* dst, int width)
{
    for (int x = 0; x < width; ++x) {
        const std::uint32_t p = load<std::uint32_t>(src, x);
        // The casts keep the low byte of each shift, so 0x00112233 gives 0x11, 0x22, 0x33.
        dst[3 * x] = static_cast<std::uint8_t>(p >> 16);
        dst[3 * x + 1] = static_cast<std::uint8_t>(p >> 8);
        dst[3 * x + 2] = static_cast<std::uint8_t>(p);
    }
}

void bytesTo16Bit(const std::uint8_t* src, void* dst, int count)
{
    for (int i = 0; i < count; ++i) {
        // 257 is 0x101, so the byte lands in both halves: 0xAB becomes 0xABAB and 255 becomes
        // exactly 65535. Output is twice as long as input, so converting in place would overwrite
        // bytes not yet read.
        store<std::uint16_t>(dst, i, static_cast<std::uint16_t>(src[i] * 257));
    }
}

void interleaved8ToPlanar16(const void* src, std::uint16_t* r, std::uint16_t* g, std::uint16_t* b, int width)
{
    const std::uint8_t* s = static_cast<const std::uint8_t*>(src);
    for (int x = 0; x < width; ++x) {
        r[x] = static_cast<std::uint16_t>(s[3 * x] * 257);
        g[x] = static_cast<std::uint16_t>(s[3 * x + 1] * 257);
        b[x] = static_cast<std::uint16_t>(s[3 * x + 2] * 257);
    }
}

void grey8ToPlanar16(const void* src, std::uint16_t* r, std::uint16_t* g, std::uint16_t* b, int width)
{
    const std::uint8_t* s = static_cast<const std::uint8_t*>(src);
    for (int x = 0; x < width; ++x) {
        // One grey sample per pixel feeds all three planes, so the source row is width bytes, not
        // 3 * width.
        const std::uint16_t v = static_cast<std::uint16_t>(s[x] * 257);
        r[x] = v;
        g[x] = v;
        b[x] = v;
    }
}

void interleaved16ToPlanar16(const void* src, std::uint16_t* r, std::uint16_t* g, std::uint16_t* b, int width)
{
    for (int x = 0; x < width; ++x) {
        // Samples are copied unscaled and in native byte order; a file of the other order must be
        // swapped elsewhere.
        r[x] = load<std::uint16_t>(src, 3 * x);
        g[x] = load<std::uint16_t>(src, 3 * x + 1);
        b[x] = load<std::uint16_t>(src, 3 * x + 2);
    }
}

void planar16ToInterleaved16(const std::uint16_t* r, const std::uint16_t* g, const std::uint16_t* b, void* dst,
                             int width)
{
    for (int x = 0; x < width; ++x) {
        store<std::uint16_t>(dst, 3 * x, r[x]);
        store<std::uint16_t>(dst, 3 * x + 1, g[x]);
        store<std::uint16_t>(dst, 3 * x + 2, b[x]);
    }
}

void planar16ToInterleaved8(const std::uint16_t* r, const std::uint16_t* g, const std::uint16_t* b, void* dst,
                            int width)
{
    std::uint8_t* d = static_cast<std::uint8_t*>(dst);
    for (int x = 0; x < width; ++x) {
        // Undoes the × 257 exactly, 0xABAB giving 0xAB. In between it rounds: 128 gives 0 and 129
        // gives 1.
        d[3 * x] = to8Bit(r[x]);
        d[3 * x + 1] = to8Bit(g[x]);
        d[3 * x + 2] = to8Bit(b[x]);
    }
}

void rgb32ToPlanar16(const void* src, std::uint16_t* r, std::uint16_t* g, std::uint16_t* b, int width)
{
    for (int x = 0; x < width; ++x) {
        const std::uint32_t p = load<std::uint32_t>(src, x);
        // The mask must come before the product, or bits from the higher bytes would leak into the
        // 16 bits that are kept.
        r[x] = static_cast<std::uint16_t>(((p >> 16) & 0xffu) * 257);
        g[x] = static_cast<std::uint16_t>(((p >> 8) & 0xffu) * 257);
        b[x] = static_cast<std::uint16_t>((p & 0xffu) * 257);
    }
}

void rgb32ToPlanarFloat(const void* src, float* r, float* g, float* b, int width)
{
    for (int x = 0; x < width; ++x) {
        const std::uint32_t p = load<std::uint32_t>(src, x);
        // The product is at most 65535, which a float holds exactly.
        r[x] = static_cast<float>(((p >> 16) & 0xffu) * 257);
        g[x] = static_cast<float>(((p >> 8) & 0xffu) * 257);
        b[x] = static_cast<float>((p & 0xffu) * 257);
    }
}

void planarFloatToInterleaved16(const float* r, const float* g, const float* b, void* dst, int width)
{
    for (int x = 0; x < width; ++x) {
        // The fraction is cut, not rounded: 1000.9 is stored as 1000.
        store<std::uint16_t>(dst, 3 * x, floatTo16Bit(r[x]));
        store<std::uint16_t>(dst, 3 * x + 1, floatTo16Bit(g[x]));
        store<std::uint16_t>(dst, 3 * x + 2, floatTo16Bit(b[x]));
    }
}

void planarFloatToInterleaved8(const float* r, const float* g, const float* b, void* dst, int width)
{
    std::uint8_t* d = static_cast<std::uint8_t*>(dst);
    for (int x = 0; x < width; ++x) {
        // The fraction goes before the rounding to 8 bits, so 128.9 counts as 128 and gives 0.
        d[3 * x] = floatTo8Bit(r[x]);
        d[3 * x + 1] = floatTo8Bit(g[x]);
        d[3 * x + 2] = floatTo8Bit(b[x]);
    }
}

void planarFloatToInterleavedUnitFloat(const float* r, const float* g, const float* b, void* dst, int width)
{
    for (int x = 0; x < width; ++x) {
        // Nothing is clamped here, unlike the integer outputs: 131070 becomes 2.0 and negative
        // samples stay negative.
        store<float>(dst, 3 * x, r[x] / 65535.0f);
        store<float>(dst, 3 * x + 1, g[x] / 65535.0f);
        store<float>(dst, 3 * x + 2, b[x] / 65535.0f);
    }
}

void planarFloatToInterleavedUnitHalf(const float* r, const float* g, const float* b, void* dst, int width)
{
    for (int x = 0; x < width; ++x) {
        // The division must precede the packing, since the largest finite half is 65504 and a
        // full-scale 65535 would not fit.
        store<std::uint16_t>(dst, 3 * x, floatToHalf(r[x] / 65535.0f));
        store<std::uint16_t>(dst, 3 * x + 1, floatToHalf(g[x] / 65535.0f));
        store<std::uint16_t>(dst, 3 * x + 2, floatToHalf(b[x] / 65535.0f));
    }
}

void interleavedUnitHalfToPlanarFloat(const void* src, float* r, float* g, float* b, int width)
{
    for (int x = 0; x < width; ++x) {
        // 1.0 returns to 65535, but a half has only 11 significant bits, so a sample stored this
        // way comes back rounded.
        r[x] = halfToFloat(load<std::uint16_t>(src, 3 * x)) * 65535.0f;
        g[x] = halfToFloat(load<std::uint16_t>(src, 3 * x + 1)) * 65535.0f;
        b[x] = halfToFloat(load<std::uint16_t>(src, 3 * x + 2)) * 65535.0f;
    }
}

void interleavedUnitFloatToPlanarFloat(const void* src, float* r, float* g, float* b, int width)
{
    for (int x = 0; x < width; ++x) {
        // Values above 1 or below 0 pass through, so the planes can hold samples outside 0 …
        // 65535.
        r[x] = load<float>(src, 3 * x) * 65535.0f;
        g[x] = load<float>(src, 3 * x + 1) * 65535.0f;
        b[x] = load<float>(src, 3 * x + 2) * 65535.0f;
    }
}

} // namespace rowcodecs
} // namespace kxengine
