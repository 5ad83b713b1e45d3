// Per-row kernel of the Lab curves stage.
#include "kxengine/tools/labcurvespixels.h"

#include <algorithm>
#include <cmath>

#include "kxengine/colour/gamutfitting.h"
#include "kxengine/colour/labconversions.h"
#include "kxengine/colour/matrixconversions.h"
#include "kxengine/colour/munsellcorrection.h"
#include "kxengine/colour/skintoneprotection.h"
#include "kxengine/core/fastmath.h"
#include "kxengine/core/vfloat.h"
#include "kxengine/curves/flatcurve.h"
#include "kxengine/tools/histogramcount.h"

namespace kxengine {

namespace {

// Runs a Lab row pixel by pixel, carrying lightness as L*, the colour as a scaled a and b pair,
// and its hue with that hue's cosine and sine. The optional gamut correction rewrites the source
// row before hue and chroma are taken from it. Tables and hue curves then change these values in a
// fixed order, since later steps read the hue, chroma and lightness left by earlier ones. Pipette
// samples and histogram counts are taken between the steps. The result leaves by one of four
// routes: black-and-white difference, plain, LCh fit or u'v' fit.
constexpr float kLab = 327.68f;
// The lightness-by-hue gamut loop shrinks the chroma by 5 % a pass; this
// many passes bring any chroma below a hundredth of a unit.
constexpr int kMaxGamutPasses = 400;

// The curve's level at a Lab hue, through the concrete class (no virtual
// call per pixel).
float hueCurveAt(const FlatCurve& curve, float hue)
{
    return static_cast<float>(curve.FlatCurve::valueAt(ColorMath::labHueToUnitHue(hue)));
}

// A change factor r of the chroma, softened on red and skin hues below the
// protection chroma P: the ramp (from 0.999001, 1) then the blend, which
// starts from r itself.
float protectedChange(float r, float hue, float chroma, float P, float protectRed, float hueFactor,
                      float rstComplement, float base)
{
    float s1 = 0.999001f;
    float s2 = 1.f;
    // A factor of 0 or less has no ramp; s1 and s2 are read only for r above 1, so their starting
    // values are not used then.
    if (r > 0.f) {
        ColorMath::skinProtectRamp(rstComplement, r, 0.f, hue, hueFactor, s1, s2);
    }
    float skin = r;
    float skinExt = r;
    // Only the part above 1 is softened: r = 1.5 with s1 = 0.4 gives 0.4 x 0.5 + 1 = 1.2. A
    // reduction passes unchanged.
    if (r > 1.f) {
        skin = s1 * (r - 1.f) + 1.f;
        skinExt = s2 * (r - 1.f) + 1.f;
    }
    float factor = base;
    ColorMath::skinProtectBlend(hue, chroma, P, skin, protectRed, skinExt, hueFactor, base, factor);
    return factor;
}

// The protection chroma by lightness.
float protectionChroma(float Lp)
{
    // The pieces meet without a jump: 3 x 25 - 35 = 40, 3 x 30 - 35 = 55, 265 - 3 x 70 = 55 and
    // 265 - 3 x 75 = 40.
    if (Lp < 25.f) {
        return 40.f;
    }
    if (Lp < 30.f) {
        return 3.f * Lp - 35.f;
    }
    if (Lp < 70.f) {
        return 55.f;
    }
    if (Lp < 75.f) {
        return 265.f - 3.f * Lp;
    }
    return 40.f;
}

// The lightness-by-hue curve's new lightness (L*), then its chroma reduced
// (and the lightness kept inside 0.1 … 99.98) until the colour fits the
// working gamut.
void lightnessByHue(const LabCurvesValues& v, float x, float chroma, float cosH, float sinH, float& Lp, float& atmp,
                    float& btmp)
{
    // The shift grows with chroma, so greys keep their lightness. Chroma 20 with reference 40 and
    // x = 0.25 gives k = 0.5 and t = 0.25.
    const float k = chroma / v.chromaReference;
    const float r = Lp / 100.f;
    const float t = 2.f * k * x;
    float shifted;
    if (t > 0.f) {
        const float inverse = 1.f - r;
        // Blends r towards 1 - (1 - r)^4, which lifts without passing 1: r = 0.5 and t = 0.25 give
        // 0.375 + 0.25 x 0.9375 = 0.609, so L* 50 becomes 60.9. Above r = 1 that quartic would
        // fall again, so the blend there aims at 1.
        shifted = r > 1.f ? (1.f - t) * r + t : (1.f - t) * r + t * (1.f - inverse * inverse * inverse * inverse);
    } else {
        shifted = (1.f + 1.9f * x * k) * r;
    }
    Lp = 100.f * shifted;

    float ch = std::sqrt(atmp * atmp + btmp * btmp) / kLab;
    for (int pass = 0; pass < kMaxGamutPasses; ++pass) {
        float X, Y, Z, R, G, B;
        ColorMath::xyzFromLab(Lp * kLab, ch * cosH * kLab, ch * sinH * kLab, X, Y, Z);
        ColorMath::rgbFromXyz(X, Y, Z, R, G, B, v.xyzToWorking);
        // Negative channels are tested first because they are out of gamut even when highlight
        // permits values above 65535. Each failed pass also moves lightness off the extreme, where
        // hardly any chroma fits.
        if (R < 0.f || G < 0.f || B < 0.f) {
            Lp = std::max(Lp, 0.1f);
        } else if (v.highlight || !(R > 65535.f || G > 65535.f || B > 65535.f)) {
            break;
        } else {
            Lp = std::min(Lp, 99.98f);
        }
        ch *= 0.95f;
    }
    // Rebuilt from the caller's cosine and sine, so only the length changes in the loop, not the
    // hue direction.
    atmp = ch * kLab * cosH;
    btmp = ch * kLab * sinH;
}

// 0 outside the band [start, end] and its ramps of the given width, y inside.
float inBand(float hue, float y, float start, float end, float width)
{
    if (hue >= start && hue <= end) {
        return y;
    }
    // The ramp is linear: with start -0.05 and width 0.3, hue -0.2 gives y x 0.15 / 0.3, half of
    // y.
    if (hue > start - width && hue < start) {
        return y * (hue - (start - width)) / width;
    }
    if (hue > end && hue < end + width) {
        return y * ((end + width) - hue) / width;
    }
    return 0.f;
}

void count(LUTu* histogram, float position)
{
    if (histogram) {
        countInto(*histogram, position);
    }
}

} // namespace

void labHueAndChromaRow(const float* a, const float* b, float* hue, float* chroma, int count)
{
    // The unaligned loads and stores accept rows at any address. For 10 pixels the vector loop
    // does 0 to 7 and the scalar loop 8 and 9.
    int x = 0;
    const vfloat scale = F2V(kLab);
    for (; x + 4 <= count; x += 4) {
        const vfloat av = LVFU(a + x);
        const vfloat bv = LVFU(b + x);
        STVFU(hue + x, fastAtan2f(bv, av));
        STVFU(chroma + x, vsqrtf(av * av + bv * bv) / scale);
    }
    for (; x < count; ++x) {
        hue[x] = fastAtan2f(b[x], a[x]);
        chroma[x] = std::sqrt(a[x] * a[x] + b[x] * b[x]) / kLab;
    }
}

void applyLabCurvesRow(const LabCurvesValues& v, const LabCurveTables& t, float* sourceL, float* sourceA,
                       float* sourceB, float* destinationL, float* destinationA, float* destinationB, int width,
                       float* hueRow, float* chromaRow, float* pipette)
{
    // Without a pipette row the ID becomes 0, which matches no sampling case, so the lambdas below
    // never write through null.
    const int pipetteID = pipette ? v.pipetteID : 0;
    const auto sample = [pipette](int x, float value) { pipette[x] = std::clamp(value, 0.f, 1.f); };
    const auto chromaSample = [&](int x, float da, float db) { sample(x, std::sqrt(da * da + db * db) / 48000.f); };
    // Must come before the hue and chroma row and the pixel loop, which read the corrected source.
    if (v.avoidShift && v.anyActive) {
        ColorMath::correctLabRowHueAndGamut(sourceL, sourceA, sourceB, width, true, false, v.highlight, true,
                                            v.xyzToWorking);
    }
    // With an a or b curve, hue and chroma must come from the curved colour, so they are computed
    // per pixel below and the row pass is skipped. Black-and-white toning still uses the source's.
    const bool abCurves = t.aInUse || t.bInUse;
    if (v.bwToning || !abCurves) {
        labHueAndChromaRow(sourceA, sourceB, hueRow, chromaRow, width);
    }

    for (int x = 0; x < width; ++x) {
        const float L = sourceL[x];
        const float a = sourceA[x];
        const float b = sourceB[x];
        const float LL = L / kLab;
        switch (pipetteID) {
        case LabPipetteLightness:
            sample(x, L / 32768.f);
            break;
        case LabPipetteLightnessStar:
            sample(x, LL / 100.f);
            break;
        case LabPipetteA:
            // 41943.04 is 128 x 327.68, so a of -128 to 128 maps to 0 to 1 and neutral reads 0.5.
            sample(x, (a + 41943.04f) / 83886.08f);
            break;
        case LabPipetteB:
            sample(x, (b + 41943.04f) / 83886.08f);
            break;
        default:
            break;
        }
        float hue = 0.f;
        float chroma = 0.f;
        float cosH = 1.f;
        float sinH = 0.f;
        const auto directionOf = [&](float da, float db) {
            // A grey pixel has no direction and dividing by its zero chroma would give NaN, so it
            // takes (1, 0).
            if (chroma != 0.f) {
                cosH = da / (chroma * kLab);
                sinH = db / (chroma * kLab);
            } else {
                cosH = 1.f;
                sinH = 0.f;
            }
        };
        if (v.bwToning) {
            hue = hueRow[x];
            chroma = chromaRow[x];
            directionOf(a, b);
        }

        // A table with entries is applied whatever lightnessInUse says; a missing or empty one
        // passes L through.
        const float newL = t.lightness && t.lightness->getSize() ? (*t.lightness)[L] : L;
        // Stays as the final lightness in black-and-white toning and is the starting lightness of
        // the u'v' fit; the other routes overwrite it from Lp.
        destinationL[x] = newL;
        float Lp = newL / kLab;

        float atmp = t.aInUse ? (*t.a)[a + 32768.f] - 32768.f : a;
        float btmp = t.bInUse ? (*t.b)[b + 32768.f] - 32768.f : b;

        if (!v.bwToning) {
            if (!abCurves) {
                hue = hueRow[x];
                chroma = chromaRow[x];
            } else {
                chroma = std::sqrt(atmp * atmp + btmp * btmp) / kLab;
                hue = fastAtan2f(btmp, atmp);
            }
            directionOf(atmp, btmp);
        }
        // Kept for the Munsell correction, because chroma is recomputed after the curves.
        const float chromaBefore = chroma;
        if (pipetteID >= LabPipetteHue && pipetteID <= LabPipetteHueLast) {
            sample(x, static_cast<float>(ColorMath::labHueToUnitHue(hue)));
        }

        if (v.lightnessByHue) {
            lightnessByHue(v, hueCurveAt(*v.lightnessByHue, hue) - 0.5f, chroma, cosH, sinH, Lp, atmp, btmp);
        }
        if (v.chromaByHue) {
            // The curve's middle is neutral: 0.5 gives factor 1, 0.75 gives 1.5 and 0 removes the
            // colour.
            const float f = (hueCurveAt(*v.chromaByHue, hue) - 0.5f) * 2.f + 1.f;
            atmp *= f;
            btmp *= f;
        }
        if (v.hueByHue) {
            // A curve value of 0.75 turns the hue by 0.425 radians. It comes last of the hue
            // curves so that all three read the same hue. atmp and btmp are not turned; the new
            // direction is carried by hue, cosH and sinH.
            hue += (hueCurveAt(*v.hueByHue, hue) - 0.5f) * 1.7f;
            sinH = fastSinf(hue);
            cosH = fastCosf(hue);
        }

        if (!v.bwToning) {
            const float P = protectionChroma(Lp);
            const float factor = protectedChange(v.chromapro, hue, chroma, P, v.protectRed, v.hueFactor,
                                                 v.rstComplement, v.denoiseFactor * v.chromapro);
            atmp *= factor;
            btmp *= factor;
            // Black has q = 0 and would divide by zero. L* 50 gives q = 32767.5, and an entry
            // equal to q leaves the chroma alone.
            if (t.chromaByLightnessInUse && LL > 0.f) {
                const float q = LL * 655.35f;
                const float g = (*t.chromaByLightness)[q] / q;
                const float f = protectedChange(g, hue, chroma, P, v.protectRed2, v.hueFactor2, v.rstComplement, g);
                // Growth stops at 42000, but a value already beyond it is not pulled back: 40000 x
                // 1.2 ends at 42000, while 43000 x 1.2 stays at 43000.
                atmp = std::clamp(atmp * f, std::min(-42000.f, atmp), std::max(42000.f, atmp));
                btmp = std::clamp(btmp * f, std::min(-42000.f, btmp), std::max(42000.f, btmp));
            }
            if (pipetteID == LabPipetteChromaBefore) {
                chromaSample(x, atmp, btmp);
            }
            if (t.chromaInUse) {
                // The 0.001 keeps c above 0, so the division below also holds for a grey pixel.
                const float c = std::sqrt(atmp * atmp + btmp * btmp + 0.001f) * v.adjustr;
                const float g = (*t.chroma)[c] / c;
                const float f = protectedChange(g, hue, chroma, P, v.protectRed2, v.hueFactor2, v.rstComplement, g);
                atmp *= f;
                btmp *= f;
            }
        }
        // Black-and-white toning skips the block above, so its sample is taken here; with no
        // chroma curve run, before and after are equal.
        if (v.bwToning && pipetteID == LabPipetteChromaBefore) {
            chromaSample(x, atmp, btmp);
        }
        if (pipetteID == LabPipetteChromaAfter) {
            chromaSample(x, atmp, btmp);
        }
        count(v.chromaHistogram, std::sqrt(atmp * atmp + btmp * btmp) * v.chromaHistogramFactor);

        if (t.lightnessByChromaInUse && !v.bwToning) {
            // The weight rises with the square of chroma, 0.0625 at 25, and stays at 0.25 from 50
            // on, so near-greys hardly change lightness.
            const float y = chroma < 50.f ? 0.25f * (chroma / 50.f) * (chroma / 50.f) : 0.25f;
            const float z = v.restrictToRedSkin ? inBand(hue, y, -0.05f, 1.6f, v.skinDelta)
                                                : inBand(hue, y, -3.1415f, 3.14159f, 0.001f);
            const float c = std::sqrt(atmp * atmp + btmp * btmp + 0.001f) * v.adjustr;
            // Only the weighted part of the table's gain acts: a gain of 1.4 with z = 0.25
            // multiplies Lp by 1.1.
            Lp *= ((*t.lightnessByChroma)[c] / c - 1.f) * z + 1.f;
        }
        count(v.lightnessHistogram, v.lightnessHistogramFactor * Lp);

        chroma = std::sqrt(atmp * atmp + btmp * btmp) / kLab;

        if (v.bwToning) {
            // Only the change made by the curves is written, so an untouched pixel becomes
            // neutral. The local a and b still hold the source when both rows are the same.
            destinationA[x] = atmp - a;
            destinationB[x] = btmp - b;
            continue;
        }
        if (!v.avoidShift) {
            destinationL[x] = Lp * kLab;
            destinationA[x] = chroma * kLab * cosH;
            destinationB[x] = chroma * kLab * sinH;
            continue;
        }
        if (v.gamutByLch) {
            float R, G, B;
            // Lightness and chroma go in by pointer and the fitted values are read back below,
            // while the hue's sine and cosine are reused.
            ColorMath::fitLchIntoGamut(hue, sinH, cosH, &Lp, &chroma, &R, &G, &B, v.xyzToWorking, v.highlight, 0.15f,
                                       0.96f);
            destinationL[x] = Lp * kLab;
            destinationA[x] = chroma * kLab * cosH;
            destinationB[x] = chroma * kLab * sinH;
        } else {
            float Y, du, dv;
            ColorMath::uvOffsetFromLab(destinationL[x], atmp, btmp, Y, du, dv);
            ColorMath::fitLabIntoGamutUv(Y, du, dv, &destinationL[x], &destinationA[x], &destinationB[x],
                                         v.workingToXyz);
        }
        if (v.anyActive) {
            // Lightness and chroma are measured again from the fitted pixel, so the correction
            // compares what was really written with the incoming lightness and the earlier chroma.
            const float Lm = destinationL[x] / kLab;
            const float da = destinationA[x];
            const float db = destinationB[x];
            const float Cm = std::sqrt(da * da + db * db) / kLab;
            float hueShift = 0.f;
            float lightnessShift = 0.f;
            ColorMath::munsellHueCorrection(true, Lm, LL, hue, Cm, chromaBefore, hueShift, lightnessShift);
            if (hueShift != 0.f || lightnessShift != 0.f) {
                // The lightness part counts only beside a small hue shift: 0.01 and 0.02 turn the
                // hue by 0.03, but with a hue shift of 0.02 the lightness part is dropped.
                if (std::fabs(hueShift) < 0.015f) {
                    hue += lightnessShift;
                }
                const float turned = hue + hueShift;
                // Rebuilding at length Cm changes only the hue; the fitted chroma and lightness
                // stay.
                destinationA[x] = fastCosf(turned) * Cm * kLab;
                destinationB[x] = fastSinf(turned) * Cm * kLab;
            }
        }
    }
}

} // namespace kxengine
