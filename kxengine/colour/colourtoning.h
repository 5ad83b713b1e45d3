// Colour toning of one pixel in CIE Lab: a and b move toward a shadow and a
// highlight colour (or one colour) while L stays. RGB is the working space,
// 0..65535; toning colours are XYZ (D50), 0..65535. Needs the colour tables
// (ColorMath::initTables).
#pragma once

namespace kxengine {
namespace ColorMath {

// x is the pixel's lightness 0..1; lowPoint and highPoint the lightnesses
// where the shadow colour acts fully and where the highlight ramp ends.
// mode 1 tones in Lab; any other mode writes the pixel back unchanged.
// singleColour 0 tones toward both colours (only method 3 does so), 1 toward
// the high colour alone (methods 0..2). balance and secondBalance weight the
// move; strength scales it. The three outputs must be valid pointers.
void toneLabColor(float x, float lowPoint, float highPoint, int mode, float strength, int singleColour, int method,
                  float balance, float secondBalance, float r, float g, float b, float lowX, float lowY, float lowZ,
                  float highX, float highY, float highZ, const double rgbToXyz[3][3], const double xyzToRgb[3][3],
                  float* outR, float* outG, float* outB);

} // namespace ColorMath
} // namespace kxengine
