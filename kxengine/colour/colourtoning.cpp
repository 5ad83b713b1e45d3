// Colour toning of one pixel in CIE Lab.
#include "kxengine/colour/colourtoning.h"

#include "kxengine/colour/labconversions.h"
#include "kxengine/colour/matrixconversions.h"

namespace kxengine {
namespace ColorMath {

void toneLabColor(float x, float lowPoint, float highPoint, int mode, float strength, int singleColour, int method,
                  float balance, float secondBalance, float r, float g, float b, float lowX, float lowY, float lowZ,
                  float highX, float highY, float highZ, const double rgbToXyz[3][3], const double xyzToRgb[3][3],
                  float* outR, float* outG, float* outB)
{
    if (mode != 1) {
        // Only Lab toning is defined; other methods leave the pixel as it is
        // rather than hand back something half-made.
        *outR = r;
        *outG = g;
        *outB = b;
        return;
    }

    float px, py, pz;
    xyzFromRgb(r, g, b, px, py, pz, rgbToXyz);
    float L, pa, pb;
    labFromXyz(px, py, pz, L, pa, pb);

    float unusedL, aHigh, bHigh;
    labFromXyz(highX, highY, highZ, unusedL, aHigh, bHigh);

    if (singleColour == 0) {
        if (method == 3) {
            float aLow, bLow;
            labFromXyz(lowX, lowY, lowZ, unusedL, aLow, bLow);

            // The shadow weight peaks (balance) at the low point and falls to
            // 0 at black and at white. A low point of 0 has no rising side:
            // everything at or below it takes the peak.
            float fLow;
            if (x <= lowPoint) {
                fLow = lowPoint == 0.f ? balance : balance * x / lowPoint;
            } else if (x <= 1.f) {
                fLow = balance * (x - 1.f) / (lowPoint - 1.f);
            } else {
                fLow = 1.f - balance;
            }

            float fHigh;
            if (x > 0.f && x <= highPoint) {
                fHigh = balance * x / highPoint;
            } else if (x > highPoint) {
                fHigh = balance * x;
            } else {
                fHigh = 1.f - balance;
            }

            const float aS = pa + (aHigh - pa) * fHigh;
            const float bS = pb + (bHigh - pb) * fHigh;
            pa = aS + (aLow - aS) * fLow * strength;
            pb = bS + (bLow - bS) * fLow * strength;
        }
    } else if (singleColour == 1) {
        switch (method) {
        case 0:
            pa += (aHigh - pa) * strength;
            pb += (bHigh - pb) * strength;
            break;
        case 1:
            pa += (aHigh - pa) * balance * strength;
            pb += (bHigh - pb) * balance * strength;
            break;
        case 2:
            pa += (aHigh - pa) * balance * strength;
            pb += (bHigh - pb) * secondBalance * strength;
            break;
        default:
            break;
        }
    }

    xyzFromLab(L, pa, pb, px, py, pz);
    rgbFromXyz(px, py, pz, *outR, *outG, *outB, xyzToRgb);
}

} // namespace ColorMath
} // namespace kxengine
