// Per-pixel and per-tile helpers of the RGB stage: the hue-stable clip, the
// edit-pipette fill of a tile and the weight quadratics of colour toning.
// Engine RGB values (0..65535); tile planes have a row stride of 112. The
// toning operations that read the record are ImageOps members
// (rgbstagetoning.cpp).
#pragma once

#include "kxengine/LUT.h"

namespace kxengine {

// Each channel clipped at 65535; the middle channel keeps its relative place
// between the clipped largest and smallest ones. r >= g = b takes the
// clipped g for b. A pixel no ordering fits (NaN) is left as it is.
void clipRgbHueStable(float& r, float& g, float& b);

// out = ColorMath::srgbEncodeClipTable[in] / 65535 for rows [rowStart,
// rowEnd) and columns [colStart, colEnd) of the three tile planes.
void fillEditBufferTile(float* outR, float* outG, float* outB, const float* inR, const float* inG, const float* inB,
                        int rowStart, int rowEnd, int colStart, int colEnd);

// a x² + b x + c with value 1 at x = p, k at x = (p + 1) / 2 and 0 at x = 1.
void toningFalloffCoefficients(float k, float p, float& a, float& b, float& c);

// a x² + b x with value 0 at 0, k at p / 2 and 1 at p; ap = a × p.
void toningRiseCoefficients(float k, float p, float& a, float& b, float& ap);

// How far a lightness table moves L (engine units): negative when it
// darkens, positive when it lightens, 0 when it keeps it or there is no
// table.
inline float toningTableMove(const LUTf& table, float L)
{
    if (!table) {
        return 0.f;
    }
    const float c = table[L];
    if (L > c) {
        return c / L - 1.f;
    }
    if (L < c) {
        const float q = L / c;
        return 1.f - q * q * q * q;
    }
    return 0.f;
}

} // namespace kxengine
