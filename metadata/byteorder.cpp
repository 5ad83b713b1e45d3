/*
 * Converts between bytes and 16-, 32- and 64-bit numbers in either byte order, and between
 * floating-point values and their bit patterns. The 64-bit read is built from two 32-bit reads,
 * and the little-endian 32-bit write goes through storeLittleEndian32. The functions share no
 * state and do not check buffer lengths, so the caller must provide as many bytes as the width
 * needs.
 */
#include "metadata/byteorder.h"

#include <cstring>
#include <utility>

#include "metadata/tagtypes.h"

namespace kxexif {

int readU16(const unsigned char* bytes, int byteOrder)
{
    if (byteOrder == BYTE_ORDER_INTEL) {
        return bytes[0] | bytes[1] << 8;
    }
    return bytes[0] << 8 | bytes[1];
}

std::uint32_t readU32(const unsigned char* bytes, int byteOrder)
{
    // The bytes are widened to unsigned before the shifts; as a signed int, a top byte of 0x80 or
    // more would not fit after a shift by 24.
    const std::uint32_t b0 = bytes[0], b1 = bytes[1], b2 = bytes[2], b3 = bytes[3];
    if (byteOrder == BYTE_ORDER_INTEL) {
        return b0 | b1 << 8 | b2 << 16 | b3 << 24;
    }
    return b0 << 24 | b1 << 16 | b2 << 8 | b3;
}

std::uint64_t readU64(const unsigned char* bytes, int byteOrder)
{
    // Each half is already in the right order, so the byte order decides just which half is the
    // high one.
    const std::uint64_t first = readU32(bytes, byteOrder);
    const std::uint64_t second = readU32(bytes + 4, byteOrder);
    return byteOrder == BYTE_ORDER_INTEL ? first | second << 32 : first << 32 | second;
}

void writeU16(int value, unsigned char* out, int byteOrder)
{
    // The mask keeps the low 16 bits, so −1 is stored as FF FF.
    const unsigned v = static_cast<unsigned>(value) & 0xFFFFu;
    if (byteOrder == BYTE_ORDER_INTEL) {
        out[0] = static_cast<unsigned char>(v);
        out[1] = static_cast<unsigned char>(v >> 8);
    } else {
        out[0] = static_cast<unsigned char>(v >> 8);
        out[1] = static_cast<unsigned char>(v);
    }
}

void writeU32(std::uint32_t value, unsigned char* out, int byteOrder)
{
    if (byteOrder == BYTE_ORDER_INTEL) {
        storeLittleEndian32(value, out);
        return;
    }
    out[0] = static_cast<unsigned char>(value >> 24);
    out[1] = static_cast<unsigned char>(value >> 16);
    out[2] = static_cast<unsigned char>(value >> 8);
    out[3] = static_cast<unsigned char>(value);
}

void storeLittleEndian32(std::uint32_t value, unsigned char* out)
{
    out[0] = static_cast<unsigned char>(value);
    out[1] = static_cast<unsigned char>(value >> 8);
    out[2] = static_cast<unsigned char>(value >> 16);
    out[3] = static_cast<unsigned char>(value >> 24);
}

int asSigned16(unsigned value)
{
    // For example, 0xFFFE is 65534, and 65534 − 65536 = −2.
    const int v = static_cast<int>(value & 0xFFFFu);
    return v >= 0x8000 ? v - 0x10000 : v;
}

int asSigned32(std::uint32_t value)
{
    // The subtraction is done in 64 bits, since 0x100000000 does not fit in 32: 0xFFFFFFFF becomes
    // −1.
    return value >= 0x80000000u ? static_cast<int>(static_cast<std::int64_t>(value) - 0x100000000LL)
                                : static_cast<int>(value);
}

float bitsToFloat(std::uint32_t bits)
{
    // Copying the bytes keeps the exact bits; reading the integer through a float pointer would
    // break the aliasing rules.
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

double bitsToDouble(std::uint64_t bits)
{
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

std::uint32_t floatToBits(float value)
{
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

std::uint64_t doubleToBits(double value)
{
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

void swapBytePairs(unsigned char* bytes, int length)
{
    for (int i = 0; i + 1 < length; i += 2) {
        std::swap(bytes[i], bytes[i + 1]);
    }
}

} // namespace kxexif
