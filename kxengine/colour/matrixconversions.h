// 3 × 3 matrix products between RGB and XYZ, engine units (0..65535, D50,
// Y of white = 65535). A matrix is row-major; applying it to (p, q, r) gives
// (m00·p + m01·q + m02·r, m10·p + …, m20·p + …). Which way it converts is the
// caller's choice; the names say the usual use. Nothing is clipped.
#pragma once

#include "kxengine/core/vfloat.h"

namespace kxengine {
namespace ColorMath {

// Double matrix (the profile store's), double arithmetic, results rounded to
// single precision. rgbFromXyz and xyzFromRgb are one product under two names.
inline void rgbFromXyz(float x, float y, float z, float& r, float& g, float& b, const double m[3][3])
{
    r = static_cast<float>(m[0][0] * x + m[0][1] * y + m[0][2] * z);
    g = static_cast<float>(m[1][0] * x + m[1][1] * y + m[1][2] * z);
    b = static_cast<float>(m[2][0] * x + m[2][1] * y + m[2][2] * z);
}

inline void xyzFromRgb(float r, float g, float b, float& x, float& y, float& z, const double m[3][3])
{
    rgbFromXyz(r, g, b, x, y, z, m);
}

// Single-precision matrix and arithmetic.
inline void rgbFromXyzF(float x, float y, float z, float& r, float& g, float& b, const float m[3][3])
{
    r = m[0][0] * x + m[0][1] * y + m[0][2] * z;
    g = m[1][0] * x + m[1][1] * y + m[1][2] * z;
    b = m[2][0] * x + m[2][1] * y + m[2][2] * z;
}

inline void xyzFromRgbF(float r, float g, float b, float& x, float& y, float& z, const float m[3][3])
{
    rgbFromXyzF(r, g, b, x, y, z, m);
}

// Four pixels; the matrix holds each coefficient in all four lanes. Same
// results as the F forms.
inline void rgbFromXyzVec(vfloat x, vfloat y, vfloat z, vfloat& r, vfloat& g, vfloat& b, const vfloat m[3][3])
{
    r = m[0][0] * x + m[0][1] * y + m[0][2] * z;
    g = m[1][0] * x + m[1][1] * y + m[1][2] * z;
    b = m[2][0] * x + m[2][1] * y + m[2][2] * z;
}

inline void xyzFromRgbVec(vfloat r, vfloat g, vfloat b, vfloat& x, vfloat& y, vfloat& z, const vfloat m[3][3])
{
    rgbFromXyzVec(r, g, b, x, y, z, m);
}

// The 4-lane form of a single-precision matrix.
inline void splatMatrix(const float m[3][3], vfloat out[3][3])
{
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            out[i][j] = F2V(m[i][j]);
        }
    }
}

// A profile-store matrix in single precision, optionally times a factor
// first (in double).
inline void toSinglePrecision(const double m[3][3], float out[3][3], double factor = 1.0)
{
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            out[i][j] = static_cast<float>(m[i][j] * factor);
        }
    }
}

// An RGB-to-XYZ matrix that gives (X/Xn, Y, Z/Zn) of the D50 white, in single
// precision: the form the RGB-to-Lab rows take.
inline void whiteNormalisedToSinglePrecision(const double rgbToXyz[3][3], float out[3][3])
{
    const double white[3] = {0.9642, 1.0, 0.8249};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            out[i][j] = static_cast<float>(rgbToXyz[i][j] / white[i]);
        }
    }
}

// Adjugate of m (its transposed cofactors) and the determinant: the inverse
// is adj / det. Callers test det and divide as their results need.
inline double adjugate(const double m[3][3], double adj[3][3])
{
    adj[0][0] = m[1][1] * m[2][2] - m[1][2] * m[2][1];
    adj[1][0] = m[1][2] * m[2][0] - m[1][0] * m[2][2];
    adj[2][0] = m[1][0] * m[2][1] - m[1][1] * m[2][0];
    adj[0][1] = m[0][2] * m[2][1] - m[0][1] * m[2][2];
    adj[1][1] = m[0][0] * m[2][2] - m[0][2] * m[2][0];
    adj[2][1] = m[0][1] * m[2][0] - m[0][0] * m[2][1];
    adj[0][2] = m[0][1] * m[1][2] - m[0][2] * m[1][1];
    adj[1][2] = m[0][2] * m[1][0] - m[0][0] * m[1][2];
    adj[2][2] = m[0][0] * m[1][1] - m[0][1] * m[1][0];
    return m[0][0] * adj[0][0] + m[0][1] * adj[1][0] + m[0][2] * adj[2][0];
}

// The first matrix row alone: the value a neutral pixel takes in all three
// channels.
inline float grayRgbFromXyz(float x, float y, float z, const double m[3][3])
{
    return static_cast<float>(m[0][0] * x + m[0][1] * y + m[0][2] * z);
}

// Chromaticity x, y and Y/65535 with a single-precision RGB-to-XYZ matrix.
// Black (X + Y + Z = 0) gives NaN chromaticities.
inline void xyYFromRgb(float r, float g, float b, float& x, float& y, float& luminance, const float m[3][3])
{
    float cx, cy, cz;
    xyzFromRgbF(r, g, b, cx, cy, cz, m);
    const float sum = cx + cy + cz;
    x = cx / sum;
    y = cy / sum;
    luminance = cy / 65535.f;
}

// Fixed matrices: double arithmetic on the inputs, results in single precision.

// D50 XYZ to linear sRGB.
inline void srgbFromXyzD50(float x, float y, float z, float& r, float& g, float& b)
{
    r = static_cast<float>(3.1338561 * x - 1.6168667 * y - 0.4906146 * z);
    g = static_cast<float>(-0.9787684 * x + 1.9161415 * y + 0.033454 * z);
    b = static_cast<float>(0.0719453 * x - 0.2289914 * y + 1.4052427 * z);
}

inline void proPhotoFromXyz(float x, float y, float z, float& r, float& g, float& b)
{
    r = static_cast<float>(1.3459433 * x - 0.2556075 * y - 0.0511118 * z);
    g = static_cast<float>(-0.5445989 * x + 1.5081673 * y + 0.0205351 * z);
    b = static_cast<float>(1.2118128 * z);
}

inline void xyzFromProPhoto(float r, float g, float b, float& x, float& y, float& z)
{
    x = static_cast<float>(0.7976749 * r + 0.1351917 * g + 0.0313534 * b);
    y = static_cast<float>(0.2880402 * r + 0.7118741 * g + 0.0000857 * b);
    z = static_cast<float>(0.82521 * b);
}

} // namespace ColorMath
} // namespace kxengine
