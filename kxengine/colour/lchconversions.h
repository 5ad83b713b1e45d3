// LCh from and to Lab's a, b. Scaled forms: a, b in engine units (× 327.68),
// chroma C in L* units; hue h in radians, atan2(b, a), −π..π. The unscaled
// forms take a, b and C in the same units.
#pragma once

#include "kxengine/colour/colorconstants.h"
#include "kxengine/colour/fastsincos.h"
#include "kxengine/core/fastmath.h"

#include <cmath>

namespace kxengine {
namespace ColorMath {

// (0, 0) gives C = 0, h = 0; NaN gives NaN.
inline void chromaHueFromAb(float a, float b, float& C, float& h)
{
    C = std::sqrt(a * a + b * b) / labScale;
    h = fastAtan2f(b, a);
}

inline void abFromChromaHue(float C, float h, float& a, float& b)
{
    float sinH, cosH;
    fastSinCosf(h, sinH, cosH);
    a = labScale * C * cosH;
    b = labScale * C * sinH;
}

// Hue as atan2 gives it, −π..π.
inline void chromaHueFromAbUnscaled(float a, float b, float& C, float& h)
{
    C = std::sqrt(a * a + b * b);
    h = fastAtan2f(b, a);
}

inline void abFromChromaHueUnscaled(float C, float h, float& a, float& b)
{
    float sinH, cosH;
    fastSinCosf(h, sinH, cosH);
    a = C * cosH;
    b = C * sinH;
}

// Whole rows; C and h may be the a and b rows. Same values as chromaHueFromAb.
void chromaHueRowFromAbRow(const float* a, const float* b, float* C, float* h, int count);

} // namespace ColorMath
} // namespace kxengine
