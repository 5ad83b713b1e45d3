// The calibration side of DNG camera profiles: kelvin of the calibration
// illuminants, the temperature of a chromaticity, the blend weight between
// two calibrations, 3 × 3 matrix steps with a checked inverse, the fixed
// matrices (D50, Y of white 1) and the default tone curve (values 0..1).
#pragma once

#include <array>

namespace kxengine {

using DngMatrix = std::array<std::array<double, 3>, 3>;
using DngVector = std::array<double, 3>;

// Kelvin of an EXIF light-source code used as a calibration illuminant; 0
// for codes without a temperature (and for −1, no illuminant).
double calibrationIlluminantTemperature(int code);

// Correlated colour temperature of CIE xy by Robertson's lines, in kelvin:
// 1666.7 K beyond the last line. Not a number for inputs that are not.
double temperatureFromXy(double x, double y);

// Weight of calibration 1 in a blend at temperature T between calibrations
// at T1 and T2, whichever of the two is warmer: 1 at or beyond calibration 1,
// 0 at or beyond calibration 2, linear in 1/T between. When the two cannot be
// told apart (a temperature not positive, equal temperatures, T not a
// number) calibration 1 alone is used.
double calibrationWeight(double T, double T1, double T2);

// weight × a + (1 − weight) × b, element by element; a itself at weight ≥ 1
// and b at weight ≤ 0.
DngMatrix blendMatrices(const DngMatrix& a, const DngMatrix& b, double weight);

// A row-major double matrix (the profile store's) as a DngMatrix, and a
// DngMatrix in single precision.
DngMatrix dngMatrixFrom(const double (&m)[3][3]);
void dngMatrixToFloat(const DngMatrix& m, float (&out)[3][3]);

// Products summed in double from 0.
DngMatrix multiply(const DngMatrix& a, const DngMatrix& b);
DngVector multiply(const DngMatrix& m, const DngVector& v);
DngMatrix diagonal(const DngVector& v);

// The inverse by cofactors. A determinant below 1e-10 in magnitude (or not
// finite) writes "DCP matrix cannot be inverted! Profile skipped." to the
// error stream and returns false with inverse untouched: whoever asked skips
// the profile rather than work on with a wrong matrix.
bool matrixInverse3(const DngMatrix& m, DngMatrix& inverse);

// Fixed matrices of the profile steps; ProPhoto and sRGB are the built-in
// working spaces' own.
const DngMatrix& xyzToProPhotoMatrix();
const DngMatrix& proPhotoToXyzMatrix();
const DngMatrix& srgbToXyzD50Matrix();
const DngMatrix& bradfordMatrix();

// The tone curve a profile of Adobe's without its own curve takes: 1025
// values at x = i / 1024, rising from 0 to 1.
const std::array<float, 1025>& defaultDngToneCurve();

} // namespace kxengine
