// Helpers over plain interleaved 8-bit RGB buffers (3 bytes per pixel, rows
// packed) and byte cursors. Sizes ≤ 0 do nothing.
#pragma once

namespace kxengine {

// Write third, second, first (in that order) and then one 0 byte at cursor,
// which ends up past the 0; returns the address of the 0. Values keep their
// own width (1, 8 or 4 bytes each), written unaligned.
unsigned char* putReversedBytes(unsigned char*& cursor, unsigned char first, unsigned char second,
                                unsigned char third);
unsigned char* putReversedDoubles(unsigned char*& cursor, double first, double second, double third);
unsigned char* putReversedFloats(unsigned char*& cursor, float first, float second, float third);

void resampleRgb8Bilinear(const unsigned char* source, int sourceWidth, int sourceHeight, unsigned char* destination,
                          int destinationWidth, int destinationHeight);
void resampleRgb8Nearest(const unsigned char* source, int sourceWidth, int sourceHeight, unsigned char* destination,
                         int destinationWidth, int destinationHeight);

// 90 (clockwise) and 270 turn through a temporary copy and exchange width and
// height; 0 does nothing; any other value turns by 180. False only when the
// copy cannot be allocated (the buffer is then unchanged).
bool rotateRgb8(unsigned char* buffer, int& width, int& height, int degrees);
// Left-right mirror and top-bottom flip, in place.
void mirrorRgb8(unsigned char* buffer, int width, int height);
void flipRgb8(unsigned char* buffer, int width, int height);

} // namespace kxengine
