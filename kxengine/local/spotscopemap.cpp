// Scope weights of an area against a spot's reference colour.
#include "kxengine/local/spotscopemap.h"

#include <cmath>

#include "kxengine/core/labplanes.h"
#include "kxengine/local/spotshape.h"

namespace kxengine {

// Turns each pixel's distance from the reference colour into a scope weight, splitting the a/b
// difference into hue and chroma parts so they can be balanced separately.
void buildScopeWeightMap(float** map, int width, int height, const LabPlanes& reference, float hue, float chroma,
                         float lightness, float upper, float lower, float upperHigh, float lowerHigh, float exponent,
                         float limit, int sensitivity, float balanceL, float balanceHue)
{
    const float refA = std::cos(hue) * chroma;
    const float refB = std::sin(hue) * chroma;
    const float abWeight = 1.5f - 0.5f * balanceL;
    const float chromaWeight = 1.5f - 0.5f * balanceHue;
    // The regime depends on no pixel, so it is fixed once; a limit of 80 gives the same split as
    // scope < 81.
    const bool lowRegime = limit >= static_cast<float>(sensitivity);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const float a = reference.a[y][x] / 327.68f;
            const float b = reference.b[y][x] / 327.68f;
            const float dC = std::sqrt(a * a + b * b) - chroma;
            const float da = refA - a;
            const float db = refB - b;
            const float dab2 = da * da + db * db;
            const float dL = lightness - reference.L[y][x] / 327.68f;
            // dab2 - dC * dC is the hue part. For reference (20, 0) and pixel (0, 20) at equal
            // lightness, balances of 1 give sqrt(800) = 28.3, and balanceHue 0 gives 0.
            const float D = std::sqrt(((dab2 - dC * dC) * balanceHue + dC * dC * chromaWeight) * abWeight +
                                      dL * dL * balanceL);
            map[y][x] = scopeRampWeight(D, upper, lower, upperHigh, lowerHigh, exponent, lowRegime, sensitivity);
        }
    }
}

} // namespace kxengine
