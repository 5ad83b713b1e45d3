// Whole image rows between working RGB (engine units 0..65535) and Lab
// (engine units). Each row is one channel of count floats; output rows may be
// the input rows (each sample is read before its outputs are written). Four
// pixels a step, the last count mod 4 one at a time, with the same results.
// The RGB-to-Lab rows read the colour tables (ColorMath::initTables first).
#pragma once

namespace kxengine {
namespace ColorMath {

// The matrix maps RGB to (X/Xn, Y, Z/Zn): the working space's RGB-to-XYZ
// matrix with its first row divided by 0.9642 and its third by 0.8249. A group
// of four takes the table path only when all twelve values lie in 0..65535.
void labRowFromRgbRow(const float* R, const float* G, const float* B, float* L, float* a, float* b,
                      const float m[3][3], int count);

// L alone, from the matrix's second row.
void lightnessRowFromRgbRow(const float* R, const float* G, const float* B, float* L, const float m[3][3],
                            int count);

// Lab to RGB through a single-precision XYZ-to-RGB matrix; a pixel whose
// a² + b² exceeds threshold (strictly) has a and b multiplied by the two
// factors first.
void rgbRowFromLabRowScaledChroma(const float* L, const float* a, const float* b, float* R, float* G, float* B,
                                  const float m[3][3], float threshold, float factorA, float factorB, int count);

} // namespace ColorMath
} // namespace kxengine
