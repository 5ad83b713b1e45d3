/*
 * Exchanges each pair through one saved byte, which allows swapping in place; length 5 writes
 * bytes 0 to 3.
 */
#include "kxengine/core/bytepairs.h"

namespace kxengine {

void swapBytePairs(const unsigned char* source, unsigned char* destination, std::ptrdiff_t length)
{
    for (std::ptrdiff_t i = 0; i + 1 < length; i += 2) {
        const unsigned char first = source[i];
        destination[i] = source[i + 1];
        destination[i + 1] = first;
    }
}

} // namespace kxengine
