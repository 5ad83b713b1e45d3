// The last colour step of a render: a window of a LabPlanes picture in the
// output colour space, as floats (ImageOps::labToOutputImage) or as bytes.
// The window is moved inside the picture and shortened to it.
#pragma once

#include <cstdint>

#include <QImage>

#include "kxengine/core/vfloat8.h"

namespace kxengine {

class Image8;
class LabPlanes;
struct ColorManagementSettings;

// A transform's output sample c (nominal 0 … 1) as a byte: c × 65535 above
// 65535 gives 255, at or below 0 (or NaN) 0, else the rounded 16-to-8-bit
// reduction of its integer part.
inline std::uint8_t outputByteFromUnit(float c)
{
    const float v = c * 65535.f;
    if (v > 65535.f) {
        return 255;
    }
    if (!(v > 0.f)) {
        return 0;
    }
    const unsigned u = static_cast<std::uint16_t>(static_cast<int>(v)) + 128u;
    return static_cast<std::uint8_t>((u - (u >> 8)) >> 8);
}

// A 16-bit sample (already within 0 … 65535) as a byte, the same reduction.
inline std::uint8_t outputByteFromSample(int sample)
{
    const unsigned u = static_cast<std::uint16_t>(sample) + 128u;
    return static_cast<std::uint8_t>((u - (u >> 8)) >> 8);
}

// One row of Lab (engine units) to sRGB-style encoded floats 0 … 65535 by
// the formula labToOutputImage uses when no output profile answers: groups
// of four from the row's start by the single-precision lane form (4 or 8
// lanes, the same values), the width mod 4 last pixels by the scalar form.
void labRowToOutputByFormula(const float* rowL, const float* rowA, const float* rowB, int width, float* red,
                             float* green, float* blue, LaneWidth lanes = bestLaneWidth());

// The window as the RGB888 picture toRgb888Image would make of
// ImageOps::labToOutputImage's result, row by row with no float picture in
// between: true with picture set (null when the window is empty or the
// picture cannot be had) when the conversion goes by the formula; false,
// picture untouched, when an output profile answers the name.
bool labToRgb888ByFormula(const LabPlanes* lab, int x, int y, int width, int height,
                          const ColorManagementSettings& colorManagement, QImage& picture);

// Interleaved R, G, B bytes of the window; a new image the caller owns. The
// profile is colorManagement.OutputProfile ("" and "No ICM: sRGB output" mean
// "sRGB"); a name no file profile answers is converted by the working-space
// matrix of that name (unknown names: "sRGB") and the sRGB-style curve.
// useWorkingSpace asks for the working space instead when the engine is set
// to draw histograms in it; the engine options have no such setting, so it
// is never honoured.
Image8* labToImage8(const LabPlanes* lab, int x, int y, int width, int height,
                    const ColorManagementSettings& colorManagement, bool useWorkingSpace);

} // namespace kxengine
