// Byte-pair swapping of 16-bit sample data of the other byte order.
#pragma once

#include <cstddef>

namespace kxengine {

// destination receives source with the two bytes of every pair exchanged;
// length is rounded down to even, and nothing happens below 2. source and
// destination may be the same buffer.
void swapBytePairs(const unsigned char* source, unsigned char* destination, std::ptrdiff_t length);

} // namespace kxengine
