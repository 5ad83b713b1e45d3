// The ten built-in working spaces: name, RGB-to-XYZ matrix and its inverse.
// Rows are X, Y, Z (or R, G, B); the XYZ side is D50-relative with Y of
// white = 1, so the Y row holds the space's luminance coefficients.
#pragma once

namespace kxengine {

// A 3 × 3 colour matrix, row-major.
using Matrix3x3 = double[3][3];

struct WorkingSpace {
    const char* name;
    Matrix3x3 rgbToXyz;
    Matrix3x3 xyzToRgb;
};

constexpr int workingSpaceCount = 10;

// In the order the profile store builds them ("sRGB" first).
extern const WorkingSpace workingSpaces[workingSpaceCount];

} // namespace kxengine
