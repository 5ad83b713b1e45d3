// Hue correction and gamut fitting of one Lab row (engine units) in place:
// the Lab curves stage's last step before conversion to RGB. See
// gamutfitting.h.
#include "kxengine/colour/gamutfitting.h"

#include <algorithm>

#include "kxengine/colour/colorconstants.h"
#include "kxengine/colour/fastsincos.h"
#include "kxengine/colour/lchconversions.h"
#include "kxengine/colour/munsellcorrection.h"

namespace kxengine {
namespace ColorMath {

namespace {

// Hue and chroma are formed a block at a time, four samples a step, so the
// scratch rows live on the stack whatever the row length.
constexpr int kBlock = 256;

// (sin h, cos h) straight from a and b, which avoids a sine and a cosine; a
// colour without chroma gets the hue 0.
inline void hueFromAb(float a, float b, float chroma, float& sinH, float& cosH)
{
    if (chroma > 0.f) {
        sinH = b / (labScale * chroma);
        cosH = a / (labScale * chroma);
    } else {
        sinH = 0.f;
        cosH = 1.f;
    }
}

} // namespace

void correctLabRowHueAndGamut(float* L, float* a, float* b, int count, bool munsell, bool correctLightness,
                              bool allowAbove, bool fit, const double xyzToRgb[3][3])
{
    float chromaRow[kBlock];
    float hueRow[kBlock];
    for (int start = 0; start < count; start += kBlock) {
        const int n = std::min(kBlock, count - start);
        chromaHueRowFromAbRow(a + start, b + start, chromaRow, hueRow, n);
        for (int j = 0; j < n; ++j) {
            const int i = start + j;
            const float chromaBefore = chromaRow[j];
            const float lightnessBefore = L[i] / labScale;
            float chroma = chromaBefore;
            float lightness = lightnessBefore;
            float hue = hueRow[j];
            float sinH = 0.f, cosH = 1.f;
            bool havePair = false;
            if (fit) {
                hueFromAb(a[i], b[i], chromaBefore, sinH, cosH);
                havePair = true;
                float r, g, bl;
                fitLchIntoGamut(hue, sinH, cosH, &lightness, &chroma, &r, &g, &bl, xyzToRgb, allowAbove, 0.15f,
                                0.96f);
            }
            L[i] = lightness * labScale;
            if (munsell) {
                float hueShift = 0.f;
                float lightnessHueShift = 0.f;
                munsellHueCorrection(correctLightness, lightness, lightnessBefore, hue, chroma, chromaBefore, hueShift,
                                     lightnessHueShift);
                if (hueShift != 0.f || lightnessHueShift != 0.f) {
                    hue += hueShift + lightnessHueShift;
                    fastSinCosf(hue, sinH, cosH);
                    havePair = true;
                }
            }
            if (!havePair) {
                hueFromAb(a[i], b[i], chromaBefore, sinH, cosH);
            }
            a[i] = chroma * cosH * labScale;
            b[i] = chroma * sinH * labScale;
        }
    }
}

} // namespace ColorMath
} // namespace kxengine
