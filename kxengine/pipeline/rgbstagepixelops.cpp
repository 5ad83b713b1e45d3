// Hue-stable clip, edit-pipette fill and toning weight quadratics; see
// rgbstagepixelops.h.
#include "kxengine/pipeline/rgbstagepixelops.h"

#include <algorithm>
#include <cstddef>

#include "kxengine/colour/colortableset.h"
#include "kxengine/pipeline/rgbstagetile.h"

namespace kxengine {

namespace {

// Places mid between the clipped ends in proportion to where it stood.
inline float placeBetween(float mid, float lo, float hi, float loClipped, float hiClipped)
{
    // Needs hi > lo, or it divides by zero; every ordering that calls it includes a strict
    // comparison that ensures this. For r = 80000, g = 50000, b = 20000 the ends become 65535 and
    // 20000, and g, halfway between, becomes 42767.5.
    return loClipped + (hiClipped - loClipped) * (mid - lo) / (hi - lo);
}

} // namespace

void clipRgbHueStable(float& r, float& g, float& b)
{
    // Only the top is limited, so negative channels pass through. The originals stay intact until
    // the middle channel is placed, since its ratio needs the unclipped ends; that is why each
    // case writes the middle one first.
    const float rc = std::min(r, 65535.f);
    const float gc = std::min(g, 65535.f);
    const float bc = std::min(b, 65535.f);
    if (r >= g && g > b) {
        g = placeBetween(g, b, r, bc, rc);
        r = rc;
        b = bc;
    } else if (b > r && r >= g) {
        r = placeBetween(r, g, b, gc, bc);
        b = bc;
        g = gc;
    } else if (r >= b && b > g) {
        b = placeBetween(b, g, r, gc, rc);
        r = rc;
        g = gc;
    } else if (g > r && r >= b) {
        r = placeBetween(r, b, g, bc, gc);
        g = gc;
        b = bc;
    } else if (b > g && g > r) {
        g = placeBetween(g, r, b, rc, bc);
        b = bc;
        r = rc;
    } else if (g >= b && b > r) {
        b = placeBetween(b, r, g, rc, gc);
        g = gc;
        r = rc;
    } else if (r >= g && g == b) {
        // Equal g and b have no middle channel, and for a grey pixel the ratio would be 0 / 0, so
        // this case clips without it.
        r = rc;
        g = gc;
        b = gc;
    }
}

void fillEditBufferTile(float* outR, float* outG, float* outB, const float* inR, const float* inG, const float* inB,
                        int rowStart, int rowEnd, int colStart, int colEnd)
{
    const LUTf& encode = ColorMath::srgbEncodeClipTable;
    for (int y = rowStart; y < rowEnd; ++y) {
        for (int x = colStart; x < colEnd; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * rgbStageTileSize + x;
            outR[i] = encode[inR[i]] / 65535.f;
            outG[i] = encode[inG[i]] / 65535.f;
            outB[i] = encode[inB[i]] / 65535.f;
        }
    }
}

// b follows from the value 1 at p and c from the value 0 at 1, once a is known. p must not be 1,
// which would divide by zero. With k = 0.25 and p = 0 the result is a = 1, b = -2, c = 1, and at
// 0.5 that gives 0.25.
void toningFalloffCoefficients(float k, float p, float& a, float& b, float& c)
{
    const float m = (p + 1.f) / 2.f;
    a = ((k - 1.f) * (1.f - p) / (m - p) + 1.f) / ((m * m - p * p) * (1.f - p) / (m - p) - (1.f - p * p));
    b = -(a * (1.f - p * p) + 1.f) / (1.f - p);
    c = -(a + b);
}

// p must not be 0. With k = 0.25 and p = 0.5, a = 4, b = 0 and ap = 2: the curve gives 0.25 at
// 0.25 and 1 at 0.5. k = 0.5 makes a zero and leaves a straight line.
void toningRiseCoefficients(float k, float p, float& a, float& b, float& ap)
{
    a = (2.f - 4.f * k) / (p * p);
    b = 1.f / p - a * p;
    ap = a * p;
}

} // namespace kxengine
