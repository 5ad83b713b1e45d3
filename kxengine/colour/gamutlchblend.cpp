// Blend of two working-RGB colours (engine units) in LCh, both ends and the
// result fitted into the gamut. See gamutfitting.h.
#include "kxengine/colour/gamutfitting.h"

#include <algorithm>

#include "kxengine/colour/colorconstants.h"
#include "kxengine/colour/labconversions.h"
#include "kxengine/colour/lchconversions.h"
#include "kxengine/colour/matrixconversions.h"

namespace kxengine {
namespace ColorMath {

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kMaxBlendChroma = 180.f;

struct Lch {
    float L, C, h;
};

Lch fittedLch(float r, float g, float b, const double rgbToXyz[3][3], const double xyzToRgb[3][3])
{
    float x, y, z, labL, labA, labB;
    xyzFromRgb(r, g, b, x, y, z, rgbToXyz);
    labFromXyz(x, y, z, labL, labA, labB);
    Lch c;
    chromaHueFromAb(labA, labB, c.C, c.h);
    c.L = labL / labScale;
    float sr, sg, sb;
    fitLchIntoGamutByHue(c.h, &c.L, &c.C, &sr, &sg, &sb, xyzToRgb, false, 0.15f, 0.96f);
    return c;
}

// The shorter way round the circle, the result back in −π..π (where the blue
// floors of the fit expect it).
float blendHue(float h1, float h2, float w)
{
    float d = h2 - h1;
    if (d > kPi) {
        d -= 2.f * kPi;
    } else if (d < -kPi) {
        d += 2.f * kPi;
    }
    float h = h1 + w * d;
    if (h > kPi) {
        h -= 2.f * kPi;
    } else if (h < -kPi) {
        h += 2.f * kPi;
    }
    return h;
}

} // namespace

void interpolateRgbInLch(float w, float r1, float g1, float b1, float r2, float g2, float b2, int channels,
                         float* r, float* g, float* b, const double rgbToXyz[3][3], const double xyzToRgb[3][3])
{
    const Lch c1 = fittedLch(r1, g1, b1, rgbToXyz, xyzToRgb);
    const Lch c2 = fittedLch(r2, g2, b2, rgbToXyz, xyzToRgb);
    Lch m = c1;
    if (channels & kBlendLightness) {
        m.L = std::max(c1.L + w * (c2.L - c1.L), 0.f);
    }
    if (channels & kBlendChroma) {
        m.C = std::min(std::max(c1.C + w * (c2.C - c1.C), 0.f), kMaxBlendChroma);
    }
    if (channels & kBlendHue) {
        m.h = blendHue(c1.h, c2.h, w);
    }
    float sr, sg, sb;
    fitLchIntoGamutByHue(m.h, &m.L, &m.C, &sr, &sg, &sb, xyzToRgb, false, 0.15f, 0.96f);
    float labA, labB, x, y, z;
    abFromChromaHue(m.C, m.h, labA, labB);
    xyzFromLab(m.L * labScale, labA, labB, x, y, z);
    rgbFromXyz(x, y, z, *r, *g, *b, xyzToRgb);
}

} // namespace ColorMath
} // namespace kxengine
