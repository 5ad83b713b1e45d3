// Byte-order primitives of the reader: values are assembled from bytes by
// shifts, never by reinterpreting host memory, so the host's own byte order
// never matters. 0x4949 is little-endian; every other order is big-endian.
#pragma once

#include <cstdint>

namespace kxexif {

// bytes[0] | bytes[1] << 8 for 0x4949, else bytes[0] << 8 | bytes[1].
int readU16(const unsigned char* bytes, int byteOrder);
std::uint32_t readU32(const unsigned char* bytes, int byteOrder);
std::uint64_t readU64(const unsigned char* bytes, int byteOrder);

// The inverse stores of the low 16 or 32 bits of value.
void writeU16(int value, unsigned char* out, int byteOrder);
void writeU32(std::uint32_t value, unsigned char* out, int byteOrder);
void storeLittleEndian32(std::uint32_t value, unsigned char* out);

// The same 16 bits taken as a signed value.
int asSigned16(unsigned value);
// The same 32 bits taken as a signed value.
int asSigned32(std::uint32_t value);
// The IEEE single (double) with the same bits.
float bitsToFloat(std::uint32_t bits);
double bitsToDouble(std::uint64_t bits);
std::uint32_t floatToBits(float value);
std::uint64_t doubleToBits(double value);

// Swaps the two bytes of each of (length + 1) / 2 pairs; a last odd byte is
// left alone.
void swapBytePairs(unsigned char* bytes, int length);

} // namespace kxexif
