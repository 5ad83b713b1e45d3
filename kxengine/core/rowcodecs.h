// Row conversions between the image classes' samples and the interleaved
// R, G, B rows of getScanline/setScanline. Sample scale 0 … 65535; 8-bit
// samples are × 257, and 16 → 8 bits rounds u ÷ 257 to nearest without a
// division. Row buffers given as void* need no particular alignment.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace kxengine {
namespace rowcodecs {

// Unaligned element access through memcpy; compilers emit plain loads.
template <typename T>
inline T load(const void* base, int index)
{
    T v;
    std::memcpy(&v, static_cast<const unsigned char*>(base) + sizeof(T) * static_cast<std::size_t>(index), sizeof v);
    return v;
}

template <typename T>
inline void store(void* base, int index, T v)
{
    std::memcpy(static_cast<unsigned char*>(base) + sizeof(T) * static_cast<std::size_t>(index), &v, sizeof v);
}

// u ÷ 257 rounded to nearest, for every u in 0 … 65535 (no ties occur).
inline std::uint8_t to8Bit(std::uint32_t u)
{
    return static_cast<std::uint8_t>(((u + 128) - ((u + 128) >> 8)) >> 8);
}

// Float sample to 16 bits: above 65535 gives 65535, above 0 truncates,
// anything else (0, negative, NaN) gives 0.
inline std::uint16_t floatTo16Bit(float v)
{
    if (v > 65535.0f) {
        return 65535;
    }
    if (v > 0.0f) {
        return static_cast<std::uint16_t>(v);
    }
    return 0;
}

// Float sample to 8 bits: above 65535 gives 255, above 0 truncates to 16 bits
// and rounds down to 8, anything else 0.
inline std::uint8_t floatTo8Bit(float v)
{
    if (v > 65535.0f) {
        return 255;
    }
    if (v > 0.0f) {
        return to8Bit(static_cast<std::uint32_t>(v));
    }
    return 0;
}

// Toolkit 32-bit pixels 0x??RRGGBB (native byte order) to R, G, B bytes; the
// top byte is ignored.
void rgb32ToRgb8(const void* src, std::uint8_t* dst, int width);

// count bytes to 16-bit samples, each × 257.
void bytesTo16Bit(const std::uint8_t* src, void* dst, int count);

// Interleaved triples to planes and back.
void interleaved8ToPlanar16(const void* src, std::uint16_t* r, std::uint16_t* g, std::uint16_t* b, int width);
void grey8ToPlanar16(const void* src, std::uint16_t* r, std::uint16_t* g, std::uint16_t* b, int width);
void interleaved16ToPlanar16(const void* src, std::uint16_t* r, std::uint16_t* g, std::uint16_t* b, int width);
void planar16ToInterleaved16(const std::uint16_t* r, const std::uint16_t* g, const std::uint16_t* b, void* dst,
                             int width);
void planar16ToInterleaved8(const std::uint16_t* r, const std::uint16_t* g, const std::uint16_t* b, void* dst,
                            int width);
// The toolkit's 32-bit pixels straight into 16-bit or float planes (× 257).
void rgb32ToPlanar16(const void* src, std::uint16_t* r, std::uint16_t* g, std::uint16_t* b, int width);
void rgb32ToPlanarFloat(const void* src, float* r, float* g, float* b, int width);

// Float planes out: clamped 16- or 8-bit integers, or divided by 65535 as
// floats or halves.
void planarFloatToInterleaved16(const float* r, const float* g, const float* b, void* dst, int width);
void planarFloatToInterleaved8(const float* r, const float* g, const float* b, void* dst, int width);
void planarFloatToInterleavedUnitFloat(const float* r, const float* g, const float* b, void* dst, int width);
void planarFloatToInterleavedUnitHalf(const float* r, const float* g, const float* b, void* dst, int width);

// Float planes in: halves or floats in 0 … 1, each × 65535, or D50 XYZ
// triples to linear sRGB, stored unscaled (defined with the colour conversions,
// kxengine/colour/xyzrowcodec.cpp).
void interleavedUnitHalfToPlanarFloat(const void* src, float* r, float* g, float* b, int width);
void interleavedUnitFloatToPlanarFloat(const void* src, float* r, float* g, float* b, int width);
void interleavedXyzToPlanarSrgb(const void* src, float* r, float* g, float* b, int width);

} // namespace rowcodecs
} // namespace kxengine
