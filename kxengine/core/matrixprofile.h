// In-memory ICC version 2.1 display profile of a matrix/shaper RGB space:
// 476 bytes, big-endian, ten tags (copyright, description, white and black
// points, three one-value curves, three colorants). D50 illuminant.
#pragma once

#include "kxengine/core/workingspaces.h"

#include <cstddef>
#include <string>

namespace kxengine {

constexpr std::size_t matrixProfileSize = 476;
// Longest name the 40-byte description tag holds with its terminating 0.
constexpr std::size_t matrixProfileMaxNameLength = 27;

// The profile bytes for an RGB-to-XYZ matrix (its columns become the
// colorants). gammaCurve selects gamma 2.22265625 for the three curves,
// otherwise they are linear. A longer name is cut to the description's room.
std::string matrixProfileBytes(const Matrix3x3& rgbToXyz, bool gammaCurve, const std::string& name);

} // namespace kxengine
