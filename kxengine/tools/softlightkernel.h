// Soft light on engine Lab planes (L 0..32768, a and b × 327.68), in place:
// each working-space RGB channel (0..65535) is encoded with the sRGB-style
// curve, blended with itself in the soft-light mode (x² (3 − 2x)), decoded
// and mixed with its old value by the strength. Reads the colour tables.
#pragma once

namespace kxengine {

// One channel at strength k (0..1); a channel outside 0..65535 (or NaN) keeps
// its value. 0 and 65535 are fixed points, and so is the encoded middle grey.
float softLightChannel(float v, float k);

// count channels in place, four at a time and the rest one by one, with the
// same results as softLightChannel.
void softLightRow(float* channel, int count, float k);

// L, a and b are row tables of height rows of width floats; the matrices are
// the working space's (RGB 0..65535 to D50 XYZ and back). strength is in
// percent; 0 changes nothing.
void softLightPlanes(float** L, float** a, float** b, int width, int height, int strength,
                     const double rgbToXyz[3][3], const double xyzToRgb[3][3]);

} // namespace kxengine
