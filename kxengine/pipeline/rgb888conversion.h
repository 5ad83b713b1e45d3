// The render's float result (nominally 0 … 65535 per channel) as the 8-bit
// picture the application shows and saves: RGB888, byte ≈ v / 257 rounded.
#pragma once

#include <QImage>

#include "kxengine/core/vfloat8.h"

namespace kxengine {

class Imagefloat;

// Above 65535: 255. Above 0: u = (v truncated, low 16 bits) + 128 and
// (u − (u >> 8)) >> 8, which is v / 257 rounded for integer v. Otherwise
// (zero, negative, NaN): 0.
inline unsigned char rgb888Byte(float v)
{
    if (v > 65535.f) {
        return 255;
    }
    if (v > 0.f) {
        const unsigned u = (static_cast<unsigned>(static_cast<int>(v)) & 0xffffu) + 128u;
        return static_cast<unsigned char>((u - (u >> 8)) >> 8);
    }
    return 0;
}

// One row of width pixels as interleaved R, G, B bytes, each by rgb888Byte.
// Lanes of 4 or 8 pixels give the same bytes.
void writeRgb888Row(const float* red, const float* green, const float* blue, int width, unsigned char* out,
                    LaneWidth lanes = bestLaneWidth());

// A new RGB888 picture of width × height, uninitialised, rows 32-bit
// aligned; null when it cannot be had. With the block pool on, a full-size
// picture's bytes are a pooled block (a kept block of at least its size),
// given back when the last copy of the picture goes.
QImage newRgb888Picture(int width, int height);

// Row y of picture (made by newRgb888Picture, width pixels) from three float
// rows by writeRgb888Row, its padding bytes zero.
void writeRgb888PictureRow(const float* red, const float* green, const float* blue, QImage& picture, int y);

// A new RGB888 picture of the image's size; a null picture for an empty
// image or when the picture cannot be allocated (newRgb888Picture).
QImage toRgb888Image(const Imagefloat& image);

} // namespace kxengine
